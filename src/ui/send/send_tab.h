#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class ElidedLabel;
class IconButton;
class PageModel;

// One file of the folder list: checkbox, file icon and name; a tap anywhere
// else on the row toggles it too.
class FolderSendFileRow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 42;

    explicit FolderSendFileRow(QWidget *parent = nullptr);
    // outsideFolder: where a file from outside the save folder lies; empty for the folder's own.
    void update(const QString &path, bool selected, const QString &outsideFolder = QString());
    const QString &path() const { return m_path; }
    QCheckBox *checkBox() const { return m_check; }

Q_SIGNALS:
    void selectionChanged(const QString &path, bool selected);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_path;
    QCheckBox *m_check;
    ElidedLabel *m_name;
    ElidedLabel *m_folder;
};

// The PC-to-phone tab: header row, the folder's files and the send button.
class SendTab final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaximumListHeight = 230;

    explicit SendTab(QWidget *parent = nullptr);
    void update(const PageModel &page);

    QLabel *caption() const { return m_caption; }
    IconButton *selectAllButton() const { return m_selectAll; }
    IconButton *clearButton() const { return m_clear; }
    IconButton *refreshButton() const { return m_refresh; }
    IconButton *addFilesButton() const { return m_addFiles; }
    QScrollArea *listBox() const { return m_listBox; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *sendButton() const { return m_send; }
    QList<FolderSendFileRow *> rows() const { return m_rows; }

Q_SIGNALS:
    void selectAllRequested();
    void clearRequested();
    void refreshRequested();
    void addFilesRequested();
    void selectionChanged(const QString &path, bool selected);
    void sendRequested();

private:
    QLabel *m_caption;
    IconButton *m_selectAll;
    IconButton *m_clear;
    IconButton *m_refresh;
    IconButton *m_addFiles;
    QScrollArea *m_listBox;
    QWidget *m_listContent;
    QVBoxLayout *m_listLayout;
    QLabel *m_empty;
    QPushButton *m_send;
    QList<FolderSendFileRow *> m_rows;
};

} // namespace corvane

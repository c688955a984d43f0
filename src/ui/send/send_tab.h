/*
 * Declares the send tab, whose owner listens to its signals and calls update() with the page to
 * bring the widgets in line with it. The accessors hand out the child widgets themselves, not
 * copies.
 */
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane {

class IconButton;
class PageModel;
class SendFileList;

// The PC-to-phone tab: header row, the folder's files and the send button.
class SendTab final : public QWidget
{
    Q_OBJECT
public:
    // In pixels; at 42 a row this shows five whole rows and part of a sixth, a hint that the list
    // scrolls.
    static constexpr int kMaximumListHeight = 230;

    explicit SendTab(QWidget *parent = nullptr);
    void update(const PageModel &page);

    QLabel *caption() const { return m_caption; }
    IconButton *selectAllButton() const { return m_selectAll; }
    IconButton *clearButton() const { return m_clear; }
    IconButton *refreshButton() const { return m_refresh; }
    IconButton *addFilesButton() const { return m_addFiles; }
    // The files, one row each (SendFileList::kRowHeight).
    SendFileList *listBox() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *sendButton() const { return m_send; }

Q_SIGNALS:
    // These signals are requests: the tab does not change the files or the selection itself.
    void selectAllRequested();
    void clearRequested();
    void refreshRequested();
    void addFilesRequested();
    void selectionChanged(const QString &path, bool selected);
    void sendRequested();

private:
    // Each child has the tab as its parent, which deletes it.
    QLabel *m_caption;
    IconButton *m_selectAll;
    IconButton *m_clear;
    IconButton *m_refresh;
    IconButton *m_addFiles;
    SendFileList *m_list;
    QLabel *m_empty;
    QPushButton *m_send;
};

} // namespace corvane

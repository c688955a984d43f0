#pragma once

#include "core/app_text.h"
#include "core/transfer_event.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane {

class StatusText;

// The history's entries as list rows, newest first: the file name over
// "direction · result · size · time · phone", in the interface language.
class HistoryModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryModel)
public:
    explicit HistoryModel(QObject *parent = nullptr);

    // New entries at the top come in as inserted rows, so the row the user
    // is on stays current; anything else resets the list.
    void show(const QList<TransferEvent> &entries, const AppText &text);
    const TransferEvent &entry(int row) const { return m_entries.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<TransferEvent> m_entries;
    AppText m_text{Language::Korean};
};

// The list of the history: Enter or a double click opens a received file.
class HistoryList final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryList)
public:
    explicit HistoryList(QWidget *parent = nullptr);

Q_SIGNALS:
    void activatedByKey();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Every finished transfer, newest first, with Open and Show in folder for a
// received file that is still there, and Clear. The clear asks nothing: the
// history only records, it holds no file, and the files stay where they are.
class HistoryTab final : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryTab(QWidget *parent = nullptr);
    void update(const QList<TransferEvent> &entries, const AppText &text);

    HistoryList *list() const { return m_list; }
    HistoryModel *model() const { return m_model; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *showInFolderButton() const { return m_showInFolder; }
    QPushButton *clearButton() const { return m_clear; }

Q_SIGNALS:
    void openFileRequested(const QString &path);
    void showInFolderRequested(const QString &path);
    void clearRequested();

private:
    // The saved file of the current row, if it is still there.
    QString currentExistingFile() const;
    void updateButtons();

    QLabel *m_empty;
    HistoryList *m_list;
    HistoryModel *m_model;
    QPushButton *m_open;
    QPushButton *m_showInFolder;
    QPushButton *m_clear;
};

} // namespace corvane

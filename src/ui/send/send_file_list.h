#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

#include <functional>

namespace corvane {

// The files offered for sending, one row each: the file's name, whether it is
// ticked, and its full path and folder. A row stands on its own path, so a
// file from outside the workspace folder fits as well as one inside it.
class SendFileListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendFileListModel)
public:
    enum Role {
        PathRole = Qt::UserRole, // the absolute path
        FolderRole, // the folder it lies in, as shown
        OutsideRole, // true for a file from outside the workspace folder, shown with its folder
    };
    using IsTicked = std::function<bool(const QString &path)>;

    explicit SendFileListModel(QObject *parent = nullptr);

    // Shows paths, in this order, ticked as isTicked says; the rows from
    // firstOutside on come from outside the workspace folder. A list that only
    // gained or lost a row is told so row by row, so that the view keeps its
    // current row and scroll position; ticks are read again for every row.
    void show(const QStringList &paths, qsizetype firstOutside, IsTicked isTicked);
    const QStringList &paths() const { return m_paths; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList m_paths;
    qsizetype m_firstOutside = 0;
    IsTicked m_isTicked;
};

// The list of files to send: a tick box, a file icon and the name on each
// row, 42 pixels high. One stop in the Tab order; the arrow keys choose a
// row, and Space or Enter, a click anywhere on a row or the row's action in
// assistive technology tick or untick it.
class SendFileList final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendFileList)
public:
    static constexpr int kRowHeight = 42;

    explicit SendFileList(QWidget *parent = nullptr);
    SendFileListModel *files() const { return m_model; }
    // Asks for the row's tick to turn over, as a click on it would.
    void toggleRow(int row);

Q_SIGNALS:
    void tickRequested(const QString &path, bool ticked);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    SendFileListModel *m_model;
    QPersistentModelIndex m_pressed;
};

} // namespace corvane

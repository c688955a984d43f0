#pragma once

#include <QListWidget>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;

namespace corvane {

class AppText;

// The lines of the log as a list to read by keyboard: a Tab stop, the arrows
// move from line to line, Page Up/Down and Home/End scroll, and the current
// line is copied with Ctrl+C or from its context menu (Shift+F10, the Menu
// key, a right click). Each line's tooltip is the whole line. Assistive
// technology sees a list of list items that offer no action.
class LogList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogList)
public:
    explicit LogList(QWidget *parent = nullptr);
    // Shows lines, newest first: new lines come in at the top and the oldest
    // leave at the bottom, so the line the user is on stays current.
    void showLines(const QStringList &lines);
    void setCopyText(const QString &text);
    QMenu *menu() const { return m_menu; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void copyCurrentLine();
    void showMenuAtCurrentLine();

    QMenu *m_menu;
    QAction *m_copy;
    QStringList m_lines;
};

// The activity log, newest line first; "noLogs" while it is empty.
class LogTab final : public QWidget
{
    Q_OBJECT
public:
    explicit LogTab(QWidget *parent = nullptr);
    void update(const QStringList &lines, const AppText &text);

    LogList *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    QLabel *m_empty;
    LogList *m_list;
};

} // namespace corvane

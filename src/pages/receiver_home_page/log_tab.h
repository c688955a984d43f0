#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

namespace corvane {

class AppText;

// The activity log, newest line first; "noLogs" while it is empty.
class LogTab final : public QWidget
{
    Q_OBJECT
public:
    explicit LogTab(QWidget *parent = nullptr);
    void update(const QStringList &lines, const AppText &text);

    QListWidget *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    QLabel *m_empty;
    QListWidget *m_list;
    QStringList m_shown;
};

} // namespace corvane

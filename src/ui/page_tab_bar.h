#pragma once

#include <QTabBar>

namespace corvane {

// The bar of the page's tabs. Assistive technology sees a page tab list of
// page tabs: the current tab is selected, and it is focused only while the
// bar has the keyboard focus; each tab's press action makes it current. (Qt's
// own interface marks the current tab focused at all times, selected never.)
class PageTabBar final : public QTabBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageTabBar)
public:
    explicit PageTabBar(QWidget *parent = nullptr);

private:
    void announceSelection(int current);

    int m_announced = -1;
};

} // namespace corvane

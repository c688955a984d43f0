/*
 * Shows log lines in a list that takes neither selection nor focus, or a note in its place while
 * there are none. Both widgets sit in one panel, and update shows one and hides the other.
 */
#include "pages/receiver_home_page/log_tab.h"

#include "pages/receiver_home_page/app_text.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "pages/receiver_home_page/shared_widgets.h"
#include "pages/receiver_home_page/theme.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace corvane {

LogTab::LogTab(QWidget *parent)
    : QWidget(parent)
    , m_empty(new QLabel(this))
    , m_list(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CompactPanel(12, this);
    layout->addWidget(panel, 1);
    m_empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    panel->content()->addWidget(m_empty);
    m_list->setWordWrap(true);
    m_list->setSpacing(2);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the items out again when the width changes; wrapped text has to fit the new width, as
    // there is no horizontal scroll bar to reach the rest.
    m_list->setResizeMode(QListView::Adjust);
    QFont small = m_list->font();
    small.setPixelSize(12);
    m_list->setFont(small);
    panel->content()->addWidget(m_list, 1);
}

void LogTab::update(const QStringList &lines, const AppText &text)
{
    // Set before the early return, so that a change of language reaches the note even when the
    // lines are the same.
    m_empty->setText(text(QStringLiteral("noLogs")));
    m_empty->setVisible(lines.isEmpty());
    m_list->setVisible(!lines.isEmpty());
    if (lines == m_shown)
        return;
    // Keeps the first kLogCap lines, which are the newest; a shorter log is taken whole.
    m_shown = lines.mid(0, ReceiverHomePageState::kLogCap);
    m_list->clear();
    m_list->addItems(m_shown);
}

} // namespace corvane

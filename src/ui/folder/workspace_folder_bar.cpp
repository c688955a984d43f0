/*
 * Lays out one row in a compact panel: icon, bold caption, folder path and change button. The
 * constructor sets only looks; the texts arrive through update, which must run once before the bar
 * reads properly and again when the path or language changes.
 */
#include "ui/folder/workspace_folder_bar.h"

#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane {

WorkspaceFolderBar::WorkspaceFolderBar(QWidget *parent)
    : QWidget(parent)
    , m_caption(new QLabel(this))
    , m_path(new ElidedLabel(this, Elision::Path))
    , m_change(new IconButton(QStringLiteral("folder_open"), 32, 18, this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CompactPanel(8, this);
    outer->addWidget(panel);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("workspaces"), theme::seedGreen, 18, panel));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    row->addWidget(m_caption);
    m_path->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    // The path alone stretches, so it takes the spare width.
    row->addWidget(m_path, 1);
    m_change->setIconColor(theme::seedGreen);
    row->addWidget(m_change);
    panel->content()->addLayout(row);
}

// This hides QWidget::update, so a plain repaint request needs the qualified name.
void WorkspaceFolderBar::update(const QString &pathText, const AppText &text)
{
    m_caption->setText(text(QStringLiteral("workspace")));
    m_path->setFullText(pathText);
    m_change->setToolTipText(text(QStringLiteral("changeWorkspace")));
}

} // namespace corvane

/*
 * Builds the tab's widgets once in the constructor and refills them from the page model on each
 * update(). Clicks and ticks change nothing here: they leave as signals, most of them wired
 * straight from a child's signal to one of the tab's own. The file list, the selection and whether
 * a transfer is running are all read from the page, so nothing but the widgets is kept between
 * calls.
 */
#include "ui/send/send_tab.h"

#include "services/folder/folder_files.h"
#include "ui/page_model.h"
#include "ui/send/send_file_list.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

SendTab::SendTab(QWidget *parent)
    : QWidget(parent)
    , m_caption(new QLabel(this))
    , m_selectAll(new IconButton(QStringLiteral("select_all"), 36, 18, this))
    , m_clear(new IconButton(QStringLiteral("deselect"), 36, 18, this))
    , m_refresh(new IconButton(QStringLiteral("sync"), 36, 18, this))
    , m_addFiles(new IconButton(QStringLiteral("note_add"), 36, 18, this))
    , m_list(new SendFileList(this))
    , m_empty(new QLabel(this))
    , m_send(new QPushButton(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CompactPanel(12, this);
    outer->addWidget(panel);
    // The stretch takes the spare height, so the panel stays at the top at its own height.
    outer->addStretch(1);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_caption->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    m_caption->setWordWrap(true);
    header->addWidget(m_caption, 1);
    header->addWidget(m_selectAll);
    header->addWidget(m_clear);
    header->addWidget(m_refresh);
    header->addWidget(m_addFiles);
    panel->content()->addLayout(header);
    connect(m_selectAll, &QToolButton::clicked, this, &SendTab::selectAllRequested);
    connect(m_clear, &QToolButton::clicked, this, &SendTab::clearRequested);
    connect(m_refresh, &QToolButton::clicked, this, &SendTab::refreshRequested);
    connect(m_addFiles, &QToolButton::clicked, this, &SendTab::addFilesRequested);

    panel->content()->addWidget(m_list);
    // The path and the wanted tick are passed on as they come; the row's tick is read from the
    // folder files, not set here.
    connect(m_list, &SendFileList::tickRequested, this, &SendTab::selectionChanged);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    // The list and this label sit in the same column; update() shows one and hides the other, and
    // a hidden widget takes no room.
    panel->content()->addWidget(m_empty);

    m_send->setIcon(theme::icon(QStringLiteral("send"), Qt::white, 18));
    m_send->setMinimumHeight(40);
    m_send->setCursor(Qt::PointingHandCursor);
    // A style sheet replaces the native look of the button, so the disabled colours have to be
    // given here too.
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                         " font-weight: bold; } QPushButton:disabled { background: #C9D3CF; color: #F7FAF8; }")
                              .arg(theme::css(theme::seedGreen)));
    panel->content()->addWidget(m_send);
    connect(m_send, &QPushButton::clicked, this, &SendTab::sendRequested);
}

void SendTab::update(const PageModel &page)
{
    const AppText text = page.text();
    const QStringList &folderFiles = page.folderFiles().files();
    const QStringList &selectedFilePaths = page.folderFiles().selected();
    const bool hasFiles = !folderFiles.isEmpty();
    m_caption->setText(hasFiles ? text(QStringLiteral("selectedFiles"), {{QStringLiteral("count"), QString::number(selectedFilePaths.size())}})
                                : text(QStringLiteral("noSendableFiles")));
    m_selectAll->setVisible(hasFiles);
    m_clear->setVisible(hasFiles);
    m_selectAll->setToolTipText(text(QStringLiteral("selectAll")));
    m_clear->setToolTipText(text(QStringLiteral("clearSelection")));
    m_refresh->setToolTipText(text(QStringLiteral("refreshFiles")));
    m_addFiles->setToolTipText(text(QStringLiteral("addFiles")));

    // The list model keeps the function below after this call returns. The guarded pointer turns
    // null when the folder files are destroyed, and every row then reads as unticked instead of
    // reaching a dead object.
    const QPointer<const FolderFiles> files = &page.folderFiles();
    m_list->files()->show(folderFiles, page.folderFiles().folderFileCount(),
                          [files](const QString &path) { return files && files->isSelected(path); });
    // Takes the caption just set above, so this has to come after it.
    m_list->setAccessibleName(m_caption->text());
    m_list->setVisible(hasFiles);
    // Grows with the rows up to the cap: 5 files give 5 * 42 = 210 pixels, while 6 would need 252
    // and get 230, and the list scrolls.
    m_list->setFixedHeight(std::min<int>(SendFileList::kRowHeight * static_cast<int>(folderFiles.size()), kMaximumListHeight));
    m_empty->setVisible(!hasFiles);
    m_empty->setText(text(QStringLiteral("noFolderFiles")));

    m_send->setText(text(QStringLiteral("send")));
    m_send->setAccessibleName(text(QStringLiteral("send")));
    m_send->setEnabled(!page.isSending() && !selectedFilePaths.isEmpty());
}

} // namespace corvane

#include "ui/send/send_tab.h"

#include "services/folder/folder_files.h"
#include "ui/page_model.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

FolderSendFileRow::FolderSendFileRow(QWidget *parent)
    : QWidget(parent)
    , m_check(new QCheckBox(this))
    , m_name(new ElidedLabel(this, Elision::FileName))
    , m_folder(new ElidedLabel(this, Elision::Path))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    layout->addWidget(m_check);
    layout->addWidget(iconLabel(QStringLiteral("insert_drive_file"), theme::mutedGrey, 18, this));
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(m_name);
    texts->addWidget(m_folder);
    m_folder->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme::css(theme::mutedGrey)));
    m_folder->hide();
    layout->addLayout(texts, 1);
    connect(m_check, &QCheckBox::clicked, this, [this](bool checked) { Q_EMIT selectionChanged(m_path, checked); });
}

void FolderSendFileRow::update(const QString &path, bool selected, const QString &outsideFolder)
{
    m_path = path;
    const QString name = path.section(QLatin1Char('/'), -1);
    m_name->setFullText(name);
    m_folder->setFullText(outsideFolder);
    m_folder->setVisible(!outsideFolder.isEmpty());
    // A file from elsewhere is told apart from a namesake in the folder by where it lies.
    m_check->setAccessibleName(outsideFolder.isEmpty() ? name : name + QStringLiteral(" — ") + outsideFolder);
    m_check->setChecked(selected);
}

void FolderSendFileRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT selectionChanged(m_path, !m_check->isChecked());
    QWidget::mouseReleaseEvent(event);
}

SendTab::SendTab(QWidget *parent)
    : QWidget(parent)
    , m_caption(new QLabel(this))
    , m_selectAll(new IconButton(QStringLiteral("select_all"), 36, 18, this))
    , m_clear(new IconButton(QStringLiteral("deselect"), 36, 18, this))
    , m_refresh(new IconButton(QStringLiteral("sync"), 36, 18, this))
    , m_addFiles(new IconButton(QStringLiteral("note_add"), 36, 18, this))
    , m_listBox(new QScrollArea(this))
    , m_listContent(new QWidget(m_listBox))
    , m_listLayout(new QVBoxLayout(m_listContent))
    , m_empty(new QLabel(this))
    , m_send(new QPushButton(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CompactPanel(12, this);
    outer->addWidget(panel);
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

    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    m_listBox->setWidget(m_listContent);
    m_listBox->setWidgetResizable(true);
    m_listBox->setFrameShape(QFrame::NoFrame);
    m_listBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox->setFocusPolicy(Qt::NoFocus); // the rows' check boxes are the stops
    m_listBox->viewport()->setAutoFillBackground(false); // rows sit on the panel's white
    m_listContent->setAutoFillBackground(false);
    panel->content()->addWidget(m_listBox);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    panel->content()->addWidget(m_empty);

    m_send->setIcon(theme::icon(QStringLiteral("send"), Qt::white, 18));
    m_send->setMinimumHeight(40);
    m_send->setCursor(Qt::PointingHandCursor);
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

    // Reuse rows; add or hide as the list grows or shrinks.
    if (m_rows.size() < folderFiles.size()) {
        while (m_rows.size() < folderFiles.size()) {
            auto *row = new FolderSendFileRow(m_listContent);
            connect(row, &FolderSendFileRow::selectionChanged, this, &SendTab::selectionChanged);
            m_listLayout->insertWidget(m_rows.size(), row);
            m_rows.append(row);
        }
        // New rows join the focus chain at its end: put them back between the buttons and Send.
        QWidget *previous = m_addFiles;
        for (FolderSendFileRow *row : std::as_const(m_rows)) {
            QWidget::setTabOrder(previous, row->checkBox());
            previous = row->checkBox();
        }
        QWidget::setTabOrder(previous, m_send);
    }
    const QList<SendListEntry> entries = page.folderFiles().entries();
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool shown = i < entries.size();
        m_rows[i]->setVisible(shown);
        if (shown)
            m_rows[i]->update(entries[i].path, selectedFilePaths.contains(entries[i].path), entries[i].outsideFolder);
    }
    m_listBox->setVisible(hasFiles);
    m_listBox->setFixedHeight(std::min<int>(FolderSendFileRow::kHeight * static_cast<int>(folderFiles.size()), kMaximumListHeight));
    m_empty->setVisible(!hasFiles);
    m_empty->setText(text(QStringLiteral("noFolderFiles")));

    m_send->setText(text(QStringLiteral("send")));
    m_send->setAccessibleName(text(QStringLiteral("send")));
    m_send->setEnabled(!page.isSending() && !selectedFilePaths.isEmpty());
}

} // namespace corvane

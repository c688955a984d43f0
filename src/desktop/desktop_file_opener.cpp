/*
 * Opens files with the desktop's default application and asks the session's file manager over
 * D-Bus to select them. Showing a file runs as a coroutine that falls back to opening the
 * containing folder when the call fails.
 */
#include "desktop/desktop_file_opener.h"

#include "desktop/desktop_logging.h"

#include "filemanager1_interface.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroDBusPendingReply>

namespace corvane {

DesktopFileOpener::DesktopFileOpener(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_fileManager(std::make_unique<OrgFreedesktopFileManager1Interface>(
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"), bus))
{
}

// Defined here because unique_ptr needs the complete interface type, which the header only
// forward-declares.
DesktopFileOpener::~DesktopFileOpener() = default;

void DesktopFileOpener::open(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopFileOpener::showInFolder(const QString &path)
{
    // The returned task is dropped; the coroutine carries on without it.
    showItem(path);
}

QCoro::Task<> DesktopFileOpener::showItem(QString path)
{
    // The opener may be destroyed while the reply is awaited, so this is checked after resuming.
    const QPointer<DesktopFileOpener> self(this);
    const QStringList uris{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)};
    QDBusPendingReply<> reply = m_fileManager->ShowItems(uris, QString());
    co_await reply;
    if (!self)
        co_return;
    if (reply.isError()) {
        // No file manager on the bus (or it refused): the folder itself, at least.
        qCDebug(lcDesktop) << "file manager did not show the file:" << reply.error().message();
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
}

} // namespace corvane

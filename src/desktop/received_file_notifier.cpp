#include "desktop/received_file_notifier.h"

#include "core/application_id.h"
#include "desktop/desktop_logging.h"
#include "desktop/file_opener.h"
#include "core/app_text.h"
#include "core/file_size_formatter.h"

#include "notifications_interface.h"

#include <QPointer>

#include <QCoro/QCoroDBusPendingReply>

namespace corvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kOpenAction = QStringLiteral("open");
const QString kShowAction = QStringLiteral("show-in-folder");
const QString kDefaultAction = QStringLiteral("default"); // a click on the notification itself

// A server that never reports closed notifications must not make the table grow for ever.
constexpr qsizetype kRememberedNotifications = 64;

} // namespace

ReceivedFileNotifier::ReceivedFileNotifier(const QDBusConnection &bus, FileOpener &opener, QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<OrgFreedesktopNotificationsInterface>(kService, kPath, bus))
    , m_opener(opener)
{
    connect(m_server.get(), &OrgFreedesktopNotificationsInterface::ActionInvoked, this, &ReceivedFileNotifier::handleAction);
    connect(m_server.get(), &OrgFreedesktopNotificationsInterface::NotificationClosed, this,
            [this](uint id, uint) { m_paths.remove(id); });
}

ReceivedFileNotifier::~ReceivedFileNotifier() = default;

QString ReceivedFileNotifier::body(const ReceivedFile &file, bool markup)
{
    const QString name = markup ? file.name.toHtmlEscaped() : file.name;
    return name + QStringLiteral(" · ") + formatBytes(file.size);
}

void ReceivedFileNotifier::notify(const ReceivedFile &file, const AppText &text)
{
    // The default action (a click on the notification) has no label: most
    // servers show none for it, and those that do show every action as a
    // button would otherwise show "Open" twice; a nameless one they leave out
    // or draw as a bare symbol.
    QStringList actions{kDefaultAction, QString(), kOpenAction, text(QStringLiteral("openFile")),
                        kShowAction, text(QStringLiteral("showInFolder"))};
    show(file, text(QStringLiteral("fileReceived")), std::move(actions));
}

QCoro::Task<> ReceivedFileNotifier::show(ReceivedFile file, QString summary, QStringList actions)
{
    const QPointer<ReceivedFileNotifier> self(this);
    if (!m_bodyMarkup) {
        QDBusPendingReply<QStringList> capabilities = m_server->GetCapabilities();
        co_await capabilities;
        if (!self)
            co_return;
        if (capabilities.isError()) {
            // No server: the session simply shows no notifications.
            qCDebug(lcDesktop) << "no notification server:" << capabilities.error().message();
            co_return;
        }
        m_bodyMarkup = capabilities.value().contains(QLatin1String("body-markup"));
    }

    QVariantMap hints;
    const QString id = QLatin1String(kApplicationId);
    hints.insert(QStringLiteral("desktop-entry"), id);
    hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));
    QDBusPendingReply<uint> reply
        = m_server->Notify(kApplicationName, 0, id, summary, body(file, *m_bodyMarkup), actions, hints, -1);
    co_await reply;
    if (!self)
        co_return;
    if (reply.isError()) {
        qCDebug(lcDesktop) << "notification not shown:" << reply.error().message();
        co_return;
    }
    if (m_paths.size() >= kRememberedNotifications)
        m_paths.erase(m_paths.begin());
    m_paths.insert(reply.value(), file.path);
}

void ReceivedFileNotifier::handleAction(uint id, const QString &action)
{
    // The signal reaches every client of the server: only our own ids count.
    const auto found = m_paths.constFind(id);
    if (found == m_paths.cend() || found->isEmpty())
        return;
    if (action == kOpenAction || action == kDefaultAction)
        m_opener.open(*found);
    else if (action == kShowAction)
        m_opener.showInFolder(*found);
}

} // namespace corvane

#include "desktop/received_file_notifier.h"

#include "core/application_id.h"
#include "desktop/desktop_logging.h"
#include "desktop/file_opener.h"
#include "core/app_text.h"
#include "core/file_size_formatter.h"
#include "core/transfer_texts.h"

#include "notifications_interface.h"

#include <QPointer>

#include <algorithm>
#include <utility>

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
// A batch's body names this many files, then "…".
constexpr qsizetype kNamedFiles = 3;
// A batch waits at most this many windows after its first file.
constexpr int kLongestBatchWindows = 4;

} // namespace

ReceivedFileNotifier::ReceivedFileNotifier(const QDBusConnection &bus, FileOpener &opener, std::chrono::milliseconds batchWindow,
                                           QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<OrgFreedesktopNotificationsInterface>(kService, kPath, bus))
    , m_opener(opener)
{
    connect(m_server.get(), &OrgFreedesktopNotificationsInterface::ActionInvoked, this, &ReceivedFileNotifier::handleAction);
    connect(m_server.get(), &OrgFreedesktopNotificationsInterface::NotificationClosed, this,
            [this](uint id, uint) { m_targets.remove(id); });
    m_batchTimer.setSingleShot(true);
    m_batchWindow = batchWindow;
    connect(&m_batchTimer, &QTimer::timeout, this, &ReceivedFileNotifier::showBatch);
}

ReceivedFileNotifier::~ReceivedFileNotifier() = default;

QString ReceivedFileNotifier::body(const ReceivedFile &file, bool markup)
{
    const QString name = markup ? file.name.toHtmlEscaped() : file.name;
    return name + QStringLiteral(" · ") + formatBytes(file.size);
}

QString ReceivedFileNotifier::body(const QList<ReceivedFile> &files, bool markup)
{
    QStringList names;
    for (const ReceivedFile &file : files.first(std::min(files.size(), kNamedFiles)))
        names.append(markup ? file.name.toHtmlEscaped() : file.name);
    QString result = names.join(QStringLiteral(", "));
    if (files.size() > kNamedFiles)
        result += QStringLiteral(", …");
    return result;
}

void ReceivedFileNotifier::notify(const ReceivedFile &file, const AppText &text)
{
    if (m_batch.isEmpty())
        m_batchAge.start();
    m_batch.append(file);
    m_batchText = text;
    // Each file starts the window anew, but a steady stream of files is still
    // told of within a few windows of its first file.
    const auto waited = std::chrono::milliseconds(m_batchAge.elapsed());
    const auto longest = kLongestBatchWindows * m_batchWindow;
    m_batchTimer.start(std::max(std::chrono::milliseconds(0), std::min(m_batchWindow, longest - waited)));
}

void ReceivedFileNotifier::showBatch()
{
    const QList<ReceivedFile> files = std::exchange(m_batch, {});
    if (files.isEmpty())
        return;
    const AppText &text = m_batchText;
    const QString category = QStringLiteral("transfer.complete");
    // The default action (a click on the notification) has no label: most
    // servers show none for it, and those that do show every action as a
    // button would otherwise show "Open" twice; a nameless one they leave out
    // or draw as a bare symbol.
    if (files.size() == 1) {
        QStringList actions{kDefaultAction, QString(), kOpenAction, text(QStringLiteral("openFile")),
                            kShowAction, text(QStringLiteral("showInFolder"))};
        show(Target{files.first().path, false}, files, text(QStringLiteral("fileReceived")), std::move(actions), category);
        return;
    }
    // Several files: the folder they are in is what there is to open.
    QStringList actions{kDefaultAction, QString(), kShowAction, text(QStringLiteral("showInFolder"))};
    const QString summary = text(QStringLiteral("filesReceived"), {{QStringLiteral("count"), QString::number(files.size())}});
    show(Target{files.last().path, true}, files, summary, std::move(actions), category);
}

void ReceivedFileNotifier::notifySendRun(const SendRunEnding &ending, const AppText &text)
{
    const QString category = ending.result == TransferResult::Done ? QStringLiteral("transfer.complete")
                                                                   : QStringLiteral("transfer.error");
    show(Target{}, {}, sendRunEndingText(ending, text), {}, category);
}

QCoro::Task<> ReceivedFileNotifier::show(Target target, QList<ReceivedFile> files, QString summary, QStringList actions,
                                         QString category)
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
    hints.insert(QStringLiteral("category"), category);
    const QString text = files.size() == 1 ? body(files.first(), *m_bodyMarkup) : body(files, *m_bodyMarkup);
    QDBusPendingReply<uint> reply = m_server->Notify(kApplicationName, 0, id, summary, text, actions, hints, -1);
    co_await reply;
    if (!self)
        co_return;
    if (reply.isError()) {
        qCDebug(lcDesktop) << "notification not shown:" << reply.error().message();
        co_return;
    }
    if (target.path.isEmpty())
        co_return; // nothing to act on
    if (m_targets.size() >= kRememberedNotifications)
        m_targets.erase(m_targets.begin());
    m_targets.insert(reply.value(), target);
}

void ReceivedFileNotifier::handleAction(uint id, const QString &action)
{
    // The signal reaches every client of the server: only our own ids count.
    const auto found = m_targets.constFind(id);
    if (found == m_targets.cend())
        return;
    if (action == kShowAction || (action == kDefaultAction && found->severalFiles))
        m_opener.showInFolder(found->path);
    else if (action == kOpenAction || action == kDefaultAction)
        m_opener.open(found->path);
}

} // namespace corvane

/*
 * Runs the page state's lifecycle and the shared services other operations use: coalesced
 * repaints, the activity log, stored settings and the language. initState() marks the state
 * mounted and starts load(), which opens the preferences, settles the device name and save folder,
 * publishes the results together and then refreshes the Wi-Fi details and file list. Changes pass
 * through setState(), which assigns at once and arms a timer whose timeout emits changed(). Two
 * separate checks protect late work: mounted() turns false in dispose(), while a guard tells
 * whether the object still exists.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "pages/receiver_home_page/receive/incoming_transfer.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/preferences.h"
#include "platform/random.h"

namespace corvane {

namespace {

// Repaint at most about once per display frame, however often state changes.
constexpr qint64 kMinimumRebuildSpacingMs = 16;

const QString kDeviceNamePrefix = QStringLiteral("Corvane Receiver-");

} // namespace

// networkInfo is declared before m_platform, so it is read from the parameter before the move
// takes its contents.
ReceiverHomePageState::ReceiverHomePageState(Platform platform, QObject *parent)
    : QObject(parent)
    , networkInfo(platform.network)
    , m_platform(std::move(platform))
{
    m_rebuildTimer.setSingleShot(true);
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        m_sinceLastRebuild.start();
        ++m_rebuildCount;
        Q_EMIT changed();
    });
    m_passingErrorTimer.setSingleShot(true);
    connect(&m_passingErrorTimer, &QTimer::timeout, this, [this] {
        // The comparison is by text: a different error set since then stays, and an unmounted page
        // is left alone.
        if (mounted() && statusErrorText && statusErrorText == m_passingError)
            setState([&] { statusErrorText.reset(); });
        m_passingError.reset();
    });
}

ReceiverHomePageState::~ReceiverHomePageState() = default;

void ReceiverHomePageState::scheduleRebuild()
{
    // The pending rebuild will draw this change too, since setState() assigns before it schedules.
    if (m_rebuildTimer.isActive())
        return;
    // The clock is invalid until the first rebuild, which therefore gets no delay. Later, 5 ms
    // after a rebuild the wait is 11 ms, and after 40 ms it is 0. Even a zero delay goes through
    // the event loop, so assignments made in one go share a repaint.
    const qint64 elapsed = m_sinceLastRebuild.isValid() ? m_sinceLastRebuild.elapsed() : kMinimumRebuildSpacingMs;
    m_rebuildTimer.start(static_cast<int>(std::max<qint64>(0, kMinimumRebuildSpacingMs - elapsed)));
}

void ReceiverHomePageState::showPassingError(const QString &text)
{
    if (!mounted())
        return;
    m_passingError = text;
    setState([&] { statusErrorText = text; });
    // Starting a running timer restarts it, so a second error gets the full duration.
    m_passingErrorTimer.start(passingErrorDuration);
}

void ReceiverHomePageState::initState()
{
    m_mounted = true;
    load(); // runs up to its first wait, then initBluetooth goes on beside it
    initBluetooth();
}

void ReceiverHomePageState::dispose()
{
    // Cleared before the stops below, so that whatever they pass to log() is dropped.
    m_mounted = false;
    for (QMetaObject::Connection *subscription : {&centralStateSubscription, &peripheralStateSubscription,
                                                  &readRequestSubscription, &writeRequestSubscription,
                                                  &discoveredSubscription, &m_linkDroppedSubscription,
                                                  &m_writesRefusedSubscription}) {
        // A subscription that was never connected tests false and is skipped.
        if (*subscription)
            disconnect(*subscription);
    }
    if (centralManager)
        centralManager->stopDiscovery();
    stopWifiReceiveServer();
    if (peripheralManager)
        peripheralManager->stopAdvertising();
}

QCoro::Task<> ReceiverHomePageState::load()
{
    const LifetimeGuard alive = guard();
    PreferencesStore *store = m_platform.preferences;
    co_await store->open();
    if (!alive)
        co_return;
    if (const std::optional<QString> aside = store->setAsideFile())
        log(QStringLiteral("설정 파일을 읽을 수 없어 옮겨 두고 기본값으로 시작합니다: ") + *aside);
    const std::optional<QString> storedFolder = store->text(QStringLiteral("save_folder"));
    const bool autoStart = store->boolean(QStringLiteral("auto_start")).value_or(false);
    const QString language = normalizeLanguageCode(store->text(QStringLiteral("app_language")));
    const QString candidate = storedFolder && !storedFolder->isEmpty() ? *storedFolder : defaultSaveFolderPath();
    m_wantedSaveFolder = candidate;
    const QString deviceName = co_await ensureReceiverDeviceName(store);
    if (!alive)
        co_return;

    // The returned folder differs from the candidate when the wanted one cannot be used; that
    // difference is what marks it as temporary.
    const QString folder = co_await prepareSaveFolder(candidate);
    if (!alive)
        co_return;
    // The temporary folder stands in for this run only: the next start tries
    // the stored folder again.
    const bool temporary = folder != candidate;
    // Writes the default folder when the stored setting was missing or empty. A usable stored
    // folder equals the candidate and needs no write.
    if (!temporary && folder != storedFolder)
        co_await storeSetting(QStringLiteral("save_folder"), folder);
    if (!alive || !mounted())
        co_return;

    setState([&] {
        saveFolderPath = folder;
        saveFolderIsTemporary = temporary;
        autoStartEnabled = autoStart;
        languageCode = language;
        receiverDeviceName = deviceName;
    });
    co_await refreshCurrentWifiInfo();
    if (!alive)
        co_return;
    co_await refreshFolderFiles();
}

QCoro::Task<QString> ReceiverHomePageState::ensureReceiverDeviceName(PreferencesStore *store)
{
    const std::optional<QString> stored = store->text(QStringLiteral("receiver_device_name"));
    // A stored name of blanks only counts as missing and is replaced by a generated one.
    if (const QString name = stored.value_or(QString()).trimmed(); !name.isEmpty()) {
        if (mounted() && name != receiverDeviceName)
            setState([&] { receiverDeviceName = name; });
        else
            receiverDeviceName = name;
        co_return name;
    }

    // A draw from 0 to 8999 gives a suffix from 1000 to 9999, so it has four digits without
    // padding.
    const QString generated = kDeviceNamePrefix + QString::number(1000 + secureRandomBelow(9000));
    const LifetimeGuard alive = guard();
    // storeSetting() logs a failed write instead of throwing, so the generated name still serves
    // this run.
    co_await storeSetting(QStringLiteral("receiver_device_name"), generated);
    if (!alive)
        co_return generated;
    if (mounted())
        setState([&] { receiverDeviceName = generated; });
    else
        receiverDeviceName = generated;
    co_return generated;
}

// Key and value are taken by value because the coroutine may outlive the caller's strings while it
// waits.
QCoro::Task<> ReceiverHomePageState::storeSetting(QString key, QString value)
{
    const LifetimeGuard alive = guard();
    PreferencesStore *store = m_platform.preferences;
    std::optional<QString> failure;
    try {
        co_await store->open();
        co_await store->setText(key, value);
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (alive && failure)
        log(QStringLiteral("설정 저장 실패: ") + *failure);
}

void ReceiverHomePageState::log(const QString &message)
{
    if (!mounted())
        return;
    setState([&] {
        const QTime now = m_platform.clock->localNow().time();
        // The message is filled in last, so a "%1" inside it is not mistaken for a placeholder. At
        // five past nine the line starts with "09:05".
        logLines.prepend(QStringLiteral("%1:%2  %3")
                             .arg(now.hour(), 2, 10, QLatin1Char('0'))
                             .arg(now.minute(), 2, 10, QLatin1Char('0'))
                             .arg(message));
        // Each call adds one line at the front, so dropping one from the end is enough to hold the
        // cap.
        if (logLines.size() > kLogCap)
            logLines.removeLast();
    });
}

QCoro::Task<> ReceiverHomePageState::setLanguage(QString code)
{
    const QString normalized = normalizeLanguageCode(code);
    if (normalized == languageCode)
        co_return;
    const LifetimeGuard alive = guard();
    PreferencesStore *store = m_platform.preferences;
    co_await store->open();
    // An exception from the store goes to the awaiting caller and leaves languageCode as it was,
    // unlike in storeSetting().
    co_await store->setText(QStringLiteral("app_language"), normalized);
    if (!alive || !mounted())
        co_return;
    setState([&] { languageCode = normalized; });
    updateBluetoothStatus(bluetoothState);
}

} // namespace corvane

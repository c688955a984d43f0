#pragma once

#include "platform/ble.h"
#include "platform/lifetime.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace corvane {

class ActivityLog;

// The scan for phones that advertise the transfer service: one entry per
// phone in the order first seen, each with its label, and the phone chosen
// last in the phone sheet.
class PhoneScanner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhoneScanner)
public:
    // sending tells whether a send runs: no scan starts meanwhile.
    PhoneScanner(ActivityLog &log, std::function<bool()> sending, QObject *parent = nullptr);
    ~PhoneScanner() override;

    // Scans with central and takes its discoveries from now on.
    void attach(BleCentral &central);
    void detach();

    const QList<DiscoveredPhone> &phones() const { return m_phones; }
    bool isScanning() const { return m_scanning; }
    const std::optional<DiscoveredPhone> &choice() const { return m_choice; }
    void choose(const DiscoveredPhone &phone);
    // The name, with the last four digits of the identifier when another
    // listed phone has the same name; the identifier without a name.
    QString label(const DiscoveredPhone &phone) const;

    // Empties the list and the choice before it waits, so that a caller
    // that does not wait sees both at once.
    QCoro::Task<> start();
    QCoro::Task<> stop();
    // Stops the scan for a send run, which says so itself. Raises what the
    // platform raises.
    QCoro::Task<> stopForSend();
    // A phone found by the scan: listed once, by its first advertisement.
    void handleDiscovered(const DiscoveredPhone &phone);

Q_SIGNALS:
    void changed();

private:
    void setScanning(bool scanning);

    ActivityLog &m_log;
    std::function<bool()> m_sending;
    // Kept after detach(): a scan under way can still be stopped.
    QPointer<BleCentral> m_central;
    QMetaObject::Connection m_subscription;
    QList<DiscoveredPhone> m_phones;
    std::optional<DiscoveredPhone> m_choice;
    bool m_scanning = false;
    Lifetime m_lifetime; // last: see Lifetime
};

// The last four characters of an identifier text without its dashes.
QString shortDeviceId(const QString &identifier);

} // namespace corvane

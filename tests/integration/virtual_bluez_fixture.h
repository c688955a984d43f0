#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class OrgCorvaneVirtualBluez1Interface;

namespace corvane::testing {

// Runs the task to its end on a nested event loop and hands back its result
// or its exception (QCoro::waitFor never returns when the task throws).
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// A corvane-phone process whose output lines a test can wait for.
class PhoneProcess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhoneProcess)
public:
    explicit PhoneProcess(QStringList arguments);
    ~PhoneProcess() override;

    QProcess &process() { return m_process; }
    // Lines printed so far.
    QStringList lines();
    // Lines that start with prefix.
    QStringList linesStartingWith(const QString &prefix);
    // Waits for the process to end; false past the limit.
    bool finish(int milliseconds);

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

// A private bus with the virtual BlueZ on it. DBUS_SYSTEM_BUS_ADDRESS points
// at it while the fixture lives, so every BlueZ role created meanwhile (and
// every phone process started) uses it.
class VirtualBluezBus final
{
    Q_DISABLE_COPY_MOVE(VirtualBluezBus)
public:
    enum class Policy { Open, DenyBluez };

    VirtualBluezBus();
    ~VirtualBluezBus();

    // Starts the bus (and the daemon unless withDaemon is false); false with
    // error() set when something did not come up.
    bool start(bool withDaemon = true, Policy policy = Policy::Open);
    bool startDaemon();
    void stopDaemon();
    const QString &address() const { return m_address; }
    const QString &error() const { return m_error; }

    OrgCorvaneVirtualBluez1Interface &control();
    std::unique_ptr<PhoneProcess> phone(const QStringList &arguments);

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_error;
    QByteArray m_previousAddress;
    std::unique_ptr<OrgCorvaneVirtualBluez1Interface> m_control;
};

} // namespace corvane::testing

#pragma once

#include "platform/errors.h"

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace corvane {

// The one coroutine that waits on a source (a server, a connection, a cache)
// until the source says something changed. A source destroyed first resumes
// it with the error given here, so nothing is left suspended for good; the
// resumed coroutine must not touch the source then.
class SingleWaiter final
{
public:
    class Awaiter
    {
    public:
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const;

    private:
        friend class SingleWaiter;
        explicit Awaiter(SingleWaiter *owner)
            : m_owner(owner)
        {
        }
        SingleWaiter *m_owner;
        std::coroutine_handle<> m_handle;
        std::optional<PlatformError> m_gone;
    };

    explicit SingleWaiter(PlatformError whenGone);
    ~SingleWaiter();
    Q_DISABLE_COPY_MOVE(SingleWaiter)

    // co_await wait() resumes at the next wake(). One waiter at a time: a
    // second one raises StateError.
    Awaiter wait() { return Awaiter(this); }
    void wake();
    // Resumes the waiter, if any, with the error given at construction.
    void abandon();

private:
    Awaiter *m_awaiter = nullptr;
    PlatformError m_whenGone;
};

// Waits for sender's next signal, as qCoro(sender, signal, limit) does, but a
// sender destroyed before the waiter resumed (even after its signal) ends the
// wait at once (inside its destruction) with nothing, instead of never or
// later: no part of the wait outlives the sender. After a
// signal, or once the limit has passed (nothing then), the waiter is resumed
// from the event loop, never inside an emission. Later emissions are ignored:
// unlike qCoro's wait, nothing of this one is left queued behind it (a sender
// that emits twice in a row would otherwise resume a wait already gone). A
// negative limit waits for ever. Not for private signals (their last argument
// cannot be copied).
template<typename Sender, typename... Args>
QCoro::Task<std::optional<std::tuple<std::decay_t<Args>...>>> nextSignal(Sender *sender, void (Sender::*signal)(Args...),
                                                                       std::chrono::milliseconds limit = std::chrono::milliseconds(-1))
{
    std::optional<std::tuple<std::decay_t<Args>...>> result;
    if (!sender)
        co_return result;
    SingleWaiter woken(PlatformError(QStringLiteral("object-destroyed"), QStringLiteral("The object waited for was destroyed")));
    QObject context; // the connections, the timer and a queued wake end with this frame
    bool ended = false;
    const auto wakeLater = [&context, &woken] {
        QMetaObject::invokeMethod(&context, [&woken] { woken.wake(); }, Qt::QueuedConnection);
    };
    QObject::connect(sender, signal, &context, [&result, &ended, wakeLater](Args... values) {
        if (std::exchange(ended, true))
            return;
        result.emplace(values...);
        wakeLater();
    });
    // Also after a signal whose resume is still queued: that signal counts for
    // nothing then, or the waiter would go on later as if its sender lived.
    QObject::connect(sender, &QObject::destroyed, &context, [&result, &ended, &woken] {
        ended = true;
        result.reset();
        woken.wake(); // last: the waiter may end this frame
    });
    QTimer timer;
    if (limit.count() >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &context, [&ended, wakeLater] {
            if (!std::exchange(ended, true))
                wakeLater();
        });
        timer.start(limit);
    }
    co_await woken.wait();
    co_return result;
}

// Waits for duration, as QCoro::sleepFor does, on behalf of owner: when owner
// is destroyed first, the wait ends at once (inside its destruction) by
// raising PlatformError, so no part of it outlives owner and the waiting
// coroutine unwinds without touching owner.
QCoro::Task<> sleepFor(QObject *owner, std::chrono::milliseconds duration);

namespace detail {

template<typename T>
struct TimeoutRace
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool finished = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;

    void wake()
    {
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<TimeoutRace<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            race->value = true;
        } else {
            race->value = co_await std::move(task);
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finished = true;
    race->wake();
}

} // namespace detail

// Waits for task at most `limit`; past it raises TimeoutError. The operation
// itself is not cancelled: it runs on and its result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, QString operation)
{
    auto race = std::make_shared<detail::TimeoutRace<T>>();
    detail::runInto<T>(std::move(task), race);

    if (!race->finished) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [race] {
            race->timedOut = true;
            race->wake();
        });
        timer.start(limit);

        struct Awaiter
        {
            detail::TimeoutRace<T> *race;
            bool await_ready() const noexcept { return race->finished; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
            void await_resume() const noexcept {}
        };
        co_await Awaiter{race.get()};
    }

    if (!race->finished)
        throw TimeoutError(operation, static_cast<int>(limit.count()));
    if (race->error)
        std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*race->value);
}

} // namespace corvane

#pragma once

#include "platform/errors.h"

#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace corvane {

// Waits the given time on the event loop.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration);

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

#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace corvane {

// Runs job on a thread of Qt's pool, so that the event loop never waits for
// the disk, and gives its result, or raises what it raised, in the awaiting
// coroutine. job must not touch objects of the calling thread (read the
// clock before); the pool keeps job alive if the coroutine goes away.
template<typename Result>
QCoro::Task<Result> onDiskThread(std::function<Result()> job)
{
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    // Separate statements: with the lambda inside the co_await operand, GCC 12
    // corrupted the heap.
    const auto guarded = [job = std::move(job)] {
        Outcome outcome;
        try {
            outcome.value = job();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    const QFuture<Outcome> future = QtConcurrent::run(guarded);
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace corvane

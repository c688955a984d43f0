/*
 * Parks one coroutine until it is woken or its source goes away, and builds an owner-bound sleep
 * on that. The awaiter sits in the suspended frame; the waiter merely points to it.
 */
#include "platform/async.h"

namespace corvane {

void SingleWaiter::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    if (m_owner->m_awaiter)
        throw StateError(QStringLiteral("a second coroutine waits on the same source"));
    m_handle = handle;
    m_owner->m_awaiter = this;
}

void SingleWaiter::Awaiter::await_resume() const
{
    if (m_gone)
        throw *m_gone;
}

SingleWaiter::SingleWaiter(PlatformError whenGone)
    : m_whenGone(std::move(whenGone))
{
}

SingleWaiter::~SingleWaiter()
{
    abandon();
}

void SingleWaiter::abandon()
{
    if (Awaiter *awaiter = std::exchange(m_awaiter, nullptr)) {
        // Set before resuming, because await_resume() throws it and the awaiter may be gone
        // afterwards.
        awaiter->m_gone = m_whenGone;
        awaiter->m_handle.resume();
    }
}

void SingleWaiter::wake()
{
    // The slot is emptied first, so the resumed coroutine can wait again; without a waiter the
    // wake is lost.
    if (Awaiter *awaiter = std::exchange(m_awaiter, nullptr))
        awaiter->m_handle.resume();
}

QCoro::Task<> sleepFor(QObject *owner, std::chrono::milliseconds duration)
{
    SingleWaiter woken(PlatformError(QStringLiteral("object-destroyed"), QStringLiteral("The object waited for was destroyed")));
    QObject context; // the connections end with this frame
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [&woken] { woken.wake(); });
    // Unwinds this frame inside the owner's destruction.
    QObject::connect(owner, &QObject::destroyed, &context, [&woken] { woken.abandon(); });
    timer.start(duration);
    co_await woken.wait();
}

} // namespace corvane

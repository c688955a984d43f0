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
    if (Awaiter *awaiter = std::exchange(m_awaiter, nullptr)) {
        awaiter->m_gone = m_whenGone;
        awaiter->m_handle.resume();
    }
}

void SingleWaiter::wake()
{
    if (Awaiter *awaiter = std::exchange(m_awaiter, nullptr))
        awaiter->m_handle.resume();
}

} // namespace corvane

#pragma once

#include <QtGlobal>

#include <memory>

namespace corvane {

// Tells a suspended coroutine whether the object it works for still exists.
// Taken before the first wait and tested after every wait, before the
// coroutine touches the object again.
class LifetimeGuard final
{
public:
    explicit operator bool() const noexcept { return *m_alive; }

private:
    friend class Lifetime;
    explicit LifetimeGuard(std::shared_ptr<const bool> alive)
        : m_alive(std::move(alive))
    {
    }

    std::shared_ptr<const bool> m_alive;
};

// Owned by an object whose coroutines can outlive it. Declare it as the
// object's last data member: members are destroyed in reverse order, so every
// guard reads false before any other member (or, in a QObject, any child) is
// destroyed, and a coroutine that such a destructor resumes sees it.
class Lifetime final
{
public:
    Lifetime() = default;
    ~Lifetime() { *m_alive = false; }
    Q_DISABLE_COPY_MOVE(Lifetime)

    LifetimeGuard guard() const { return LifetimeGuard(m_alive); }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane

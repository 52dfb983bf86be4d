// Marks an ordering between threads that passes through code a thread checker
// cannot see (Qt's own thread hand-over when Qt is not instrumented). Compiles
// to nothing unless the build uses ThreadSanitizer.
#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
inline void handOffRelease(const void *token)
{
    __tsan_release(const_cast<void *>(token));
}
inline void handOffAcquire(const void *token)
{
    __tsan_acquire(const_cast<void *>(token));
}
#else
inline void handOffRelease(const void *)
{
}
inline void handOffAcquire(const void *)
{
}
#endif

// A functor for a queued call (QMetaObject::invokeMethod) whose hand-over a
// thread checker cannot follow: the copy Qt keeps marks the release on the
// posting thread, its call the acquire on the receiving one.
template <typename Function>
class HandedOver {
public:
    explicit HandedOver(Function function) : m_function(std::move(function)) {}
    HandedOver(const HandedOver &other) : m_function(other.m_function) { handOffRelease(this); }
    // A call that never ran (its receiver went first) is destroyed on the
    // receiving side all the same.
    ~HandedOver() { handOffAcquire(this); }
    HandedOver &operator=(const HandedOver &) = delete;
    // Qt may destroy the call on the posting thread once the receiver has run
    // it: the end of the call marks that ordering too.
    void operator()()
    {
        handOffAcquire(this);
        m_function();
        handOffRelease(this);
    }

private:
    Function m_function;
};

// Marks an ordering between threads that passes through code a thread checker
// cannot see (Qt's own thread hand-over when Qt is not instrumented). Compiles
// to nothing unless the build uses ThreadSanitizer.
#pragma once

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

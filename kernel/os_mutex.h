// os_mutex.h: the lock under which the stand-in kernel hands file slots from one thread
// to the next: std::mutex on POSIX, a slim reader/writer lock on Windows.
#pragma once

#if defined(_WIN32)
// The Windows C++ runtime of the cross build has no std::mutex (its thread model is
// win32); a slim reader/writer lock needs no set-up and no DLL beyond KERNEL32.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace osfile {

class Mutex {
public:
    constexpr Mutex() noexcept = default;
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    void lock() noexcept { AcquireSRWLockExclusive(&lock_); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace osfile
#else
#include <mutex>

namespace osfile {
using Mutex = std::mutex;
}  // namespace osfile
#endif

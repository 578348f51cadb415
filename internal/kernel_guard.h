// kernel_guard.h: RAII owners of kernel resources (blocks from krnAlloc, open file
// handles) and closeWithStatus, the shared way out of the loader and the saver.
#pragma once

#include <xpmfilter/imgkernel.h>

#include <cstdint>
#include <memory>

namespace xpmfilter {

// Closes the handle unless it is -1 and passes the status through.
inline StatusCode closeWithStatus(int32_t handle, StatusCode status) noexcept {
    if (handle != -1) krnClose(handle);
    return status;
}

struct KernelFreeDeleter {
    void operator()(void *block) const noexcept { krnFree(block); }
};

// A block from krnAlloc, released with krnFree; never calls krnFree on null.
template <class T>
using KernelPtr = std::unique_ptr<T, KernelFreeDeleter>;

template <class T>
KernelPtr<T> kernelAlloc(std::size_t bytes) noexcept {
    return KernelPtr<T>(static_cast<T *>(krnAlloc(bytes)));
}

// An open kernel file handle, closed on every way out unless released.
class KernelFile {
public:
    KernelFile() = default;
    explicit KernelFile(int32_t handle) noexcept : handle_(handle) {}
    KernelFile(const KernelFile &) = delete;
    KernelFile &operator=(const KernelFile &) = delete;
    ~KernelFile() { closeWithStatus(handle_, FLT_SUCCESS); }

    int32_t get() const noexcept { return handle_; }
    bool isOpen() const noexcept { return handle_ != -1; }
    // Closes now; returns krnClose's result (0 on success, -1 when pending data was lost).
    int32_t close() noexcept {
        int32_t h = handle_;
        handle_ = -1;
        return h == -1 ? 0 : krnClose(h);
    }
    // Closes now and passes the status through.
    StatusCode closeWith(StatusCode status) noexcept {
        int32_t h = handle_;
        handle_ = -1;
        return closeWithStatus(h, status);
    }

private:
    int32_t handle_ = -1;
};

}  // namespace xpmfilter

// kernel_library.h: the kernel under test, loaded by name as the system's loader would
// load it for the filter, and its nine services resolved by their bare names.
#pragma once

#include <xpmfilter/imgkernel.h>

#include <string>
#include <vector>

namespace krncheck {

// The nine services as the filter imports them.
struct KernelApi {
    decltype(&::krnOpen) open = nullptr;
    decltype(&::krnRead) read = nullptr;
    decltype(&::krnSeek) seek = nullptr;
    decltype(&::krnWrite) write = nullptr;
    decltype(&::krnClose) close = nullptr;
    decltype(&::krnAlloc) alloc = nullptr;
    decltype(&::krnFree) free = nullptr;
    decltype(&::krnPutPalette) putPalette = nullptr;
    decltype(&::krnGetPalette) getPalette = nullptr;
};

// A loaded kernel library, unloaded when it goes.
class KernelLibrary {
public:
    KernelLibrary() = default;
    KernelLibrary(const KernelLibrary &) = delete;
    KernelLibrary &operator=(const KernelLibrary &) = delete;
    ~KernelLibrary();

    // Loads the library (a path, or a name the system's loader looks up); false with
    // the loader's message in error.
    bool load(const std::string &name, std::string &error);
    // Resolves every service; the names that the library does not export.
    std::vector<std::string> resolve(KernelApi &api) const;

private:
    void *symbol(const char *name) const;
    void *handle_ = nullptr;
};

}  // namespace krncheck

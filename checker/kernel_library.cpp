// kernel_library.cpp: loading the kernel under test with dlopen or LoadLibraryW and
// resolving its services with dlsym or GetProcAddress.
#include "checker/kernel_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>

namespace krncheck {

KernelLibrary::~KernelLibrary() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

bool KernelLibrary::load(const std::string &name, std::string &error) {
#if defined(_WIN32)
    // A name with a folder is taken as a path; a bare name is looked up as the
    // filter's import of imgkernel.dll would be.
    const std::wstring wide = std::filesystem::path(name).wstring();
    handle_ = LoadLibraryW(wide.c_str());
    if (handle_ == nullptr) error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
#else
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error = dlerror();
#endif
    return handle_ != nullptr;
}

void *KernelLibrary::symbol(const char *name) const {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

std::vector<std::string> KernelLibrary::resolve(KernelApi &api) const {
    std::vector<std::string> missing;
    auto take = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(symbol(name));
        if (fn == nullptr) missing.emplace_back(name);
    };
    take(api.open, "krnOpen");
    take(api.read, "krnRead");
    take(api.seek, "krnSeek");
    take(api.write, "krnWrite");
    take(api.close, "krnClose");
    take(api.alloc, "krnAlloc");
    take(api.free, "krnFree");
    take(api.putPalette, "krnPutPalette");
    take(api.getPalette, "krnGetPalette");
    return missing;
}

}  // namespace krncheck

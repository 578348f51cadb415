// filter_loader.cpp: dlopen of the filter library, dlsym of fltInfo, fltLoad, fltSave
// and, where it has them, fltInfoWith, fltLoadWith, fltSaveWith and fltVersion; the
// library's default place.
#include "host/image/filter_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#ifndef XPMTOOL_FILTER_RELDIR
// Taken relative to the executable's directory; a build may define another.
#define XPMTOOL_FILTER_RELDIR "../lib"
#endif

namespace xpmtool {

// The function pointers lead into the library, so no call through them may be running or follow.
Filter::~Filter() {
    if (handle_ != nullptr) dlclose(handle_);
}

Failure Filter::open(const std::string &path) {
    // RTLD_NOW makes an unresolved function fail here, with a cause to report, instead of at its
    // first call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        return Message(Message::LoadFilter, path, why != nullptr ? why : "dlopen failed");
    }
    auto *i = reinterpret_cast<InfoFn>(dlsym(handle, "fltInfo"));
    auto *l = reinterpret_cast<LoadFn>(dlsym(handle, "fltLoad"));
    auto *s = reinterpret_cast<SaveFn>(dlsym(handle, "fltSave"));
    if (i == nullptr || l == nullptr || s == nullptr) {
        dlclose(handle);
        return Message(Message::LoadFilter, path, "it does not export fltInfo, fltLoad and fltSave");
    }
    // The library held before is closed only once the new one has passed, so a failed open leaves
    // the old one usable.
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = handle;
    info = i;
    load = l;
    save = s;
    // Assigned even when dlsym finds nothing, so that no pointer into an earlier library survives.
    infoWith = reinterpret_cast<InfoWithFn>(dlsym(handle, "fltInfoWith"));
    loadWith = reinterpret_cast<LoadWithFn>(dlsym(handle, "fltLoadWith"));
    saveWith = reinterpret_cast<SaveWithFn>(dlsym(handle, "fltSaveWith"));
    using VersionFn = uint32_t(FLT_CALL *)(void);
    auto *versionOf = reinterpret_cast<VersionFn>(dlsym(handle, "fltVersion"));
    version = versionOf != nullptr ? versionOf() : 0;
    return {};
}

std::string defaultFilterPath() {
    constexpr const char *kName = "libxpmfilter.so";
    char exe[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the count.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return kName;  // left to the dynamic loader's search path
    std::string dir(exe, static_cast<std::size_t>(n));
    // Keeps the slash: "/opt/bin/tool" becomes "/opt/bin/".
    dir.erase(dir.find_last_of('/') + 1);
    std::string beside = dir + kName;
    if (access(beside.c_str(), F_OK) == 0) return beside;
    // Returned without a look at the disk; if nothing is there, Filter::open reports it.
    return dir + XPMTOOL_FILTER_RELDIR + "/" + kName;
}

}  // namespace xpmtool

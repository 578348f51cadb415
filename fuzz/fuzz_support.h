// fuzz_support.h: what the fuzz targets share: one scratch file per process that holds
// the input, its UTF-16 name, and the check that a run leaves no handle or block behind.
#pragma once

#include <xpmfilter/imgkernel.h>
#include "host/image/utf16.h"
#include "kernel/krn_testing.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

// A private scratch directory, made once per process and removed at exit. Its name is the
// first free one of xpmfilter-fuzz-0, -1, ... rather than a random one: the name's bytes
// pass through compared code, and libFuzzer takes compared values into its mutations, so
// a run from a fixed seed in an empty TMPDIR does the same on every run.
inline const char *scratchDir() {
    static char dir[4096];
    if (dir[0] == 0) {
        const char *tmp = std::getenv("TMPDIR");
        for (int n = 0;; ++n) {
            std::snprintf(dir, sizeof dir, "%s/xpmfilter-fuzz-%d", tmp != nullptr && *tmp != 0 ? tmp : "/tmp", n);
            if (mkdir(dir, 0700) == 0) break;
            if (errno != EEXIST) std::abort();
        }
        std::atexit([] {
            char command[4200];
            std::snprintf(command, sizeof command, "rm -rf '%s'", dir);
            if (std::system(command) != 0) std::fprintf(stderr, "cannot remove %s\n", dir);
        });
    }
    return dir;
}

// A name's bytes to UTF-16 for kernel file names; aborts on a NUL.
inline std::u16string u16(const std::string &s) {
    std::optional<std::u16string> out = xpmtool::toUtf16(s);
    if (!out) std::abort();
    return *out;
}

// Writes the bytes to the process's input file and returns its UTF-16 name.
inline const std::u16string &writeInput(const uint8_t *data, size_t size) {
    static const std::string path = std::string(scratchDir()) + "/input.xpm";
    static const std::u16string name = u16(path);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    return name;
}

// Aborts (a finding) when a run left a kernel handle open or a kernel block allocated.
inline void expectNothingHeld(const char *what) {
    if (krnTestOpenHandles() != 0 || krnTestLiveBlocks() != 0) {
        std::fprintf(stderr, "%s left %d handle(s) open and %lld block(s) allocated\n", what, krnTestOpenHandles(),
                     static_cast<long long>(krnTestLiveBlocks()));
        std::abort();
    }
}

// Aborts with a message: the filter broke a promise.
[[noreturn]] inline void fail(const char *message, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "finding: %s (%lld, %lld)\n", message, a, b);
    std::abort();
}

// Grants kernel blocks up to this size only, as a host short of memory would, so that a
// file announcing a huge width is refused instead of exhausting the fuzzer's memory.
inline constexpr int64_t kAllocLimit = 64ll << 20;

}  // namespace fuzzsupport

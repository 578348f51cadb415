// kernel_posix_test.cpp: what the stand-in kernel shows on POSIX systems alone: the
// permission bits of created files, names as long as the system takes, names that are
// not UTF-8, a flush that fails on a full device and the writes refused after it, a
// heap that open and close leave as they found it, a pipe's short reads, the shipped
// library's dynamic symbols, one kernel in a program that loads the filter, and a
// read-only open as a user who may not write.
#include <xpmfilter/imgkernel.h>
#include "kernel/krn_testing.h"
#include "support/dynamic_symbols.h"
#include "support/test_support.h"

#include <dlfcn.h>
#include <grp.h>
#include <link.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

// Under a sanitizer the heap is the sanitizer's, which keeps its own count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED_HEAP 1
#endif
#endif
#ifndef SANITIZED_HEAP
#define SANITIZED_HEAP 0
#endif
#if SANITIZED_HEAP
// The sanitizers' own interface (their header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace testsupport;

namespace {

class Kernel : public KernelTest {};

TEST_F(Kernel, CreatedFilesGetReadWriteLessTheUmask) {
    struct Case {
        mode_t umask;
        mode_t bits;
    };
    const Case cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
    for (const Case &c : cases) {
        const std::string path = scratchPath("mode-" + std::to_string(c.umask));
        mode_t saved = ::umask(c.umask);
        int32_t h = openFile(path, KRN_OPEN_CREATE_RW);
        ::umask(saved);
        ASSERT_GT(h, 0);
        EXPECT_EQ(krnClose(h), 0);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Never the mode argument 0x100 (octal 0400) taken as permission bits.
        EXPECT_EQ(st.st_mode & 0777, c.bits) << "umask " << std::oct << c.umask;
        // Saving over the same file again works.
        h = openFile(path, KRN_OPEN_CREATE_RW);
        EXPECT_GT(h, 0);
        if (h > 0) {
            EXPECT_EQ(krnClose(h), 0);
        }
    }
}

TEST_F(Kernel, NamesUpToTheSystemsLengthLimitOpen) {
    // A name of PATH_MAX - 1 bytes in UTF-8, the longest the system takes, ending in a
    // two-byte character, is created and read back; one byte more is refused.
    std::string dir = scratchPath("deep");
    while (dir.size() < PATH_MAX - 200) dir += "/" + std::string(100, 'd');
    std::filesystem::create_directories(dir);
    for (const std::size_t total : {std::size_t{PATH_MAX - 1}, std::size_t{PATH_MAX}}) {
        SCOPED_TRACE(total);
        std::string name = dir + "/";
        name += std::string(total - name.size() - 2, 'f') + "\xC3\xA9";
        ASSERT_EQ(name.size(), total);
        int32_t h = openFile(name, KRN_OPEN_CREATE_RW);
        if (total == PATH_MAX) {
            EXPECT_EQ(h, -1);
            continue;
        }
        ASSERT_GT(h, 0);
        EXPECT_EQ(krnWrite(h, "ok", 2), 2);
        EXPECT_EQ(krnClose(h), 0);
        h = openFile(name, KRN_OPEN_READ);
        ASSERT_GT(h, 0);
        char back[3] = {};
        EXPECT_EQ(krnRead(h, back, 3), 2);
        EXPECT_STREQ(back, "ok");
        EXPECT_EQ(krnClose(h), 0);
    }
}

TEST_F(Kernel, NamesThatAreNotUtf8OpenAsTheSystemGaveThem) {
    // Each byte that does not decode arrives as U+DC80 to U+DCFF and goes back to the
    // system as that byte; valid sequences beside it stay characters.
    const std::string dir = scratchPath("bytes");
    std::filesystem::create_directory(dir);
    const std::string names[] = {
        "latin1-caf\xE9",                          // a byte of another encoding
        "continuation-\x80\xBF",                   // continuation bytes with no lead
        "cut-\xE2\x82",                            // a three-byte sequence cut short
        "overlong-\xC0\xAF",                       // an overlong '/'
        "surrogate-\xED\xA0\x80",                  // an encoded surrogate
        "mixed-\xC3\xA9\xFF\xF0\x90\x82\x80\xFE",  // valid, invalid, a pair whose low half is U+DC80
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        int32_t h = openFile(path, KRN_OPEN_CREATE_RW);
        ASSERT_GT(h, 0);
        EXPECT_EQ(krnWrite(h, "x", 1), 1);
        EXPECT_EQ(krnClose(h), 0);
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << "created under the very bytes";
        h = openFile(path, KRN_OPEN_READ);
        EXPECT_GT(h, 0);
        if (h > 0) {
            EXPECT_EQ(krnClose(h), 0);
        }
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, std::size(names));
    // Lone surrogates outside that range stand for no byte: U+DC7F would be ASCII.
    for (char16_t lone : {char16_t(0xDC7F), char16_t(0xDD00), char16_t(0xDBFF)}) {
        const std::u16string name = u16(dir + "/x") + lone;
        EXPECT_EQ(krnOpen(name.c_str(), KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT), -1) << int(lone);
    }
}

TEST_F(Kernel, CloseReportsAFailedFlush) {
    int32_t h = openFile("/dev/full", KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    EXPECT_EQ(krnWrite(h, "abc", 3), 3);  // buffered, so the failure shows at close
    EXPECT_EQ(krnClose(h), -1);

    // A write too large for the buffer fails at once.
    h = openFile("/dev/full", KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    const std::string big(256 * 1024, 'x');
    EXPECT_EQ(krnWrite(h, big.data(), static_cast<int32_t>(big.size())), -1);
    EXPECT_EQ(krnClose(h), -1);
}

// Once a flush has failed, every later write fails too, also one small enough for the
// fast path: what the file lost cannot be made good by what comes after it.
TEST_F(Kernel, WritesAfterAFailedFlushAreRefused) {
    const std::string bytes(70000, 'x');
    for (std::size_t chunk : {std::size_t{70000}, std::size_t{1000}, std::size_t{16}, std::size_t{1}}) {
        SCOPED_TRACE("70,000 bytes in writes of " + std::to_string(chunk));
        const int32_t h = openFile("/dev/full", KRN_OPEN_CREATE_RW);
        ASSERT_GT(h, 0);
        std::size_t failedAt = bytes.size();
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            const int32_t result = krnWrite(h, bytes.data() + at, static_cast<int32_t>(chunk));
            if (failedAt == bytes.size() && result == -1) failedAt = at;
            if (failedAt < at) {
                ASSERT_EQ(result, -1) << "a write accepted at " << at;
            }
        }
        // The write that fills the 64 KiB buffer flushes it, and that fails.
        EXPECT_LE(failedAt, std::size_t{65536});
        EXPECT_EQ(krnWrite(h, "y", 1), -1);
        EXPECT_EQ(krnClose(h), -1);
    }
}

// The bytes the process's heap holds now, as its allocator counts them.
std::size_t heapInUse() {
#if SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

TEST_F(Kernel, OpenAndCloseKeepNoMemory) {
    const std::string existing = scratchPath("existing.bin");
    writeFile(existing, std::string(100 * 1024, 'r'));
    const std::string created = scratchPath("created.bin");
    const std::size_t before = heapInUse();
    for (int cycle = 0; cycle < 200; ++cycle) {
        int32_t h = openFile(created, KRN_OPEN_CREATE_RW);
        ASSERT_GT(h, 0);
        ASSERT_EQ(krnWrite(h, "abc", 3), 3);
        ASSERT_EQ(krnClose(h), 0);
        h = openFile(existing, KRN_OPEN_READ);
        ASSERT_GT(h, 0);
        unsigned char byte = 0;
        ASSERT_EQ(krnRead(h, &byte, 1), 1);
        ASSERT_EQ(krnClose(h), 0);
    }
    // Each cycle takes two buffers of 64 KiB: kept, they would come to 25 MiB.
    const std::size_t after = heapInUse();
    EXPECT_LT(after > before ? after - before : 0, std::size_t{1} << 20);
}

// A read of a pipe that delivers less than it asked is no end: the writer may still
// write. Every byte written after such a read comes through, and the end comes when the
// writer has closed its side.
TEST_F(Kernel, AShortReadOfAPipeIsNoEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int32_t h = openFile("/dev/fd/" + std::to_string(fds[0]), KRN_OPEN_READ);
    ::close(fds[0]);
    ASSERT_GT(h, 0);
    std::string got;
    for (const std::string piece : {"abc", "defgh", ""}) {
        if (piece.empty()) {
            ::close(fds[1]);
        } else {
            ASSERT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        }
        for (char want : piece) {
            unsigned char byte = 0;
            ASSERT_EQ(krnRead(h, &byte, 1), 1) << "after " << got;
            got += static_cast<char>(byte);
            EXPECT_EQ(byte, static_cast<unsigned char>(want));
        }
    }
    unsigned char byte = 0;
    EXPECT_NE(krnRead(h, &byte, 1), 1);
    EXPECT_EQ(got, "abcdefgh");
    EXPECT_EQ(krnClose(h), 0);
}

TEST(ShippedKernel, ExportsExactlyTheNineServices) {
    std::map<std::string, std::string> want;
    for (const char *name : {"krnOpen", "krnRead", "krnSeek", "krnWrite", "krnClose", "krnAlloc", "krnFree",
                             "krnPutPalette", "krnGetPalette"})
        want[name] = "T";
    EXPECT_EQ(definedDynamicSymbols(IMGKERNEL_SHIPPED_PATH), want);
}

// A test program links the testing kernel and then loads libxpmfilter.so, which was
// linked against the shipped one: the filter must find the program's kernel, or the
// handles that the program opens would mean nothing to it.
TEST_F(Kernel, AProgramThatLoadsTheFilterHasOneKernel) {
    void *filter = dlopen(XPMFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(filter, nullptr) << dlerror();
    int kernels = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *count) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libimgkernel") != nullptr)
                ++*static_cast<int *>(count);
            return 0;
        },
        &kernels);
    EXPECT_EQ(kernels, 1);

    // The filter's krnOpen is the one whose calls this program counts.
    auto load = reinterpret_cast<StatusCode (*)(LoadRequest *)>(dlsym(filter, "fltLoad"));
    ASSERT_NE(load, nullptr);
    const std::u16string missing = u16(scratchPath("no-such-file.xpm"));
    BitmapDesc bitmap{};
    LoadRequest request{};
    request.fileName = missing.c_str();
    request.bitmap = &bitmap;
    EXPECT_EQ(load(&request), FLT_OPEN_FAILED);
    EXPECT_EQ(krnTestCallCount(KRN_OP_OPEN), 1);
    dlclose(filter);
}

// The tests run as root, who may write any file: a child process that has given up
// root (or never had it) shows whether a read-only open asks the system for writing.
TEST_F(Kernel, AReadOnlyOpenAsksForNoWriteAccess) {
    std::string dir = (std::filesystem::temp_directory_path() / "xpmfilter-readonly-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);  // any user may enter
    const std::string path = dir + "/readonly.txt";
    writeFile(path, "abc");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::u16string name = u16(path);

    enum Outcome { kFine = 0, kCannotDrop = 10, kReadRefused, kWrongByte, kWriteAllowed };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(kCannotDrop);
        int32_t h = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
        if (h <= 0) _exit(kReadRefused);
        unsigned char byte = 0;
        if (krnRead(h, &byte, 1) != 1 || byte != 'a') _exit(kWrongByte);
        krnClose(h);
        if (krnOpen(name.c_str(), KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT) != -1) _exit(kWriteAllowed);
        _exit(kFine);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::map<int, const char *> meaning = {
        {kFine, "fine"},
        {kCannotDrop, "cannot become user 65534"},
        {kReadRefused, "krnOpen for reading refused a file of mode 0444"},
        {kWrongByte, "the read-only handle reads a wrong byte"},
        {kWriteAllowed, "krnOpen for writing opened a file of mode 0444"},
    };
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code, kFine) << (meaning.count(code) != 0 ? meaning.at(code) : "exit status");
    EXPECT_EQ(readFile(path), "abc");
    std::filesystem::remove_all(dir);
}

}  // namespace

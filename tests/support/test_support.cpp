// test_support.cpp: scratch files, UTF-16 conversion and the kernel leak check that the
// unit tests share.
#include "support/test_support.h"

#include "host/image/utf16.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

namespace {

// A new directory of a random name in the system's temporary directory: mkdtemp is
// POSIX's alone, and create_directory fails on a name that exists.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        // A candidate that cannot be created leaves path empty, so the loop draws another name;
        // the first success ends it.
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            std::filesystem::path candidate = temp / ("xpmfilter-test-" + std::to_string(random() % 1000000000));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) path = utf8(candidate);
        }
        // With an empty path, scratchPath("a") would give "/a", a file in the root directory, so
        // the process stops here instead.
        if (path.empty()) std::abort();
    }
    ~ScratchDir() {
        // The error code keeps a failed removal from throwing out of the destructor, which would
        // terminate the process.
        std::error_code ec;
        std::filesystem::remove_all(fsPath(path), ec);
    }
};

}  // namespace

std::filesystem::path fsPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8(const std::filesystem::path &path) {
    const std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
}

const std::string &scratchDir() {
    // Built on the first call and destroyed at normal exit, so the returned reference holds until
    // then.
    static ScratchDir dir;
    return dir.path;
}

std::string scratchPath(std::string_view name) { return scratchDir() + "/" + std::string(name); }

void writeFile(const std::string &path, std::string_view bytes) {
    std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT returns from this function alone: fixture still hands back its path and the
    // test runs on.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string readFile(const std::string &path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream s;
    // An empty file sets the fail bit on s, not an exception, and str() is still empty.
    s << in.rdbuf();
    return s.str();
}

std::u16string u16(std::string_view utf8) {
    std::optional<std::u16string> out = xpmtool::toUtf16(utf8);
    EXPECT_TRUE(out.has_value()) << "a file name holds a NUL";
    return out.value_or(std::u16string());
}

int32_t openFile(const std::string &path, int32_t flags) {
    // The string must outlive the call, which gets only a pointer into it.
    std::u16string name = u16(path);
    return krnOpen(name.c_str(), flags, KRN_MODE_DEFAULT);
}

std::string fixture(std::string_view name, std::string_view bytes) {
    std::string path = scratchPath(name);
    writeFile(path, bytes);
    return path;
}

void KernelTest::SetUp() {
    // Reset comes before the counts, as in TearDown, so both pairs are taken in the same state. A
    // derived fixture that overrides SetUp must call this one, or TearDown compares with 0.
    krnTestReset();
    handlesBefore_ = krnTestOpenHandles();
    blocksBefore_ = krnTestLiveBlocks();
}

void KernelTest::TearDown() {
    krnTestReset();
    EXPECT_EQ(krnTestOpenHandles(), handlesBefore_) << "kernel file handles left open";
    EXPECT_EQ(krnTestLiveBlocks(), blocksBefore_) << "kernel blocks left allocated";
}

}  // namespace testsupport

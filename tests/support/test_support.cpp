// test_support.cpp: scratch files, UTF-16 conversion and the kernel leak check that the
// unit tests share.
#include "support/test_support.h"

#include "internal/utf16.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "xpmfilter-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string &scratchDir() {
    static ScratchDir dir;
    return dir.path;
}

std::string scratchPath(std::string_view name) { return scratchDir() + "/" + std::string(name); }

void writeFile(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::u16string u16(std::string_view utf8) {
    std::optional<std::u16string> out = xpmtool::toUtf16(utf8);
    EXPECT_TRUE(out.has_value()) << "not a UTF-8 file name without NUL";
    return out.value_or(std::u16string());
}

std::string fixture(std::string_view name, std::string_view bytes) {
    std::string path = scratchPath(name);
    writeFile(path, bytes);
    return path;
}

void KernelTest::SetUp() {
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

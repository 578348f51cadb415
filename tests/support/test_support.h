// test_support.h: what the unit tests share: scratch files, UTF-16 names, and a
// fixture that checks that a test leaves no kernel handle or block behind.
#pragma once

#include <xpmfilter/imgkernel.h>
#include "kernel/krn_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A file system path from a UTF-8 name, and back: on Windows a plain std::string
// would be taken in the system's code page.
std::filesystem::path fsPath(std::string_view utf8);
std::string utf8(const std::filesystem::path &path);
// A fresh scratch directory for this test process (removed when it exits).
const std::string &scratchDir();
// A path inside the scratch directory.
std::string scratchPath(std::string_view name);
// Writes bytes to a file, replacing it; fails the test when it cannot.
void writeFile(const std::string &path, std::string_view bytes);
// The whole file, or an empty string with a test failure when it cannot be read.
std::string readFile(const std::string &path);
// A name's bytes to UTF-16, for kernel file names (bytes that are not UTF-8 escaped);
// fails the test on a NUL.
std::u16string u16(std::string_view utf8);
// krnOpen on a UTF-8 path with the default mode: a handle, or -1.
int32_t openFile(const std::string &path, int32_t flags);
// Writes bytes to a scratch file and returns its path.
std::string fixture(std::string_view name, std::string_view bytes);

// Base fixture: clears armed kernel failures before the test, and afterwards expects
// the kernel to hold as many open handles and live blocks as before it.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    int32_t handlesBefore_ = 0;
    int64_t blocksBefore_ = 0;
};

}  // namespace testsupport

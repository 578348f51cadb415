// os_files.h: the files of a check, made and measured through the operating system and
// never through the kernel under test: a scratch folder, whole-file reads and writes,
// and the time of a one-byte read that the system serves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace krncheck {

// A fresh folder for one run of the checker, removed with everything in it.
class ScratchDir {
public:
    // In base, or in the system's temporary folder when base is empty; empty() when
    // it could not be made.
    explicit ScratchDir(const std::filesystem::path &base);
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ~ScratchDir();

    bool empty() const { return dir_.empty(); }
    std::filesystem::path path(const std::string &name) const { return dir_ / std::filesystem::u8path(name); }

private:
    std::filesystem::path dir_;
};

// The name as the kernel takes it: NUL-terminated UTF-16.
std::u16string kernelName(const std::filesystem::path &path);

bool writeWholeFile(const std::filesystem::path &path, const std::string &bytes);
// The file's bytes; false when it cannot be read.
bool readWholeFile(const std::filesystem::path &path, std::string &bytes);
bool fileExists(const std::filesystem::path &path);

// Nanoseconds of one one-byte read that the system itself serves, the fastest of a few
// rounds on the file (which holds at least count bytes); negative when it cannot be
// measured.
double systemByteReadNanos(const std::filesystem::path &path, int count);

}  // namespace krncheck

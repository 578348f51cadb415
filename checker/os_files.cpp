// os_files.cpp: the scratch folder and the file measurements of the checker, through
// the C++ library and the system's unbuffered reads (read, or _read on Windows).
#include "checker/os_files.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace krncheck {

namespace fs = std::filesystem;

// Tries up to 16 random names below the parent and keeps the first folder it makes. The parent
// must exist, since create_directory makes one level only. On failure dir_ stays empty, which is
// what empty() tells the caller.
ScratchDir::ScratchDir(const fs::path &base) {
    std::error_code ec;
    fs::path parent = base.empty() ? fs::temp_directory_path(ec) : base;
    if (ec) return;
    std::random_device seed;
    std::mt19937 rng(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = parent / ("krncheck-" + std::to_string(rng() % 1000000000u));
        // For a folder that already exists create_directory returns false without an error, so a
        // name in use is passed over. Taking it would be destructive, as the destructor removes
        // everything in dir_.
        if (fs::create_directory(candidate, ec) && !ec) {
            dir_ = candidate;
            return;
        }
    }
}

// Removal is a best effort: the error_code form reports a file that cannot be deleted through ec
// instead of throwing from a destructor.
ScratchDir::~ScratchDir() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::u16string kernelName(const fs::path &path) { return path.u16string(); }

// The stream is closed before it is tested, because buffered bytes may fail to reach the file only
// then. A failed open also ends in false.
bool writeWholeFile(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

bool readWholeFile(const fs::path &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool fileExists(const fs::path &path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Times count reads of one byte in each of three rounds and divides by count, which must be above
// zero. The fastest round is kept, as the one least disturbed by other work: 300, 210 and 220 give
// 210.
double systemByteReadNanos(const fs::path &path, int count) {
#if defined(_WIN32)
    const int fd = _wopen(path.wstring().c_str(), _O_RDONLY | _O_BINARY);
    auto readOne = [fd](char *b) { return _read(fd, b, 1); };
    auto rewind = [fd] { _lseek(fd, 0, SEEK_SET); };
    auto closeIt = [fd] { _close(fd); };
#else
    const int fd = ::open(path.c_str(), O_RDONLY);
    auto readOne = [fd](char *b) { return ::read(fd, b, 1); };
    auto rewind = [fd] { ::lseek(fd, 0, SEEK_SET); };
    auto closeIt = [fd] { ::close(fd); };
#endif
    if (fd < 0) return -1;
    double best = -1;
    for (int round = 0; round < 3; ++round) {
        // Each round starts again at the first byte; otherwise the second would go on where the
        // first ended and could meet the end of the file.
        rewind();
        char byte;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            if (readOne(&byte) != 1) break;
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        const double each = took.count() / count;
        best = best < 0 ? each : std::min(best, each);
    }
    closeIt();
    return best;
}

}  // namespace krncheck

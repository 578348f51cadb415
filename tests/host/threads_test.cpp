// threads_test.cpp: the quantizer's threads: a batch's worker reduces colors on one
// thread whatever the number of cores, and --threads sets their number; counted in
// /proc while the tool runs.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::runTool;
using testsupport::scratchPath;

// Noise of many colors, which the quantizer takes a while to reduce.
std::string noisyPng(const std::string &name, uint32_t seed) {
    testsupport::Rgba image{512, 512, {}};
    std::mt19937 random(seed);
    image.pixels.resize(std::size_t{512} * 512 * 4);
    for (uint8_t &sample : image.pixels) sample = static_cast<uint8_t>(random());
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    const std::string path = scratchPath(name);
    testsupport::writeTestPng(path, image, false);
    return path;
}

// The parent of process pid, or 0.
pid_t parentOf(pid_t pid) {
    // A process that ends while its stat file is read fails the read (ESRCH), which a
    // stream would throw for: read it with read(2), and take a failure as no parent.
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0) return 0;
    const std::string text(buffer, static_cast<std::size_t>(got));
    std::size_t close = text.rfind(')');  // the name, in parentheses, may hold spaces
    if (close == std::string::npos) return 0;
    char state = 0;
    long parent = 0;
    return std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 ? static_cast<pid_t>(parent) : 0;
}

std::size_t threadsOf(pid_t pid) {
    std::error_code ec;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec))
        ++count;
    return count;
}

// Runs the tool while another thread looks, every millisecond, at the threads of the
// tool and of its workers; the most that one process ran.
std::size_t mostThreadsOfOneProcess(const std::vector<std::string> &args) {
    std::atomic<bool> running{true};
    std::size_t most = 0;
    std::thread watcher([&] {
        const pid_t self = getpid();
        while (running) {
            // Processes come and go while /proc is read: nothing here may throw.
            std::map<pid_t, pid_t> parents;
            std::error_code ec;
            for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
                    parents[static_cast<pid_t>(std::atol(name.c_str()))] =
                        parentOf(static_cast<pid_t>(std::atol(name.c_str())));
            }
            for (const auto &[pid, parent] : parents) {
                const bool tool = parent == self;
                const auto grandparent = parents.find(parent);
                const bool worker = grandparent != parents.end() && grandparent->second == self;
                if (tool || worker) most = std::max(most, threadsOf(pid));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const testsupport::ToolRun run = runTool(args);
    running = false;
    watcher.join();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return most;
}

// The most threads of one process over up to five runs, which stop once the watcher has
// seen more than one: a loaded machine may run a whole quantization between two looks.
std::size_t mostThreadsOverRuns(const std::vector<std::string> &args) {
    std::size_t most = 0;
    for (int run = 0; run < 5 && most <= 1; ++run) most = std::max(most, mostThreadsOfOneProcess(args));
    return most;
}

TEST(QuantizerThreads, ABatchWorkerRunsOneAndThreadsSetsThem) {
    // --colors 256: an XPM file keeps every color unless asked to reduce them.
    std::vector<std::string> batch = {
        "convert", "-q", "--colors", "256", "-j", "2", "-o", testsupport::freshDir("threads-out"), "--to", "xpm"};
    for (uint32_t i = 0; i < 4; ++i) batch.push_back(noisyPng("noise" + std::to_string(i) + ".png", i));
    EXPECT_EQ(mostThreadsOfOneProcess(batch), 1u);

    // The watcher sees a conversion's threads: three asked for, three at most.
    const std::size_t three = mostThreadsOverRuns(
        {"convert", "-q", "--colors", "256", "--threads", "3", batch.back(), scratchPath("threads-one.xpm")});
    EXPECT_GT(three, 1u);
    EXPECT_LE(three, 3u);
    batch.insert(batch.begin() + 1, {"--threads", "2"});
    const std::size_t two = mostThreadsOverRuns(batch);
    EXPECT_GT(two, 1u);
    EXPECT_LE(two, 2u);
}

}  // namespace

// xpm_bench.cpp: the benchmark program: generates the workloads, checks that every
// reader decodes the same pixels, times loads and saves against the peers and the
// one-byte read floors, measures peak memory, and prints the tables of ratios.
#include "bench/floor.h"
#include "bench/heap_count.h"
#include "bench/ours.h"
#include "bench/peers.h"
#include "bench/workloads.h"
#include "kernel/krn_testing.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr uint64_t kSeed = 0x58504D2D42454E43ull;

// Who is timed: our filter, a peer, the kernel floor, another build of our filter
// (--second-filter), our filter in X11 reading (with and without the file's details),
// or our writer of standard files (fltSaveWith).
enum Side { kOurs, kLibXpm, kSdl, kFloor, kSecond, kX11, kStandard, kDetails, kSideCount };
constexpr const char *kSideNames[kSideCount] = {"ours",   "libXpm", "SDL2_image", "floor",
                                                "second", "x11",    "standard",   "details"};

// The second build's entry points, when --second-filter names one.
FilterCalls secondFilter;
std::string secondPath;

struct Sizes {
    int large1 = 4096, large2 = 2048, icons = 2000, direct = 1024, realIcons = 2000;
    // Standard files of more than 256 colors: the side of the 4,096-color squares, the
    // photo's size and colors, and the icons of many colors.
    int standard = 1024, photoWidth = 320, photoHeight = 180, photoColors = 30000, manyIcons = 200;
};

// What the checks found (empty when all was right), and the seconds per iteration the
// runs took, by benchmark name.
std::map<std::string, std::string> problems;
std::map<std::string, double> seconds;
// Every repeated run's seconds per iteration, by benchmark name, for the medians.
std::map<std::string, std::vector<double>> allRuns;
// Bytes of the file that each save benchmark writes.
std::map<std::string, uint64_t> savedBytes;

// The goals that the tables mark "ok": every load at 0.95 of its floor's speed or
// more; against libXpm, loads at 1.5 times its speed, an icon's probe and load at 1.25
// times and saves at 2 times; two-character loads at SDL2_image's speed.
constexpr double kFloorGoal = 0.95, kLoadGoal = 1.5, kProbeLoadGoal = 1.25, kSaveGoal = 2.0, kSdlTwoCharGoal = 1.0;
// fltSaveWith against libXpm's writer, on large images.
constexpr double kStandardSaveGoal = 1.5;
// A load that asks for the file's details, against one that does not.
constexpr double kDetailsGoal = 0.95;

// Google Benchmark's suffix on the names of runs timed in real time.
constexpr const char *kRealTime = "/real_time";

class CapturingReporter : public benchmark::ConsoleReporter {
public:
    // Colors only on a terminal: a table written to a file stays plain text.
    CapturingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration) {
                std::string name = run.benchmark_name();
                if (name.ends_with(kRealTime)) name.resize(name.size() - std::strlen(kRealTime));
                // Of repeated runs the fastest counts: on a shared machine the others
                // measure the neighbours as well.
                double perIteration = run.real_accumulated_time / double(run.iterations);
                auto [slot, fresh] = seconds.try_emplace(name, perIteration);
                if (!fresh && perIteration < slot->second) slot->second = perIteration;
                allRuns[name].push_back(perIteration);
            }
    }
};

std::string benchName(const char *kind, const Workload &w, Side side) {
    return std::string(kind) + "/" + w.name + "/" + kSideNames[side];
}

// Registers a benchmark: on its first run it checks what the side decodes (or writes),
// and times the side only when the check found nothing. Every iteration handles the
// whole workload once; bytes is the text it reads or writes.
void addBenchmark(const std::string &name, std::function<std::string()> check, std::function<uint64_t()> bytes,
                  uint64_t pixels, std::function<bool()> once) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State &state) {
                                     auto found = problems.find(name);
                                     if (found == problems.end()) found = problems.emplace(name, check()).first;
                                     if (!found->second.empty()) {
                                         state.SkipWithError(found->second.c_str());
                                         return;
                                     }
                                     for (auto _ : state)
                                         if (!once()) {
                                             state.SkipWithError("failed while timed");
                                             return;
                                         }
                                     state.SetBytesProcessed(int64_t(bytes()) * state.iterations());
                                     state.SetItemsProcessed(int64_t(pixels) * state.iterations());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The check of our load of every image of the workload.
std::string checkOurs(const Workload &w, std::vector<LoadTarget> &targets, const std::vector<std::u16string> &names,
                      const FilterCalls &filter = {}) {
    for (size_t i = 0; i < w.images.size(); ++i) {
        int32_t status = ourLoad(names[i], targets[i], filter);
        if (status != FLT_SUCCESS) return "fltLoad returned " + std::to_string(status) + " for " + w.images[i].path;
        std::string problem = compareOurs(targets[i], w.images[i]);
        if (!problem.empty()) return problem + " in " + w.images[i].path;
    }
    return {};
}

std::string checkLibXpm(const Workload &w) {
    XpmLoaded loaded;
    for (const Image &image : w.images) {
        if (int status = loaded.load(image.path); status != XpmSuccess)
            return "libXpm returned " + std::to_string(status) + " for " + image.path;
        std::string problem = compareXpm(loaded.image, image);
        if (!problem.empty()) return "libXpm: " + problem + " in " + image.path;
    }
    return {};
}

std::string checkSdl(const Workload &w) {
    for (const Image &image : w.images) {
        std::string problem = compareSdl(image.path, image);
        if (!problem.empty()) return problem + " in " + image.path;
    }
    return {};
}

std::string checkFloor(const Workload &w, const std::vector<std::u16string> &names) {
    for (size_t i = 0; i < w.images.size(); ++i)
        if (floorRead(names[i]) != w.images[i].textBytes) return "the floor read another size";
    return {};
}

// The floor of a probe and a load: the probe's open, its seeks, its reads of the opening
// comment and then up to the values string's end, and its close; then the load's floor.
bool floorProbeLoad(const std::u16string &name, const Image &image) {
    return floorProbe(name, image.commentEnd, image.valuesEnd) == image.valuesEnd && floorRead(name) == image.textBytes;
}

std::string checkProbeLoadFloor(const Workload &w, const std::vector<std::u16string> &names) {
    for (size_t i = 0; i < w.images.size(); ++i) {
        if (w.images[i].valuesEnd == 0 || w.images[i].commentEnd == 0)
            return "no opening comment or values string in " + w.images[i].path;
        if (!floorProbeLoad(names[i], w.images[i])) return "the floor read another size in " + w.images[i].path;
    }
    return {};
}

// Keeps the state that a workload's timed loops use alive for the whole run.
struct LoadBench {
    const Workload *workload;
    std::vector<std::u16string> names;
    std::vector<LoadTarget> targets;
    XpmLoaded xpm;
    FileInfo info{};
};

// Which peers a workload is timed against; kWithX11: our filter in X11 reading as well
// (on files whose colors both readings give alike); kX11Only: X11 reading alone of ours
// (standard files of more than 256 colors, which the contract's reading does not read).
enum Peers : unsigned { kWithXpm = 1, kWithSdl = 2, kWithFloor = 4, kWithX11 = 8, kX11Only = 16 };

void addLoadBenchmarks(LoadBench &b, unsigned peers) {
    const Workload &w = *b.workload;
    for (const Image &image : w.images) {
        b.names.push_back(kernelName(image.path));
        b.targets.emplace_back(image);
    }
    const uint64_t bytes = w.textBytes(), pixels = w.pixelCount();
    auto textBytes = [bytes] { return bytes; };
    if (!(peers & kX11Only))
        addBenchmark(
            benchName("load", w, kOurs), [&b] { return checkOurs(*b.workload, b.targets, b.names); }, textBytes, pixels,
            [&b] {
                for (size_t i = 0; i < b.names.size(); ++i)
                    if (ourLoad(b.names[i], b.targets[i]) != FLT_SUCCESS) return false;
                return true;
            });
    // Another build of the filter, or X11 reading, on the same files.
    auto addFilter = [&b, &w, textBytes, pixels](Side side, FilterCalls filter) {
        addBenchmark(
            benchName("load", w, side), [&b, filter] { return checkOurs(*b.workload, b.targets, b.names, filter); },
            textBytes, pixels,
            [&b, filter] {
                for (size_t i = 0; i < b.names.size(); ++i)
                    if (ourLoad(b.names[i], b.targets[i], filter) != FLT_SUCCESS) return false;
                return true;
            });
    };
    if (!secondPath.empty() && !(peers & kX11Only)) addFilter(kSecond, secondFilter);
    if (peers & (kWithX11 | kX11Only)) {
        addFilter(kX11, x11Reading());
        addFilter(kDetails, x11WithDetails());
    }
    if (peers & kWithXpm)
        addBenchmark(
            benchName("load", w, kLibXpm), [&b] { return checkLibXpm(*b.workload); }, textBytes, pixels,
            [&b] {
                for (const Image &image : b.workload->images)
                    if (b.xpm.load(image.path) != XpmSuccess) return false;
                return true;
            });
    if (peers & kWithSdl)
        addBenchmark(
            benchName("load", w, kSdl), [&b] { return checkSdl(*b.workload); }, textBytes, pixels,
            [&b] {
                for (const Image &image : b.workload->images)
                    if (!sdlLoad(image.path)) return false;
                return true;
            });
    if (peers & kWithFloor) {
        addBenchmark(
            benchName("load", w, kFloor), [&b] { return checkFloor(*b.workload, b.names); }, textBytes, pixels,
            [&b] {
                for (size_t i = 0; i < b.names.size(); ++i)
                    if (floorRead(b.names[i]) != b.workload->images[i].textBytes) return false;
                return true;
            });
    }
}

// A host's probe and then a load of every file, as a host opens one: ours with krnOpen,
// fltInfo and krnClose before fltLoad, SDL2_image with its IMG_isXPM on the open file,
// the floor with the kernel calls alone. libXpm has no probe of its own; the table takes
// its load for both.
void addProbeLoadBenchmarks(LoadBench &b, unsigned peers) {
    const Workload &w = *b.workload;
    const uint64_t bytes = w.textBytes(), pixels = w.pixelCount();
    auto textBytes = [bytes] { return bytes; };
    auto check = [&b](const FilterCalls &filter) -> std::string {
        for (size_t i = 0; i < b.names.size(); ++i) {
            const Image &image = b.workload->images[i];
            if (int32_t status = ourProbe(b.names[i], b.info, filter); status != FLT_SUCCESS)
                return "fltInfo returned " + std::to_string(status) + " for " + image.path;
            if (std::string problem = compareProbe(b.info, image); !problem.empty())
                return problem + " in " + image.path;
        }
        return checkOurs(*b.workload, b.targets, b.names, filter);
    };
    auto probeAndLoad = [&b](const FilterCalls &filter) {
        for (size_t i = 0; i < b.names.size(); ++i)
            if (ourProbe(b.names[i], b.info, filter) != FLT_SUCCESS ||
                ourLoad(b.names[i], b.targets[i], filter) != FLT_SUCCESS)
                return false;
        return true;
    };
    if (!(peers & kX11Only))
        addBenchmark(
            benchName("probe+load", w, kOurs), [check] { return check({}); }, textBytes, pixels,
            [probeAndLoad] { return probeAndLoad({}); });
    if (!secondPath.empty() && !(peers & kX11Only))
        addBenchmark(
            benchName("probe+load", w, kSecond), [check] { return check(secondFilter); }, textBytes, pixels,
            [probeAndLoad] { return probeAndLoad(secondFilter); });
    if (peers & (kWithX11 | kX11Only))
        addBenchmark(
            benchName("probe+load", w, kX11), [check] { return check(x11Reading()); }, textBytes, pixels,
            [probeAndLoad] { return probeAndLoad(x11Reading()); });
    if (peers & kWithSdl)
        addBenchmark(
            benchName("probe+load", w, kSdl), [&b] { return checkSdl(*b.workload); }, textBytes, pixels,
            [&b] {
                for (const Image &image : b.workload->images)
                    if (!sdlProbeAndLoad(image.path)) return false;
                return true;
            });
    if (peers & kWithFloor)
        addBenchmark(
            benchName("probe+load", w, kFloor), [&b] { return checkProbeLoadFloor(*b.workload, b.names); }, textBytes,
            pixels,
            [&b] {
                for (size_t i = 0; i < b.names.size(); ++i)
                    if (!floorProbeLoad(b.names[i], b.workload->images[i])) return false;
                return true;
            });
}

// A save is checked by reading its file back with libXpm.
std::string checkSaved(const std::string &path, const Image &expected) {
    XpmLoaded loaded;
    if (int status = loaded.load(path); status != XpmSuccess)
        return "the saved file does not load (libXpm status " + std::to_string(status) + ")";
    return compareXpm(loaded.image, expected);
}

uint64_t fileSize(const std::string &path) {
    std::error_code ignored;
    auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

struct SaveBench {
    const Image *image;
    std::string oursPath, xpmPath;
    std::u16string oursName;
    std::unique_ptr<SaveSource> ours;
    std::unique_ptr<XpmSource> xpm;
};

void addSaveBenchmarks(SaveBench &b, const Workload &w, const std::string &dir) {
    const Image &image = *b.image;
    b.oursPath = dir + "/saved-ours-" + w.name + ".xpm";
    b.xpmPath = dir + "/saved-libxpm-" + w.name + ".xpm";
    b.oursName = kernelName(b.oursPath);
    b.ours = std::make_unique<SaveSource>(image);
    b.xpm = std::make_unique<XpmSource>(image);
    std::string ours = benchName("save", w, kOurs), xpm = benchName("save", w, kLibXpm);
    // Each check writes the file once, reads it back and records its size.
    auto checkOursSave = [&b, ours]() -> std::string {
        int32_t status = b.ours->save(b.oursName);
        if (status != FLT_SUCCESS) return "fltSave returned " + std::to_string(status);
        savedBytes[ours] = fileSize(b.oursPath);
        std::string p = checkSaved(b.oursPath, *b.image);
        return p.empty() ? p : "fltSave: " + p;
    };
    auto checkXpmSave = [&b, xpm]() -> std::string {
        if (int s = b.xpm->write(b.xpmPath); s != XpmSuccess) return "libXpm's writer returned " + std::to_string(s);
        savedBytes[xpm] = fileSize(b.xpmPath);
        std::string p = checkSaved(b.xpmPath, *b.image);
        return p.empty() ? p : "libXpm's writer: " + p;
    };
    addBenchmark(
        ours, checkOursSave, [ours] { return savedBytes[ours]; }, image.pixelCount(),
        [&b] { return b.ours->save(b.oursName) == FLT_SUCCESS; });
    addBenchmark(
        xpm, checkXpmSave, [xpm] { return savedBytes[xpm]; }, image.pixelCount(),
        [&b] { return b.xpm->write(b.xpmPath) == XpmSuccess; });
}

// fltSaveWith against libXpm's writer: every image of the workload written to its own
// file by each, each file read back by libXpm.
struct StandardSaveBench {
    const Workload *workload;
    std::vector<std::string> oursPaths, xpmPaths;
    std::vector<std::u16string> oursNames;
    std::vector<std::unique_ptr<SaveSource>> ours;
    std::vector<std::unique_ptr<XpmSource>> xpm;
};

void addStandardSaveBenchmarks(StandardSaveBench &b, const Workload &w, const std::string &dir, bool withXpm) {
    b.workload = &w;
    for (size_t i = 0; i < w.images.size(); ++i) {
        const std::string stem = dir + "/standard-" + std::to_string(i) + "-";
        b.oursPaths.push_back(stem + "ours.xpm");
        b.xpmPaths.push_back(stem + "libxpm.xpm");
        b.oursNames.push_back(kernelName(b.oursPaths.back()));
        b.ours.push_back(std::make_unique<SaveSource>(w.images[i]));
        b.xpm.push_back(std::make_unique<XpmSource>(w.images[i]));
    }
    const std::string ours = benchName("save", w, kStandard), xpm = benchName("save", w, kLibXpm);
    auto sizes = [](const std::vector<std::string> &paths) {
        uint64_t total = 0;
        for (const std::string &p : paths) total += fileSize(p);
        return total;
    };
    auto checkOurs = [&b, ours, sizes]() -> std::string {
        for (size_t i = 0; i < b.ours.size(); ++i) {
            if (int32_t s = b.ours[i]->saveWith(b.oursNames[i]); s != FLT_SUCCESS)
                return "fltSaveWith returned " + std::to_string(s);
            if (std::string p = checkSaved(b.oursPaths[i], b.workload->images[i]); !p.empty())
                return "fltSaveWith: " + p;
        }
        savedBytes[ours] = sizes(b.oursPaths);
        return {};
    };
    auto checkXpm = [&b, xpm, sizes]() -> std::string {
        for (size_t i = 0; i < b.xpm.size(); ++i) {
            if (int s = b.xpm[i]->write(b.xpmPaths[i]); s != XpmSuccess)
                return "libXpm's writer returned " + std::to_string(s);
            if (std::string p = checkSaved(b.xpmPaths[i], b.workload->images[i]); !p.empty())
                return "libXpm's writer: " + p;
        }
        savedBytes[xpm] = sizes(b.xpmPaths);
        return {};
    };
    addBenchmark(
        ours, checkOurs, [ours] { return savedBytes[ours]; }, w.pixelCount(),
        [&b] {
            for (size_t i = 0; i < b.ours.size(); ++i)
                if (b.ours[i]->saveWith(b.oursNames[i]) != FLT_SUCCESS) return false;
            return true;
        });
    // The large images' libXpm rows are those of fltSave's benchmarks.
    if (withXpm) {
        addBenchmark(
            xpm, checkXpm, [xpm] { return savedBytes[xpm]; }, w.pixelCount(),
            [&b] {
                for (size_t i = 0; i < b.xpm.size(); ++i)
                    if (b.xpm[i]->write(b.xpmPaths[i]) != XpmSuccess) return false;
                return true;
            });
    }
}

// Peak bytes of one call: on the heap (kernel blocks included, since the stand-in
// kernel takes them from malloc) and in kernel blocks alone.
struct Peak {
    int64_t heap = 0;
    int64_t kernel = 0;
};

template <typename Call>
Peak measure(Call call) {
    krnTestTakePeakBytes();
    heapcount::start();
    call();
    Peak peak;
    peak.heap = heapcount::stop();
    peak.kernel = krnTestTakePeakBytes();
    return peak;
}

struct MemoryRow {
    const char *what;
    Peak small, mid, tall;
};

std::vector<MemoryRow> measureMemory(const std::string &dir) {
    Random random(kSeed + 1);
    Image small = paletteImage(random, 256, 16, 64);
    Image tall = paletteImage(random, 256, 16384, 64);
    writeXpm(small, dir + "/mem-256x16.xpm");
    writeXpm(tall, dir + "/mem-256x16384.xpm");
    // Above the 64 KiB up to which the kernel's buffer is sized to the file.
    Image mid = paletteImage(random, 256, 1024, 64);
    writeXpm(mid, dir + "/mem-256x1024.xpm");
    std::vector<MemoryRow> rows;
    auto oursLoad = [](const Image &image) {
        LoadTarget target(image);
        std::u16string name = kernelName(image.path);
        return measure([&] { ourLoad(name, target); });
    };
    auto xpmLoad = [](const Image &image) {
        return measure([&] {
            XpmLoaded loaded;
            loaded.load(image.path);
        });
    };
    auto oursSave = [&dir](const Image &image) {
        SaveSource source(image);
        std::u16string name = kernelName(dir + "/mem-saved-ours.xpm");
        return measure([&] { source.save(name); });
    };
    auto xpmSave = [&dir](const Image &image) {
        XpmSource source(image);
        std::string path = dir + "/mem-saved-libxpm.xpm";
        return measure([&] { source.write(path); });
    };
    rows.push_back({"load, ours", oursLoad(small), oursLoad(mid), oursLoad(tall)});
    rows.push_back({"load, libXpm", xpmLoad(small), xpmLoad(mid), xpmLoad(tall)});
    rows.push_back({"save, ours", oursSave(small), oursSave(mid), oursSave(tall)});
    rows.push_back({"save, libXpm", xpmSave(small), xpmSave(mid), xpmSave(tall)});
    return rows;
}

double secondsOf(const char *kind, const Workload &w, Side side) {
    auto found = seconds.find(benchName(kind, w, side));
    return found == seconds.end() ? 0 : found->second;
}

// A ratio cell: the ratio, and against a target whether it is met.
std::string ratioCell(double ours, double peer, double target) {
    if (ours <= 0 || peer <= 0) return "-";
    char text[32];
    double ratio = peer / ours;  // times per iteration: the peer's over ours is our speed-up
    if (target > 0)
        std::snprintf(text, sizeof text, "%.2f %s", ratio, ratio >= target ? "ok" : "MISS");
    else
        std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

std::string rateCell(double bytesOrPixels, double sec) {
    if (sec <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", bytesOrPixels / sec / 1e6);
    return text;
}

// Microseconds per file of one benchmark, as a cell.
std::string perFileCell(double sec, size_t files) {
    if (sec <= 0 || files == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", sec / double(files) * 1e6);
    return text;
}

// The icon batch: all files against libXpm and the floor, the files without names
// against SDL2_image as well (its own named colors are not the loader's).
void printIconTable(const Workload &all, const Workload &plain) {
    std::printf(
        "\nIcon batch, files drawn like real icons (us per file; a probe is krnOpen, fltInfo and\n"
        "krnClose on the file, as a host makes it, before fltLoad; libXpm has no probe, so its\n"
        "probe + load is its load; SDL2_image probes with IMG_isXPM; the floor makes the kernel\n"
        "calls alone: for a probe those of the contract's probe, krnOpen, a seek to the start,\n"
        "one-byte krnReads of the opening comment, the seek again, one-byte krnReads to the\n"
        "values string's end and krnClose, for a load krnOpen, one-byte krnReads to the end and\n"
        "krnClose):\n%s\n",
        describeIcons(all.images).c_str());
    std::printf("%-14s %8s %8s %8s | %12s %12s | %8s %8s | %12s   (SDL2_image: the %zu files without names)\n", "",
                "ours", "libXpm", "floor", "ours/libXpm", "ours/floor", "ours", "SDL2_img", "ours/SDL2",
                plain.images.size());
    const struct {
        const char *label, *kind;
        double target;
    } rows[] = {{"probe + load", "probe+load", kProbeLoadGoal}, {"load", "load", kLoadGoal}};
    for (const auto &row : rows) {
        double ours = secondsOf(row.kind, all, kOurs), xpm = secondsOf("load", all, kLibXpm),
               floor = secondsOf(row.kind, all, kFloor);
        double oursPlain = secondsOf(row.kind, plain, kOurs), sdl = secondsOf(row.kind, plain, kSdl);
        const size_t files = all.images.size();
        std::printf("%-14s %8s %8s %8s | %12s %12s | %8s %8s | %12s\n", row.label, perFileCell(ours, files).c_str(),
                    perFileCell(xpm, files).c_str(), perFileCell(floor, files).c_str(),
                    ratioCell(ours, xpm, row.target).c_str(), ratioCell(ours, floor, kFloorGoal).c_str(),
                    perFileCell(oursPlain, plain.images.size()).c_str(), perFileCell(sdl, plain.images.size()).c_str(),
                    ratioCell(oursPlain, sdl, 0).c_str());
    }
}

// fltSaveWith against libXpm's writer: a standard file of each image's own colors.
void printStandardSaveTable(const std::vector<const Workload *> &saves) {
    std::printf(
        "\nSave as a standard file, fltSaveWith (each side's own file size; ratios ours/libXpm,\n"
        "the goal %.1f on the large images):\n",
        kStandardSaveGoal);
    std::printf("%-22s %8s %8s %8s %8s | %12s\n", "workload", "ours", "Mpx/s", "libXpm", "Mpx/s", "px/s ratio");
    for (const Workload *w : saves) {
        const double ours = secondsOf("save", *w, kStandard), xpm = secondsOf("save", *w, kLibXpm);
        const double oursBytes = double(savedBytes[benchName("save", *w, kStandard)]);
        const double xpmBytes = double(savedBytes[benchName("save", *w, kLibXpm)]);
        const double pixels = double(w->pixelCount());
        const bool large = w->images.size() == 1;
        std::printf("%-22s %8s %8s %8s %8s | %12s\n", w->name.c_str(), rateCell(oursBytes, ours).c_str(),
                    rateCell(pixels, ours).c_str(), rateCell(xpmBytes, xpm).c_str(), rateCell(pixels, xpm).c_str(),
                    ratioCell(ours, xpm, large ? kStandardSaveGoal : 0).c_str());
    }
}

void printTable(const std::vector<Workload> &loads, const std::vector<const Workload *> &saves,
                const std::vector<MemoryRow> &memory) {
    std::printf(
        "\nLoad (MB of XPM text per second; the pixel rates have the same ratios, as each\n"
        "side reads the same files):\n");
    std::printf("%-22s %8s %8s %8s %8s %8s | %12s %12s %12s\n", "workload", "ours", "Mpx/s", "libXpm", "SDL2_img",
                "floor", "ours/libXpm", "ours/SDL2", "ours/floor");
    for (const Workload &w : loads) {
        double ours = secondsOf("load", w, kOurs), xpm = secondsOf("load", w, kLibXpm),
               sdl = secondsOf("load", w, kSdl), floor = secondsOf("load", w, kFloor);
        double bytes = double(w.textBytes());
        bool twoChars = !w.images.empty() && w.images[0].charsPerPixel == 2 && w.images[0].bytesPerPixel == 1;
        std::printf(
            "%-22s %8s %8s %8s %8s %8s | %12s %12s %12s\n", w.name.c_str(), rateCell(bytes, ours).c_str(),
            rateCell(double(w.pixelCount()), ours).c_str(), rateCell(bytes, xpm).c_str(), rateCell(bytes, sdl).c_str(),
            rateCell(bytes, floor).c_str(), ratioCell(ours, xpm, kLoadGoal).c_str(),
            ratioCell(ours, sdl, twoChars ? kSdlTwoCharGoal : 0).c_str(), ratioCell(ours, floor, kFloorGoal).c_str());
    }
    std::printf("\nSave (each side's own file size; ratios ours/libXpm):\n");
    std::printf("%-22s %8s %8s %8s %8s | %12s %12s\n", "workload", "ours", "Mpx/s", "libXpm", "Mpx/s", "MB/s ratio",
                "px/s ratio");
    for (const Workload *w : saves) {
        double ours = secondsOf("save", *w, kOurs), xpm = secondsOf("save", *w, kLibXpm);
        double oursBytes = double(savedBytes[benchName("save", *w, kOurs)]);
        double xpmBytes = double(savedBytes[benchName("save", *w, kLibXpm)]);
        double pixels = double(w->pixelCount());
        // Throughput ratios: bytes (or pixels) per second of ours over libXpm's.
        std::string byteRatio = ours > 0 && xpm > 0 ? ratioCell(ours * xpmBytes, xpm * oursBytes, kSaveGoal) : "-";
        std::printf("%-22s %8s %8s %8s %8s | %12s %12s\n", w->name.c_str(), rateCell(oursBytes, ours).c_str(),
                    rateCell(pixels, ours).c_str(), rateCell(xpmBytes, xpm).c_str(), rateCell(pixels, xpm).c_str(),
                    byteRatio.c_str(), ratioCell(ours, xpm, kSaveGoal).c_str());
    }
    std::printf(
        "\nPeak memory of one call, 64 colors, 256 wide (heap: every malloc block, the\n"
        "kernel's own included; kernel: krnAlloc blocks alone; KiB; growth from x1024 to\n"
        "x16384: a file below 64 KiB, as x16, gets a kernel buffer of its own size):\n");
    std::printf("%-14s %10s %10s %10s %10s | %10s %10s %10s\n", "", "heap x16", "x1024", "x16384", "growth",
                "kernel x16", "x16384", "growth");
    for (const MemoryRow &row : memory)
        std::printf("%-14s %10.1f %10.1f %10.1f %10.1f | %10.1f %10.1f %10.1f\n", row.what, row.small.heap / 1024.0,
                    row.mid.heap / 1024.0, row.tall.heap / 1024.0, (row.tall.heap - row.mid.heap) / 1024.0,
                    row.small.kernel / 1024.0, row.tall.kernel / 1024.0, (row.tall.kernel - row.small.kernel) / 1024.0);
}

// X11 reading against the contract's on the same palette files, in the same run.
void printX11Table(const std::vector<const Workload *> &workloads) {
    std::printf(
        "\nX11 reading (fltLoadWith with FLT_READ_X11; MB of XPM text per second) against the\n"
        "contract's (fltLoad) on palette files without color names:\n");
    std::printf("%-36s %-10s %8s %8s | %12s\n", "workload", "", "ours", "x11", "x11/ours");
    for (const Workload *w : workloads)
        for (const char *kind : {"load", "probe+load"}) {
            double ours = secondsOf(kind, *w, kOurs), x11 = secondsOf(kind, *w, kX11);
            if (x11 <= 0) continue;
            double bytes = double(w->textBytes());
            std::printf("%-36s %-10s %8s %8s | %12s\n", w->name.c_str(), kind, rateCell(bytes, ours).c_str(),
                        rateCell(bytes, x11).c_str(), ratioCell(x11, ours, kFloorGoal).c_str());
        }
}

// A load in X11 reading that asks for the file's details against one that does not, on
// the same files in the same run: within 5% is the goal.
void printDetailsTable(const std::vector<const Workload *> &workloads) {
    std::printf(
        "\nX11 reading with FLT_READ_DETAILS (every detail to a callback) against X11 reading\n"
        "without it; MB of XPM text per second:\n");
    std::printf("%-36s %8s %8s | %14s\n", "workload", "x11", "details", "details/x11");
    for (const Workload *w : workloads) {
        double x11 = secondsOf("load", *w, kX11), details = secondsOf("load", *w, kDetails);
        if (x11 <= 0 || details <= 0) continue;
        double bytes = double(w->textBytes());
        std::printf("%-36s %8s %8s | %14s\n", w->name.c_str(), rateCell(bytes, x11).c_str(),
                    rateCell(bytes, details).c_str(), ratioCell(details, x11, kDetailsGoal).c_str());
    }
}

// Standard files of more than 256 colors in X11 reading, against libXpm and the floor.
void printStandardTable(const std::vector<Workload> &files, const Workload &icons) {
    std::printf(
        "\nStandard files of more than 256 colors, read in X11 reading (fltLoadWith with\n"
        "FLT_READ_X11, 32 bits per pixel), which the contract's reading does not read; MB of XPM\n"
        "text per second:\n");
    std::printf("%-30s %8s %8s %8s %8s | %12s %12s\n", "workload", "x11", "Mpx/s", "libXpm", "floor", "x11/libXpm",
                "x11/floor");
    for (const Workload &w : files) {
        double x11 = secondsOf("load", w, kX11), xpm = secondsOf("load", w, kLibXpm),
               floor = secondsOf("load", w, kFloor);
        double bytes = double(w.textBytes());
        std::printf("%-30s %8s %8s %8s %8s | %12s %12s\n", w.name.c_str(), rateCell(bytes, x11).c_str(),
                    rateCell(double(w.pixelCount()), x11).c_str(), rateCell(bytes, xpm).c_str(),
                    rateCell(bytes, floor).c_str(), ratioCell(x11, xpm, kLoadGoal).c_str(),
                    ratioCell(x11, floor, kFloorGoal).c_str());
    }
    size_t fewest = SIZE_MAX, most = 0;
    for (const Image &image : icons.images) {
        fewest = std::min(fewest, image.palette.size());
        most = std::max(most, image.palette.size());
    }
    std::printf(
        "\n%s, drawn like real icons of %zu to %zu colors at 2 characters per pixel\n"
        "(us per file; libXpm's probe + load is its load, as in the icon batch):\n",
        icons.name.c_str(), fewest, most);
    std::printf("%-14s %8s %8s %8s | %12s %12s\n", "", "x11", "libXpm", "floor", "x11/libXpm", "x11/floor");
    const struct {
        const char *label, *kind;
        double target;
    } rows[] = {{"probe + load", "probe+load", kProbeLoadGoal}, {"load", "load", kLoadGoal}};
    for (const auto &row : rows) {
        double x11 = secondsOf(row.kind, icons, kX11), xpm = secondsOf("load", icons, kLibXpm),
               floor = secondsOf(row.kind, icons, kFloor);
        const size_t files = icons.images.size();
        std::printf("%-14s %8s %8s %8s | %12s %12s\n", row.label, perFileCell(x11, files).c_str(),
                    perFileCell(xpm, files).c_str(), perFileCell(floor, files).c_str(),
                    ratioCell(x11, xpm, row.target).c_str(), ratioCell(x11, floor, kFloorGoal).c_str());
    }
}

double medianOf(const std::string &name) {
    auto found = allRuns.find(name);
    if (found == allRuns.end() || found->second.empty()) return 0;
    std::vector<double> runs = found->second;
    std::sort(runs.begin(), runs.end());
    const size_t n = runs.size();
    return n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
}

// Every benchmark that the second build ran: its speed over ours and over the floor,
// from the fastest runs of each and from their medians.
void printSecondTable() {
    std::printf("\nSecond build (%s) beside ours: speed ratios, fastest runs and medians:\n", secondPath.c_str());
    std::printf("%-40s | %14s %14s | %14s %14s\n", "benchmark", "second/ours", "median", "second/floor", "median");
    for (const auto &[name, fastest] : seconds) {
        const std::string suffix = std::string("/") + kSideNames[kSecond];
        if (!name.ends_with(suffix)) continue;
        const std::string stem = name.substr(0, name.size() - suffix.size());
        const std::string ours = stem + "/" + kSideNames[kOurs], floor = stem + "/" + kSideNames[kFloor];
        auto cell = [](double a, double b) { return ratioCell(a, b, 0); };
        auto fastestOf = [](const std::string &n) {
            auto found = seconds.find(n);
            return found == seconds.end() ? 0.0 : found->second;
        };
        std::printf("%-40s | %14s %14s | %14s %14s\n", stem.c_str(), cell(fastest, fastestOf(ours)).c_str(),
                    cell(medianOf(name), medianOf(ours)).c_str(), cell(fastest, fastestOf(floor)).c_str(),
                    cell(medianOf(name), medianOf(floor)).c_str());
    }
}

int run(int argc, char **argv) {
    // --smoke: tiny workloads and short runs, for the test suite. --no-memory: leaves
    // out the peak-memory measurement, for profiling single benchmarks.
    // --second-filter=PATH: times another build of the filter library beside ours on
    // every load, in the same run, for comparing two versions of the code.
    bool smoke = false, memory = true;
    std::vector<char *> args;
    constexpr const char kSecondOption[] = "--second-filter=";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else if (std::strcmp(argv[i], "--no-memory") == 0)
            memory = false;
        else if (std::strncmp(argv[i], kSecondOption, sizeof kSecondOption - 1) == 0)
            secondPath = argv[i] + sizeof kSecondOption - 1;
        else
            args.push_back(argv[i]);
    }
    if (!secondPath.empty()) secondFilter = loadFilter(secondPath);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    Sizes sizes;
    if (smoke) sizes = Sizes{256, 128, 20, 64, 40, 64, 80, 45, 3000, 8};
    std::string dir = makeScratchDir();
    struct Cleanup {
        std::string dir;
        ~Cleanup() { removeTree(dir); }
    } cleanup{dir};

    Random random(kSeed);
    std::vector<Workload> loads(4);
    loads[0].name = "large 64c 1cpp " + std::to_string(sizes.large1);
    loads[0].images.push_back(paletteImage(random, sizes.large1, sizes.large1, 64));
    loads[1].name = "large 256c 2cpp " + std::to_string(sizes.large2);
    loads[1].images.push_back(paletteImage(random, sizes.large2, sizes.large2, 256));
    loads[2].name = "icons " + std::to_string(sizes.icons) + "x 48x48";
    for (int i = 0; i < sizes.icons; ++i)
        loads[2].images.push_back(paletteImage(random, 48, 48, 4 + static_cast<int>(random.below(29))));
    loads[3].name = "direct 24-bit " + std::to_string(sizes.direct);
    loads[3].images.push_back(directImage(random, sizes.direct, sizes.direct, 3));
    std::filesystem::create_directory(dir + "/icons");
    for (size_t k = 0; k < loads.size(); ++k)
        for (size_t i = 0; i < loads[k].images.size(); ++i)
            writeXpm(loads[k].images[i],
                     dir + (k == 2 ? "/icons/icon" : "/load") + std::to_string(k) + "-" + std::to_string(i) + ".xpm");

    // The icon batch from a seed of its own, so that the other workloads stay as they were.
    Random iconRandom(kSeed + 2);
    Workload icons, plainIcons;
    icons.name = "icons real " + std::to_string(sizes.realIcons) + "x";
    plainIcons.name = icons.name + " without names";
    std::filesystem::create_directory(dir + "/real");
    for (int i = 0; i < sizes.realIcons; ++i) {
        icons.images.push_back(realIcon(iconRandom));
        writeXpm(icons.images.back(), dir + "/real/icon" + std::to_string(i) + ".xpm");
        if (!icons.images.back().hasNames()) plainIcons.images.push_back(icons.images.back());
    }

    // Standard files of more than 256 colors, from seeds of their own as well.
    Random standardRandom(kSeed + 3);
    std::vector<Workload> standards(4);
    const std::string side = std::to_string(sizes.standard);
    for (int k = 0; k < 3; ++k) {
        const int chars = k == 0 ? 2 : k == 1 ? 3 : 7;
        standards[k].name = "standard 4096c " + std::to_string(chars) + "cpp " + side;
        standards[k].images.push_back(
            standardImage(standardRandom, sizes.standard, sizes.standard, 4096, chars, kCodeAlphabet));
    }
    // A photo: a color of its own nearly every pixel or two, as a converter writes it.
    standards[3].name = "photo " + std::to_string(sizes.photoColors) + "c 3cpp " + std::to_string(sizes.photoWidth) +
                        "x" + std::to_string(sizes.photoHeight);
    standards[3].images.push_back(
        standardImage(standardRandom, sizes.photoWidth, sizes.photoHeight, sizes.photoColors, 3, kIconCodeAlphabet, 2));
    for (size_t k = 0; k < standards.size(); ++k)
        writeXpm(standards[k].images[0], dir + "/standard" + std::to_string(k) + ".xpm");
    Random manyRandom(kSeed + 4);
    Workload manyIcons;
    manyIcons.name = "icons real " + std::to_string(sizes.manyIcons) + "x >256c";
    std::filesystem::create_directory(dir + "/many");
    for (int i = 0; i < sizes.manyIcons; ++i) {
        manyIcons.images.push_back(realIcon(manyRandom, 3100));
        writeXpm(manyIcons.images.back(), dir + "/many/icon" + std::to_string(i) + ".xpm");
    }

    std::vector<std::unique_ptr<LoadBench>> loadBenches;
    for (size_t k = 0; k < loads.size(); ++k) {
        loadBenches.push_back(std::make_unique<LoadBench>());
        loadBenches.back()->workload = &loads[k];
        addLoadBenchmarks(*loadBenches.back(), k < 3 ? kWithXpm | kWithSdl | kWithFloor | kWithX11 : kWithFloor);
    }
    for (const Workload *w : {&icons, &plainIcons}) {
        loadBenches.push_back(std::make_unique<LoadBench>());
        loadBenches.back()->workload = w;
        // X11 reading gives some names other colors: it reads the files without names.
        const unsigned peers = w == &icons ? kWithXpm | kWithFloor : kWithSdl | kWithX11;
        addLoadBenchmarks(*loadBenches.back(), peers);
        addProbeLoadBenchmarks(*loadBenches.back(), peers);
    }
    for (const Workload &w : standards) {
        loadBenches.push_back(std::make_unique<LoadBench>());
        loadBenches.back()->workload = &w;
        addLoadBenchmarks(*loadBenches.back(), kX11Only | kWithXpm | kWithFloor);
    }
    loadBenches.push_back(std::make_unique<LoadBench>());
    loadBenches.back()->workload = &manyIcons;
    addLoadBenchmarks(*loadBenches.back(), kX11Only | kWithXpm | kWithFloor);
    addProbeLoadBenchmarks(*loadBenches.back(), kX11Only | kWithFloor);
    std::vector<const Workload *> saves = {&loads[0], &loads[1]};
    std::vector<std::unique_ptr<SaveBench>> saveBenches;
    for (const Workload *w : saves) {
        saveBenches.push_back(std::make_unique<SaveBench>());
        saveBenches.back()->image = &w->images[0];
        addSaveBenchmarks(*saveBenches.back(), *w, dir);
    }
    std::vector<const Workload *> standardSaves = {&loads[0], &loads[1], &loads[2]};
    std::vector<std::unique_ptr<StandardSaveBench>> standardBenches;
    for (const Workload *w : standardSaves) {
        standardBenches.push_back(std::make_unique<StandardSaveBench>());
        addStandardSaveBenchmarks(*standardBenches.back(), *w, dir, w == &loads[2]);
    }

    std::vector<MemoryRow> peaks;
    if (memory) peaks = measureMemory(dir);
    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(loads, saves, peaks);
    printStandardSaveTable(standardSaves);
    printIconTable(icons, plainIcons);
    printX11Table({&loads[0], &loads[1], &loads[2], &plainIcons});
    printStandardTable(standards, manyIcons);
    std::vector<const Workload *> detailed = {&loads[0], &loads[1], &loads[2], &plainIcons, &manyIcons};
    for (const Workload &w : standards) detailed.push_back(&w);
    printDetailsTable(detailed);
    if (!secondPath.empty()) printSecondTable();

    // A wrong decode fails the run.
    int failures = 0;
    for (const auto &[name, problem] : problems)
        if (!problem.empty()) {
            std::printf("CHECK FAILED %s: %s\n", name.c_str(), problem.c_str());
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) {
    try {
        return bench::run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "xpm_bench: %s\n", e.what());
        return 2;
    }
}

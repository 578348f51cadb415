// concurrency_test.cpp: probes, loads and saves of many kinds, well formed and failing,
// made by many threads at once; each gives what the same call gave alone.
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/xpmfilter.h>
#include "support/file_info.h"
#include "support/load_capture.h"
#include "support/test_support.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

enum class Kind { kProbe, kLoad, kSave };

// One call and how its host behaves.
struct Call {
    // Also the file name of a save and the key that statusOf searches by, so it must be unique in
    // the list.
    std::string what;
    Kind kind = Kind::kLoad;
    std::string file;          // probe and load: the file's name in the input directory
    // onRow copies exactly this many bytes from the loader's row, so a value above the real row
    // size would read past its end. Nine pixels of 16 bits need 18.
    std::size_t rowBytes = 0;  // load: bytes of one decoded row
    // With -1 no row is singled out and onRow answers 1 throughout.
    int32_t stopAtRow = -1;    // load: the row whose rowCallback returns stopWith
    StatusCode stopWith = 1;
    int32_t bitsPerPixel = 8;  // save: the bitmap
    uint32_t width = 0;
    int32_t height = 0;
    uint32_t colorCount = 0;
    int32_t beginResult = 1;   // save: beginGetRows' result
    int32_t failRow = -1;      // save: the row whose getRows fails
    bool uncreatable = false;  // save: into a directory that does not exist
};

// Appends raw bytes of a value to a result.
template <class T>
void put(std::string &out, const T &value) {
    // Raw object bytes have a fixed length per type, so values need no separators. The type must
    // be trivially copyable, and a pointer put here would make equal runs differ.
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Everything a call hands the host, in one string: its status first and, by kind, the
// FileInfo record, every row with its flags and index and the bitmap afterwards, or the
// callbacks' arguments, the stored rowParamA and the bytes of the saved file.
struct Host {
    const Call *call = nullptr;
    std::string result;
    std::vector<uint8_t> pixels;  // save: the bitmap's rows
    // begin lends this storage to the saver, so it must not be resized before fltSave returns. Its
    // size is also the row length that getRow copies.
    std::vector<uint8_t> rowBuffer;
    std::thread::id thread;
};

// The host of the call running on this thread: callbacks run on the calling thread.
thread_local Host *t_host = nullptr;

// The callbacks' own context values are 32 bits wide, too narrow for a pointer on a 64-bit host,
// so they reach their Host through t_host. It is null except while run is working, so no callback
// may be called outside run.
Host &currentHost() {
    Host &h = *t_host;
    if (std::this_thread::get_id() != h.thread) h.result += "callback on another thread;";
    return h;
}

int32_t FLT_CALL onRow(uint32_t hostContext, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t rowFlags,
                       int32_t rowIndex, uint32_t rowCount, uint32_t userData) {
    Host &h = currentHost();
    put(h.result, hostContext);
    put(h.result, rowFlags);
    put(h.result, rowIndex);
    put(h.result, rowCount);
    put(h.result, userData);
    // Only whether a bitmap came is recorded; its address varies from run to run and would break
    // the comparison.
    put(h.result, bitmap != nullptr);
    h.result.append(reinterpret_cast<const char *>(rowData), h.call->rowBytes);
    // The answer is given after the row is recorded, so the stopping row is part of the result. In
    // the "stopped" call row 3 returns 42, which becomes the status of the load.
    return rowIndex == h.call->stopAtRow ? h.call->stopWith : 1;
}

int32_t begin(BitmapDesc *, uint32_t *rowContext, int32_t bitsPerPixel, uint32_t *rowParamA, uint8_t **rowBuffer,
              uint32_t rowCount, uint32_t rowParamB, uint32_t rowParamC, uint32_t *rowExtra) {
    Host &h = currentHost();
    h.result += "begin;";
    put(h.result, bitsPerPixel);
    // The incoming value must be recorded before it is overwritten below: run sets 0xA1, and begin
    // replaces it with 0xA2.
    put(h.result, *rowParamA);
    put(h.result, rowCount);
    put(h.result, rowParamB);
    put(h.result, rowParamC);
    *rowContext = 0xC0;
    *rowParamA = 0xA2;
    *rowExtra = 0xE0;
    *rowBuffer = h.rowBuffer.data();
    // The outputs are filled in even when this reports a failure. In "save-begin-fails" the -5
    // comes back as the status of fltSave itself.
    return h.call->beginResult;
}

int32_t getRow(BitmapDesc *, uint32_t rowContext, uint8_t *rowBuffer, int32_t rowIndex, uint32_t rowCount,
               uint32_t rowParamA, uint32_t rowParamB, uint32_t rowParamC, uint32_t rowExtra) {
    Host &h = currentHost();
    h.result += "get;";
    for (uint32_t v :
         {rowContext, static_cast<uint32_t>(rowIndex), rowCount, rowParamA, rowParamB, rowParamC, rowExtra})
        put(h.result, v);
    // The failure comes before the copy, so the row buffer is left as it was. Unlike begin's -5,
    // this one reaches the caller as FLT_FAILURE.
    if (rowIndex == h.call->failRow) return -5;
    const std::size_t bytes = h.rowBuffer.size();
    // Rows lie one after another without padding: at 24 bits and 9 pixels a row takes 27 bytes, so
    // row 2 starts at byte 54.
    std::memcpy(rowBuffer, h.pixels.data() + static_cast<std::size_t>(rowIndex) * bytes, bytes);
    return 1;
}

// Nothing is released here, because the row buffer belongs to the Host. The values recorded show
// what the saver hands back of those begin stored.
int32_t end(BitmapDesc *, uint32_t *rowContext, uint32_t *rowParamA, uint8_t **, uint32_t *rowExtra) {
    Host &h = currentHost();
    h.result += "end;";
    put(h.result, *rowContext);
    put(h.result, *rowParamA);
    put(h.result, *rowExtra);
    return 1;
}

// Pixels and palette of a save, the same for every run of the call.
void paintBitmap(const Call &c, BitmapDesc &bitmap, std::vector<uint8_t> &pixels) {
    bitmap.width = c.width;
    bitmap.height = c.height;
    bitmap.bitsPerPixel = c.bitsPerPixel;
    bitmap.colorCount = c.colorCount;
    bitmap.rowOrder = 1;
    // All 256 entries are set whatever colorCount says, each from its index alone: entry 100 holds
    // 44, 155, 62 (300 wraps to 44).
    for (uint32_t k = 0; k < 256; ++k)
        bitmap.palette[k] =
            PaletteEntry{static_cast<uint8_t>(k * 3), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k ^ 0x5A), 0};
    // Depths below 8 would divide to 0, hence the floor of one byte. The unsupported depth 12 also
    // comes out as one byte, enough for a call that is refused.
    const std::size_t bytesPerPixel = c.bitsPerPixel >= 8 ? static_cast<std::size_t>(c.bitsPerPixel) / 8 : 1;
    pixels.resize(c.width * bytesPerPixel * static_cast<std::size_t>(c.height > 0 ? c.height : 0));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto v = static_cast<uint8_t>((i * 31 + i / 7) & 0xFF);
        // At 8 bits a pixel is a palette index and must stay below colorCount: byte 10 gives 311 &
        // 0xFF = 55, and with 40 colors 55 % 40 = 15. The inner test avoids a division by zero.
        // Other depths take the byte as it is.
        pixels[i] = c.bitsPerPixel == 8 ? static_cast<uint8_t>(v % (c.colorCount > 0 ? c.colorCount : 1)) : v;
    }
}

// Runs the call with its input files in inputs and its output file in outputs.
std::string run(const Call &c, const std::string &inputs, const std::string &outputs) {
    Host host;
    host.call = &c;
    host.thread = std::this_thread::get_id();
    // Must be set before any filter call below, since the callbacks look the host up through it.
    t_host = &host;
    std::string &out = host.result;
    // -1000 is none of the statuses the test expects, so a probe whose file could not be opened
    // stands out.
    StatusCode status = -1000;
    if (c.kind == Kind::kProbe) {
        const std::u16string name = u16(inputs + "/" + c.file);
        const int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
        FileInfo info;
        // A fixed fill makes fields the probe leaves alone compare equal between runs, and makes a
        // write to only some of them visible. Stack leftovers would differ by thread.
        std::memset(&info, 0xA5, sizeof info);
        status = handle > 0 ? infoOnHandle(handle, info) : -1000;
        if (handle > 0) krnClose(handle);
        put(out, info);
    } else if (c.kind == Kind::kLoad) {
        // The request holds only a pointer to the name, so the string needs a variable that
        // outlives fltLoad.
        const std::u16string name = u16(inputs + "/" + c.file);
        BitmapDesc bitmap;
        std::memset(&bitmap, 0xA5, sizeof bitmap);
        LoadRequest request{};
        request.fileName = name.c_str();
        request.bitmap = &bitmap;
        request.rowCallback = onRow;
        request.userData = 0xDA7A;
        request.hostContext = 0xC0FFEE;
        status = fltLoad(&request);
        put(out, bitmap);
    } else {
        // The "missing" directory is never created, which is what makes the open fail.
        const std::string dir = c.uncreatable ? outputs + "/missing" : outputs;
        const std::string path = dir + "/" + c.what + ".xpm";
        const std::u16string name = u16(path);
        BitmapDesc bitmap{};
        paintBitmap(c, bitmap, host.pixels);
        // One row's share of the pixels, 135 / 5 = 27 bytes for 9 by 5 at 24 bits. A height of 0
        // or less would spoil the division, so it gets a single byte.
        host.rowBuffer.assign(c.height > 0 ? host.pixels.size() / static_cast<std::size_t>(c.height) : 1, 0);
        auto request = std::make_unique<SaveRequest>();
        std::memset(request.get(), 0, sizeof(SaveRequest));
        request->fileName = name.c_str();
        request->bitmap = &bitmap;
        request->rowParamA = 0xA1;
        request->rowParamB = 0xB0;
        request->rowParamC = 0xC1;
        request->beginGetRows = begin;
        request->endGetRows = end;
        request->getRows = getRow;
        status = fltSave(request.get());
        put(out, request->rowParamA);
        std::error_code ec;
        // A failed save is looked at too: if it leaves a file behind, the bytes become part of the
        // result.
        if (std::filesystem::exists(path, ec)) out += "file;" + readFile(path);
    }
    // host is about to go out of scope, so the pointer is cleared before it can dangle.
    t_host = nullptr;
    // The status first, so that a result tells it at a fixed place.
    std::string result;
    put(result, status);
    return result + out;
}

std::vector<Call> calls() {
    std::vector<Call> list;
    // Adds two calls for each file, the load and then a probe of the same file; only the name and
    // the kind change between them.
    auto load = [&](std::string what, std::size_t rowBytes, int32_t stopAtRow = -1, StatusCode stopWith = 1) {
        Call c;
        c.what = what;
        c.kind = Kind::kLoad;
        c.file = what + ".xpm";
        c.rowBytes = rowBytes;
        c.stopAtRow = stopAtRow;
        c.stopWith = stopWith;
        list.push_back(c);
        c.what = "probe " + what;
        c.kind = Kind::kProbe;
        list.push_back(c);
    };
    load("palette-1cpp", 12);
    load("palette-2cpp", 40);
    load("direct-16", 2 * 9);
    load("direct-24", 3 * 9);
    load("direct-32", 4 * 9);
    load("corrupt", 4);
    load("no-values", 4);
    load("no-colors", 4);
    load("not-xpm", 4);
    // makeInputs writes no file of this name, so the load must end with FLT_OPEN_FAILED.
    load("missing", 4);
    load("stopped", 12, 3, 42);
    // The returned pointer lets one field be adjusted in the same statement. It must not be kept,
    // because the next push_back may move the elements.
    auto save = [&](std::string what, int32_t bits, uint32_t width, int32_t height, uint32_t colors) {
        Call c;
        c.what = what;
        c.kind = Kind::kSave;
        c.bitsPerPixel = bits;
        c.width = width;
        c.height = height;
        c.colorCount = colors;
        list.push_back(c);
        return &list.back();
    };
    save("save-8-1cpp", 8, 13, 7, 40);
    save("save-8-2cpp", 8, 20, 9, 200);
    save("save-16", 16, 9, 5, 0);
    save("save-24", 24, 9, 5, 0);
    save("save-32", 32, 9, 5, 0);
    save("save-depth-12", 12, 4, 4, 0);
    save("save-uncreatable", 24, 4, 4, 0)->uncreatable = true;
    save("save-getrows-fails", 8, 6, 6, 10)->failRow = 2;
    save("save-begin-fails", 8, 6, 6, 10)->beginResult = -5;
    return list;
}

// The input files; the direct-color ones are written by the saver itself.
std::string makeInputs() {
    const std::string dir = scratchPath("inputs");
    std::filesystem::create_directories(dir);
    auto file = [&](const std::string &name, const std::string &text) { writeFile(dir + "/" + name, text); };
    file("palette-1cpp.xpm",
         xpmText("12 6 4 1", {"a c red", "b c #00FF00", "c c None", "d c gray50", "abcdabcdabcd", "bbbbbbbbbbbb",
                              "ccccddddaaaa", "dcbadcbadcba", "aaaaaaaaaaaa", "abababababab"}));
    std::vector<std::string> lines;
    const char *const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#%";
    // Each color gets a two-character key, the first character changing fastest: k = 70 gives 70 %
    // 64 = 6 and 70 / 64 = 1, so the line reads "61 c #666666".
    for (int k = 0; k < 120; ++k)
        lines.push_back(std::string{alphabet[k % 64], alphabet[k / 64]} + " c #" +
                        std::string(6, "0123456789ABCDEF"[k % 16]));
    for (int row = 0; row < 30; ++row) {
        std::string text;
        for (int x = 0; x < 40; ++x) {
            // The remainder keeps each pixel on one of the 120 defined colors. Row 2, column 5
            // gives 80 + 35 = 115, whose key is "p1".
            const int k = (row * 40 + x * 7) % 120;
            text += std::string{alphabet[k % 64], alphabet[k / 64]};
        }
        lines.push_back(text);
    }
    file("palette-2cpp.xpm", xpmText("40 30 120 2", lines));
    // The x in the second pixel row is no defined key, so the header and first row are good and
    // the error comes in mid-image.
    file("corrupt.xpm", xpmText("4 3 2 1", {"a c red", "b c blue", "abab", "abxb", "abab"}));
    // The text ends inside the values string, before its closing quote.
    file("no-values.xpm", "/* XPM */\nstatic char *image[] = {\n\"4 3 2 1");
    file("no-colors.xpm", xpmText("4 3 0 1", {"abab"}));
    file("not-xpm.xpm", "P6\n4 3\n255\n");
    file("stopped.xpm", xpmText("12 6 2 1", {"a c red", "b c blue", "abababababab", "babababababa", "abababababab",
                                             "babababababa", "abababababab", "bbbbbbbbbbbb"}));
    // The saver's direct-color files, loaded back by the threads.
    for (const auto &[bits, name] : {std::pair{16, "direct-16"}, {24, "direct-24"}, {32, "direct-32"}}) {
        // Width 9 must match the row sizes calls() gives for these files, 2, 3 and 4 times 9
        // bytes.
        Call c;
        c.what = name;
        c.kind = Kind::kSave;
        c.bitsPerPixel = bits;
        c.width = 9;
        c.height = 5;
        // The input directory serves as the output directory here, so the saved file lands where
        // the loads look for it.
        const std::string result = run(c, dir, dir);
        StatusCode status;
        std::memcpy(&status, result.data(), sizeof status);
        EXPECT_EQ(status, FLT_SUCCESS) << name;
    }
    return dir;
}

class Concurrency : public KernelTest {};

TEST_F(Concurrency, EveryCallOnManyThreadsGivesWhatItGaveAlone) {
    const std::string inputs = makeInputs();
    const std::vector<Call> all = calls();

    // Alone on this thread first; each kind of result shows up.
    const std::string baseDir = scratchPath("alone");
    std::filesystem::create_directories(baseDir);
    std::vector<std::string> alone;
    // alone[i] is the result of all[i]; the threads rely on the two lists having the same order.
    for (const Call &c : all) alone.push_back(run(c, inputs, baseDir));
    // Reads the status from the front of the stored result. A name that is not in the list gives
    // -1000, which no expected entry matches.
    auto statusOf = [&](const std::string &what) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].what != what) continue;
            StatusCode status;
            std::memcpy(&status, alone[i].data(), sizeof status);
            return status;
        }
        return -1000;
    };
    // clang-format off
    const std::pair<const char *, StatusCode> expected[] = {
        {"palette-1cpp", FLT_SUCCESS},        {"palette-2cpp", FLT_SUCCESS},
        {"direct-16", FLT_SUCCESS},           {"direct-24", FLT_SUCCESS},
        {"direct-32", FLT_SUCCESS},           {"corrupt", FLT_CORRUPT_DATA},
        {"no-values", FLT_INVALID_PARAMETER}, {"no-colors", FLT_UNSUPPORTED_FORMAT},
        {"missing", FLT_OPEN_FAILED},         {"stopped", 42},
        {"probe palette-1cpp", FLT_SUCCESS},  {"probe direct-24", FLT_SUCCESS},
        {"probe not-xpm", FLT_FAILURE},       {"save-8-1cpp", FLT_SUCCESS},
        {"save-8-2cpp", FLT_SUCCESS},         {"save-16", FLT_SUCCESS},
        {"save-32", FLT_SUCCESS},             {"save-depth-12", FLT_UNSUPPORTED_FORMAT},
        {"save-uncreatable", FLT_OPEN_FAILED}, {"save-getrows-fails", FLT_FAILURE},
        {"save-begin-fails", -5},
    };
    // clang-format on
    for (const auto &[what, status] : expected) EXPECT_EQ(statusOf(what), status) << what;

    constexpr int kThreads = 12;
    constexpr int kRounds = 40;
    // One slot per thread, so no two threads write the same string and no lock is needed. The
    // slots are read after the joins.
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        const std::string outputs = scratchPath("thread-" + std::to_string(t));
        std::filesystem::create_directories(outputs);
        // t and outputs are copied because they end with each pass of the loop, while the thread
        // runs on. The lists and inputs are shared by reference and only read. Separate output
        // directories keep threads from writing the same file.
        threads.emplace_back([&, t, outputs] {
            // Each thread walks the calls in an order of its own.
            for (int round = 0; round < kRounds && errors[t].empty(); ++round) {
                for (std::size_t k = 0; k < all.size(); ++k) {
                    // The list has 31 calls, a prime, and the steps are the odd numbers 1 to 23,
                    // so each thread meets every call once per round. Thread 1 in round 0 goes 0,
                    // 3, 6 and so on, wrapping from 30 to 2. If the list's length shared a factor
                    // with a step, that thread would skip calls.
                    const std::size_t i = (k * (2 * static_cast<std::size_t>(t) + 1) + round) % all.size();
                    if (run(all[i], inputs, outputs) != alone[i]) {
                        errors[t] = all[i].what + " differs in round " + std::to_string(round);
                        // Leaves this round; the filled error slot then ends the outer loop, so
                        // the first difference is the one reported.
                        break;
                    }
                }
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], "") << "thread " << t;
}

}  // namespace

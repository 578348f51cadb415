// fuzz_load.cpp: fltLoad on arbitrary bytes through a file. The row callback checks
// that every row lies within the row the values string promised, that rows arrive in
// order with the right flags, and sometimes stops the load or throws; afterwards the
// status must fit what the values string allows, with nothing left open or allocated.
// Some inputs also have one kernel call or one small heap block fail.
#include <xpmfilter/xpmfilter.h>
#include "fuzz/fuzz_support.h"
#include "reader/char_reader.h"
#include "reader/probe.h"
#include "tests/support/nothrow_heap.h"

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <stdexcept>

namespace {

using namespace fuzzsupport;
using namespace xpmfilter;

// What the values string promises, read as the loader reads it.
struct Promise {
    StatusCode early = 0;  // the status the values string alone decides, or 0
    int64_t width = 0, height = 0;
    int bytesPerPixel = 1;
    uint32_t numColors = 0;
};

Promise readPromise(const std::u16string &name) {
    Promise p;
    int32_t h = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (h <= 0) fail("cannot open the input file");
    krnSeek(h, 0, KRN_SEEK_SET);
    CharReader reader{h};
    int32_t c;
    while ((c = rdGetChar(reader)) != kEndOfFile && c != '"') {}
    char text[kMaxValuesLength + 1];
    int n = 0;
    if (c == '"') {
        for (c = rdGetChar(reader); c != kEndOfFile && n < kMaxValuesLength && c != '"'; c = rdGetChar(reader))
            text[n++] = static_cast<char>(c);
    }
    krnClose(h);
    text[n] = 0;
    if (c != '"') {
        p.early = FLT_INVALID_PARAMETER;
        return p;
    }
    int32_t width = 0, height = 0, cpp = 0;
    xpmScanValues(text, &width, &height, &p.numColors, &cpp);
    p.width = width;
    p.height = height;
    p.bytesPerPixel = p.numColors <= 256 ? 1 : p.numColors < 65536 ? 2 : p.numColors < 2147483647u ? 3 : 4;
    if (p.numColors == 0 || cpp < 1 || width < 0 || height < 0 || (p.bytesPerPixel == 1 && cpp > 7))
        p.early = FLT_UNSUPPORTED_FORMAT;
    else if (p.width * p.bytesPerPixel > kAllocLimit)
        p.early = FLT_NO_MEMORY;
    return p;
}

constexpr uint32_t kHostContext = 0x600DF00Du;
constexpr uint32_t kUserData = 0xC0FFEEu;

struct Run {
    Promise promise;
    BitmapDesc *bitmap = nullptr;
    int64_t rows = 0;        // rows delivered so far
    int64_t stopRow = -1;    // the row whose callback stops the load
    StatusCode stopWith = 1;
    bool throwAtStop = false;
} g_run;

int32_t FLT_CALL onRow(uint32_t hostContext, BitmapDesc *bitmap, const uint8_t *rowData,
                       uint32_t rowFlags, int32_t rowIndex, uint32_t rowCount, uint32_t userData) {
    Run &r = g_run;
    if (hostContext != kHostContext || userData != kUserData || bitmap != r.bitmap)
        fail("rowCallback: host values not passed through");
    if (rowIndex != r.rows || rowCount != 1) fail("rowCallback: row out of order", rowIndex, r.rows);
    if (r.promise.early != 0 || rowIndex >= r.promise.height) fail("rowCallback: row not promised", rowIndex);
    uint32_t flags = 3 | (rowIndex == 0 ? 4 : 0) | (rowIndex == r.promise.height - 1 ? 8 : 0);
    if (rowFlags != flags) fail("rowCallback: rowFlags", rowFlags, flags);
    auto bytes = static_cast<size_t>(r.promise.width * r.promise.bytesPerPixel);
    if (bytes > 0 && (rowData == nullptr || __asan_region_is_poisoned(const_cast<uint8_t *>(rowData), bytes)))
        fail("rowCallback: the row is not width x bytesPerPixel readable bytes", static_cast<long long>(bytes));
    if (r.promise.bytesPerPixel == 1) {
        for (size_t i = 0; i < bytes; ++i)
            if (rowData[i] >= r.promise.numColors) fail("rowCallback: index beyond the colors", rowData[i]);
    }
    ++r.rows;
    if (rowIndex == r.stopRow) {
        if (r.throwAtStop) throw std::runtime_error("host gives up");
        return r.stopWith;
    }
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool limited = (krnTestLimitAlloc(kAllocLimit), true);
    (void)limited;
    const std::u16string &name = writeInput(data, size);
    g_run = Run{};
    g_run.promise = readPromise(name);
    // Some inputs have the host stop the load: with 0, with -5 or 2, or by throwing.
    if (size % 3 == 0) {
        g_run.stopRow = static_cast<int64_t>(size % 7);
        static constexpr StatusCode kStops[3] = {0, -5, 2};
        g_run.stopWith = kStops[size % 9 / 3];
        g_run.throwAtStop = size % 11 == 0;
    }

    BitmapDesc bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.colorCount = 0xFFFFu;
    bitmap.paletteRef = 0xDEADBEEFu;
    g_run.bitmap = &bitmap;
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = onRow;
    request.userData = kUserData;
    request.hostContext = kHostContext;
    // The size picks a failure for some inputs: the open, the nth read, a kernel block
    // or a small heap block.
    enum Fault { kNone, kOpen, kRead, kAlloc, kHeap } fault = kNone;
    if (size % 5 == 1) fault = static_cast<Fault>(size / 5 % 4 + 1);
    const int64_t nth = static_cast<int64_t>(size / 20 % 64) + 1;
    krnTestReset();
    if (fault == kOpen) krnTestFailNth(KRN_OP_OPEN, 1);
    if (fault == kRead) krnTestFailNth(KRN_OP_READ, nth);
    if (fault == kAlloc) krnTestFailNth(KRN_OP_ALLOC, nth % 3 + 1);
    if (fault == kHeap) nothrowheap::reset(nth % 8 + 1);
    StatusCode status = fltLoad(&request);
    krnTestReset();
    nothrowheap::reset();
    expectNothingHeld("fltLoad");

    const Run &r = g_run;
    const Promise &p = r.promise;
    bool stopped = r.rows > r.stopRow && r.stopRow >= 0;
    if (fault == kOpen) {
        if (status != FLT_OPEN_FAILED || r.rows != 0) fail("a failed open", status);
    } else if (fault == kRead && !stopped) {
        // A read that fails once reads as an end of the file where it happens.
        const bool known = status == FLT_SUCCESS || status == FLT_CORRUPT_DATA ||
                           status == FLT_INVALID_PARAMETER || status == p.early;
        if (!known) fail("fltLoad status after a failed read", status);
        if (status == FLT_SUCCESS && r.rows != p.height) fail("success with rows missing", r.rows, p.height);
    } else if (fault != kNone && p.early == 0 && !stopped) {
        // A refused block: -1, or a code missing from the table (-7), or a name that
        // was not copied (its color unparsed).
        const bool known = status == FLT_NO_MEMORY || status == FLT_CORRUPT_DATA || status == FLT_SUCCESS;
        if (!known) fail("fltLoad status after a refused block", status);
        if (status == FLT_SUCCESS && r.rows != p.height) fail("success with rows missing", r.rows, p.height);
    } else if (p.early != 0) {
        if (status != p.early) fail("fltLoad status for the values string", status, p.early);
    } else if (stopped) {
        StatusCode want = r.throwAtStop ? FLT_FAILURE : r.stopWith;
        if (status != want || r.rows != r.stopRow + 1) fail("fltLoad after the host stopped", status, want);
    } else if (status == FLT_SUCCESS) {
        if (r.rows != p.height) fail("success with rows missing", r.rows, p.height);
        if (p.bytesPerPixel == 1 && bitmap.colorCount != p.numColors) fail("palette size", bitmap.colorCount);
        if (p.bytesPerPixel > 1 && (bitmap.paletteRef != 0 || bitmap.colorCount != 0xFFFFu))
            fail("a direct-color load touched the palette");
    } else if (status != FLT_CORRUPT_DATA) {
        fail("fltLoad status", status);
    }
    return 0;
}

// load_check.h: one run of a load on arbitrary bytes through a file, for fuzz_load
// (fltLoad) and fuzz_load_x11 (fltLoadWith in X11 reading). The row callback checks
// that every row lies within the row the values string promised, that rows arrive in
// order with the right flags, and sometimes stops the load or throws; afterwards the
// status must fit what the values string allows, with nothing left open or allocated.
// Some inputs also have one kernel call or one small heap block fail. In X11 reading
// the options record's answers are checked too, against the probe and the buffer.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "fuzz/fuzz_support.h"
#include "reader/char_reader.h"
#include "reader/probe.h"
#include "tests/support/file_info.h"
#include "tests/support/nothrow_heap.h"

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace loadcheck {

using namespace fuzzsupport;
using namespace xpmfilter;

// What the values string promises, read as the loader reads it.
struct Promise {
    StatusCode early = 0;  // the status the values string alone decides, or 0
    int64_t width = 0, height = 0;
    int bytesPerPixel = 1;
    uint32_t numColors = 0;
    bool trueColor = false;  // X11 reading: a standard file of more than 256 colors
};

inline bool isSpace(int32_t c) { return c == ' ' || (c >= 9 && c <= 13); }

inline Promise readPromise(const std::u16string &name, bool x11) {
    Promise p;
    int32_t h = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (h <= 0) fail("cannot open the input file");
    krnSeek(h, 0, KRN_SEEK_SET);
    CharReader reader{h};
    // X11 reading reads the syntax its header names (the header test is the probe's
    // own), from behind the header, and XPM1's values from its #define lines.
    Syntax syntax = Syntax::c;
    if (x11 && !xpmX11Header(h, &syntax)) {
        krnClose(h);
        p.early = FLT_INVALID_PARAMETER;
        return p;
    }
    if (x11) {
        rdSetSyntax(reader, syntax);
    } else {
        krnSeek(h, 0, KRN_SEEK_SET);
    }
    int32_t c;
    char text[kMaxValuesLength + 1];
    int n = 0;
    XpmValues xpm1;
    if (syntax == Syntax::xpm1) {
        c = xpmReadXpm1Values(h, Dialect::x11, xpm1) ? '"' : kEndOfFile;
        n = std::snprintf(text, sizeof text, "%d %d %u %d", xpm1.width, xpm1.height, xpm1.numColors,
                          xpm1.charsPerPixel);
    } else {
        while ((c = rdGetChar(reader)) != kEndOfFile && c != '"') {
        }
    }
    const bool quoted = syntax != Syntax::xpm1 && c == '"';
    if (quoted && !x11) {
        for (c = rdGetChar(reader); c != kEndOfFile && n < kMaxValuesLength && c != '"'; c = rdGetChar(reader))
            text[n++] = static_cast<char>(c);
    } else if (quoted) {
        // X11 reading: any length; white space runs count as one space.
        bool space = false;
        for (c = rdGetChar(reader); c != kEndOfFile && c != '"'; c = rdGetChar(reader)) {
            if (isSpace(c)) {
                space = n > 0;
                continue;
            }
            if (space && n < kMaxValuesLength) text[n++] = ' ';
            space = false;
            if (n < kMaxValuesLength) text[n++] = static_cast<char>(c);
        }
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
    const bool direct = p.numColors == 65535u || p.numColors == 16777215u || p.numColors == 4294967295u;
    if (x11 && p.numColors > 256 && !(direct && cpp == 2)) {
        p.trueColor = true;
        p.bytesPerPixel = 4;
    }
    const bool codes = p.bytesPerPixel == 1 || p.trueColor;  // codes of the file's own width
    // X11 reading refuses rows of more than 4 GiB in all, as FileInfo's imageSize counts them.
    const uint64_t rowBytes =
        ((static_cast<uint64_t>(p.bytesPerPixel) * 8 * static_cast<uint32_t>(width) + 31) >> 3) & ~uint64_t{3};
    const bool huge = x11 && width >= 0 && height >= 0 && rowBytes * static_cast<uint32_t>(height) > UINT32_MAX;
    if (p.numColors == 0 || cpp < 1 || width < 0 || height < 0 || (codes && cpp > 7) || huge)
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
    int64_t rows = 0;      // rows delivered so far
    int64_t stopRow = -1;  // the row whose callback stops the load
    StatusCode stopWith = 1;
    bool throwAtStop = false;
};
inline Run g_run;

inline int32_t FLT_CALL onRow(uint32_t hostContext, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t rowFlags,
                              int32_t rowIndex, uint32_t rowCount, uint32_t userData) {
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

// The probe of the same reading on the input: its bits per pixel, or 0 when it
// rejects the file.
inline uint32_t probedBits(const std::u16string &name, bool x11) {
    int32_t h = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (h <= 0) fail("cannot open the input file");
    FileInfo info{};
    XpmReadOptions options{};
    options.size = sizeof options;
    options.flags = x11 ? FLT_READ_X11 : 0;
    const StatusCode status = testsupport::infoWithOnHandle(h, info, &options);
    krnClose(h);
    if (status == FLT_SUCCESS && options.bitsPerPixel != info.bitsPerPixel) fail("fltInfoWith's two depths differ");
    return status == FLT_SUCCESS ? info.bitsPerPixel : 0;
}

// The host's buffer for unknown names, with guard bytes behind the size it is given.
constexpr std::size_t kNamesGuard = 16;
constexpr char kGuardByte = '\x5A';

inline int checkLoad(const uint8_t *data, size_t size, bool x11) {
    static const bool limited = (krnTestLimitAlloc(kAllocLimit), true);
    (void)limited;
    const std::u16string &name = writeInput(data, size);
    g_run = Run{};
    g_run.promise = readPromise(name, x11);
    const uint32_t probed = x11 ? probedBits(name, true) : 0;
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
    XpmReadOptions options{};
    options.size = sizeof options;
    options.flags = FLT_READ_X11;
    char names[64 + kNamesGuard];
    std::memset(names, kGuardByte, sizeof names);
    options.unknownNamesSize = static_cast<uint32_t>(size % 65);
    options.unknownNames = size % 13 == 0 ? nullptr : names;
    StatusCode status = x11 ? fltLoadWith(&request, &options) : fltLoad(&request);
    krnTestReset();
    nothrowheap::reset();
    expectNothingHeld("fltLoad");

    const Run &r = g_run;
    const Promise &p = r.promise;
    bool stopped = r.rows > r.stopRow && r.stopRow >= 0;
    if (x11) {
        // The depth is known once the values string is; the names fit their buffer.
        const bool valuesFine = fault == kNone && (p.early == 0 || p.early == FLT_NO_MEMORY);
        if (valuesFine && options.bitsPerPixel != static_cast<uint32_t>(p.bytesPerPixel * 8))
            fail("the reported depth", options.bitsPerPixel, p.bytesPerPixel * 8);
        if (valuesFine && probed != 0 && probed != options.bitsPerPixel)
            fail("the probe's and the load's depths differ", probed, options.bitsPerPixel);
        const uint32_t room = options.unknownNames == nullptr ? 0 : options.unknownNamesSize;
        if (options.unknownNamesUsed > room) fail("names beyond the buffer", options.unknownNamesUsed, room);
        for (std::size_t k = room; k < sizeof names; ++k)
            if (names[k] != kGuardByte) fail("a byte behind the buffer was written", static_cast<long long>(k));
        uint32_t stored = 0;
        for (uint32_t k = 0; k < options.unknownNamesUsed; ++k) stored += names[k] == 0;
        if (options.unknownNamesUsed > 0 && names[options.unknownNamesUsed - 1] != 0) fail("a name without its NUL");
        if (stored > options.unknownCount) fail("more names stored than counted", stored, options.unknownCount);
        // A failure names a fault of the list at an offset within the file; a success none.
        if (status == FLT_SUCCESS && (options.failReason != 0 || options.failOffset != 0))
            fail("a fault named for a success", options.failReason, options.failOffset);
        if (options.failReason > FLT_FAULT_FORMAT) fail("an unknown fault", options.failReason);
        if (options.failOffset > size) fail("a fault behind the file's end", options.failOffset, size);
        if (p.bytesPerPixel == 1 && status == FLT_SUCCESS)
            for (uint32_t k = 0; k < bitmap.colorCount; ++k)
                if (bitmap.palette[k].reserved > FLT_PALETTE_NONE) fail("a palette mark", bitmap.palette[k].reserved);
    }
    if (fault == kOpen) {
        if (status != FLT_OPEN_FAILED || r.rows != 0) fail("a failed open", status);
    } else if (fault == kRead && !stopped) {
        // A read that fails once reads as an end of the file where it happens; in X11
        // reading a values line that it cuts may give too few numbers, which is -27.
        const bool known = status == FLT_SUCCESS || status == FLT_CORRUPT_DATA || status == FLT_INVALID_PARAMETER ||
                           status == p.early || (x11 && status == FLT_UNSUPPORTED_FORMAT);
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
        if (p.trueColor && (bitmap.paletteRef != 0 || bitmap.colorCount != 0xFFFFu))
            fail("a standard file of more than 256 colors touched the palette");
        if (p.bytesPerPixel > 1 && !p.trueColor && (bitmap.paletteRef != 0 || bitmap.colorCount != 0xFFFFu))
            fail("a direct-color load touched the palette");
    } else if (status != FLT_CORRUPT_DATA) {
        fail("fltLoad status", status);
    }
    return 0;
}

}  // namespace loadcheck

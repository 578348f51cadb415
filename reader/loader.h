// loader.h: xpmRead, the loader behind fltLoad: opens the file, reads the values string
// and the colors section, hands the host its palette, then has the rows decoded.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "internal/kernel_guard.h"
#include "internal/none_color.h"
#include "reader/char_reader.h"
#include "reader/code_map.h"
#include "reader/probe.h"
#include "reader/read_options.h"
#include "reader/symbol_table.h"

#include <cstddef>
#include <cstdint>

namespace xpmfilter {

// Everything one load holds: the context that xpmRead keeps on its stack and passes
// down by reference; nothing of it outlives the call, and no two calls share any of it.
// The owned members are released in reverse order of declaration, which is the load's
// release order: entries, rowBuf, the symbol table, the palette, and last the file.
struct LoadState {
    LoadState(int32_t handle, ReadOptions &options) noexcept : file(handle), read(options), reader{handle} {}

    KernelFile file;
    KernelPtr<PaletteEntry> palette;
    ColorSymbolTable table;
    KernelPtr<uint8_t> rowBuf;    // width x bytesPerPixel bytes
    KernelPtr<ColorEntry> entries;  // the color lines' codes as read
    CodeMap colors;               // a standard file of more than 256 colors: code -> pixel

    ReadOptions &read;            // the reading's switches, and what it reports
    CharReader reader;
    XpmValues values;          // charsPerPixel is 2 in the direct-color layout
    bool directColor = false;  // more than 256 colors, in the direct-color layout
    bool trueColor = false;    // X11 reading: a standard file of more than 256 colors
    int32_t bytesPerPixel = 1;
    int32_t colorLines = 0;    // 1 to 256; in a standard file of more colors, unused
    uint8_t palRed[256] = {};
    uint8_t palGreen[256] = {};
    uint8_t palBlue[256] = {};
    uint8_t palMark[256] = {};  // each palette entry's fourth byte
};

// Colors of specifications the format resolves by rule: "None" in any letter case
// (kNoneColor), and one that the specification parser rejects.
inline constexpr uint8_t kUnparsedColor[3] = {128, 128, 128};

// Loads the file the request names and delivers its rows. The loader raises nothing of
// its own, but an exception from the host's rowCallback passes through (fltLoad turns
// it into -9) after everything the load holds has been released and the file closed.
// The options choose the reading (the contract's by default) and receive its findings.
StatusCode xpmRead(const LoadRequest *request);
StatusCode xpmRead(const LoadRequest *request, ReadOptions &read);

// A kernel block of colorLines palette entries (blue, green, red, then the mark, 0
// when none is given), or null.
KernelPtr<PaletteEntry> buildPalette(int32_t colorLines, const uint8_t *palRed,
                                     const uint8_t *palGreen, const uint8_t *palBlue,
                                     const uint8_t *palMark = nullptr) noexcept;

}  // namespace xpmfilter

// loader.h: xpmRead, the loader behind fltLoad: opens the file, reads the values string
// and the colors section, hands the host its palette, then has the rows decoded.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "reader/probe.h"
#include "reader/symbol_table.h"

#include <cstddef>
#include <cstdint>

// What one load holds; nothing of it outlives the call. The blocks are owned by the
// loader's scope and only borrowed here.
struct LoadState {
    int32_t handle = -1;
    XpmValues values;          // charsPerPixel is 2 in the direct-color layout
    bool directColor = false;  // more than 256 colors
    int32_t bytesPerPixel = 1;
    int32_t colorLines = 0;    // 1 to 256
    ColorEntry *entries = nullptr;
    uint8_t *rowBuf = nullptr;  // width x bytesPerPixel bytes
    PaletteEntry *palette = nullptr;
    uint8_t palRed[256] = {};
    uint8_t palGreen[256] = {};
    uint8_t palBlue[256] = {};
};

// Colors of specifications the format resolves by rule: "None" in any letter case, and
// one that the specification parser rejects.
inline constexpr uint8_t kNoneColor[3] = {178, 192, 220};
inline constexpr uint8_t kUnparsedColor[3] = {128, 128, 128};

// Loads the file the request names and delivers its rows. The loader raises nothing of
// its own, but an exception from the host's rowCallback passes through (fltLoad turns
// it into -9) after everything the load holds has been released and the file closed.
StatusCode xpmRead(const LoadRequest *request);

// A kernel block of colorLines palette entries (blue, green, red, 0), or null.
PaletteEntry *buildPalette(int32_t colorLines, const uint8_t *palRed, const uint8_t *palGreen,
                           const uint8_t *palBlue) noexcept;

// krnFree unless the block is null.
void krnFreeIfSet(void *block) noexcept;

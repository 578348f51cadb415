// load_state.h: LoadState, everything one load holds, from the file to the row buffer,
// shared by the loader and the pixel section.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "internal/kernel_guard.h"
#include "reader/char_reader.h"
#include "reader/code_map.h"
#include "reader/details.h"
#include "reader/reading.h"
#include "reader/symbol_table.h"
#include "reader/values.h"

#include <cstdint>

namespace xpmfilter {

// Everything one load holds: the context that xpmRead keeps on its stack and passes
// down by reference; nothing of it outlives the call, and no two calls share any of it.
// The owned members are released in reverse order of declaration, which is the load's
// release order: entries, rowBuf, the symbol table, the palette, the details' block
// (a load that reports them), and last the file.
struct LoadState {
    LoadState(int32_t handle, Reading &reading) noexcept : file(handle), read(reading), reader{handle} {}

    KernelFile file;
    KernelPtr<Details> details;  // X11 reading that reports the file's details; else null
    KernelPtr<PaletteEntry> palette;
    ColorSymbolTable table;
    KernelPtr<uint8_t> rowBuf;      // width x bytesPerPixel bytes
    KernelPtr<ColorEntry> entries;  // the color lines' codes as read
    CodeMap colors;                 // a standard file of more than 256 colors: code -> pixel

    Reading &read;  // the reading's dialect and switches, and what it reports
    CharReader reader;
    XpmValues values;  // with the layout; charsPerPixel is 2 in the direct-color layout
    int32_t bytesPerPixel = 1;
    int32_t colorLines = 0;  // 1 to 256; in a standard file of more colors, unused
    // The palette's entries as the color lines give them (blue, green, red, the mark),
    // the first colorLines of them cleared when the values string is read: a line that
    // gives no color leaves its entry 0. The rest is never read, and is left unwritten.
    PaletteEntry paletteLines[256];
};

}  // namespace xpmfilter

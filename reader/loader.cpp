// loader.cpp: the loader: the values string, the choice of layout, the blocks a load
// holds and their release order, the colors section and the host's palette.
#include "reader/loader.h"

#include <xpmfilter/imgkernel.h>
#include "internal/kernel_guard.h"
#include "reader/char_reader.h"
#include "reader/color_spec.h"
#include "reader/named_colors.h"
#include "reader/pixels.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace xpmfilter {

namespace {

// A key is cut at 2 characters, a color specification at 39.
constexpr int kMaxKeyLength = 2;
constexpr int kMaxSpecLength = 39;
// More colors than this is the direct-color layout: 256 lines, 2-character codes.
constexpr uint32_t kMaxPaletteColors = 256;
constexpr int32_t kDirectColorLines = 256;
constexpr int32_t kDirectCharsPerPixel = 2;

bool isBlank(int32_t c) noexcept { return c == ' ' || c == '\t'; }

// Resolves one color specification and stores it for color line i, then enters the
// line's code into the symbol table unless an earlier key of the line already did: the
// node would carry the same code and index, and a line of many keys must not grow a
// bucket's chain (and every lookup in it) with the file. A code the table cannot take
// is simply missing, and a pixel that uses it fails later as undefined.
void storeColor(LoadState &state, int32_t i, const char *spec, bool &inserted) noexcept {
    uint8_t red, green, blue;
    ColorValue value;
    // "None" in any letter case of A to Z (none, NONE), compared as color names are.
    if (clrCompareNames(spec, "None") == 0) {
        red = kNoneColor[0], green = kNoneColor[1], blue = kNoneColor[2];
    } else if (clrParseSpec(spec, &value)) {
        red = value.red, green = value.green, blue = value.blue;
    } else {
        red = kUnparsedColor[0], green = kUnparsedColor[1], blue = kUnparsedColor[2];
    }
    if (!state.directColor) {
        state.palRed[i] = red;
        state.palGreen[i] = green;
        state.palBlue[i] = blue;
    }
    if (inserted) return;
    ColorEntry &entry = state.entries.get()[i];
    entry.index = static_cast<uint8_t>(i);
    inserted = symInsert(state.table, entry);
}

// One color line: its code, then key and specification pairs. Only a key's first
// character counts: s names a symbol and is skipped; every other key is a color key
// whose color overwrites the previous one, and a key beginning with c ends the line.
// A specification ends at a blank, so "light blue" is the name light followed by what
// reads as a key blue. 1, or -7 when the file ends inside the line.
StatusCode readColorLine(LoadState &state, int32_t i) noexcept {
    CharReader &reader = state.reader;
    if (!xpmSkipToQuote(reader)) return FLT_CORRUPT_DATA;

    // The code's characters are taken as they come, blanks and quote marks included.
    ColorEntry &entry = state.entries.get()[i];
    std::memset(&entry, 0, sizeof entry);
    for (int32_t k = 0; k < state.values.charsPerPixel; ++k)
        entry.code[k] = static_cast<char>(rdGetChar(reader));

    int32_t c;
    do {
        c = rdGetChar(reader);
        if (c == kEndOfFile) return FLT_CORRUPT_DATA;
    } while (isBlank(c));

    bool inserted = false;
    for (;;) {
        char key[kMaxKeyLength + 1];
        int keyLength = 0;
        while (!isBlank(c) && c != kEndOfFile && keyLength < kMaxKeyLength) {
            key[keyLength++] = static_cast<char>(c);
            c = rdGetChar(reader);
        }
        key[keyLength] = '\0';
        // The character behind the key goes unexamined: normally the blank behind it,
        // the third character of a key that was cut.
        c = rdGetChar(reader);
        if (c == kEndOfFile) return FLT_CORRUPT_DATA;
        while (isBlank(c)) {
            c = rdGetChar(reader);
            if (c == kEndOfFile) return FLT_CORRUPT_DATA;
        }

        char spec[kMaxSpecLength + 1];
        int specLength = 0;
        while (!isBlank(c) && c != kQuote && c != kEndOfFile && specLength < kMaxSpecLength) {
            spec[specLength++] = static_cast<char>(c);
            c = rdGetChar(reader);
        }
        spec[specLength] = '\0';
        while (isBlank(c)) c = rdGetChar(reader);

        if (key[0] == 's') {
            if (c == kQuote) return FLT_SUCCESS;
            continue;
        }
        storeColor(state, i, spec, inserted);
        if (key[0] == 'c') {
            while (c != kQuote && c != kEndOfFile) c = rdGetChar(reader);
            return FLT_SUCCESS;
        }
        if (c == kQuote) return FLT_SUCCESS;
    }
}

}  // namespace

KernelPtr<PaletteEntry> buildPalette(int32_t colorLines, const uint8_t *palRed,
                                     const uint8_t *palGreen, const uint8_t *palBlue) noexcept {
    KernelPtr<PaletteEntry> palette =
        kernelAlloc<PaletteEntry>(static_cast<std::size_t>(colorLines) * sizeof(PaletteEntry));
    if (!palette) return palette;
    for (int32_t k = 0; k < colorLines; ++k)
        palette.get()[k] = PaletteEntry{palBlue[k], palGreen[k], palRed[k], 0};
    return palette;
}

StatusCode xpmRead(const LoadRequest *request) {
    LoadState state(krnOpen(request->fileName, KRN_OPEN_READ, KRN_MODE_DEFAULT));
    if (!state.file.isOpen()) return FLT_OPEN_FAILED;
    krnSeek(state.file.get(), 0, KRN_SEEK_SET);

    char text[kMaxValuesLength + 1];
    if (!xpmReadValuesString(state.reader, text)) return FLT_INVALID_PARAMETER;
    XpmValues &values = state.values;
    xpmScanValues(text, &values.width, &values.height, &values.numColors,
                  &values.charsPerPixel);
    if (values.numColors == 0 || values.charsPerPixel < 1) return FLT_UNSUPPORTED_FORMAT;

    // The number of colors alone chooses the layout, on the bounds the probe reports
    // as 8, 16, 24 and 32 bits per pixel.
    state.bytesPerPixel = xpmBitsForColors(values.numColors) / 8;
    state.directColor = values.numColors > kMaxPaletteColors;
    if (state.directColor) {
        state.colorLines = kDirectColorLines;
        values.charsPerPixel = kDirectCharsPerPixel;
    } else {
        state.colorLines = static_cast<int32_t>(values.numColors);
        if (values.charsPerPixel > kMaxCodeLength) return FLT_UNSUPPORTED_FORMAT;
    }
    // Sizes the row buffer cannot hold are refused rather than cut short.
    if (values.width < 0 || values.height < 0) return FLT_UNSUPPORTED_FORMAT;
    const std::size_t bytesPerPixel = static_cast<std::size_t>(state.bytesPerPixel);
    if (static_cast<std::size_t>(values.width) > SIZE_MAX / bytesPerPixel)
        return FLT_UNSUPPORTED_FORMAT;
    const std::size_t rowBytes = static_cast<std::size_t>(values.width) * bytesPerPixel;

    // One node per color line: a line enters its code once, whatever its keys.
    if (!symCreate(state.table, state.colorLines)) return FLT_NO_MEMORY;
    // An empty row still gets a block of its own, so that no kernel is asked for 0 bytes.
    state.rowBuf = kernelAlloc<uint8_t>(std::max<std::size_t>(rowBytes, 1));
    state.entries = kernelAlloc<ColorEntry>(static_cast<std::size_t>(state.colorLines) *
                                            sizeof(ColorEntry));
    if (!state.rowBuf || !state.entries) return FLT_NO_MEMORY;

    for (int32_t i = 0; i < state.colorLines; ++i) {
        StatusCode status = readColorLine(state, i);
        if (status != FLT_SUCCESS) return status;
    }

    if (state.directColor) {
        request->bitmap->paletteRef = 0;
    } else {
        state.palette = buildPalette(state.colorLines, state.palRed, state.palGreen, state.palBlue);
        if (!state.palette) return FLT_NO_MEMORY;
        if (krnPutPalette(request->bitmap, state.palette.get(), state.colorLines) < 0)
            return FLT_FAILURE;
    }
    return xpmReadPixels(state, request);
}

}  // namespace xpmfilter

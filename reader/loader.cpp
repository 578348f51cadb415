// loader.cpp: the loader: the values string, the choice of layout, the blocks a load
// holds and their release order, the colors section and the host's palette.
#include "reader/loader.h"

#include <xpmfilter/imgkernel.h>
#include "internal/kernel_guard.h"
#include "internal/none_color.h"
#include "reader/char_reader.h"
#include "reader/color_spec.h"
#include "reader/load_state.h"
#include "reader/named_colors.h"
#include "reader/pixels.h"
#include "reader/probe.h"
#include "reader/x11_colors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace xpmfilter {

namespace {

// A key is cut at 2 characters, a color specification at 39.
constexpr int kMaxKeyLength = 2;
constexpr int kMaxSpecLength = 39;
// The direct-color layout: 256 lines, 2-character codes.
constexpr int32_t kDirectColorLines = 256;
constexpr int32_t kDirectCharsPerPixel = 2;
// X11 reading keeps this many characters of a key's value; no color that X11 knows is
// longer, and the rest still counts for the length of a # form.
constexpr int kMaxX11Value = 255;
constexpr uint8_t kOpaque = 255;

bool isBlank(int32_t c) noexcept { return c == ' ' || c == '\t'; }

// A color as a specification resolves it, and whether it stands for None.
struct Resolved {
    uint8_t red, green, blue;
    bool none;
};

// The contract's resolution: "None" in any letter case of A to Z (none, NONE), compared
// as color names are; then the specification parser, whose refusal gives the unparsed
// color.
Resolved resolveContract(const char *spec) noexcept {
    ColorValue value;
    if (clrCompareNames(spec, "None") == 0) return {kNoneColor[0], kNoneColor[1], kNoneColor[2], true};
    if (clrParseSpec(spec, &value)) return {value.red, value.green, value.blue, false};
    return {kUnparsedColor[0], kUnparsedColor[1], kUnparsedColor[2], false};
}

// A color as one 32-bit pixel: blue, green, red, alpha (0 for None), 0xAARRGGBB read as
// a number.
uint32_t pixelOf(const Resolved &color) noexcept {
    return uint32_t{color.blue} | uint32_t{color.green} << 8 | uint32_t{color.red} << 16 |
           uint32_t{color.none ? uint8_t{0} : kOpaque} << 24;
}

// Stores the resolved color for color line i, then enters the line's code into the
// symbol table unless an earlier key of the line already did: the node would carry the
// same code and index, and a line of many keys must not grow a bucket's chain (and
// every lookup in it) with the file. A code the table cannot take is simply missing,
// and a pixel that uses it fails later as undefined. In a standard file of more than
// 256 colors the code goes into the map of colors with its pixel instead; false when
// that map cannot grow.
bool storeColor(LoadState &state, int32_t i, const ColorEntry &entry, const Resolved &color, bool &inserted) noexcept {
    if (state.values.layout == Layout::trueColor) {
        uint64_t word;
        std::memcpy(&word, entry.code, sizeof word);
        return state.colors.put(word, pixelOf(color));
    }
    if (state.values.layout == Layout::palette) {
        // Only X11 reading marks None; the contract's palette is blue, green, red, 0.
        const uint8_t mark = color.none && state.read.dialect == Dialect::x11 ? FLT_PALETTE_NONE : 0;
        state.paletteLines[i] = PaletteEntry{color.blue, color.green, color.red, mark};
    }
    if (inserted) return true;
    // The loader reads each line's code into its own entry: a copy only for another.
    ColorEntry &stored = state.entries.get()[i];
    if (&stored != &entry) stored = entry;
    stored.index = static_cast<uint8_t>(i);
    inserted = symInsert(state.table, stored);
    return true;
}

// The code of a color line, from its opening quote mark: its characters are taken as
// they come, blanks and quote marks included. False when the file ends first.
bool readCode(LoadState &state, ColorEntry &entry) noexcept {
    CharReader &reader = state.reader;
    if (!xpmSkipToQuote(reader)) return false;
    std::memset(&entry, 0, sizeof entry);
    for (int32_t k = 0; k < state.values.charsPerPixel; ++k) entry.code[k] = static_cast<char>(rdGetChar(reader));
    return true;
}

// The contract's keys of a color line, behind its code. Only a key's first character
// counts: s names a symbol and is skipped; every other key is a color key whose color
// overwrites the previous one, and a key beginning with c ends the line. A
// specification ends at a blank, so "light blue" is the name light followed by what
// reads as a key blue. 1, or -7 when the file ends inside the line.
StatusCode readKeysContract(LoadState &state, int32_t i, const ColorEntry &entry) noexcept {
    CharReader &reader = state.reader;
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
        storeColor(state, i, entry, resolveContract(spec), inserted);
        if (key[0] == 'c') {
            while (c != kQuote && c != kEndOfFile) c = rdGetChar(reader);
            return FLT_SUCCESS;
        }
        if (c == kQuote) return FLT_SUCCESS;
    }
}

// A word of a color line in X11 reading: its first characters, kept up to the limit,
// and its whole length.
struct Word {
    char text[kMaxX11Value + 1];
    int kept = 0;
    std::size_t length = 0;
    std::string_view view() const noexcept { return {text, static_cast<std::size_t>(kept)}; }
};

// The color keys of X11 reading, in rising priority (c wins, then g, g4, m), and s.
enum X11Key : int { kKeyM, kKeyG4, kKeyG, kKeyC, kColorKeys, kKeyS = kColorKeys, kNoKey };

// The key a word of `length` characters beginning with `head` names, if any.
X11Key x11Key(const char (&head)[2], std::size_t length) noexcept {
    if (length == 2) return head[0] == 'g' && head[1] == '4' ? kKeyG4 : kNoKey;
    if (length != 1) return kNoKey;
    switch (head[0]) {
        case 'c': return kKeyC;
        case 'g': return kKeyG;
        case 'm': return kKeyM;
        case 's': return kKeyS;
        default: return kNoKey;
    }
}

// X11 reading's color of one key's value: true for None and for what x11ParseSpec
// knows; false for what X11 cannot use, with *color the color it gets when no key of
// its line gives one.
bool x11Color(const Word &spec, Resolved *color) noexcept {
    const std::string_view v = spec.view();
    if (spec.length == 4 && clrCompareNames(spec.text, "None") == 0) {
        *color = {kNoneColor[0], kNoneColor[1], kNoneColor[2], true};
        return true;
    }
    uint32_t rgb;
    bool known = false;
    if (spec.length == v.size()) {
        known = x11ParseSpec(v, &rgb);
    } else {
        // Longer than any color X11 knows: a name gives red, and a # form has a length
        // that the contract refuses as well, so the unparsed color.
        rgb = v[0] == '#' ? kX11UnparsedHex : kX11UnknownName;
    }
    *color = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), false};
    return known;
}

// X11 reading's keys of a color line, behind its code: words separated by white space.
// A word c, m, g4, g or s that does not stand right behind a key opens that key, and
// the key's value is every word up to the next key or the end of the line, joined by
// one space; of one key the last counts. 1; -7 when the file ends inside the line, or
// a word comes before any key, or the line has no key at all; -1 when the list of
// unknown specifications cannot grow.
StatusCode readKeysX11(LoadState &state, uint32_t line, int32_t i, const ColorEntry &entry) {
    CharReader &reader = state.reader;
    // The color keys' values, and behind them one for the words of s (and of no key).
    Word values[kColorKeys + 1];
    bool given[kColorKeys + 1] = {};
    X11Key current = kNoKey;
    bool lastWasKey = false;
    int32_t c = rdGetChar(reader);
    for (;;) {
        while (isX11Space(c)) c = rdGetChar(reader);
        if (c == kEndOfFile) return FLT_CORRUPT_DATA;
        if (c == kQuote) break;
        // The word goes straight behind the current key's value, one space after the
        // words before it, and is taken back when it turns out to be a key.
        Word &value = values[current < kColorKeys ? current : kColorKeys];
        const int keptBefore = value.kept;
        const std::size_t lengthBefore = value.length;
        if (value.length > 0) {
            if (value.kept < kMaxX11Value) value.text[value.kept++] = ' ';
            ++value.length;
        }
        const uint32_t wordAt = rdLastOffset(reader);
        char head[2] = {0, 0};
        std::size_t length = 0;
        do {
            if (length < 2) head[length] = static_cast<char>(c);
            if (value.kept < kMaxX11Value) value.text[value.kept++] = static_cast<char>(c);
            ++length;
            c = rdGetChar(reader);
        } while (!isX11Space(c) && c != kQuote && c != kEndOfFile);
        value.length += length;
        const X11Key key = lastWasKey ? kNoKey : x11Key(head, length);
        if (key != kNoKey) {
            value.kept = keptBefore;
            value.length = lengthBefore;
            current = key;
            lastWasKey = true;
            given[key] = true;  // the last of one key wins
            values[key].kept = 0;
            values[key].length = 0;
            continue;
        }
        if (current == kNoKey)  // a value without its key
            return xpmFault(state.read, FLT_CORRUPT_DATA, FLT_FAULT_COLOR_LINE, wordAt);
        lastWasKey = false;
    }
    if (current == kNoKey) return xpmFault(state.read, FLT_CORRUPT_DATA, FLT_FAULT_COLOR_LINE, rdLastOffset(reader));
    // The keys in the order the server tries them, c, g, g4, m: the first whose value
    // it can use gives the color. When none can, the first key's value gets the color
    // of what X11 does not know and goes on the list for the host (an empty one, of a
    // key at the end of its line, is red with no name to report); a line of s alone
    // is red.
    Resolved color = {static_cast<uint8_t>(kX11UnknownName), static_cast<uint8_t>(kX11UnknownName >> 8),
                      static_cast<uint8_t>(kX11UnknownName >> 16), false};
    const Word *first = nullptr;
    bool known = false;
    for (int k = kColorKeys - 1; k >= 0 && !known; --k) {
        if (!given[k]) continue;
        Word &value = values[k];
        value.text[value.kept] = '\0';
        Resolved tried;
        known = x11Color(value, &tried);
        if (known || first == nullptr) color = tried;
        if (first == nullptr) first = &value;
    }
    if (!known && first != nullptr && first->kept > 0 && !state.read.unknown.add(first->view())) return FLT_NO_MEMORY;
    bool inserted = false;
    if (!storeColor(state, i, entry, color, inserted)) return FLT_NO_MEMORY;
    const uint32_t pixel = pixelOf(color);  // the line's color as a pixel
    if (state.details) [[unlikely]] {
        // The line's code and every key's text as written: c, m, g4, g and s.
        constexpr X11Key kOrder[FLT_KEY_COUNT] = {kKeyC, kKeyM, kKeyG4, kKeyG, kKeyS};
        XpmDetail detail{};
        detail.kind = FLT_DETAIL_COLOR;
        detail.index = line;
        detail.value = state.values.layout == Layout::trueColor ? pixel : static_cast<uint32_t>(i);
        detail.text = entry.code;
        detail.textLength = static_cast<uint32_t>(state.values.charsPerPixel);
        for (int k = 0; k < FLT_KEY_COUNT; ++k) {
            if (!given[kOrder[k]]) continue;
            detail.keys[k] = values[kOrder[k]].text;
            detail.keyLengths[k] = static_cast<uint32_t>(values[kOrder[k]].kept);
        }
        return detailCall(*state.details, detail);
    }
    return FLT_SUCCESS;
}

// XPM1's color, behind a code's string: the whole next string, its words joined by one
// space, read as the value of a c key. 1, -7 when the file ends first, -1 when the
// list of unknown specifications cannot grow.
StatusCode readColorXpm1(LoadState &state, uint32_t line, int32_t i, const ColorEntry &entry) noexcept {
    CharReader &reader = state.reader;
    int32_t c;
    do {
        c = rdGetChar(reader);
        if (c == kEndOfFile) return FLT_CORRUPT_DATA;
    } while (c != kQuote);  // the rest of the code's string
    if (!xpmSkipToQuote(reader)) return FLT_CORRUPT_DATA;
    Word value;
    bool space = false;
    for (;;) {
        c = rdGetChar(reader);
        if (c == kEndOfFile) return FLT_CORRUPT_DATA;
        if (c == kQuote) break;
        if (isX11Space(c)) {
            space = value.length > 0;
            continue;
        }
        if (space) {
            if (value.kept < kMaxX11Value) value.text[value.kept++] = ' ';
            ++value.length;
            space = false;
        }
        if (value.kept < kMaxX11Value) value.text[value.kept++] = static_cast<char>(c);
        ++value.length;
    }
    value.text[value.kept] = '\0';
    Resolved color;
    if (!x11Color(value, &color) && value.kept > 0 && !state.read.unknown.add(value.view())) return FLT_NO_MEMORY;
    bool inserted = false;
    if (!storeColor(state, i, entry, color, inserted)) return FLT_NO_MEMORY;
    if (state.details) [[unlikely]] {
        // XPM1 gives each code one color, reported as the text of its c key.
        XpmDetail detail{};
        detail.kind = FLT_DETAIL_COLOR;
        detail.index = line;
        detail.value = state.values.layout == Layout::trueColor ? pixelOf(color) : static_cast<uint32_t>(i);
        detail.text = entry.code;
        detail.textLength = static_cast<uint32_t>(state.values.charsPerPixel);
        detail.keys[FLT_KEY_C] = value.text;
        detail.keyLengths[FLT_KEY_C] = static_cast<uint32_t>(value.kept);
        return detailCall(*state.details, detail);
    }
    return FLT_SUCCESS;
}

// Color line number `line`: its code, then its keys in the reading's grammar, for the
// palette entry (or code) i.
StatusCode readColorLine(LoadState &state, uint32_t line, int32_t i, ColorEntry &entry) {
    StatusCode status = FLT_CORRUPT_DATA;
    if (readCode(state, entry)) {
        if (state.reader.syntax == Syntax::xpm1)
            status = readColorXpm1(state, line, i, entry);
        else if (state.read.dialect == Dialect::x11)
            status = readKeysX11(state, line, i, entry);
        else
            status = readKeysContract(state, i, entry);
    }
    // Corrupt data that names no fault of its own is the file ending inside the line.
    if (status == FLT_CORRUPT_DATA) xpmEndFault(state.read, state.reader, status, FLT_FAULT_FILE_ENDS);
    return status;
}

// A kernel block of the palette's entries (blue, green, red, then the mark, 0 when
// none is given), or null.
KernelPtr<PaletteEntry> buildPalette(const LoadState &state) noexcept {
    const int32_t lines = state.colorLines;
    KernelPtr<PaletteEntry> palette = kernelAlloc<PaletteEntry>(static_cast<std::size_t>(lines) * sizeof(PaletteEntry));
    if (!palette) return palette;
    std::memcpy(palette.get(), state.paletteLines, static_cast<std::size_t>(lines) * sizeof(PaletteEntry));
    return palette;
}

}  // namespace

StatusCode xpmRead(const LoadRequest *request) {
    Reading read;
    return xpmRead(request, read);
}

namespace {

// The load behind xpmRead, on its state.
StatusCode loadFile(LoadState &state, const LoadRequest *request, Reading &read) {
    if (!state.file.isOpen()) return FLT_OPEN_FAILED;
    // X11 reading reads the syntax its header names, from behind the header's words as
    // the server does, whether details are asked for or not (the header's words are no
    // comment of the file's), and refuses a file of another header, as the server and
    // the probe do, with the status of a file without its values string.
    Syntax syntax = Syntax::c;
    uint32_t headerBytes = 0;  // where the reader starts: the offsets count from the file's start
    bool failed = false;       // a read of the header failed
    const bool header = read.dialect == Dialect::x11 && xpmX11Header(state.file.get(), &syntax, &headerBytes, &failed);
    if (failed) {
        // X11 reading ends the file at a failed read: nothing is read behind it, and the
        // file cut there holds no values string.
        state.reader.readFailed = true;
        state.reader.failedAt = headerBytes;
        return xpmFault(read, FLT_INVALID_PARAMETER, FLT_FAULT_READ, headerBytes);
    }
    if (read.dialect == Dialect::x11 && !header) return xpmFault(read, FLT_INVALID_PARAMETER, FLT_FAULT_FORMAT, 0);
    if (header) {
        rdSetSyntax(state.reader, syntax);
    } else {
        krnSeek(state.file.get(), 0, KRN_SEEK_SET);
        headerBytes = 0;
    }
    state.reader.taken = headerBytes;
    // X11 reading ends the file at a failed read; the contract's reads on past it.
    state.reader.endAtFailedRead = read.dialect == Dialect::x11;

    // The values string chooses the layout, on the bounds the probe reports as 8, 16,
    // 24 and 32 bits per pixel.
    XpmValues &values = state.values;
    if (read.details != nullptr) {
        // The file's details are asked for: a block for them, and the comments kept.
        state.details = kernelAlloc<Details>(sizeof(Details));
        if (!state.details) return FLT_NO_MEMORY;
        Details &details = *state.details;
        details.callback = read.details;
        details.context = read.detailsContext;
        details.comments.length = 0;
        details.comments.count = 0;
        details.tail = ValuesTail{};
        details.named = false;
        details.nameLength = 0;
        state.reader.comments = &details.comments;
    }
    if (syntax == Syntax::xpm1) {
        // XPM1's values stand in #define lines: its details are the four numbers and
        // the colors, with neither a hotspot nor a name.
        const uint32_t valuesAt = headerBytes;
        if (!xpmReadXpm1Values(state.file.get(), read.dialect, values, &headerBytes, &failed)) {
            if (!failed) return xpmFault(read, FLT_INVALID_PARAMETER, FLT_FAULT_VALUES, valuesAt);
            state.reader.readFailed = true;
            state.reader.failedAt = headerBytes;
            return xpmFault(read, FLT_INVALID_PARAMETER, FLT_FAULT_READ, headerBytes);
        }
        values.at = valuesAt;
        state.reader.taken = headerBytes;
    } else if (state.details) {
        // The header's name and comments are read on the way to the values string.
        Details &details = *state.details;
        if (!detailReadHeader(details, state.reader) ||
            !xpmReadValuesFrom(state.reader, read.dialect, values, &details.tail))
            return xpmValuesFault(read, state.reader, values, FLT_INVALID_PARAMETER);
    } else if (!xpmReadValues(state.reader, read.dialect, values)) {
        return xpmValuesFault(read, state.reader, values, FLT_INVALID_PARAMETER);
    }
    // The faults of the values string's numbers are named at its opening quote mark.
    const uint32_t valuesAt = values.at;
    if (values.numColors == 0 || values.charsPerPixel < 1)
        return xpmFault(read, FLT_UNSUPPORTED_FORMAT, FLT_FAULT_VALUES, valuesAt);
    const int32_t fileCharsPerPixel = values.charsPerPixel;
    const int32_t bits = values.bitsPerPixel;
    read.bitsPerPixel = static_cast<uint32_t>(bits);
    state.bytesPerPixel = bits / 8;
    switch (values.layout) {
        case Layout::palette:
            state.colorLines = static_cast<int32_t>(values.numColors);
            if (values.charsPerPixel > kMaxCodeLength)
                return xpmFault(read, FLT_UNSUPPORTED_FORMAT, FLT_FAULT_FORMAT, valuesAt);
            std::memset(state.paletteLines, 0, static_cast<std::size_t>(state.colorLines) * sizeof(PaletteEntry));
            break;
        case Layout::direct:
            state.colorLines = kDirectColorLines;
            values.charsPerPixel = kDirectCharsPerPixel;
            break;
        case Layout::trueColor:
            if (values.charsPerPixel > kMaxCodeLength)
                return xpmFault(read, FLT_UNSUPPORTED_FORMAT, FLT_FAULT_FORMAT, valuesAt);
            break;
    }
    // Sizes the row buffer cannot hold are refused rather than cut short; in a reading
    // that checks sizes, so are rows of more than 4 GiB in all. The host's limits come
    // next, still before any block grows with the image.
    if (values.width < 0 || values.height < 0)
        return xpmFault(read, FLT_UNSUPPORTED_FORMAT, FLT_FAULT_VALUES, valuesAt);
    switch (xpmCheckSizes(read, values.width, values.height, values.charsPerPixel, static_cast<uint32_t>(bits))) {
        case SizeCheck::pass: break;
        case SizeCheck::badSize: return xpmFault(read, FLT_UNSUPPORTED_FORMAT, FLT_FAULT_VALUES, valuesAt);
        case SizeCheck::overLimit: return xpmFault(read, FLT_LIMIT_EXCEEDED, FLT_FAULT_LIMIT, valuesAt);
    }
    // A host that sized its rows from a probe asks for a file of that size and depth:
    // one replaced since then would deliver longer rows than the host holds.
    if (read.matchBitmap) {
        const BitmapDesc *bitmap = request->bitmap;
        if (bitmap == nullptr || static_cast<uint32_t>(values.width) != bitmap->width ||
            values.height != bitmap->height || bits != bitmap->bitsPerPixel)
            return FLT_FAILURE;
    }
    const std::size_t bytesPerPixel = static_cast<std::size_t>(state.bytesPerPixel);
    if (static_cast<std::size_t>(values.width) > SIZE_MAX / bytesPerPixel)
        return xpmFault(read, FLT_UNSUPPORTED_FORMAT, FLT_FAULT_VALUES, valuesAt);
    const std::size_t rowBytes = static_cast<std::size_t>(values.width) * bytesPerPixel;
    if (state.details) {
        const StatusCode status =
            detailValues(*state.details, values.width, values.height, values.numColors, fileCharsPerPixel);
        if (status != FLT_SUCCESS) return status;
    }

    // The palette and the direct-color layout look their codes up in the symbol table,
    // one node per color line (a line enters its code once, whatever its keys). A
    // standard file of more than 256 colors puts them into the map of colors, which
    // takes memory as its lines come, never as the values string claims.
    const bool table = values.layout != Layout::trueColor;
    if (table && !symCreate(state.table, state.colorLines)) return FLT_NO_MEMORY;
    // An empty row still gets a block of its own, so that no kernel is asked for 0 bytes.
    state.rowBuf = kernelAlloc<uint8_t>(std::max<std::size_t>(rowBytes, 1));
    if (table) state.entries = kernelAlloc<ColorEntry>(static_cast<std::size_t>(state.colorLines) * sizeof(ColorEntry));
    if (!state.rowBuf || (table && !state.entries)) return FLT_NO_MEMORY;

    const uint32_t lines = table ? static_cast<uint32_t>(state.colorLines) : values.numColors;
    ColorEntry scratch;
    for (uint32_t i = 0; i < lines; ++i) {
        const int32_t index = table ? static_cast<int32_t>(i) : 0;
        StatusCode status = readColorLine(state, i, index, table ? state.entries.get()[i] : scratch);
        if (status != FLT_SUCCESS) return status;
    }
    // libXpm keeps the last comment before the last color line as the one before the
    // colors.
    if (state.details) {
        const StatusCode status = detailComment(*state.details, FLT_COMMENT_BEFORE_COLORS);
        if (status != FLT_SUCCESS) return status;
    }

    if (values.layout == Layout::palette) {
        state.palette = buildPalette(state);
        if (!state.palette) return FLT_NO_MEMORY;
        if (krnPutPalette(request->bitmap, state.palette.get(), state.colorLines) < 0) return FLT_FAILURE;
    } else {
        request->bitmap->paletteRef = 0;
    }
    const StatusCode status = xpmReadPixels(state, request);
    if (status != FLT_SUCCESS || !state.details || !detailHasExtensions(*state.details)) return status;
    return detailExtensions(*state.details, state.reader);
}

}  // namespace

StatusCode xpmRead(const LoadRequest *request, Reading &read) {
    LoadState state(krnOpen(request->fileName, KRN_OPEN_READ, KRN_MODE_DEFAULT), read);
    const StatusCode status = loadFile(state, request, read);
    // X11 reading ends the file at a failed read, as a stdio reader's error does: the
    // load ends as the file cut there, and one that the cut file would finish (every row
    // read but the last one's closing quote mark) fails with -7 all the same.
    if (read.dialect == Dialect::x11 && state.reader.readFailed && status == FLT_SUCCESS)
        return xpmEndFault(read, state.reader, FLT_CORRUPT_DATA, FLT_FAULT_READ);
    return status;
}

}  // namespace xpmfilter

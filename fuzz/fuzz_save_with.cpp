// fuzz_save_with.cpp: fltSaveWith with images, write-options records and texts drawn from
// the input. It checks the status (a refusal names a part and leaves no file), that each
// pass over the rows is begun and ended in pairs, that the writer reads no byte beyond a
// row, that nothing is left open or allocated, and that a written file reads back, as X11
// reads it, with the image's own color in every pixel, whatever texts the record gave.
#include <xpmfilter/xpmfilter.h>
#include "fuzz/fuzz_support.h"
#include "fuzz/save_input.h"
#include "fuzz/save_with_input.h"
#include "tests/support/file_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace fuzzsupport;
using fuzzsavewith::SaveWithInput;

// beginRows stores kContext and kExtra through its pointers, and getRow and endRows compare what
// the writer hands back. Distinct values make a swapped or dropped argument show.
constexpr uint32_t kContext = 0xC0DE0002u, kExtra = 0xE0E0E0E1u;
constexpr uint32_t kParamB = 0xBBBB0004u, kParamC = 0xCCCC0005u;
// Set in the value of a pixel that is not None, so that black (0xFF000000) stays apart from kNone
// (0).
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kNone = 0;  // the color of every None pixel, as the checks compare them

// Texts of the dictionary: colors that read right and wrong, key words, spaces, forms X11
// refuses.
constexpr const char *kWords[] = {
    "red",     "Red",   "None",        "none",   "#FF0000",       "#f00",           "#ff0000",     "#FFFF00000000",
    "white",   "black", "sandy brown", "gray50", "grey 50",       "#123",           "#12345",      "bogus",
    "s",       "c",     "g4",          "a b",    " spaced  out ", "active_color_1", "Transparent", "#",
    "#GGGGGG", "",      "rgb:f/0/0",   "NONE"};
constexpr const char *kNames[] = {"icon", "x_1", "static", "1bad", "_", "a.b", "main"};
// Holds '/', '*' and a space, so a drawn code can spell a comment opener. The literal's closing
// NUL is left out by the sizeof - 1 in Texts::code.
constexpr char kCodeChars[] = "abXY.# /*";

// State of one input, global so that the row callbacks and the checks after the save share it. It
// is replaced by a fresh Run at the start of each input.
struct Run {
    SaveWithInput in;
    BitmapDesc *bitmap = nullptr;
    size_t rowBytes = 0;
    std::vector<uint8_t> pixels;   // rowBytes per row, in the bitmap's numbering
    std::vector<uint32_t> table;   // direct color: the colors drawn, 0xAARRGGBB
    uint8_t *rowBuffer = nullptr;  // malloc'd to exactly one row, so overreads are caught
    // A begin that fails still counts in begins but not in open, so open is 1 only between a
    // successful begin and its end.
    int begins = 0, ends = 0, open = 0;
    // The rowParamA the writer should hold now: the request's own value before the first pass,
    // then 0x1001, 0x1002 as beginRows replaces it.
    uint32_t paramA = 0;
} g_run;

// Reads the pool as if it repeated without end. An empty pool would mean a modulo by zero, so it
// gives a fixed pattern instead: 7, 38, 69 and so on.
uint8_t poolByte(size_t i) {
    const SaveWithInput &in = g_run.in;
    return in.poolSize == 0 ? static_cast<uint8_t>(i * 31 + 7) : in.pool[i % in.poolSize];
}

// Scatters a counter over 32 bits. The xor-shifts and the odd multipliers can each be undone, so
// different k give different results until the caller cuts them down.
uint32_t mix(uint32_t k) {
    k ^= k >> 16;
    k *= 0x7FEB352Du;
    k ^= k >> 15;
    k *= 0x846CA68Bu;
    return k ^ (k >> 16);
}

// beginRows raises begins before asking, so begins - 1 is the current pass counted from 0:
// failPass 1 strikes in the second pass. Call it only once a pass has been begun.
bool failsHere(fuzzsavewith::Failure failure) {
    return g_run.in.failure == failure && static_cast<uint32_t>(g_run.begins - 1) == g_run.in.failPass;
}

int32_t FLT_CALL beginRows(BitmapDesc *bitmap, uint32_t *rowContext, int32_t bitsPerPixel, uint32_t *rowParamA,
                           uint8_t **rowBuffer, uint32_t rowCount, uint32_t rowParamB, uint32_t rowParamC,
                           uint32_t *rowExtra) {
    Run &r = g_run;
    ++r.begins;
    // The row buffer pointer must arrive null in the second pass too, though endRows leaves the
    // writer's pointer alone. rowParamA must be the value the previous pass left.
    if (bitmap != r.bitmap || bitsPerPixel != r.in.bitsPerPixel || rowCount != 1 || rowParamB != kParamB ||
        rowParamC != kParamC || *rowBuffer != nullptr || *rowParamA != r.paramA)
        fail("beginGetRows arguments");
    if (r.open != 0) fail("a pass begun inside another");
    // Changed before the planned failure below, so that the check after the save also sees whether
    // a failing begin's value reached the request.
    r.paramA = 0x1000u + static_cast<uint32_t>(r.begins);
    *rowParamA = r.paramA;
    // Returns with no buffer and open still 0, so an endRows call after a failed begin is itself
    // reported.
    if (failsHere(fuzzsavewith::kBeginFails)) return -5;
    *rowContext = kContext;
    *rowExtra = kExtra;
    // A width of 0 still gets one byte, because malloc(0) may return null.
    r.rowBuffer = static_cast<uint8_t *>(std::malloc(r.rowBytes > 0 ? r.rowBytes : 1));
    *rowBuffer = r.rowBuffer;
    ++r.open;
    return 1;
}

int32_t FLT_CALL getRow(BitmapDesc *bitmap, uint32_t rowContext, uint8_t *rowBuffer, int32_t rowIndex,
                        uint32_t rowCount, uint32_t rowParamA, uint32_t rowParamB, uint32_t rowParamC,
                        uint32_t rowExtra) {
    Run &r = g_run;
    if (bitmap != r.bitmap || rowContext != kContext || rowBuffer != r.rowBuffer || rowCount != 1 ||
        rowParamA != r.paramA || rowParamB != kParamB || rowParamC != kParamC || rowExtra != kExtra || r.open != 1)
        fail("getRows arguments");
    // Also guards the modulo below: a row that passes proves that height is above 0.
    if (rowIndex < 0 || rowIndex >= r.in.height) fail("getRows of a row the image lacks", rowIndex);
    // Folds failRow onto a row that exists: failRow 10 with height 4 fails at row 2.
    const bool failing = static_cast<uint32_t>(rowIndex) == r.in.failRow % static_cast<uint32_t>(r.in.height);
    if (failing && failsHere(fuzzsavewith::kGetFails)) return 0;
    // The exception must not leave fltSaveWith; the check after the save expects FLT_FAILURE, the
    // same as for the 0 returned above.
    if (failing && failsHere(fuzzsavewith::kGetThrows)) throw std::runtime_error("host cannot copy the row");
    if (r.rowBytes > 0)
        std::memcpy(rowBuffer, r.pixels.data() + static_cast<size_t>(rowIndex) * r.rowBytes, r.rowBytes);
    return 1;
}

int32_t FLT_CALL endRows(BitmapDesc *bitmap, uint32_t *rowContext, uint32_t *rowParamA, uint8_t **rowBuffer,
                         uint32_t *rowExtra) {
    Run &r = g_run;
    // Context, rowParamA, buffer and extra must come back just as beginRows stored them, and a
    // second end without a begin fails on open.
    if (bitmap != r.bitmap || *rowContext != kContext || *rowParamA != r.paramA || *rowBuffer != r.rowBuffer ||
        *rowExtra != kExtra || r.open != 1)
        fail("endGetRows arguments");
    ++r.ends;
    --r.open;
    std::free(r.rowBuffer);
    // Cleared so that the free after the save does not release the same block twice.
    r.rowBuffer = nullptr;
    return 1;
}

// The color pixel x of bitmap row y holds, as the checks compare colors.
uint32_t colorAt(int32_t y, uint32_t x) {
    // y counts rows as the bitmap stores them, not from the top of the picture; backRow converts
    // before calling.
    const Run &r = g_run;
    const uint8_t *p = r.pixels.data() + static_cast<size_t>(y) * r.rowBytes;
    switch (r.in.bitsPerPixel) {
        case 8: {
            // Pixel bytes are filled without regard to the palette size, and an index past the end
            // counts modulo colorCount: with 4 colors, byte 9 means color 1.
            const PaletteEntry &e = r.bitmap->palette[p[x] % r.bitmap->colorCount];
            if (e.reserved == FLT_PALETTE_NONE) return kNone;
            return kOpaque | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
        }
        case 16: {
            const uint32_t v = p[2 * x] | uint32_t{p[2 * x + 1]} << 8;
            // Spreads 5 bits over 8 by repeating the top bits below, so 31 becomes 255 and 16
            // becomes 132. Bit 15 of the pixel plays no part.
            auto widen = [](uint32_t c) { return c << 3 | c >> 2; };
            return kOpaque | widen(v >> 10 & 31) << 16 | widen(v >> 5 & 31) << 8 | widen(v & 31);
        }
        case 24: return kOpaque | uint32_t{p[3 * x + 2]} << 16 | uint32_t{p[3 * x + 1]} << 8 | p[3 * x];
        default: {
            uint32_t v;
            std::memcpy(&v, p + 4 * x, 4);
            // Only an alpha of 0 means None. Any other alpha is raised to 0xFF, so partly
            // transparent pixels compare as opaque.
            return (v >> 24) == 0 ? kNone : v | kOpaque;
        }
    }
}

// The file read back: each pixel's color against the image's.
struct Back {
    uint32_t bits = 0;
    int64_t rows = 0;
} g_back;

int32_t FLT_CALL backRow(uint32_t, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t, int32_t rowIndex, uint32_t,
                         uint32_t) {
    const Run &r = g_run;
    // Rows read back are numbered from the picture's top. In a bottom-up bitmap of height 5, row 0
    // read back is compared with stored row 4.
    const int32_t y = r.in.rowOrderTop ? rowIndex : r.in.height - 1 - rowIndex;
    for (uint32_t x = 0; x < r.in.width; ++x) {
        uint32_t got;
        if (g_back.bits == 8) {
            const PaletteEntry &e = bitmap->palette[rowData[x]];
            got = e.reserved == FLT_PALETTE_NONE ? kNone
                                                 : kOpaque | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
        } else {
            std::memcpy(&got, rowData + 4 * x, 4);
            got = (got >> 24) == 0 ? kNone : got | kOpaque;
        }
        if (got != colorAt(y, x)) fail("a written pixel reads back as another color", x, y);
    }
    ++g_back.rows;
    return 1;
}

// Probes the file for its depth, then loads it with the same options record, leaving backRow to
// compare the pixels. It needs g_run still as the save left it.
void checkReadBack(const std::u16string &name) {
    BitmapDesc back;
    std::memset(&back, 0, sizeof back);
    XpmReadOptions options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = FLT_READ_X11;
    // The bitmap is given the depth once the values string tells it: probe first.
    FileInfo info{};
    const int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    const StatusCode probed = testsupport::infoWithOnHandle(handle, info, &options);
    krnClose(handle);
    if (probed != FLT_SUCCESS) fail("a written file is not taken by the probe", probed);
    // Must be set before the load: backRow decodes by bits, and rows has to start from 0 for the
    // count check below.
    g_back = Back{options.bitsPerPixel, 0};
    // X11 reading gives palette indices up to 256 colors and 32-bit pixels above that; backRow
    // knows only these two.
    if (g_back.bits != 8 && g_back.bits != 32) fail("a written file reads in a depth of its own", g_back.bits);
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &back;
    request.rowCallback = backRow;
    const StatusCode status = fltLoadWith(&request, &options);
    expectNothingHeld("fltLoadWith of a written file");
    if (status != FLT_SUCCESS) fail("a written file does not read back", status);
    if (g_back.rows != g_run.in.height) fail("a written file reads back with other rows", g_back.rows);
}

// The texts of the record, drawn from the dictionary or from the pool's pieces.
class Texts {
public:
    explicit Texts(const SaveWithInput &in) : in_(in) {
        std::string piece;
        // A NUL ends a piece, so pool bytes "ab", 0, "c" give two pieces. Bytes past 300 in a
        // piece are dropped.
        for (size_t i = 0; i < in.poolSize && pieces_.size() < 64; ++i) {
            if (in.pool[i] == 0) {
                pieces_.push_back(piece);
                piece.clear();
            } else if (piece.size() < 300) {
                piece += static_cast<char>(in.pool[i]);
            }
        }
        // Pushed even when empty, so pieces_ has at least one element and the modulo in text() is
        // never by zero.
        pieces_.push_back(piece);
    }
    // Starts at the pool's first byte, so the record is drawn from the same bytes that chose the
    // pixels.
    uint8_t byte() { return poolByte(cursor_++); }
    const char *text() {
        if (in_.rawTexts) return pieces_[byte() % pieces_.size()].c_str();
        return kWords[byte() % std::size(kWords)];
    }
    // The length binds only dictionary runs; with raw texts a code may have any length, empty
    // included.
    const char *code(size_t length) {
        if (in_.rawTexts) return text();
        std::string code;
        for (size_t i = 0; i < length; ++i) code += kCodeChars[byte() % (sizeof kCodeChars - 1)];
        return keep(code);
    }
    // The options record keeps bare pointers to these strings. A deque does not move its elements
    // when it grows at the end; a vector would, and short strings carry their bytes inside
    // themselves.
    const char *keep(std::string s) { return kept_.emplace_back(std::move(s)).c_str(); }

private:
    const SaveWithInput &in_;
    std::vector<std::string> pieces_;
    std::deque<std::string> kept_;
    size_t cursor_ = 0;
};

}  // namespace

// Decodes the input, builds a bitmap and a write-options record from it, saves through the
// callbacks above, then sorts the outcome into refusal, planned callback failure or success, each
// with its own checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Run &r = g_run;
    r = Run{};
    r.in = fuzzsavewith::decode(data, size);
    const SaveWithInput &in = r.in;
    const uint32_t bytesPerPixel = static_cast<uint32_t>(in.bitsPerPixel / 8);
    r.rowBytes = size_t{in.width} * bytesPerPixel;

    BitmapDesc bitmap = fuzzsave::bitmapOf(in.width, in.height, in.bitsPerPixel, in.bitsPerPixel == 8 ? in.colors : 0,
                                           in.rowOrderTop ? 1 : 0);
    for (uint32_t k = 0; k < 256; ++k) {
        // A colorSeed divisible by 5 leaves only the values 0 to 2, so the palette is full of
        // duplicate colors. The result stays below 0x1000000, so c >> 24 gives a mark of 0.
        const uint32_t c = mix(k * 977 + in.colorSeed) % (in.colorSeed % 5 == 0 ? 3 : 0x1000000);
        bitmap.palette[k] =
            PaletteEntry{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                         static_cast<uint8_t>(in.none && k % 5 == 1 ? FLT_PALETTE_NONE : c >> 24)};
    }
    r.bitmap = &bitmap;
    if (in.bitsPerPixel != 8) {
        for (uint32_t k = 0; k < in.colors; ++k) {
            uint32_t c = mix(k + in.colorSeed * 65537u) & 0xFFFFFF;
            // With none set in 32-bit images, entries 3, 10, 17 and so on keep their color bits
            // but get alpha 0.
            c |= in.bitsPerPixel == 32 && in.none && k % 7 == 3 ? 0 : kOpaque;
            if (in.bitsPerPixel == 16) c = (c & 0xFFFF) | kOpaque;  // the bytes of a 16-bit pixel
            r.table.push_back(c);
        }
    }
    r.pixels.resize(r.rowBytes * static_cast<size_t>(in.height));
    for (size_t i = 0; i < r.pixels.size() / bytesPerPixel; ++i) {
        // Two pool bytes per pixel let a pick reach table entries beyond 255.
        const size_t pick = poolByte(2 * i) | size_t{poolByte(2 * i + 1)} << 8;
        uint8_t *p = r.pixels.data() + i * bytesPerPixel;
        if (in.bitsPerPixel == 8) {
            *p = static_cast<uint8_t>(pick);
            continue;
        }
        const uint32_t c = r.table[pick % in.colors];
        // Lowest byte first, the order colorAt reads; narrower pixels simply lose the upper bytes.
        for (uint32_t b = 0; b < bytesPerPixel; ++b) p[b] = static_cast<uint8_t>(c >> (8 * b));
    }

    // The record, from the pool.
    Texts texts(in);
    // Sized once and not resized later, because the options record points into it until the save
    // returns.
    std::vector<XpmWriteColor> colors(in.entries);
    const size_t codeLength = 1 + in.colorSeed % 3;
    for (XpmWriteColor &c : colors) {
        // Bit 0 gives the entry a code, bit k + 1 a text for key k, and bit 7 allows a direct
        // color from outside the table. So 0x05 sets the code and key 1.
        const uint8_t control = texts.byte();
        const uint32_t pick = texts.byte() | uint32_t{texts.byte()} << 8;
        // With bit 16 of parts, entries may name colors the image lacks: for 4 palette colors the
        // values run from 0 to 5.
        if (in.bitsPerPixel == 8)
            c.value = pick % (in.colors + ((in.parts & 16) ? 2 : 0));
        else
            c.value = (in.parts & 16) && (control & 0x80) ? mix(pick) : r.table[pick % in.colors];
        if (control & 1) c.code = texts.code(codeLength);
        for (int k = 0; k < FLT_KEY_COUNT; ++k)
            if (control & (2 << k)) c.keys[k] = texts.text();
    }
    std::vector<XpmWriteExtension> extensions(in.extensions);
    std::vector<std::vector<const char *>> lines(in.extensions);
    for (uint32_t e = 0; e < in.extensions; ++e) {
        extensions[e].name = texts.text();
        for (uint32_t l = texts.byte() % 4; l > 0; --l) lines[e].push_back(texts.text());
        // Taken only after the last push_back, which may move the array.
        extensions[e].lines = lines[e].data();
        extensions[e].lineCount = static_cast<uint32_t>(lines[e].size());
    }
    XpmWriteOptions options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = in.hotspot ? FLT_WRITE_HOTSPOT : 0;
    options.hotspotX = texts.byte();
    // Signed, so hotspots from -128 to 127 are tried, negative ones included.
    options.hotspotY = static_cast<int8_t>(texts.byte());
    for (int k = 0; k < 3; ++k)
        if (in.parts & (1 << k)) options.comments[k] = texts.text();
    if (in.parts & 8) options.arrayName = in.rawTexts ? texts.text() : kNames[texts.byte() % std::size(kNames)];
    options.colors = colors.data();
    options.colorCount = in.entries;
    options.extensions = extensions.data();
    options.extensionCount = in.extensions;

    const std::string path = std::string(scratchDir()) + "/written.xpm";
    const std::u16string name = u16(path);
    ::unlink(path.c_str());
    SaveRequest request = fuzzsave::requestOf(name, &bitmap, kParamB, kParamC, beginRows, getRow, endRows);
    // Taken before the save, as the first beginRows compares against it.
    r.paramA = request.rowParamA;
    const BitmapDesc original = bitmap;
    const StatusCode status = fltSaveWith(&request, &options);
    // Frees the buffer of a pass left open; after a proper endRows the pointer is null and this
    // does nothing.
    std::free(r.rowBuffer);
    expectNothingHeld("fltSaveWith");
    if (std::memcmp(&bitmap, &original, sizeof bitmap) != 0) fail("fltSaveWith changed the bitmap");
    if (r.open != 0) fail("a pass begun and not ended", r.open);
    if (r.begins > 0 && request.rowParamA != r.paramA) fail("rowParamA stored back", request.rowParamA);
    struct stat st;
    // The name was unlinked before the save, so a file found here was written by this run.
    const bool exists = ::stat(path.c_str(), &st) == 0;

    if (status == FLT_INVALID_PARAMETER) {
        if (options.refusedField < FLT_WRITE_FIELD_CODE || options.refusedField > FLT_WRITE_FIELD_EXTENSION)
            fail("a refusal that names no part", options.refusedField);
        if (exists) fail("a refused record left a file");
        // A palette image's record must be refused before any pass begins. Direct color may begin
        // the first of its two passes, but not the second.
        if (r.begins > (in.bitsPerPixel == 8 ? 0 : 1)) fail("a refused record's rows fetched to write", r.begins);
        return 0;
    }
    if (options.refusedField != FLT_WRITE_FIELD_NONE) fail("a part named without a refusal", options.refusedField);
    const int passes = in.bitsPerPixel == 8 ? 1 : 2;
    // A failure planned for a pass that does not take place, such as failPass 1 with a palette
    // image, must not change the result. Failures in getRow also need at least one row.
    const bool failing = in.failure != fuzzsavewith::kNoFailure && static_cast<int>(in.failPass) < passes &&
                         (in.failure == fuzzsavewith::kBeginFails || in.height > 0);
    if (failing) {
        const StatusCode want = in.failure == fuzzsavewith::kBeginFails ? -5 : FLT_FAILURE;
        if (status != want) fail("a failing row callback", status);
        return 0;
    }
    if (status != FLT_SUCCESS) fail("a save that should succeed", status);
    if (r.begins != passes || r.ends != passes) fail("passes over the rows", r.begins, r.ends);
    if (!exists) fail("a written file is missing");
    // Images without pixels must save, but are not read back.
    if (in.width > 0 && in.height > 0) checkReadBack(name);
    expectNothingHeld("the read back");
    ::unlink(path.c_str());
    return 0;
}

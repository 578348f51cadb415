// saver.cpp: xpmWrite, which turns a host bitmap into XPM text one row at a time
// (palette images and the direct-color layout), and the array name it writes.
#include "writer/saver.h"

#include <xpmfilter/imgkernel.h>
#include "internal/kernel_guard.h"
#include "internal/none_color.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace xpmfilter {

namespace {

// Pixel codes are built from these 64 characters; position 0 is the period.
constexpr std::string_view kCodeAlphabet = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
static_assert(kCodeAlphabet.size() == 64);

// A palette holds at most 256 entries; up to 64 colors one character names a color.
constexpr uint32_t kPaletteSize = 256;
constexpr uint32_t kOneCharColors = 64;
// The direct-color layout writes one code per pixel byte: a ramp of 256 grays.
constexpr uint32_t kDirectColors = 256;
// No formatted piece of text is longer than this.
constexpr std::size_t kLineSize = 200;

constexpr int32_t kRowCount = 1;

// The names an array cannot have in C or in C++, which therefore get kKeywordSuffix:
// the keywords of C23 and of C++ (its alternative tokens such as and included), and
// main, which C++ keeps at global scope for the program's function. Sorted by code
// unit, for the binary search.
// clang-format off
constexpr std::string_view kKeywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128",
    "_Decimal32", "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert",
    "_Thread_local", "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor",
    "bool", "break", "case", "catch", "char", "char16_t", "char32_t", "char8_t", "class",
    "co_await", "co_return", "co_yield", "compl", "concept", "const", "const_cast",
    "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float",
    "for", "friend", "goto", "if", "inline", "int", "long", "main", "mutable", "namespace", "new",
    "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
    "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short",
    "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
    "typename", "typeof", "typeof_unqual", "union", "unsigned", "using", "virtual", "void",
    "volatile", "wchar_t", "while", "xor", "xor_eq",
};
// clang-format on
static_assert(std::ranges::is_sorted(kKeywords), "the binary search needs kKeywords sorted");
constexpr std::string_view kKeywordSuffix = "_xpm";
// A keyword with its suffix fits the name buffer.
static_assert(std::ranges::all_of(kKeywords, [](std::string_view k) {
    return k.size() + kKeywordSuffix.size() < kArrayNameSize;
}));

bool isNameChar(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// One formatted piece of output. Appends beyond the buffer are dropped; the longest
// piece (the array name line) is far below its size.
class Line {
public:
    Line &text(std::string_view s) noexcept {
        for (char c : s) ch(c);
        return *this;
    }
    Line &ch(char c) noexcept {
        if (len_ < kLineSize) data_[len_++] = c;
        return *this;
    }
    // The 16-bit component v * 257 of the 8-bit value v: its two lower-case hex digits
    // twice, so that a reader that takes the high byte and one that scales 16 bits
    // down to 8 both read v.
    Line &component(uint8_t v) noexcept {
        constexpr char kHex[] = "0123456789abcdef";
        return ch(kHex[v >> 4]).ch(kHex[v & 15]).ch(kHex[v >> 4]).ch(kHex[v & 15]);
    }
    // A signed decimal, right-aligned in at least minWidth characters.
    Line &decimal(int32_t v, std::size_t minWidth) noexcept {
        char digits[12];
        std::size_t n = 0;
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (v < 0) digits[n++] = '-';
        for (std::size_t pad = n; pad < minWidth; ++pad) ch(' ');
        while (n > 0) ch(digits[--n]);
        return *this;
    }
    Line &decimal(uint32_t v) noexcept {
        char digits[10];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) ch(digits[--n]);
        return *this;
    }
    std::string_view view() const noexcept { return {data_, len_}; }

private:
    char data_[kLineSize];
    std::size_t len_ = 0;
};

// Every piece goes to the file in one krnWrite; false when it was not written whole.
struct Output {
    int32_t handle;
    bool put(std::string_view s) const noexcept {
        return krnWrite(handle, s.data(), static_cast<int32_t>(s.size())) == static_cast<int32_t>(s.size());
    }
};

// The pixel text of one row, one krnWrite per pixel; false when a write fails. Out of
// line, so that the loop keeps its pointers in registers.
[[gnu::noinline]] bool writePixelText(Output out, const uint8_t *pixel, uint32_t width, uint32_t bytesPerPixel,
                                      const char (*codes)[2], std::size_t pixelTextLength) noexcept {
    if (bytesPerPixel == 1) {
        // A palette pixel's text is its prepared code, handed over where it stands.
        for (uint32_t x = 0; x < width; ++x)
            if (!out.put({codes[pixel[x]], pixelTextLength})) return false;
        return true;
    }
    // Direct color: 2 to 4 bytes, one two-character code each.
    char text[8];
    const uint32_t groups = bytesPerPixel < 4 ? bytesPerPixel : 4;
    for (uint32_t x = 0; x < width; ++x, pixel += bytesPerPixel) {
        for (uint32_t b = 0; b < groups; ++b) std::memcpy(text + 2 * b, codes[pixel[b]], 2);
        if (!out.put({text, pixelTextLength})) return false;
    }
    return true;
}

// What beginGetRows supplies and the other row callbacks take.
struct RowState {
    uint32_t context = 0;
    uint32_t paramA = 0;  // the saver's copy of the request's rowParamA
    uint8_t *buffer = nullptr;
    uint32_t extra = 0;
};

// Row fetching after beginGetRows returned 1: ends it exactly once, on every way out.
// Declared after the file and the code block, so it ends before they are released.
class RowSession {
public:
    RowSession(BitmapDesc *bitmap, EndGetRows endGetRows, RowState &rows) noexcept
        : bitmap_(bitmap), endGetRows_(endGetRows), rows_(rows) {}
    RowSession(const RowSession &) = delete;
    RowSession &operator=(const RowSession &) = delete;
    // Only an exception leaves without end(); one more from the host is not let out.
    ~RowSession() {
        if (!active_) return;
        try {
            end();
        } catch (...) {
        }
    }
    void end() {
        active_ = false;
        endGetRows_(bitmap_, &rows_.context, &rows_.paramA, &rows_.buffer, &rows_.extra);
    }

private:
    BitmapDesc *bitmap_;
    EndGetRows endGetRows_;
    RowState &rows_;
    bool active_ = true;
};

// The two characters of code k, for k below 4096.
void twoCharCode(uint32_t k, char *out) noexcept {
    out[0] = kCodeAlphabet[k / 64];
    out[1] = kCodeAlphabet[k % 64];
}

}  // namespace

bool xpmIsKeyword(std::string_view name) noexcept { return std::ranges::binary_search(kKeywords, name); }

void xpmArrayName(const flt_char16 *fileName, char (&name)[kArrayNameSize]) noexcept {
    constexpr std::size_t kMaxLength = kArrayNameSize - 1;
    const flt_char16 *base = fileName != nullptr ? fileName : u"";
    for (const flt_char16 *p = base; *p != 0; ++p)
        if (*p == u'/' || *p == u'\\') base = p + 1;
    std::size_t len = 0;
    // A C identifier cannot begin with a digit.
    if (*base >= u'0' && *base <= u'9') name[len++] = '_';
    for (const flt_char16 *p = base; *p != 0 && *p != u'.' && len < kMaxLength; ++p)
        name[len++] = isNameChar(*p) ? static_cast<char>(*p) : '_';
    if (len == 0) {
        constexpr std::string_view kFallback = "image";
        std::memcpy(name, kFallback.data(), kFallback.size());
        len = kFallback.size();
    }
    if (xpmIsKeyword(std::string_view(name, len))) {
        std::memcpy(name + len, kKeywordSuffix.data(), kKeywordSuffix.size());
        len += kKeywordSuffix.size();
    }
    name[len] = '\0';
}

StatusCode xpmWrite(SaveRequest *request) {
    // The request is byte-packed: its fields are copied out by value, never reached
    // through a pointer to a member.
    const flt_char16 *fileName = request->fileName;
    BitmapDesc *bitmap = request->bitmap;
    const uint32_t paramB = request->rowParamB;
    const uint32_t paramC = request->rowParamC;
    const BeginGetRows beginGetRows = request->beginGetRows;
    const EndGetRows endGetRows = request->endGetRows;
    const GetRows getRows = request->getRows;

    const int32_t bitsPerPixel = bitmap->bitsPerPixel;
    const bool paletteMode = bitsPerPixel == 8;
    if (!paletteMode && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return FLT_UNSUPPORTED_FORMAT;
    const uint32_t width = bitmap->width;
    const int32_t height = bitmap->height;
    const uint32_t colors = paletteMode ? bitmap->colorCount : kDirectColors;
    // A palette image needs a color for its pixels to name, and has at most 256.
    if (colors > kPaletteSize || (colors == 0 && width > 0 && height > 0)) return FLT_UNSUPPORTED_FORMAT;
    // The values line prints both sizes as signed numbers: one it would print as
    // negative makes a file that no reader takes, this one included.
    if (height < 0 || width > static_cast<uint32_t>(INT32_MAX)) return FLT_UNSUPPORTED_FORMAT;

    char arrayName[kArrayNameSize];
    xpmArrayName(fileName, arrayName);

    KernelFile file(krnOpen(fileName, KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT));
    if (!file.isOpen()) return FLT_OPEN_FAILED;
    const Output out{file.get()};

    std::unique_ptr<char[]> codeBlock;
    RowState rows;
    rows.paramA = request->rowParamA;
    const StatusCode begun = beginGetRows(bitmap, &rows.context, bitsPerPixel, &rows.paramA, &rows.buffer, kRowCount,
                                          paramB, paramC, &rows.extra);
    request->rowParamA = rows.paramA;
    if (begun != FLT_SUCCESS) return begun;
    RowSession session(bitmap, endGetRows, rows);
    // A host that gave no row buffer for pixels to write has broken the contract:
    // refused before getRows would fill it, and before anything is written.
    if (rows.buffer == nullptr && width > 0 && height > 0) return FLT_FAILURE;

    // A palette the kernel could not serve would save every color as black.
    PaletteEntry palette[kPaletteSize] = {};
    if (paletteMode && krnGetPalette(bitmap, 0, kPaletteSize, palette) < 0) return FLT_FAILURE;

    const int32_t charsPerPixel = paletteMode && colors <= kOneCharColors ? 1 : 2;
    const uint32_t bytesPerPixel = paletteMode ? 1 : static_cast<uint32_t>(bitsPerPixel) / 8;
    const uint32_t headerColors = paletteMode ? colors : bitsPerPixel == 32 ? UINT32_MAX : (1u << bitsPerPixel) - 1;

    if (!out.put("/* XPM */\n")) return FLT_FAILURE;
    if (!out.put(Line().text("static char *").text(arrayName).text("[] = {\n").view())) return FLT_FAILURE;
    if (!out.put("/* width height num_colors chars_per_pixel */\n")) return FLT_FAILURE;
    Line values;
    values.text("\"   ").decimal(static_cast<int32_t>(width), 3).text("   ");
    values.decimal(height, 3).text("   ").decimal(headerColors);
    values.text("            ").decimal(charsPerPixel, 1).text("\",\n");
    if (!out.put(values.view())) return FLT_FAILURE;
    if (!out.put("/* colors */\n")) return FLT_FAILURE;

    // The code of every byte value, prepared once: a byte of n or more names the
    // color of its value modulo n.
    char codes[kPaletteSize][2] = {};
    if (charsPerPixel == 1) {
        for (uint32_t v = 0; v < kPaletteSize && colors > 0; ++v) codes[v][0] = kCodeAlphabet[v % colors];
    } else {
        codeBlock.reset(new (std::nothrow) char[2 * colors + 1]);
        if (!codeBlock) return FLT_NO_MEMORY;
        for (uint32_t group = 0; 64 * group < colors; ++group)
            for (uint32_t j = 0; j < 64 && 64 * group + j < colors; ++j)
                twoCharCode(64 * group + j, &codeBlock[2 * (64 * group + j)]);
        for (uint32_t v = 0; v < kPaletteSize; ++v) std::memcpy(codes[v], &codeBlock[2 * (v % colors)], 2);
    }

    for (uint32_t k = 0; k < colors; ++k) {
        Line line;
        line.ch('"').text({codes[k], static_cast<std::size_t>(charsPerPixel)}).text(" c ");
        const PaletteEntry &e = palette[k];
        if (!paletteMode) {
            const auto gray = static_cast<uint8_t>(k);
            line.ch('#').component(gray).component(gray).component(gray);
        } else if (e.red == kNoneColor[0] && e.green == kNoneColor[1] && e.blue == kNoneColor[2]) {
            // The loader's color for None: written as None, so that every reader sees
            // those pixels transparent.
            line.text("None");
        } else {
            line.ch('#').component(e.red).component(e.green).component(e.blue);
        }
        if (!out.put(line.text("\",\n").view())) return FLT_FAILURE;
    }
    if (!out.put("/* pixels */\n")) return FLT_FAILURE;

    // The top row of the image is written first, whichever way the bitmap stores it.
    const bool upward = bitmap->rowOrder == 1;
    const std::size_t pixelTextLength = static_cast<std::size_t>(charsPerPixel) * bytesPerPixel;
    for (int32_t walked = 0; walked < height; ++walked) {
        const int32_t rowIndex = upward ? walked : height - 1 - walked;
        if (!out.put("\"")) return FLT_FAILURE;
        if (getRows(bitmap, rows.context, rows.buffer, rowIndex, kRowCount, rows.paramA, paramB, paramC, rows.extra) !=
            FLT_SUCCESS)
            return FLT_FAILURE;
        const uint8_t *pixel = rows.buffer;
        if (!writePixelText(out, pixel, width, bytesPerPixel, codes, pixelTextLength)) return FLT_FAILURE;
        if (walked != height - 1 && !out.put("\",\n")) return FLT_FAILURE;
    }

    session.end();
    codeBlock.reset();
    if (!out.put("\"\n};\n")) return FLT_FAILURE;
    if (file.close() != 0) return FLT_FAILURE;
    return FLT_SUCCESS;
}

}  // namespace xpmfilter

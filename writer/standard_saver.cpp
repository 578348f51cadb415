// standard_saver.cpp: xpmWriteWith, the writer behind fltSaveWith: the host's record
// checked, the image's colors gathered, codes and key texts chosen, the file written.
#include "writer/standard_saver.h"

#include <xpmfilter/imgkernel.h>
#include "internal/kernel_guard.h"
#include "reader/x11_colors.h"
#include "writer/saver.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xpmfilter {

namespace {

// The characters of the codes the writer picks: the 64 of fltSave's codes, then every
// other printable character but the space, the quote, the backslash and the question
// mark (which could open a trigraph in a C compiler).
constexpr std::string_view kAlphabet =
    ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$%&'()*+,-/:;<=>@[]^_`{|}~";
constexpr uint64_t kRadix = kAlphabet.size();
static_assert(kRadix == 91);

// Codes of more characters than this are not read back by X11 reading.
constexpr std::size_t kMaxCodeLength = 7;
// X11 reading keeps a key's value up to this many bytes.
constexpr std::size_t kMaxValueLength = 255;

constexpr uint32_t kPaletteSize = 256;
constexpr int32_t kRowCount = 1;

// A color as the writer tells colors apart: 0xFFRRGGBB for an opaque color, kNoneKey
// for None (every pixel of alpha 0 in 32 bits, a palette entry marked FLT_PALETTE_NONE).
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kNoneKey = 0;

// The output is handed to the kernel in pieces of this size; the pixel loops may write
// up to kSlack bytes past the piece (a code is copied as 8 bytes, then counted as its
// length).
constexpr std::size_t kOutSize = std::size_t{1} << 16;
constexpr std::size_t kSlack = 8;

constexpr std::string_view kKeyWords[FLT_KEY_COUNT] = {"c", "m", "g4", "g", "s"};
// The order in which a color line's keys give its color when read as X11 does.
constexpr int kColorKeyOrder[] = {FLT_KEY_C, FLT_KEY_G, FLT_KEY_G4, FLT_KEY_M};

bool plainByte(unsigned char c) noexcept { return c >= 0x20 && c != 0x7F && c != '"' && c != '\\'; }

bool plainText(std::string_view s) noexcept {
    return std::all_of(s.begin(), s.end(), [](char c) { return plainByte(static_cast<unsigned char>(c)); });
}

// Calls f with each word of s, the runs of characters between spaces.
template <class F>
void forEachWord(std::string_view s, F f) {
    std::size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && s[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < s.size() && s[at] != ' ') ++at;
        if (at > start) f(s.substr(start, at - start));
    }
}

bool isKeyWord(std::string_view word) noexcept {
    return std::find(std::begin(kKeyWords), std::end(kKeyWords), word) != std::end(kKeyWords);
}

// A key's text that can be written: plain bytes, at least one word, no word a key.
bool writableKeyText(const char *text) noexcept {
    const std::string_view s(text);
    if (!plainText(s)) return false;
    bool words = false, keyWord = false;
    forEachWord(s, [&](std::string_view w) {
        words = true;
        keyWord = keyWord || isKeyWord(w);
    });
    return words && !keyWord;
}

bool isIdentifier(const char *name) noexcept {
    const std::string_view s(name);
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (s.empty() || !letter(s[0])) return false;
    for (char c : s)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return !xpmIsKeyword(s);
}

// An extension's line must not read as the start of an extension or their end.
bool writableExtensionLine(const char *line) noexcept {
    const std::string_view s(line);
    return plainText(s) && !s.starts_with("XPMEXT") && !s.starts_with("XPMENDEXT");
}

bool writableExtensionName(const char *name) noexcept {
    if (name == nullptr || !plainText(name)) return false;
    bool words = false;
    forEachWord(name, [&](std::string_view) { words = true; });
    return words;
}

// A code as one number, its bytes in order: codes of up to 7 bytes compare and copy
// as one word.
uint64_t packCode(std::string_view code) noexcept {
    uint64_t packed = 0;
    std::memcpy(&packed, code.data(), std::min(code.size(), sizeof packed));
    return packed;
}

// The code the writer picks as number k among codes of `length` characters.
uint64_t pickedCode(uint64_t k, std::size_t length) noexcept {
    char text[8] = {};
    for (std::size_t i = length; i-- > 0; k /= kRadix) text[i] = kAlphabet[k % kRadix];
    uint64_t packed;
    std::memcpy(&packed, text, sizeof packed);
    return packed;
}

// kRadix to the power length, saturated.
uint64_t codeRoom(std::size_t length) noexcept {
    uint64_t room = 1;
    for (std::size_t i = 0; i < length; ++i) room = room > UINT64_MAX / kRadix ? UINT64_MAX : room * kRadix;
    return room;
}

// Whether every byte of a code lies in kAlphabet, so that the writer could pick it.
bool pickable(std::string_view code) noexcept {
    return std::all_of(code.begin(), code.end(), [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

// The writer's color of a host's value: 0xAARRGGBB, alpha 0 None in 32 bits.
uint32_t keyOfValue(uint32_t value, int32_t bitsPerPixel) noexcept {
    if (bitsPerPixel == 32 && (value >> 24) == 0) return kNoneKey;
    return value | kOpaque;
}

uint32_t keyOfPalette(const PaletteEntry &e) noexcept {
    if (e.reserved == FLT_PALETTE_NONE) return kNoneKey;
    return kOpaque | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
}

// A 16-bit pixel (5-5-5, blue in bits 0-4) with each component widened to 8 bits by
// repeating its high bits, so cutting it to 5 bits again gives the pixel back.
uint32_t keyOf16(uint32_t v) noexcept {
    auto widen = [](uint32_t c) { return c << 3 | c >> 2; };
    return kOpaque | widen(v >> 10 & 31) << 16 | widen(v >> 5 & 31) << 8 | widen(v & 31);
}

// The key of the pixel at p in a row of `bits` bits per pixel, p moved past it: alpha 0
// in 32 bits is None, every other pixel opaque.
inline uint32_t keyAt(const uint8_t *&p, int32_t bits) noexcept {
    if (bits == 32) {
        uint32_t raw;
        std::memcpy(&raw, p, 4);
        p += 4;
        return (raw >> 24) == 0 ? kNoneKey : raw | kOpaque;
    }
    if (bits == 24) {
        const uint32_t key = kOpaque | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        p += 3;
        return key;
    }
    const uint32_t key = keyOf16(uint32_t{p[0]} | uint32_t{p[1]} << 8);
    p += 2;
    return key;
}

// A map of the image's colors to their color lines, in kernel blocks grown as colors
// come; it also keeps the colors in the order they were first seen.
class ColorMap {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;

    uint32_t find(uint32_t key) const noexcept {
        if (!slots_) return kAbsent;
        for (std::size_t at = slotOf(key);; at = (at + 1) & mask_) {
            const Slot &slot = slots_.get()[at];
            if (slot.line == 0) return kAbsent;
            if (slot.key == key) return slot.line - 1;
        }
    }
    // Adds a color not yet in the map, as the next line; false when a block cannot be had.
    bool addNew(uint32_t key) noexcept {
        if ((count_ + 1) * 2 > slotCount() && !grow()) return false;
        if (count_ == keysRoom_ && !growKeys()) return false;
        keys_.get()[count_] = key;
        ++count_;
        place(Slot{key, count_});
        return true;
    }
    uint32_t size() const noexcept { return count_; }
    uint32_t keyAt(uint32_t i) const noexcept { return keys_.get()[i]; }
    // Gives the color first seen as number i the line lineOf[i].
    void renumber(const uint32_t *lineOf) noexcept {
        for (std::size_t k = 0; k < slotCount(); ++k) {
            Slot &slot = slots_.get()[k];
            if (slot.line != 0) slot.line = lineOf[slot.line - 1] + 1;
        }
    }

private:
    struct Slot {
        uint32_t key;
        uint32_t line;  // its line + 1; 0 for an empty slot
    };
    std::size_t slotCount() const noexcept { return slots_ ? mask_ + 1 : 0; }
    std::size_t slotOf(uint32_t key) const noexcept { return (key * 0x9E3779B1u) >> shift_; }
    void place(Slot slot) noexcept {
        std::size_t at = slotOf(slot.key);
        while (slots_.get()[at].line != 0) at = (at + 1) & mask_;
        slots_.get()[at] = slot;
    }
    bool grow() noexcept {
        const std::size_t old = slotCount();
        const std::size_t slots = old == 0 ? 64 : old * 2;
        KernelPtr<Slot> bigger = kernelAlloc<Slot>(slots * sizeof(Slot));
        if (!bigger) return false;
        std::memset(bigger.get(), 0, slots * sizeof(Slot));
        KernelPtr<Slot> previous = std::move(slots_);
        slots_ = std::move(bigger);
        mask_ = slots - 1;
        shift_ = 32 - static_cast<uint32_t>(std::countr_zero(slots));
        for (std::size_t k = 0; k < old; ++k)
            if (previous.get()[k].line != 0) place(previous.get()[k]);
        return true;
    }
    bool growKeys() noexcept {
        const std::size_t room = keysRoom_ == 0 ? 64 : keysRoom_ * 2;
        KernelPtr<uint32_t> bigger = kernelAlloc<uint32_t>(room * sizeof(uint32_t));
        if (!bigger) return false;
        if (count_ > 0) std::memcpy(bigger.get(), keys_.get(), count_ * sizeof(uint32_t));
        keys_ = std::move(bigger);
        keysRoom_ = room;
        return true;
    }

    KernelPtr<Slot> slots_;
    std::size_t mask_ = 0;
    uint32_t shift_ = 32;
    uint32_t count_ = 0;
    KernelPtr<uint32_t> keys_;
    std::size_t keysRoom_ = 0;
};

// What the row callbacks share: the request's values, copied out of the packed record,
// and the four values beginGetRows supplies.
struct Rows {
    SaveRequest *request;
    BitmapDesc *bitmap;
    int32_t bitsPerPixel;
    uint32_t paramB, paramC;
    BeginGetRows begin;
    EndGetRows end;
    GetRows get;
};

// One pass over the rows: beginGetRows, then getRows for each row, then endGetRows,
// which is called exactly once on every way out after a begin that returned 1.
class RowPass {
public:
    explicit RowPass(const Rows &rows) noexcept : rows_(rows) {}
    RowPass(const RowPass &) = delete;
    RowPass &operator=(const RowPass &) = delete;
    ~RowPass() {
        try {
            finish();
        } catch (...) {
        }
    }
    // beginGetRows' result; the request's rowParamA gets the callback's value whatever it is.
    StatusCode begin() {
        paramA_ = rows_.request->rowParamA;
        buffer_ = nullptr;
        const StatusCode status = rows_.begin(rows_.bitmap, &context_, rows_.bitsPerPixel, &paramA_, &buffer_,
                                              kRowCount, rows_.paramB, rows_.paramC, &extra_);
        rows_.request->rowParamA = paramA_;
        active_ = status == FLT_SUCCESS;
        return status;
    }
    // The row's pixels, or null when getRows fails.
    const uint8_t *get(int32_t rowIndex) {
        if (rows_.get(rows_.bitmap, context_, buffer_, rowIndex, kRowCount, paramA_, rows_.paramB, rows_.paramC,
                      extra_) != FLT_SUCCESS)
            return nullptr;
        return buffer_;
    }
    bool hasBuffer() const noexcept { return buffer_ != nullptr; }
    void finish() {
        if (!active_) return;
        active_ = false;
        rows_.end(rows_.bitmap, &context_, &paramA_, &buffer_, &extra_);
    }

private:
    const Rows &rows_;
    uint32_t context_ = 0, paramA_ = 0, extra_ = 0;
    uint8_t *buffer_ = nullptr;
    bool active_ = false;
};

// The output, gathered into pieces of kOutSize bytes for the kernel.
class Output {
public:
    explicit Output(int32_t handle) noexcept : handle_(handle), buffer_(kernelAlloc<char>(kOutSize + kSlack)) {}
    bool ready() const noexcept { return buffer_ != nullptr; }
    bool ok() const noexcept { return ok_; }
    void put(std::string_view s) noexcept {
        while (!s.empty()) {
            if (length_ == kOutSize) flush();
            const std::size_t n = std::min(s.size(), kOutSize - length_);
            std::memcpy(buffer_.get() + length_, s.data(), n);
            length_ += n;
            s.remove_prefix(n);
        }
    }
    void put(char c) noexcept { put(std::string_view(&c, 1)); }
    void number(int64_t v) noexcept {
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, v);
        put(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
    }
    // Room for at least `bytes` more bytes (and the slack behind them), flushing when
    // the piece is full; at most kOutSize.
    char *room(std::size_t bytes) noexcept {
        if (kOutSize - length_ < bytes) flush();
        return buffer_.get() + length_;
    }
    std::size_t free() const noexcept { return kOutSize - length_; }
    void advance(std::size_t bytes) noexcept { length_ += bytes; }
    void flush() noexcept {
        if (length_ > 0 &&
            krnWrite(handle_, buffer_.get(), static_cast<int32_t>(length_)) != static_cast<int32_t>(length_))
            ok_ = false;
        length_ = 0;
    }

private:
    int32_t handle_;
    KernelPtr<char> buffer_;
    std::size_t length_ = 0;
    bool ok_ = true;
};

// A text with its words joined by one space, as a reader gives it back.
void putWords(Output &out, std::string_view s) noexcept {
    bool first = true;
    forEachWord(s, [&](std::string_view w) {
        if (!first) out.put(' ');
        out.put(w);
        first = false;
    });
}

// Whether X11 reading gives a line of these keys, whose color key `top` comes first,
// the color `key`: the text read as X11 reads a specification (None in any letter
// case). A specification X11 does not know gives its stand-in color only when no
// other key of the line could give one instead.
bool readsAs(const char *const (&keys)[FLT_KEY_COUNT], int top, uint32_t key) noexcept {
    char text[kMaxValueLength + 1];
    std::size_t length = 0;
    bool fits = true;
    forEachWord(keys[top], [&](std::string_view w) {
        const std::size_t need = w.size() + (length > 0 ? 1 : 0);
        if (length + need > kMaxValueLength) {
            fits = false;
            return;
        }
        if (length > 0) text[length++] = ' ';
        std::memcpy(text + length, w.data(), w.size());
        length += w.size();
    });
    if (!fits) return false;
    const std::string_view spec(text, length);
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); };
    const bool none =
        length == 4 && lower(text[0]) == 'n' && lower(text[1]) == 'o' && lower(text[2]) == 'n' && lower(text[3]) == 'e';
    if (key == kNoneKey || none) return key == kNoneKey && none;
    uint32_t rgb;
    const bool known = x11ParseSpec(spec, &rgb);
    const uint32_t asKey = kOpaque | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    if (asKey != key) return false;
    if (known) return true;
    int colorKeys = 0;
    for (int k : kColorKeyOrder) colorKeys += keys[k] != nullptr;
    return colorKeys == 1;
}

void putColor(Output &out, uint32_t key) noexcept {
    if (key == kNoneKey) {
        out.put("None");
        return;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    char text[7] = {'#'};
    for (int i = 0; i < 6; ++i) text[1 + i] = kHex[key >> (20 - 4 * i) & 15];
    out.put(std::string_view(text, sizeof text));
}

// One color line: its code, then c and the host's other keys. The host's texts are
// written where the one that gives the line's color reads as that color; otherwise c
// is the color itself, and the other keys stay.
void putColorLine(Output &out, uint64_t code, std::size_t codeLength, uint32_t key, const XpmWriteColor *given) {
    char codeText[8];
    std::memcpy(codeText, &code, sizeof codeText);
    out.put('"');
    out.put(std::string_view(codeText, codeLength));
    const char *const none[FLT_KEY_COUNT] = {};
    const char *const(&keys)[FLT_KEY_COUNT] = given != nullptr ? given->keys : none;
    int top = -1;
    for (int k : kColorKeyOrder)
        if (top < 0 && keys[k] != nullptr) top = k;
    const bool asGiven = top >= 0 && readsAs(keys, top, key);
    if (!asGiven || keys[FLT_KEY_C] != nullptr) {
        out.put(" c ");
        if (asGiven)
            putWords(out, keys[FLT_KEY_C]);
        else
            putColor(out, key);
    }
    for (int k = FLT_KEY_M; k < FLT_KEY_COUNT; ++k) {
        if (keys[k] == nullptr) continue;
        out.put(' ');
        out.put(kKeyWords[k]);
        out.put(' ');
        putWords(out, keys[k]);
    }
    out.put("\",\n");
}

void refuse(XpmWriteOptions *options, uint32_t field, uint32_t index) noexcept {
    options->refusedField = field;
    options->refusedIndex = index;
}

// A code the host gives, with the entry that gives it, for the test of duplicates.
struct GivenCode {
    uint64_t code;
    uint32_t entry;
};

// The parts of the record that can be judged without the image's colors. On a refusal,
// the field and index are set and false returned; *codeLength is the length of the
// host's codes, 0 when it gives none.
bool checkRecord(const XpmWriteOptions &opt, XpmWriteOptions *options, std::size_t *codeLength) noexcept {
    if (opt.arrayName != nullptr && !isIdentifier(opt.arrayName)) {
        refuse(options, FLT_WRITE_FIELD_NAME, 0);
        return false;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        if (opt.comments[k] != nullptr && std::strstr(opt.comments[k], "*/") != nullptr) {
            refuse(options, FLT_WRITE_FIELD_COMMENT, k);
            return false;
        }
    }
    if (opt.extensionCount > 0 && opt.extensions == nullptr) {
        refuse(options, FLT_WRITE_FIELD_EXTENSION, 0);
        return false;
    }
    for (uint32_t i = 0; i < opt.extensionCount; ++i) {
        const XpmWriteExtension &e = opt.extensions[i];
        bool good = writableExtensionName(e.name) && (e.lineCount == 0 || e.lines != nullptr);
        for (uint32_t l = 0; good && l < e.lineCount; ++l)
            good = e.lines[l] != nullptr && writableExtensionLine(e.lines[l]);
        if (!good) {
            refuse(options, FLT_WRITE_FIELD_EXTENSION, i);
            return false;
        }
    }
    if (opt.colorCount > 0 && opt.colors == nullptr) {
        refuse(options, FLT_WRITE_FIELD_COLOR, 0);
        return false;
    }
    *codeLength = 0;
    for (uint32_t i = 0; i < opt.colorCount; ++i) {
        const XpmWriteColor &c = opt.colors[i];
        if (c.code != nullptr) {
            const std::size_t length = std::strlen(c.code);
            if (*codeLength == 0) *codeLength = length;
            if (length == 0 || length > kMaxCodeLength || length != *codeLength || !plainText(c.code)) {
                refuse(options, FLT_WRITE_FIELD_CODE, i);
                return false;
            }
        }
        for (const char *text : c.keys) {
            if (text != nullptr && !writableKeyText(text)) {
                refuse(options, FLT_WRITE_FIELD_KEY, i);
                return false;
            }
        }
    }
    return true;
}

// The host's codes, sorted, for the test of duplicates and for the writer's own codes
// to pass over them; false (with the refusal set) on a duplicate. *given stays null
// when the host gives no code.
bool sortGivenCodes(const XpmWriteOptions &opt, XpmWriteOptions *options, KernelPtr<GivenCode> *given, uint32_t *count,
                    bool *noMemory) noexcept {
    *count = 0;
    for (uint32_t i = 0; i < opt.colorCount; ++i) *count += opt.colors[i].code != nullptr;
    if (*count == 0) return true;
    *given = kernelAlloc<GivenCode>(std::size_t{*count} * sizeof(GivenCode));
    if (!*given) {
        *noMemory = true;
        return false;
    }
    GivenCode *codes = given->get();
    uint32_t n = 0;
    for (uint32_t i = 0; i < opt.colorCount; ++i)
        if (opt.colors[i].code != nullptr) codes[n++] = GivenCode{packCode(opt.colors[i].code), i};
    std::sort(codes, codes + n, [](const GivenCode &a, const GivenCode &b) {
        return a.code != b.code ? a.code < b.code : a.entry < b.entry;
    });
    // The first entry that repeats a code of an earlier one.
    uint32_t repeated = UINT32_MAX;
    for (uint32_t k = 1; k < n; ++k)
        if (codes[k].code == codes[k - 1].code) repeated = std::min(repeated, codes[k].entry);
    if (repeated != UINT32_MAX) {
        refuse(options, FLT_WRITE_FIELD_CODE, repeated);
        return false;
    }
    return true;
}

// The top row of the image first, whichever way the bitmap stores it.
int32_t rowOfWalk(const BitmapDesc *bitmap, int32_t height, int32_t walked) noexcept {
    return bitmap->rowOrder == 1 ? walked : height - 1 - walked;
}

// The gathering pass of a direct-color image: every color of its rows into the map.
StatusCode gatherColors(const Rows &rows, uint32_t width, int32_t height, ColorMap &map) {
    RowPass pass(rows);
    const StatusCode begun = pass.begin();
    if (begun != FLT_SUCCESS) return begun;
    if (!pass.hasBuffer() && width > 0 && height > 0) return FLT_FAILURE;
    const int32_t bits = rows.bitsPerPixel;
    bool haveLast = false;
    uint32_t last = 0;
    for (int32_t walked = 0; walked < height; ++walked) {
        const uint8_t *p = pass.get(rowOfWalk(rows.bitmap, height, walked));
        if (p == nullptr) return FLT_FAILURE;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t key = keyAt(p, bits);
            if (haveLast && key == last) continue;
            haveLast = true;
            last = key;
            if (map.find(key) == ColorMap::kAbsent && !map.addNew(key)) return FLT_NO_MEMORY;
        }
    }
    pass.finish();
    return FLT_SUCCESS;
}

// The pixel text of one row, in runs that fit the output's piece: codeAt(x, dst) copies
// pixel x's code as 8 bytes at dst, or returns false when the pixel has none, which
// ends the row with false.
template <class CodeAt>
bool putRow(Output &out, uint32_t width, std::size_t codeLength, CodeAt codeAt) noexcept {
    uint32_t x = 0;
    while (x < width) {
        std::size_t fit = out.free() / codeLength;
        if (fit == 0) {
            out.flush();
            fit = out.free() / codeLength;
        }
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(width, uint64_t{x} + fit));
        char *dst = out.room(0);
        const char *const start = dst;
        for (; x < end; ++x) {
            if (!codeAt(x, dst)) return false;
            dst += codeLength;
        }
        out.advance(static_cast<std::size_t>(dst - start));
    }
    return true;
}

// The pixel text of one row of a direct-color image; false when a pixel's color has no
// line (the host's rows changed between the passes).
bool putDirectRow(Output &out, const uint8_t *p, uint32_t width, int32_t bits, const ColorMap &map,
                  const uint64_t *codes, std::size_t codeLength) noexcept {
    uint32_t last = kNoneKey;
    uint64_t lastCode = 0;
    bool haveLast = false;
    return putRow(out, width, codeLength, [&](uint32_t, char *dst) {
        const uint32_t key = keyAt(p, bits);
        if (!haveLast || key != last) {
            const uint32_t line = map.find(key);
            if (line == ColorMap::kAbsent) return false;
            haveLast = true;
            last = key;
            lastCode = codes[line];
        }
        std::memcpy(dst, &lastCode, sizeof lastCode);
        return true;
    });
}

// The pixel text of one row of a palette image, each byte's code prepared.
void putPaletteRow(Output &out, const uint8_t *p, uint32_t width, const uint64_t (&codes)[kPaletteSize],
                   std::size_t codeLength) noexcept {
    putRow(out, width, codeLength, [&](uint32_t x, char *dst) {
        std::memcpy(dst, &codes[p[x]], sizeof(uint64_t));
        return true;
    });
}

}  // namespace

StatusCode xpmWriteWith(SaveRequest *request, XpmWriteOptions *options) {
    if (options->size < FLT_WRITE_OPTIONS_MIN_SIZE) return FLT_INVALID_PARAMETER;
    if ((options->flags & ~FLT_WRITE_HOTSPOT) != 0) {
        refuse(options, FLT_WRITE_FIELD_RECORD, 0);
        return FLT_INVALID_PARAMETER;
    }
    refuse(options, FLT_WRITE_FIELD_NONE, 0);
    const XpmWriteOptions opt = *options;

    // The request is byte-packed: its fields are copied out by value.
    const flt_char16 *fileName = request->fileName;
    BitmapDesc *bitmap = request->bitmap;
    const Rows rows{request,
                    bitmap,
                    bitmap->bitsPerPixel,
                    request->rowParamB,
                    request->rowParamC,
                    request->beginGetRows,
                    request->endGetRows,
                    request->getRows};
    const int32_t bits = rows.bitsPerPixel;
    const bool palette = bits == 8;
    if (!palette && bits != 16 && bits != 24 && bits != 32) return FLT_UNSUPPORTED_FORMAT;
    const uint32_t width = bitmap->width;
    const int32_t height = bitmap->height;
    const bool pixels = width > 0 && height > 0;
    const uint32_t paletteColors = palette ? bitmap->colorCount : 0;
    if (palette && (paletteColors > kPaletteSize || (paletteColors == 0 && pixels))) return FLT_UNSUPPORTED_FORMAT;
    if (height < 0 || width > static_cast<uint32_t>(INT32_MAX)) return FLT_UNSUPPORTED_FORMAT;

    std::size_t givenLength = 0;
    if (!checkRecord(opt, options, &givenLength)) return FLT_INVALID_PARAMETER;
    KernelPtr<GivenCode> givenCodes;
    uint32_t givenCount = 0;
    bool noMemory = false;
    if (!sortGivenCodes(opt, options, &givenCodes, &givenCount, &noMemory))
        return noMemory ? FLT_NO_MEMORY : FLT_INVALID_PARAMETER;

    // The color lines, in the order they are written: the host's entries in its order,
    // then the image's other colors. lineKey holds each line's color, lineEntry the
    // host's entry for it (or UINT32_MAX).
    uint32_t lines = 0;
    KernelPtr<uint32_t> lineKey, lineEntry;
    ColorMap map;
    uint32_t lineOfIndex[kPaletteSize] = {};
    PaletteEntry entries[kPaletteSize] = {};
    if (palette) {
        if (krnGetPalette(bitmap, 0, kPaletteSize, entries) < 0) return FLT_FAILURE;
        const std::size_t room = std::max<uint32_t>(paletteColors, 1);
        lineKey = kernelAlloc<uint32_t>(room * sizeof(uint32_t));
        lineEntry = kernelAlloc<uint32_t>(room * sizeof(uint32_t));
        if (!lineKey || !lineEntry) return FLT_NO_MEMORY;
        bool taken[kPaletteSize] = {};
        for (uint32_t i = 0; i < opt.colorCount; ++i) {
            const uint32_t index = opt.colors[i].value;
            if (index >= paletteColors || taken[index]) {
                refuse(options, FLT_WRITE_FIELD_COLOR, i);
                return FLT_INVALID_PARAMETER;
            }
            taken[index] = true;
        }
        // At most one line of None: a second entry of None shares the first's line.
        uint32_t noneLine = UINT32_MAX;
        auto addIndex = [&](uint32_t index, uint32_t entry) {
            const uint32_t key = keyOfPalette(entries[index]);
            if (key == kNoneKey && noneLine != UINT32_MAX) {
                lineOfIndex[index] = noneLine;
                return;
            }
            if (key == kNoneKey) noneLine = lines;
            lineKey.get()[lines] = key;
            lineEntry.get()[lines] = entry;
            lineOfIndex[index] = lines++;
        };
        for (uint32_t i = 0; i < opt.colorCount; ++i) addIndex(opt.colors[i].value, i);
        for (uint32_t index = 0; index < paletteColors; ++index)
            if (!taken[index]) addIndex(index, UINT32_MAX);
    } else {
        const StatusCode gathered = gatherColors(rows, width, height, map);
        if (gathered != FLT_SUCCESS) return gathered;
        const uint32_t colors = map.size();
        const std::size_t room = std::max<uint32_t>(colors, 1);
        lineKey = kernelAlloc<uint32_t>(room * sizeof(uint32_t));
        lineEntry = kernelAlloc<uint32_t>(room * sizeof(uint32_t));
        KernelPtr<uint32_t> lineOf = kernelAlloc<uint32_t>(room * sizeof(uint32_t));
        if (!lineKey || !lineEntry || !lineOf) return FLT_NO_MEMORY;
        std::fill_n(lineOf.get(), colors, UINT32_MAX);
        for (uint32_t i = 0; i < opt.colorCount; ++i) {
            const uint32_t seen = map.find(keyOfValue(opt.colors[i].value, bits));
            if (seen == ColorMap::kAbsent || lineOf.get()[seen] != UINT32_MAX) {
                refuse(options, FLT_WRITE_FIELD_COLOR, i);
                return FLT_INVALID_PARAMETER;
            }
            lineOf.get()[seen] = lines;
            lineKey.get()[lines] = map.keyAt(seen);
            lineEntry.get()[lines++] = i;
        }
        for (uint32_t seen = 0; seen < colors; ++seen) {
            if (lineOf.get()[seen] != UINT32_MAX) continue;
            lineOf.get()[seen] = lines;
            lineKey.get()[lines] = map.keyAt(seen);
            lineEntry.get()[lines++] = UINT32_MAX;
        }
        map.renumber(lineOf.get());
    }

    // The codes: the host's where it gives them, at their length; the writer's own,
    // of the fewest characters the lines need, passing over the host's.
    std::size_t codeLength = givenLength;
    if (codeLength == 0) {
        codeLength = 1;
        while (codeRoom(codeLength) < lines) ++codeLength;
    }
    uint64_t givenPickable = 0;
    for (uint32_t k = 0; k < givenCount; ++k) {
        char text[8];
        std::memcpy(text, &givenCodes.get()[k].code, sizeof text);
        givenPickable += pickable(std::string_view(text, codeLength));
    }
    if (lines - givenCount > codeRoom(codeLength) - std::min(givenPickable, codeRoom(codeLength))) {
        refuse(options, FLT_WRITE_FIELD_CODE, givenCount > 0 ? givenCodes.get()[0].entry : 0);
        return FLT_INVALID_PARAMETER;
    }
    KernelPtr<uint64_t> lineCode = kernelAlloc<uint64_t>(std::max<uint32_t>(lines, 1) * sizeof(uint64_t));
    if (!lineCode) return FLT_NO_MEMORY;
    {
        const GivenCode *sorted = givenCodes.get();
        auto isGiven = [&](uint64_t code) {
            const GivenCode *end = sorted + givenCount;
            const GivenCode *at =
                std::lower_bound(sorted, end, code, [](const GivenCode &g, uint64_t c) { return g.code < c; });
            return at != end && at->code == code;
        };
        uint64_t next = 0;
        for (uint32_t line = 0; line < lines; ++line) {
            const uint32_t entry = lineEntry.get()[line];
            if (entry != UINT32_MAX && opt.colors[entry].code != nullptr) {
                lineCode.get()[line] = packCode(opt.colors[entry].code);
                continue;
            }
            uint64_t code;
            do code = pickedCode(next++, codeLength);
            while (givenCount > 0 && isGiven(code));
            lineCode.get()[line] = code;
        }
    }

    char defaultName[kArrayNameSize];
    const char *arrayName = opt.arrayName;
    if (arrayName == nullptr) {
        xpmArrayName(fileName, defaultName);
        arrayName = defaultName;
    }

    KernelFile file(krnOpen(fileName, KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT));
    if (!file.isOpen()) return FLT_OPEN_FAILED;
    Output out(file.get());
    if (!out.ready()) return FLT_NO_MEMORY;

    auto comment = [&](int k) {
        if (opt.comments[k] == nullptr) return;
        out.put("/*");
        out.put(opt.comments[k]);
        out.put("*/\n");
    };
    out.put("/* XPM */\nstatic char *");
    out.put(arrayName);
    out.put("[] = {\n");
    comment(FLT_COMMENT_BEFORE_VALUES);
    out.put('"');
    out.number(width);
    out.put(' ');
    out.number(height);
    out.put(' ');
    out.number(lines);
    out.put(' ');
    out.number(static_cast<int64_t>(codeLength));
    if ((opt.flags & FLT_WRITE_HOTSPOT) != 0) {
        out.put(' ');
        out.number(opt.hotspotX);
        out.put(' ');
        out.number(opt.hotspotY);
    }
    if (opt.extensionCount > 0) out.put(" XPMEXT");
    out.put("\",\n");
    comment(FLT_COMMENT_BEFORE_COLORS);
    for (uint32_t line = 0; line < lines; ++line) {
        const uint32_t entry = lineEntry.get()[line];
        putColorLine(out, lineCode.get()[line], codeLength, lineKey.get()[line],
                     entry != UINT32_MAX ? &opt.colors[entry] : nullptr);
    }
    comment(FLT_COMMENT_BEFORE_PIXELS);
    if (!out.ok()) return FLT_FAILURE;

    uint64_t byteCode[kPaletteSize] = {};
    if (palette && paletteColors > 0)
        for (uint32_t v = 0; v < kPaletteSize; ++v) byteCode[v] = lineCode.get()[lineOfIndex[v % paletteColors]];

    RowPass pass(rows);
    const StatusCode begun = pass.begin();
    if (begun != FLT_SUCCESS) return begun;
    if (!pass.hasBuffer() && pixels) return FLT_FAILURE;
    for (int32_t walked = 0; walked < height; ++walked) {
        const uint8_t *p = pass.get(rowOfWalk(bitmap, height, walked));
        if (p == nullptr) return FLT_FAILURE;
        out.put('"');
        if (palette)
            putPaletteRow(out, p, width, byteCode, codeLength);
        else if (!putDirectRow(out, p, width, bits, map, lineCode.get(), codeLength))
            return FLT_FAILURE;
        out.put(walked + 1 < height || opt.extensionCount > 0 ? "\",\n" : "\"\n");
        if (!out.ok()) return FLT_FAILURE;
    }
    pass.finish();

    for (uint32_t i = 0; i < opt.extensionCount; ++i) {
        const XpmWriteExtension &e = opt.extensions[i];
        out.put("\"XPMEXT ");
        putWords(out, e.name);
        out.put("\",\n");
        for (uint32_t l = 0; l < e.lineCount; ++l) {
            out.put('"');
            out.put(e.lines[l]);
            out.put("\",\n");
        }
    }
    if (opt.extensionCount > 0) out.put("\"XPMENDEXT\"\n");
    out.put("};\n");
    out.flush();
    if (!out.ok()) return FLT_FAILURE;
    if (file.close() != 0) return FLT_FAILURE;
    return FLT_SUCCESS;
}

}  // namespace xpmfilter

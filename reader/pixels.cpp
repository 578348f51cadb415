// pixels.cpp: the pixel section: reads the rows in file order, looks every pixel code
// up, fills the one row buffer and delivers each row; nothing is allocated per row.
#include "reader/pixels.h"

#include "reader/char_reader.h"
#include "reader/pair_table.h"
#include "reader/symbol_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace xpmfilter {

namespace {

constexpr int32_t kComma = 0x2C;
constexpr int kMaxBytesPerPixel = 4;

constexpr uint32_t kRowFlagsEvery = 3;
constexpr uint32_t kRowFlagsFirst = 4;
constexpr uint32_t kRowFlagsLast = 8;

// A pixel code as the word its code field would hold (its characters, NUL padded), the
// sum of its bytes, and whether a NUL stands among its characters.
struct Code {
    uint64_t word = 0;
    uint32_t sum = 0;
    bool hasNul = false;
};

// Reads a code of Chars characters (of count when Chars is 0); false when the file ends
// first. The word and the sum are built as the characters arrive.
template <int Chars>
inline bool readCode(CharReader &reader, int32_t count, Code &code) noexcept {
    const int32_t n = Chars > 0 ? Chars : count;
    uint64_t word = 0;
    uint32_t sum = 0;
    bool hasNul = false;
    // Unrolled, so that for the usual one or two characters every shift is a constant.
#pragma GCC unroll 7
    for (int32_t k = 0; k < n; ++k) {
        const int32_t c = rdGetChar(reader);
        if (c == kEndOfFile) return false;
        word |= codeByte(static_cast<uint8_t>(c), k);
        sum += static_cast<uint32_t>(c);
        // A NUL as the last character leaves the word as the key's code field.
        if (k + 1 < n) hasNul |= c == 0;
    }
    code = Code{word, sum, hasNul};
    return true;
}

// The node of a code. A NUL among its characters ends the key there, so such a code is
// looked up as the NUL-terminated key it spells. Nothing is inserted while the rows are
// read, so a row loop takes the table's bucket array once and passes it in: kept in a
// register, it is not loaded again behind every read of a byte.
inline const ColorEntry *lookup(const ColorSymbolTable &table, ColorEntry *const *buckets, const Code &code) noexcept {
    if (code.hasNul) [[unlikely]] {
        char key[kMaxCodeLength + 1];
        std::memcpy(key, &code.word, sizeof key);  // the last byte is always NUL
        return symLookup(table, key);
    }
    return symLookupWord(buckets, code.word, code.sum);
}

// The fault of a pixel's code that no color line defines: its `chars` characters end at
// the character read last, and a quote mark among them (bytes: the first `chars` of
// them) is the row's closing one, come too early. Out of line: no row loop pays for it.
[[gnu::cold, gnu::noinline]] StatusCode codeFault(LoadState &state, const void *bytes, int32_t chars) noexcept {
    const char *c = static_cast<const char *>(bytes);
    bool quote = false;
    for (int32_t k = 0; k < chars && k < 8; ++k) quote |= c[k] == kQuote;
    const uint32_t at = rdLastOffset(state.reader) - static_cast<uint32_t>(chars - 1);
    return xpmFault(state.read, FLT_CORRUPT_DATA, quote ? FLT_FAULT_SHORT_ROW : FLT_FAULT_UNKNOWN_CODE, at);
}

// The same for a one- or two-character code of the cache, by its key.
[[gnu::cold, gnu::noinline]] StatusCode keyFault(LoadState &state, uint32_t key, int32_t chars) noexcept {
    const char bytes[2] = {static_cast<char>(key & 0xFF), static_cast<char>(key >> 8 & 0xFF)};
    return codeFault(state, bytes, chars);
}

// One palette row: a code of charsPerPixel characters per pixel, its entry's index
// written as the pixel's byte.
template <int Chars>
StatusCode decodePaletteRow(LoadState &state, int32_t width, int32_t chars, uint8_t *out) noexcept {
    ColorEntry *const *const buckets = state.table.buckets;
    for (int32_t x = 0; x < width; ++x) {
        Code code;
        if (!readCode<Chars>(state.reader, chars, code)) return FLT_CORRUPT_DATA;
        const ColorEntry *entry = lookup(state.table, buckets, code);
        if (entry == nullptr) return codeFault(state, &code.word, Chars > 0 ? Chars : chars);
        out[x] = entry->index;
    }
    return FLT_SUCCESS;
}

// The color index of a code of two characters (keyed by its characters, the first one
// lowest) through the symbol table; -1 when no color line defines it.
int32_t indexOfPair(const ColorSymbolTable &table, uint32_t key) noexcept {
    Code code;
    for (int k = 0; k < 2; ++k) {
        const uint32_t c = key >> 8 * k & 0xFF;
        code.word |= codeByte(static_cast<uint8_t>(c), k);
        code.sum += c;
    }
    code.hasNul = (key & 0xFF) == 0;
    const ColorEntry *entry = lookup(table, table.buckets, code);
    return entry == nullptr ? -1 : entry->index;
}

// The color indices of the two-character codes looked up so far in a load, where the
// heap refuses the rows of codes. The table does not change while the rows are read, so
// a code's node, and its index, stay what the first lookup found. A code is keyed by its
// characters, the first one lowest. Direct mapped: a slot holds 0, or the key with
// kFilled set, shifted up 8, over the index. A code that begins or ends with a quote mark
// is never kept, so that the pixel loop, which finds it missing, sees the quote mark
// there without a test of its own.
class CodeCache {
public:
    CodeCache() noexcept { std::memset(slots_, 0, sizeof slots_); }

    static uint32_t keyOf(uint32_t first, uint32_t second) noexcept { return first | second << 8; }
    static uint32_t lastOf(uint32_t key) noexcept { return key >> 8; }

    // The slot's index for the key, or -1 when the slot holds another code or none.
    inline int32_t find(uint32_t key) const noexcept {
        const uint32_t slot = slots_[slotOf(key)];
        return (slot >> 8) == (key | kFilled) ? static_cast<int32_t>(slot & 0xFF) : -1;
    }

    // What a two-character row's loop looks a code up by, taken as soon as the first
    // character is in (here the character itself), and the lookup by it.
    static uint32_t rowOf(uint32_t first) noexcept { return first; }
    int32_t find(uint32_t first, uint32_t second) const noexcept { return find(keyOf(first, second)); }

    // The index of the key's code through the symbol table, kept for next time; -1 when
    // no color line defines the code.
    int32_t fill(const ColorSymbolTable &table, uint32_t key) noexcept {
        const int32_t index = indexOfPair(table, key);
        if (index >= 0 && lastOf(key) != static_cast<uint32_t>(kQuote) && (key & 0xFF) != static_cast<uint32_t>(kQuote))
            slots_[slotOf(key)] = (key | kFilled) << 8 | static_cast<uint32_t>(index);
        return index;
    }

private:
    static constexpr uint32_t kSlots = 4096;
    static constexpr uint32_t kFilled = 1u << 16;
    static uint32_t slotOf(uint32_t key) noexcept { return (key ^ key >> 5) % kSlots; }

    uint32_t slots_[kSlots];
};

// The color indices of a palette file's two-character codes, in a row per first
// character that begins a color line's code: a cell per second character, -1 until the
// code is first looked up through the symbol table, which does not change while the rows
// are read, then its index. Any other first character begins no defined code (a NUL
// among a code's characters ends its key, so a key's first character is its code's); such
// characters share one row that stays -1, and their codes are looked up every time. A
// code that begins or ends with a quote mark is never kept, as in the code cache: a
// quote mark has no row of its own. The row is taken as soon as a pixel's first
// character is in, so the cell is one load behind the second. The rows take one heap
// block, as the symbol table's blocks are, of at most 256 rows of 512 bytes however many
// colors the file claims.
class CodeRows {
public:
    static uint32_t keyOf(uint32_t first, uint32_t second) noexcept { return first | second << 8; }
    static uint32_t lastOf(uint32_t key) noexcept { return key >> 8; }

    // False when the heap refuses the block; the rows are then unmade.
    bool make(const ColorEntry *entries, int32_t count) noexcept {
        bool begins[256] = {};
        uint32_t rows = 1;  // the shared row first
        for (int32_t i = 0; i < count; ++i) {
            const auto first = static_cast<uint8_t>(entries[i].code[0]);
            rows += begins[first] || first == kQuote ? 0 : 1;
            begins[first] = first != kQuote;
        }
        block_.reset(new (std::nothrow) int16_t[std::size_t{rows} * kRowCells]);
        if (!block_) return false;
        std::fill_n(block_.get(), std::size_t{rows} * kRowCells, int16_t{-1});
        shared_ = block_.get();
        int16_t *next = shared_ + kRowCells;
        for (uint32_t c = 0; c < 256; ++c) {
            rows_[c] = begins[c] ? next : shared_;
            if (begins[c]) next += kRowCells;
        }
        return true;
    }

    const int16_t *rowOf(uint32_t first) const noexcept { return rows_[first]; }
    static int32_t find(const int16_t *row, uint32_t second) noexcept { return row[second]; }

    // As CodeCache's fill.
    int32_t fill(const ColorSymbolTable &table, uint32_t key) noexcept {
        const int32_t index = indexOfPair(table, key);
        int16_t *row = rows_[key & 0xFF];
        if (index >= 0 && lastOf(key) != static_cast<uint32_t>(kQuote) && row != shared_)
            row[lastOf(key)] = static_cast<int16_t>(index);
        return index;
    }

private:
    static constexpr std::size_t kRowCells = 256;

    std::unique_ptr<int16_t[]> block_;
    int16_t *shared_ = nullptr;
    int16_t *rows_[256];
};

// The color indices of the one-character codes looked up so far in a load: a slot per
// byte, kUnknown until the byte is looked up; a
// quote mark's slot stays kUnknown, so that the pixel loop, which finds it missing,
// sees the quote mark there without a test of its own.
class ByteCache {
public:
    static constexpr uint16_t kUnknown = 0x100;

    ByteCache() noexcept { std::fill_n(slots_, 256, kUnknown); }

    // The byte's index, or kUnknown (above every index) when it is not looked up yet.
    uint32_t find(std::size_t byte) const noexcept { return slots_[byte]; }

    // The index of the byte's code through the symbol table, kept for next time; -1
    // when no color line defines the code.
    int32_t fill(const ColorSymbolTable &table, uint32_t byte) noexcept {
        Code code;
        code.word = codeByte(static_cast<uint8_t>(byte), 0);
        code.sum = byte;
        const ColorEntry *entry = lookup(table, table.buckets, code);
        if (entry == nullptr) return -1;
        if (byte != static_cast<uint32_t>(kQuote)) slots_[byte] = entry->index;
        return entry->index;
    }

private:
    uint16_t slots_[256];
};

// A byte of a row that ByteCache does not know yet, at column k of the string's bytes:
// its index through the symbol table (and kept); kLeft over it for a quote mark that
// is a code, which leaves the string; -1 for a code that no color line defines, with
// the fault noted. Out of line: the row loop keeps only its own values in registers.
constexpr int32_t kLeft = 0x100;
// The byte comes by reference, from where krnRead put it: the loop keeps no copy of it.
[[gnu::noinline]] int32_t singleCharMiss(LoadState &state, ByteCache &cache, const unsigned char &read,
                                         std::size_t k) noexcept {
    const uint32_t byte = read;
    const bool left = byte == static_cast<uint32_t>(kQuote);
    if (left) rdLeaveString(state.reader);
    const int32_t index = cache.fill(state.table, byte);
    if (index < 0 || left) rdTook(state.reader, static_cast<uint32_t>(k + 1));
    if (index < 0) {
        keyFault(state, byte, 1);
        return -1;
    }
    return left ? kLeft | index : index;
}

// A palette row of one-character codes, the codes of most files: the loop of
// decodeCachedRow with the handle kept in a register, and a byte's slot its only test
// before the pixel is stored.
StatusCode decodeSingleCharRow(LoadState &state, int32_t width, uint8_t *out, ByteCache &cache) noexcept {
    CharReader &reader = state.reader;
    int32_t x = 0;
    if (rdInPlainString(reader) && width > 0) {
        const int32_t handle = reader.handle;
        const std::size_t count = static_cast<std::size_t>(width);
        for (std::size_t k = 0;;) {
            unsigned char byte;
            if (const int32_t got = rdStringRead(handle, byte); got != 1) [[unlikely]] {
                rdTook(reader, static_cast<uint32_t>(k), got);
                return FLT_CORRUPT_DATA;
            }
            if (const uint32_t slot = cache.find(byte); slot != ByteCache::kUnknown) [[likely]] {
                out[k] = static_cast<uint8_t>(slot);
            } else {
                const int32_t found = singleCharMiss(state, cache, byte, k);
                if (found < 0) return FLT_CORRUPT_DATA;
                out[k] = static_cast<uint8_t>(found);
                if (found & kLeft) {
                    x = static_cast<int32_t>(k + 1);
                    break;
                }
            }
            if (++k == count) [[unlikely]] {
                rdTook(reader, static_cast<uint32_t>(count));
                return FLT_SUCCESS;
            }
        }
    }
    for (; x < width; ++x) {
        const int32_t c = rdGetChar(reader);
        if (c == kEndOfFile) return FLT_CORRUPT_DATA;
        uint32_t index = cache.find(static_cast<unsigned char>(c));
        if (index == ByteCache::kUnknown) {
            const int32_t found = cache.fill(state.table, static_cast<uint32_t>(c));
            if (found < 0) return keyFault(state, static_cast<uint32_t>(c), 1);
            index = static_cast<uint32_t>(found);
        }
        out[x] = static_cast<uint8_t>(index);
    }
    return FLT_SUCCESS;
}

// Where a run of plain pixels stopped (to) and why: at the row's end (got 1, bytes 0);
// at a read that delivered no byte (got: krnRead's result, 0 at the end of the file;
// bytes: the pixel's characters read before it, first the first one); or at a pixel
// whose code the rows or the cache do not hold (got 1, bytes 2, first and second its
// characters). Small enough to come back in two registers.
struct PairStop {
    uint8_t *to;
    int32_t got;
    uint8_t bytes;
    uint8_t first;
    uint8_t second;
};

// The plain pixels of a two-character row, from `to` on, both characters read inside
// the row's string and the code in `codes`. Neither holds a code that begins or ends with
// a quote mark, so a pixel where the string ends stops the run as a miss, and its second
// read is the one that rdGetChar would make behind the closing quote mark. Only the
// handle, the codes, the two pointers and the cell's row live across the kernel calls, so
// that they stay in registers.
template <class Codes>
[[gnu::noinline]] PairStop readPlainPairs(int32_t handle, const Codes &codes, uint8_t *to,
                                          uint8_t *const end) noexcept {
    for (; to != end; ++to) {
        // Each byte lands in its own place and is loaded as the byte it is: one wider
        // load over two one-byte stores would wait for both to retire.
        unsigned char bytes[2];
        if (const int32_t got = rdStringRead(handle, bytes[0]); got != 1) [[unlikely]]
            return PairStop{to, got, 0, 0, 0};
        // The cell's row as soon as the first character is in.
        const auto row = codes.rowOf(bytes[0]);
        if (const int32_t got = rdStringRead(handle, bytes[1]); got != 1) [[unlikely]]
            return PairStop{to, got, 1, bytes[0], 0};
        const int32_t index = codes.find(row, bytes[1]);
        if (index < 0) [[unlikely]]
            return PairStop{to, 1, 2, bytes[0], bytes[1]};
        *to = static_cast<uint8_t>(index);
    }
    return PairStop{to, 1, 0, 0, 0};
}

// What the rare turns of a pixel give: the index of its code, with kLeft set when the
// row's string ended inside the code; or kPairFailed for -7, when the file ended or no
// color line defines the code (a fault then names it).
constexpr int32_t kPairFailed = -1;

// The rare turns of a pixel of a two-character row whose code the run did not find: its
// first character a quote mark that leaves the row's string (then its second byte is
// read on as rdGetChar reads it outside strings), or its second one (the code is taken as
// it stands), or a code not looked up yet or undefined. When the string ended inside the
// code, and on a failure, the row's bytes so far (bytesBefore before this pixel) are
// added to taken.
template <class Codes>
int32_t rarePairPixel(LoadState &state, Codes &codes, const PairStop &stop, uint32_t bytesBefore) noexcept {
    CharReader &reader = state.reader;
    int32_t second = stop.second;
    // Both bytes were read inside the string, as the code's characters.
    const bool inside = stop.first != kQuote;
    const bool left = !inside || second == kQuote;
    if (left) rdLeaveString(reader);
    if (!inside) {
        rdTook(reader, bytesBefore + 1);
        second = rdGetReadChar(reader, 1, stop.second);
        if (second == kEndOfFile) return kPairFailed;
    }
    const uint32_t key = Codes::keyOf(stop.first, static_cast<uint32_t>(second));
    const int32_t index = codes.fill(state.table, key);
    if (inside && (index < 0 || left)) rdTook(reader, bytesBefore + 2);
    if (index < 0) {
        keyFault(state, key, 2);
        return kPairFailed;
    }
    return left ? index | kLeft : index;
}

// A run of plain pixels that a read ended (stop.got is krnRead's result): the row's bytes
// before the pixel (before) and the pixel's read bytes are added to taken; a second read
// behind a quote mark is the one that rdGetChar would make outside the string. -7.
StatusCode pairReadFailed(CharReader &reader, const PairStop &stop, uint32_t before) noexcept {
    if (stop.bytes == 1 && stop.first == kQuote) {
        rdLeaveString(reader);
        rdTook(reader, before + 1);
        rdGetReadChar(reader, stop.got, 0);
    } else {
        rdTook(reader, before + stop.bytes, stop.got);
    }
    return FLT_CORRUPT_DATA;
}

// A palette row of two-character codes, through the load's rows of codes (or its cache
// of codes where the heap refused the rows). While the reader is plainly inside the
// row's string, the row takes its bytes through rdStringRead until a quote mark leaves
// the string, and through rdGetChar from then on.
template <class Codes>
StatusCode decodePairCodeRow(LoadState &state, int32_t width, uint8_t *out, Codes &codes) noexcept {
    CharReader &reader = state.reader;
    int32_t x = 0;
    if (rdInPlainString(reader) && width > 0) {
        // The bytes taken, two a pixel, are added with rdTook on every way out.
        uint8_t *to = out;
        uint8_t *const end = out + width;
        for (;;) {
            const PairStop stop = readPlainPairs(reader.handle, codes, to, end);
            to = stop.to;
            const uint32_t before = static_cast<uint32_t>(to - out) * 2;
            if (stop.got == 1 && stop.bytes == 0) {
                rdTook(reader, before);
                x = width;
                break;
            }
            if (stop.got != 1) return pairReadFailed(reader, stop, before);
            const int32_t index = rarePairPixel(state, codes, stop, before);
            if (index < 0) return FLT_CORRUPT_DATA;
            *to++ = static_cast<uint8_t>(index);
            if (index >= kLeft) {
                x = static_cast<int32_t>(to - out);
                break;
            }
        }
    }
    for (; x < width; ++x) {
        const int32_t first = rdGetChar(reader);
        if (first == kEndOfFile) return FLT_CORRUPT_DATA;
        const int32_t second = rdGetChar(reader);
        if (second == kEndOfFile) return FLT_CORRUPT_DATA;
        int32_t index = codes.find(codes.rowOf(static_cast<uint32_t>(first)), static_cast<uint32_t>(second));
        const uint32_t key = Codes::keyOf(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
        if (index < 0) index = codes.fill(state.table, key);
        if (index < 0) return keyFault(state, key, 2);
        out[x] = static_cast<uint8_t>(index);
    }
    return FLT_SUCCESS;
}

// One direct-color row: per pixel, one two-character code per byte, first byte first;
// all of a pixel's groups are read before any is looked up.
StatusCode decodeDirectRow(LoadState &state, int32_t width, int32_t bytes, uint8_t *out) noexcept {
    ColorEntry *const *const buckets = state.table.buckets;
    for (int32_t x = 0; x < width; ++x) {
        Code groups[kMaxBytesPerPixel];
        for (int32_t g = 0; g < bytes; ++g)
            if (!readCode<2>(state.reader, 2, groups[g])) return FLT_CORRUPT_DATA;
        for (int32_t g = 0; g < bytes; ++g) {
            const ColorEntry *entry = lookup(state.table, buckets, groups[g]);
            if (entry == nullptr) {
                // Named at the pixel's first code, a short row by the group's quote mark.
                codeFault(state, &groups[g].word, 2);
                state.read.failOffset -= static_cast<uint32_t>(2 * (bytes - 1 - g));
                return FLT_CORRUPT_DATA;
            }
            *out++ = entry->index;
        }
    }
    return FLT_SUCCESS;
}

// A pixel of a standard file as the row holds it: its blue, green, red and alpha bytes
// in that order, read as one word.
constexpr uint32_t rowWord(uint32_t pixel) noexcept {
    const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
                                          static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 24)};
    return std::bit_cast<uint32_t>(bytes);
}

// One row of a standard file of more than 256 colors (X11 reading): per pixel a code of
// Chars characters, whose blue, green, red and alpha the map of colors holds. Runs of
// one color are common, so the last code found is tried first. While the reader is
// plainly inside the row's string, a code's characters come through rdStringRead up to
// a quote mark, which leaves the string; the rest through rdGetChar.
template <int Chars>
StatusCode decodeTrueColorRow(LoadState &state, int32_t width, uint8_t *out) noexcept {
    CharReader &reader = state.reader;
    uint64_t lastWord = 0;
    uint32_t lastPixel = 0;
    bool haveLast = false;
    for (int32_t x = 0; x < width; ++x) {
        uint64_t word = 0;
        int k = 0;
        if (rdInPlainString(reader)) {
#pragma GCC unroll 7
            for (; k < Chars; ++k) {
                unsigned char byte;
                if (const int32_t got = rdStringRead(reader, byte); got != 1) [[unlikely]] {
                    rdTook(reader, static_cast<uint32_t>(k), got);
                    return FLT_CORRUPT_DATA;
                }
                word |= codeByte(byte, k);
                if (byte == kQuote) [[unlikely]] {
                    rdLeaveString(reader);
                    ++k;
                    break;
                }
            }
            rdTook(reader, static_cast<uint32_t>(k));  // once a code, not once a byte
        }
        for (; k < Chars; ++k) {
            const int32_t c = rdGetChar(reader);
            if (c == kEndOfFile) return FLT_CORRUPT_DATA;
            word |= codeByte(static_cast<uint8_t>(c), k);
        }
        if (!haveLast || word != lastWord) {
            const uint32_t *pixel = state.colors.find(word);
            if (pixel == nullptr) return codeFault(state, &word, Chars);
            lastWord = word;
            lastPixel = rowWord(*pixel);
            haveLast = true;
        }
        std::memcpy(out, &lastPixel, sizeof lastPixel);
        out += sizeof lastPixel;
    }
    return FLT_SUCCESS;
}

// A standard file's row of codes of any length up to kMaxCodeLength.
StatusCode decodeTrueColorRow(LoadState &state, int32_t width, int32_t chars, uint8_t *out) noexcept {
    switch (chars) {
        case 1: return decodeTrueColorRow<1>(state, width, out);
        case 2: return decodeTrueColorRow<2>(state, width, out);
        case 3: return decodeTrueColorRow<3>(state, width, out);
        case 4: return decodeTrueColorRow<4>(state, width, out);
        case 5: return decodeTrueColorRow<5>(state, width, out);
        case 6: return decodeTrueColorRow<6>(state, width, out);
        default: return decodeTrueColorRow<kMaxCodeLength>(state, width, out);
    }
}

// No color's pixel has an alpha of 1 (it is 0 or 255): the cell of no code.
constexpr uint32_t kNoPixel = rowWord(uint32_t{1} << 24);

// The table of pairs of a standard file of two characters per pixel: each code's pixel
// as the row holds it, under its two characters. A code that begins or ends with a quote
// mark is left out, so that the row loop, which finds it missing, sees the quote mark
// there without a test of its own. False when the table cannot get its block.
bool makePairPixels(const CodeMap &colors, PairTable<uint32_t> &pairs) noexcept {
    auto pairOf = [](uint64_t word, uint8_t &first, uint8_t &second) {
        char code[sizeof word];
        std::memcpy(code, &word, sizeof code);
        first = static_cast<uint8_t>(code[0]);
        second = static_cast<uint8_t>(code[1]);
        return first != kQuote && second != kQuote;
    };
    PairAlphabet alphabet;
    colors.forEach([&](uint64_t word, uint32_t) {
        uint8_t first, second;
        if (pairOf(word, first, second)) alphabet.note(first, second);
    });
    if (!pairs.make(alphabet, kNoPixel)) return false;
    colors.forEach([&](uint64_t word, uint32_t pixel) {
        uint8_t first, second;
        if (pairOf(word, first, second)) pairs.set(first, second, rowWord(pixel));
    });
    return true;
}

// The row word of a code of two characters through the map of colors, for the codes the
// table leaves out; false when no color line defines it.
bool pairPixelFromMap(const LoadState &state, uint32_t first, uint32_t second, uint32_t &pixel) noexcept {
    const uint64_t word = codeByte(static_cast<uint8_t>(first), 0) | codeByte(static_cast<uint8_t>(second), 1);
    const uint32_t *found = state.colors.find(word);
    if (found == nullptr) return false;
    pixel = rowWord(*found);
    return true;
}

// The plain pixels of a standard row of two-character codes, from `to` on, 4 bytes each,
// both characters read inside the row's string and the pixel in the table. As in
// readPlainPairs, a pixel where the string ends stops the run as a miss, and only the
// handle, the table and the two pointers live across the kernel calls.
[[gnu::noinline]] PairStop readPlainPixelPairs(int32_t handle, const PairTable<uint32_t>::View pairs, uint8_t *to,
                                               uint8_t *const end) noexcept {
    for (; to != end; to += 4) {
        unsigned char bytes[2];
        if (const int32_t got = rdStringRead(handle, bytes[0]); got != 1) [[unlikely]]
            return PairStop{to, got, 0, 0, 0};
        const uint32_t row = pairs.rowOf(bytes[0]);
        if (const int32_t got = rdStringRead(handle, bytes[1]); got != 1) [[unlikely]]
            return PairStop{to, got, 1, bytes[0], 0};
        const uint32_t pixel = pairs.cell(row, bytes[1]);
        if (pixel == kNoPixel) [[unlikely]]
            return PairStop{to, 1, 2, bytes[0], bytes[1]};
        std::memcpy(to, &pixel, sizeof pixel);
    }
    return PairStop{to, 1, 0, 0, 0};
}

// One row of a standard file of two characters per pixel, through the table of pairs.
// While the reader is plainly inside the row's string, the row takes its bytes through
// rdStringRead until a quote mark leaves the string, and through rdGetChar from then on.
// The rare turns: a quote mark as a code's first character (its second byte is then
// read on as rdGetChar reads it outside strings) or as its second (the code is taken as
// it stands), both looked up in the map of colors; a code no color line defines; the
// end of the file.
StatusCode decodePairRow(LoadState &state, int32_t width, uint8_t *out,
                         const PairTable<uint32_t>::View pairs) noexcept {
    CharReader &reader = state.reader;
    uint8_t *to = out;
    uint8_t *const end = out + 4 * static_cast<std::size_t>(width);
    if (rdInPlainString(reader) && to != end) {
        // Two bytes taken for each pixel of 4 bytes: every way out adds them with rdTook.
        const PairStop stop = readPlainPixelPairs(reader.handle, pairs, to, end);
        to = stop.to;
        const uint32_t before = static_cast<uint32_t>(to - out) / 2;
        if (stop.got == 1 && stop.bytes == 0) {
            rdTook(reader, before);
            return FLT_SUCCESS;
        }
        if (stop.got != 1) return pairReadFailed(reader, stop, before);
        uint32_t second = stop.second;
        if (stop.first == kQuote) {
            rdLeaveString(reader);
            rdTook(reader, before + 1);
            const int32_t c = rdGetReadChar(reader, 1, stop.second);
            if (c == kEndOfFile) return FLT_CORRUPT_DATA;
            second = static_cast<uint32_t>(c);
        } else {
            rdTook(reader, before + 2);
            // Inside the string, a code the table does not hold is undefined.
            if (second != kQuote) return keyFault(state, stop.first | second << 8, 2);
            rdLeaveString(reader);
        }
        const uint32_t key = stop.first | second << 8;
        uint32_t pixel;
        if (!pairPixelFromMap(state, stop.first, second, pixel)) return keyFault(state, key, 2);
        std::memcpy(to, &pixel, sizeof pixel);
        to += sizeof pixel;
    }
    for (; to != end; to += 4) {
        const int32_t first = rdGetChar(reader);
        if (first == kEndOfFile) return FLT_CORRUPT_DATA;
        const int32_t second = rdGetChar(reader);
        if (second == kEndOfFile) return FLT_CORRUPT_DATA;
        uint32_t pixel = pairs.at(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
        if (pixel == kNoPixel &&
            !pairPixelFromMap(state, static_cast<uint32_t>(first), static_cast<uint32_t>(second), pixel))
            return keyFault(state, static_cast<uint32_t>(first) | static_cast<uint32_t>(second) << 8, 2);
        std::memcpy(to, &pixel, sizeof pixel);
    }
    return FLT_SUCCESS;
}

// One row into rowBuf without a cache: the direct-color layout, and codes of three or
// more characters. The characters are taken as they come, without looking for the
// closing quote mark.
StatusCode decodeRow(LoadState &state) noexcept {
    const int32_t width = state.values.width;
    switch (state.values.layout) {
        case Layout::direct: return decodeDirectRow(state, width, state.bytesPerPixel, state.rowBuf.get());
        case Layout::trueColor: return decodeTrueColorRow(state, width, state.values.charsPerPixel, state.rowBuf.get());
        case Layout::palette: break;
    }
    return decodePaletteRow<0>(state, width, state.values.charsPerPixel, state.rowBuf.get());
}

// Reads and delivers every row; decode fills rowBuf with the next row, or fails with -7
// when the file ends inside it or a code is undefined.
template <typename Decode>
StatusCode deliverRows(LoadState &state, const LoadRequest *request, Decode decode) {
    CharReader &reader = state.reader;
    const int32_t height = state.values.height;
    for (int32_t y = 0; y < height; ++y) {
        if (!xpmSkipToQuote(reader)) return xpmEndFault(state.read, reader, FLT_CORRUPT_DATA, FLT_FAULT_MISSING_ROWS);
        // libXpm keeps the last comment before the last row as the one before the pixels.
        if (state.details && y == height - 1) [[unlikely]] {
            const StatusCode status = detailComment(*state.details, FLT_COMMENT_BEFORE_PIXELS);
            if (status != FLT_SUCCESS) return status;
        }

        StatusCode status = decode();
        if (status != FLT_SUCCESS) {
            // Corrupt data that names no code is the file ending inside the row.
            if (status == FLT_CORRUPT_DATA) xpmEndFault(state.read, reader, status, FLT_FAULT_MISSING_ROWS);
            return status;
        }

        // Past the closing quote mark, anything behind the last pixel and the comma;
        // behind the last row the file may simply end. In X11 reading a row ends at its
        // closing quote mark (unless a pixel code took it already), comma or not.
        int32_t c;
        if (state.read.dialect == Dialect::contract) {
            do {
                c = rdGetChar(reader);
            } while (c != kComma && c != kEndOfFile);
        } else if (reader.inQuote) {
            do {
                c = rdGetChar(reader);
            } while (c != kQuote && c != kEndOfFile);
        }

        uint32_t flags = kRowFlagsEvery | (y == 0 ? kRowFlagsFirst : 0) | (y == height - 1 ? kRowFlagsLast : 0);
        status = request->rowCallback(request->hostContext, request->bitmap, state.rowBuf.get(), flags, y, 1,
                                      request->userData);
        if (status != FLT_SUCCESS) return status;
    }
    return FLT_SUCCESS;
}

StatusCode deliverSingleCharRows(LoadState &state, const LoadRequest *request) {
    ByteCache cache;
    return deliverRows(state, request, [&state, &cache] {
        return decodeSingleCharRow(state, state.values.width, state.rowBuf.get(), cache);
    });
}

// Two-character palette codes go through the load's rows of codes, or through its cache
// of codes where the heap refuses the rows.
template <class Codes>
StatusCode deliverPairCodeRows(LoadState &state, const LoadRequest *request, Codes &codes) {
    return deliverRows(state, request, [&state, &codes] {
        return decodePairCodeRow(state, state.values.width, state.rowBuf.get(), codes);
    });
}
[[gnu::noinline]] StatusCode deliverPairCodesCached(LoadState &state, const LoadRequest *request) {
    CodeCache cache;
    return deliverPairCodeRows(state, request, cache);
}
StatusCode deliverPairCodes(LoadState &state, const LoadRequest *request) {
    CodeRows rows;
    if (!rows.make(state.entries.get(), state.colorLines)) return deliverPairCodesCached(state, request);
    return deliverPairCodeRows(state, request, rows);
}

// A standard file of two characters per pixel goes through the table of pairs, when it
// gets its block; otherwise through the map of colors alone.
StatusCode deliverPairRows(LoadState &state, const LoadRequest *request) {
    PairTable<uint32_t> pairs;
    if (!makePairPixels(state.colors, pairs)) return deliverRows(state, request, [&state] { return decodeRow(state); });
    return deliverRows(state, request, [&state, &pairs] {
        return decodePairRow(state, state.values.width, state.rowBuf.get(), pairs.view());
    });
}

}  // namespace

StatusCode xpmReadPixels(LoadState &state, const LoadRequest *request) {
    // Palette images of one character per pixel go through the byte cache, of two
    // through the rows of codes.
    const bool palette = state.values.layout == Layout::palette;
    if (palette && state.values.charsPerPixel == 1) return deliverSingleCharRows(state, request);
    if (palette && state.values.charsPerPixel == 2) return deliverPairCodes(state, request);
    if (state.values.layout == Layout::trueColor && state.values.charsPerPixel == 2)
        return deliverPairRows(state, request);
    return deliverRows(state, request, [&state] { return decodeRow(state); });
}

}  // namespace xpmfilter

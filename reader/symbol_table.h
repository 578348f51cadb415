// symbol_table.h: the color symbol table of one load, a chained hash table of 257
// buckets that maps the load's pixel codes to their color indices.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace xpmfilter {

// The code field holds at most 7 characters and a NUL.
inline constexpr int kMaxCodeLength = 7;
inline constexpr int32_t kSymbolBuckets = 257;

// A pixel code and the color index it stands for. The table keeps codes NUL padded to
// all 8 bytes.
struct ColorEntry {
    char code[kMaxCodeLength + 1];
    uint8_t index;
    ColorEntry *next;
};

static_assert(sizeof(ColorEntry::code) == sizeof(uint64_t), "a code field reads as one word");

// The table: its bucket count (257 from symCreate on) and its bucket array, null while
// the table is not created. Each load owns one; its destructor runs symDestroy, so the
// nodes go back on every way out. The bucket array and the nodes that symCreate was
// asked for share one heap block; nodes beyond them are heap blocks of their own.
struct ColorSymbolTable {
    int32_t bucketCount = kSymbolBuckets;
    ColorEntry **buckets = nullptr;  // the start of the block
    ColorEntry *blockNodes = nullptr;
    int32_t blockNodeCount = 0;
    int32_t blockNodesUsed = 0;
    int32_t ownNodes = 0;  // nodes in blocks of their own

    ColorSymbolTable() = default;
    ColorSymbolTable(const ColorSymbolTable &) = delete;
    ColorSymbolTable &operator=(const ColorSymbolTable &) = delete;
    ~ColorSymbolTable();
};

// True when the (empty) table is ready; false when its block cannot be allocated. The
// block holds the bucket array and room for the first `nodes` nodes (a load asks for
// one per color line), so that a load takes one heap block for the whole table.
bool symCreate(ColorSymbolTable &table, int32_t nodes = 0) noexcept;
// Adds a copy of the entry's code and index at the head of its bucket, so it shadows an
// earlier entry with the same code; the record's next is ignored. False when the node
// cannot be allocated (the table is then unchanged).
bool symInsert(ColorSymbolTable &table, const ColorEntry &entry) noexcept;
// The bucket of a key: the sum of its bytes (unsigned) modulo the bucket count.
int32_t symHash(const ColorSymbolTable &table, const char *key) noexcept;
// The newest node whose code equals the key exactly, or null. Valid until symDestroy.
ColorEntry *symLookup(const ColorSymbolTable &table, const char *key) noexcept;
// Frees every node and the bucket array; the table must be created again before use.
// Nothing happens to a table that is not created.
void symDestroy(ColorSymbolTable &table) noexcept;

// Byte k of a code field, placed where it lies in the word that the field reads as.
constexpr uint64_t codeByte(uint8_t c, int k) noexcept {
    return uint64_t{c} << (std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k);
}

// symLookup's result for a key given as a code field holds it (its characters, then
// NUL bytes up to all 8) read as one word, and with the sum of its bytes, which the
// pixel loop adds up as it reads the characters. No byte behind the key's first NUL may
// be set. Nothing is inserted while the rows are read, so the loop takes the bucket
// array once per row.
inline ColorEntry *symLookupWord(ColorEntry *const *buckets, uint64_t key, uint32_t byteSum) noexcept {
    // symCreate always makes the table kSymbolBuckets wide. Short codes have byte sums
    // below it: no division for them.
    const uint32_t bucket = byteSum < kSymbolBuckets ? byteSum : byteSum % kSymbolBuckets;
    for (ColorEntry *node = buckets[bucket]; node != nullptr; node = node->next) {
        uint64_t code;
        std::memcpy(&code, node->code, sizeof code);
        if (code == key) return node;
    }
    return nullptr;
}

}  // namespace xpmfilter

// symbol_table.h: the color symbol table, a chained hash table of 257 buckets that maps
// the pixel codes of a load to their color indices; module-wide, one table at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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

// 1 when the (empty) table is ready; 0 when its bucket array cannot be allocated.
int symCreate() noexcept;
// Adds a copy of the entry's code and index at the head of its bucket, so it shadows an
// earlier entry with the same code; the record's next is ignored. 1, or 0 when the node
// cannot be allocated (the table is then unchanged).
int symInsert(const ColorEntry *entry) noexcept;
// The bucket of a key: the sum of its bytes (unsigned) modulo the bucket count.
int32_t symHash(const char *key) noexcept;
// The newest node whose code equals the key exactly, or null. Valid until symDestroy.
ColorEntry *symLookup(const char *key) noexcept;
// The table as the pixel loop sees it. Nothing is inserted while the rows are read, so
// the loop takes the bucket array once per row; lookup gives symLookup's result for a
// key given as a code field holds it (its characters, then NUL bytes up to all 8) read
// as one word, and with the sum of its bytes, which the caller adds up as it reads the
// characters. No byte behind the key's first NUL may be set.
struct SymbolView {
    ColorEntry *const *buckets;
    inline ColorEntry *lookup(uint64_t key, uint32_t byteSum) const noexcept;
};
inline SymbolView symView() noexcept;
// The same lookup through the table as it stands.
inline ColorEntry *symLookupWord(uint64_t key, uint32_t byteSum) noexcept;

// Frees every node and the bucket array; the table must be created again before use.
void symDestroy() noexcept;

// Owns the table of a load from a successful symCreate to the end of its scope.
class SymbolTableScope {
public:
    SymbolTableScope() = default;
    SymbolTableScope(const SymbolTableScope &) = delete;
    SymbolTableScope &operator=(const SymbolTableScope &) = delete;
    ~SymbolTableScope() { release(); }

    // symCreate; true when the table is ready and now owned by this scope.
    bool create() noexcept { return created_ = symCreate() == 1; }
    void release() noexcept {
        if (created_) symDestroy();
        created_ = false;
    }

private:
    bool created_ = false;
};

static_assert(sizeof(ColorEntry::code) == sizeof(uint64_t), "a code field reads as one word");

namespace sym {

// The module-wide state: the bucket count (257 from symCreate on) and the bucket array.
// Defined in symbol_table.cpp.
extern int32_t bucketCount;
extern ColorEntry **buckets;

// Byte k of a code field, placed where it lies in the word that the field reads as.
constexpr uint64_t codeByte(uint8_t c, int k) noexcept {
    return uint64_t{c} << (std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k);
}

}  // namespace sym

inline SymbolView symView() noexcept { return SymbolView{sym::buckets}; }

inline ColorEntry *SymbolView::lookup(uint64_t key, uint32_t byteSum) const noexcept {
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

inline ColorEntry *symLookupWord(uint64_t key, uint32_t byteSum) noexcept {
    return symView().lookup(key, byteSum);
}

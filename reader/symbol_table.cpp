// symbol_table.cpp: the color symbol table's block (the bucket array and the nodes it
// was sized for) and any further nodes, each its own heap block, up to symDestroy.
#include "reader/symbol_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>

namespace xpmfilter {

ColorSymbolTable::~ColorSymbolTable() { symDestroy(*this); }

namespace {

constexpr std::size_t kBucketBytes = kSymbolBuckets * sizeof(ColorEntry *);
static_assert(kBucketBytes % alignof(ColorEntry) == 0, "the nodes follow the buckets aligned");

}  // namespace

bool symCreate(ColorSymbolTable &table, int32_t nodes) noexcept {
    table.bucketCount = kSymbolBuckets;
    const std::size_t nodeCount = nodes > 0 ? static_cast<std::size_t>(nodes) : 0;
    // Pointers and nodes are implicit-lifetime types: the byte array creates them.
    auto *block = new (std::nothrow) unsigned char[kBucketBytes + nodeCount * sizeof(ColorEntry)];
    if (block == nullptr) return false;
    table.buckets = reinterpret_cast<ColorEntry **>(block);
    std::fill_n(table.buckets, kSymbolBuckets, nullptr);
    table.blockNodes = reinterpret_cast<ColorEntry *>(block + kBucketBytes);
    table.blockNodeCount = static_cast<int32_t>(nodeCount);
    table.blockNodesUsed = 0;
    table.ownNodes = 0;
    return true;
}

int32_t symHash(const ColorSymbolTable &table, const char *key) noexcept {
    // Codes hold at most 7 bytes, so the sum never comes near the 32-bit limit.
    uint32_t sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; ++p) sum += *p;
    return static_cast<int32_t>(sum % static_cast<uint32_t>(table.bucketCount));
}

bool symInsert(ColorSymbolTable &table, const ColorEntry &entry) noexcept {
    // The code up to its first NUL, at most 7 characters, NUL padded, and the sum of
    // its bytes, in one pass; a code field without a NUL hashes as symHash reads it.
    // The code is gathered into a word in a register: its bytes were just stored one by
    // one, and a wide load over them would wait for those stores to land.
    uint64_t code = 0;
    uint32_t sum = 0;
    int length = 0;
    for (; length < kMaxCodeLength && entry.code[length] != 0; ++length) {
        const auto c = static_cast<unsigned char>(entry.code[length]);
        code |= codeByte(c, length);
        sum += c;
    }
    const int32_t bucket = length < kMaxCodeLength || entry.code[kMaxCodeLength] == 0
                               ? static_cast<int32_t>(sum % static_cast<uint32_t>(table.bucketCount))
                               : symHash(table, entry.code);
    ColorEntry *node;
    if (table.blockNodesUsed < table.blockNodeCount) {
        node = &table.blockNodes[table.blockNodesUsed++];
    } else {
        node = new (std::nothrow) ColorEntry;
        if (node == nullptr) return false;
        ++table.ownNodes;
    }
    std::memcpy(node->code, &code, sizeof code);
    node->index = entry.index;
    node->next = table.buckets[bucket];
    table.buckets[bucket] = node;
    return true;
}

ColorEntry *symLookup(const ColorSymbolTable &table, const char *key) noexcept {
    for (ColorEntry *node = table.buckets[symHash(table, key)]; node != nullptr; node = node->next)
        if (std::strcmp(node->code, key) == 0) return node;
    return nullptr;
}

void symDestroy(ColorSymbolTable &table) noexcept {
    if (table.buckets == nullptr) return;
    // Only nodes beyond the block's own are freed one by one; a load has none.
    const ColorEntry *const first = table.blockNodes;
    const ColorEntry *const last = first + table.blockNodeCount;
    for (int32_t b = 0; table.ownNodes > 0 && b < table.bucketCount; ++b) {
        for (ColorEntry *node = table.buckets[b]; node != nullptr;) {
            ColorEntry *next = node->next;
            if (!std::less_equal<>()(first, node) || !std::less<>()(node, last)) {
                delete node;
                --table.ownNodes;
            }
            node = next;
        }
        table.buckets[b] = nullptr;
    }
    delete[] reinterpret_cast<unsigned char *>(table.buckets);
    table.buckets = nullptr;
    table.blockNodes = nullptr;
    table.blockNodeCount = table.blockNodesUsed = 0;
}

}  // namespace xpmfilter

// symbol_table.cpp: the module-wide bucket count and bucket array of the color symbol
// table, and its nodes, each its own heap block from creation to symDestroy.
#include "reader/symbol_table.h"

#include <cstring>
#include <memory>
#include <new>

namespace sym {

// Module-wide by design: the table lives from the colors section to the end of a load.
int32_t bucketCount = kSymbolBuckets;
ColorEntry **buckets = nullptr;

}  // namespace sym

using sym::bucketCount;
using sym::buckets;

int symCreate() noexcept {
    bucketCount = kSymbolBuckets;
    buckets = new (std::nothrow) ColorEntry *[kSymbolBuckets]();
    return buckets != nullptr ? 1 : 0;
}

int32_t symHash(const char *key) noexcept {
    // Codes hold at most 7 bytes, so the sum never comes near the 32-bit limit.
    uint32_t sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; ++p)
        sum += *p;
    return static_cast<int32_t>(sum % static_cast<uint32_t>(bucketCount));
}

int symInsert(const ColorEntry *entry) noexcept {
    int32_t bucket = symHash(entry->code);
    std::unique_ptr<ColorEntry> node(new (std::nothrow) ColorEntry);
    if (!node) return 0;
    // The code is stored NUL padded to its 8 bytes, whatever follows the caller's NUL.
    std::memset(node->code, 0, sizeof node->code);
    for (int k = 0; k < kMaxCodeLength && entry->code[k] != 0; ++k) node->code[k] = entry->code[k];
    node->index = entry->index;
    node->next = buckets[bucket];
    buckets[bucket] = node.release();
    return 1;
}

ColorEntry *symLookup(const char *key) noexcept {
    for (ColorEntry *node = buckets[symHash(key)]; node != nullptr; node = node->next)
        if (std::strcmp(node->code, key) == 0) return node;
    return nullptr;
}

void symDestroy() noexcept {
    if (buckets == nullptr) return;
    for (int32_t b = 0; b < bucketCount; ++b) {
        while (ColorEntry *head = buckets[b]) {
            buckets[b] = head->next;
            delete head;
        }
    }
    delete[] buckets;
    buckets = nullptr;
}

// symbol_table.cpp: the color symbol table's bucket array and nodes, each its own heap
// block from creation to symDestroy.
#include "reader/symbol_table.h"

#include <cstring>
#include <memory>
#include <new>

namespace xpmfilter {

ColorSymbolTable::~ColorSymbolTable() { symDestroy(*this); }

bool symCreate(ColorSymbolTable &table) noexcept {
    table.bucketCount = kSymbolBuckets;
    table.buckets = new (std::nothrow) ColorEntry *[kSymbolBuckets]();
    return table.buckets != nullptr;
}

int32_t symHash(const ColorSymbolTable &table, const char *key) noexcept {
    // Codes hold at most 7 bytes, so the sum never comes near the 32-bit limit.
    uint32_t sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; ++p)
        sum += *p;
    return static_cast<int32_t>(sum % static_cast<uint32_t>(table.bucketCount));
}

bool symInsert(ColorSymbolTable &table, const ColorEntry &entry) noexcept {
    const int32_t bucket = symHash(table, entry.code);
    std::unique_ptr<ColorEntry> node(new (std::nothrow) ColorEntry);
    if (!node) return false;
    // The code is stored NUL padded to its 8 bytes, whatever follows the caller's NUL.
    std::memset(node->code, 0, sizeof node->code);
    for (int k = 0; k < kMaxCodeLength && entry.code[k] != 0; ++k) node->code[k] = entry.code[k];
    node->index = entry.index;
    node->next = table.buckets[bucket];
    table.buckets[bucket] = node.release();
    return true;
}

ColorEntry *symLookup(const ColorSymbolTable &table, const char *key) noexcept {
    for (ColorEntry *node = table.buckets[symHash(table, key)]; node != nullptr; node = node->next)
        if (std::strcmp(node->code, key) == 0) return node;
    return nullptr;
}

void symDestroy(ColorSymbolTable &table) noexcept {
    if (table.buckets == nullptr) return;
    for (int32_t b = 0; b < table.bucketCount; ++b) {
        while (ColorEntry *head = table.buckets[b]) {
            table.buckets[b] = head->next;
            delete head;
        }
    }
    delete[] table.buckets;
    table.buckets = nullptr;
}

}  // namespace xpmfilter

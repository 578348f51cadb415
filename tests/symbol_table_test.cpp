// symbol_table_test.cpp: the color symbol table: buckets by byte sum, exact matching,
// shadowing by the newest insert, and a fresh table after destroy.
#include "reader/symbol_table.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace xpmfilter;

namespace {

ColorEntry entry(const char *code, uint8_t index) {
    ColorEntry e{};
    std::strncpy(e.code, code, kMaxCodeLength);
    e.index = index;
    e.next = reinterpret_cast<ColorEntry *>(0x1);  // the caller's next is ignored
    return e;
}

class SymbolTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(symCreate(table)); }
    void insert(const char *code, uint8_t index) {
        ColorEntry e = entry(code, index);
        ASSERT_TRUE(symInsert(table, e));
    }
    // The index stored under the key, or -1 when it is not found.
    int indexOf(const char *key) {
        const ColorEntry *node = symLookup(table, key);
        return node == nullptr ? -1 : node->index;
    }
    // Destroyed with the fixture, as a load's table is with the load.
    ColorSymbolTable table;
};

TEST_F(SymbolTable, HashIsTheByteSumModulo257) {
    // clang-format off
    struct Case {
        const char *key;
        int32_t bucket;
    } cases[] = {
        {"", 0},          {"a", 97},        {"ab", 195},      {"ba", 195},
        {"~~", 252},      {"\xff", 255},    {"\xff\x02", 0},  {"\xff\xff", 253},
        {"abc", 294 % 257}, {"\xff\xff\xff\xff\xff\xff\xff", (7 * 255) % 257},
    };
    // clang-format on
    for (const Case &k : cases) EXPECT_EQ(symHash(table, k.key), k.bucket) << k.key;
}

TEST_F(SymbolTable, LookupIsExact) {
    EXPECT_EQ(indexOf("a"), -1) << "a fresh table holds nothing";
    insert("ab", 1);
    insert("ba", 2);  // same bucket as ab
    insert("A", 3);
    insert(" x", 4);
    insert("abcdefg", 5);
    // clang-format off
    struct Case {
        const char *key;
        int index;
    } cases[] = {
        {"ab", 1}, {"ba", 2}, {"A", 3},   {"a", -1},       {" x", 4},  {"x", -1},
        {"abc", -1}, {"abcdefg", 5}, {"abcdef", -1}, {"", -1},
    };
    // clang-format on
    for (const Case &k : cases) EXPECT_EQ(indexOf(k.key), k.index) << '"' << k.key << '"';
}

TEST_F(SymbolTable, NewestInsertShadowsAndStaysPutUntilDestroy) {
    insert("ab", 1);
    const ColorEntry *first = symLookup(table, "ab");
    insert("ab", 9);
    insert("ba", 4);
    const ColorEntry *node = symLookup(table, "ab");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->index, 9);
    EXPECT_NE(node, first);
    EXPECT_EQ(first->index, 1) << "the shadowed node is kept";
    // The chain holds newest first: ba, then the second ab, then the first.
    const ColorEntry *head = symLookup(table, "ba");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->next, node);
    EXPECT_EQ(node->next, first);
    EXPECT_EQ(first->next, nullptr);
}

TEST_F(SymbolTable, CodesAreStoredNulPadded) {
    ColorEntry e = entry("a", 7);
    std::memset(e.code + 2, 'x', sizeof e.code - 2);  // garbage behind the NUL
    ASSERT_TRUE(symInsert(table, e));
    const ColorEntry *node = symLookup(table, "a");
    ASSERT_NE(node, nullptr);
    const char padded[8] = {'a', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(node->code, padded, sizeof padded), 0);
}

TEST_F(SymbolTable, RecreatedTableIsEmpty) {
    insert("a", 1);
    insert("ab", 2);
    symDestroy(table);
    EXPECT_EQ(table.buckets, nullptr);
    symDestroy(table);  // a table that is not created has nothing to free
    ASSERT_TRUE(symCreate(table));
    EXPECT_EQ(indexOf("a"), -1);
    EXPECT_EQ(indexOf("ab"), -1);
}

TEST_F(SymbolTable, TwoTablesHoldTheirOwnCodes) {
    insert("a", 1);
    ColorSymbolTable other;
    ASSERT_TRUE(symCreate(other));
    ColorEntry e = entry("a", 2);
    ASSERT_TRUE(symInsert(other, e));
    e = entry("b", 3);
    ASSERT_TRUE(symInsert(other, e));
    EXPECT_EQ(indexOf("a"), 1);
    EXPECT_EQ(indexOf("b"), -1);
    ASSERT_NE(symLookup(other, "a"), nullptr);
    EXPECT_EQ(symLookup(other, "a")->index, 2);
}

}  // namespace

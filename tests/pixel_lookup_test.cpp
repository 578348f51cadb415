// pixel_lookup_test.cpp: the pixel loop's word lookup gives symLookup's answer for every
// kind of key, and a NUL inside a pixel code still ends the key where it stands.
#include "reader/symbol_table.h"
#include "support/load_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace testsupport;
using namespace xpmfilter;

namespace {

// The key as the pixel loop hands it over: its code field read as one word, and its sum.
const ColorEntry *wordLookup(const ColorSymbolTable &table, const std::string &key) {
    char field[8] = {};
    std::memcpy(field, key.data(), key.size());
    uint64_t word;
    std::memcpy(&word, field, sizeof word);
    uint32_t sum = 0;
    for (unsigned char c : key) sum += c;
    return symLookupWord(table.buckets, word, sum);
}

TEST(PixelLookup, WordLookupAgreesWithSymLookup) {
    ColorSymbolTable table;
    ASSERT_TRUE(symCreate(table));
    // ab and ba share a bucket; x is shadowed by its second insert; the 7-character
    // code's byte sum is above 257.
    const char *codes[] = {"ab", "ba", "a", "A", " q", "x", "x", "zzzzzzz", "#."};
    uint8_t index = 0;
    for (const char *code : codes) {
        ColorEntry e{};
        std::memcpy(e.code, code, std::strlen(code));
        e.index = index++;
        ASSERT_TRUE(symInsert(table, e));
    }
    const char *keys[] = {"ab", "ba", "a", "A", " q", "x", "zzzzzzz", "#.", "b", "abc", "zzzzzz", "", "q "};
    for (const char *key : keys) {
        const ColorEntry *expected = symLookup(table, key);
        EXPECT_EQ(wordLookup(table, key), expected) << "key \"" << key << "\"";
    }
    EXPECT_EQ(wordLookup(table, "x")->index, 6) << "the newest insert shadows";
}

class PixelCodes : public KernelTest {};

TEST_F(PixelCodes, NulInsideACodeEndsTheKey) {
    // Three characters per pixel: the first color's code is a and two NULs, which the
    // table holds as a. The pixel a, NUL, x is the key a; the pixel NUL, b, b is the
    // empty key, which no line defines.
    const std::string nul(1, '\0');
    std::string good = xpmText("2 1 2 3", {"a" + nul + nul + " c red", "bbb c blue", "a" + nul + "xbbb"});
    LoadCapture c;
    c.rowBytes = 2;
    ASSERT_EQ(loadInto(fixture("nul-code.xpm", good), c), FLT_SUCCESS);
    EXPECT_EQ(c.rows, (std::vector<std::vector<uint8_t>>{{0, 1}}));

    std::string bad = xpmText("1 1 2 3", {"a" + nul + nul + " c red", "bbb c blue", nul + "bb"});
    LoadCapture d;
    d.rowBytes = 1;
    EXPECT_EQ(loadInto(fixture("nul-undefined.xpm", bad), d), FLT_CORRUPT_DATA);
}

}  // namespace

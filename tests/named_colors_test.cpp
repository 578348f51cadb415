// named_colors_test.cpp: the named color table (order, the Gray run and its two
// exceptions) and the forgiving lookup: spaces, case, grey, both ends, unknown names.
#include "reader/named_colors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace xpmfilter;

namespace {

using Rgb = std::vector<int>;

Rgb lookup(const char *name) {
    int32_t r = -1, g = -1, b = -1;
    EXPECT_EQ(clrLookupName(name, &r, &g, &b), 1) << name;
    return {r, g, b};
}

TEST(NamedColors, TableOrderAndGrayRun) {
    for (int i = 1; i < kNamedColorCount; ++i)
        EXPECT_LT(clrCompareNames(NamedColorTable[i - 1].name, NamedColorTable[i].name), 0) << i;
    EXPECT_STREQ(NamedColorTable[0].name, "AliceBlue");
    EXPECT_STREQ(NamedColorTable[42].name, "Gray");
    EXPECT_STREQ(NamedColorTable[43].name, "Gray0");
    EXPECT_STREQ(NamedColorTable[44].name, "Gray1");
    EXPECT_STREQ(NamedColorTable[45].name, "Gray10");
    EXPECT_STREQ(NamedColorTable[46].name, "Gray100");
    EXPECT_STREQ(NamedColorTable[116].name, "Gray74");
    EXPECT_STREQ(NamedColorTable[143].name, "Gray99");
    EXPECT_STREQ(NamedColorTable[144].name, "Green");
    EXPECT_STREQ(NamedColorTable[233].name, "YellowGreen");
    // Every Gray row holds round(N x 255 / 100), halves up, but for Gray50 and Gray90.
    for (int n = 0; n <= 100; ++n) {
        std::string name = "Gray" + std::to_string(n);
        int row = clrFindName(name.c_str());
        ASSERT_GE(row, 43) << name;
        ASSERT_LE(row, 143) << name;
        int level = n == 50 ? 127 : n == 90 ? 229 : (n * 255 * 2 + 100) / 200;
        EXPECT_EQ(NamedColorTable[row].rgb, static_cast<uint32_t>(level * 0x010101)) << name;
    }
}

TEST(NamedColors, LookupForgivesSpacesCaseAndGrey) {
    struct Case {
        const char *name;
        Rgb rgb;
    } cases[] = {
        {"AliceBlue", {240, 248, 255}},   {"aliceblue", {240, 248, 255}},
        {"ALICEBLUE", {240, 248, 255}},   {"alice blue", {240, 248, 255}},
        {" Alice  Blue ", {240, 248, 255}}, {"YellowGreen", {50, 216, 56}},
        {"DarkSlateGrey", {47, 79, 79}},  {"darkslategrey", {47, 79, 79}},
        {"LightGrey", {168, 168, 168}},   {"grey", {126, 126, 126}},
        {"GREY", {126, 126, 126}},        {"gray 50", {127, 127, 127}},
        {"Gray90", {229, 229, 229}},      {"Gray100", {255, 255, 255}},
        {"Gray0", {0, 0, 0}},             {"Gray74", {189, 189, 189}},
        {"Transparent", {0, 0, 1}},       {"navy", {35, 35, 117}},
        {"Tan", {222, 184, 135}},         {"burlywood", {222, 184, 135}},
        // Not in the table: red.
        {"Gray101", {255, 0, 0}},         {"", {255, 0, 0}},
        {"alice\tblue", {255, 0, 0}},     {"None", {255, 0, 0}},
        {"AliceBlu", {255, 0, 0}},        {"AliceBluee", {255, 0, 0}},
        {"greygrey", {255, 0, 0}},        {"\xff", {255, 0, 0}},
    };
    for (const Case &k : cases) EXPECT_EQ(lookup(k.name), k.rgb) << '"' << k.name << '"';
}

TEST(NamedColors, SearchStartsInTheMiddle) {
    int comparisons = 0;
    EXPECT_EQ(clrFindName("gray74", &comparisons), 116);
    EXPECT_EQ(comparisons, 1);
    EXPECT_EQ(clrFindName("aliceblue", &comparisons), 0);
    EXPECT_LE(comparisons, 8);
    EXPECT_EQ(clrFindName("yellowgreen", &comparisons), 233);
    EXPECT_LE(comparisons, 8);
    // Every row is found, in at most 8 comparisons.
    for (int i = 0; i < kNamedColorCount; ++i) {
        EXPECT_EQ(clrFindName(NamedColorTable[i].name, &comparisons), i);
        EXPECT_LE(comparisons, 8) << NamedColorTable[i].name;
    }
    EXPECT_EQ(clrFindName("zzz", &comparisons), -1);
    EXPECT_EQ(clrFindName("", &comparisons), -1);
}

TEST(NamedColors, CallersStringIsUnchanged) {
    char name[] = "Dark Slate GREY";
    lookup(name);
    EXPECT_STREQ(name, "Dark Slate GREY");
}

}  // namespace

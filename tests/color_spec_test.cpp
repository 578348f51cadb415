// color_spec_test.cpp: the hexadecimal forms by length, their rejected lengths and
// unchecked digits, and the dispatch to the named colors.
#include "reader/color_spec.h"

#include <gtest/gtest.h>

#include <string>

using namespace xpmfilter;

namespace {

TEST(ColorSpec, HexadecimalForms) {
    struct Case {
        const char *spec;
        int red, green, blue;
    } cases[] = {
        {"#FF0000", 255, 0, 0},
        {"#ff8000", 255, 128, 0},
        {"#F80", 240, 128, 0},  // one digit is the high half
        {"#000", 0, 0, 0},
        {"#FFF", 240, 240, 240},
        {"#FFFF00000000", 255, 0, 0},
        {"#123456789ABC", 0x12, 0x56, 0x9A},  // only each group's first two digits
        {"#GG0000", 0, 0, 0},                 // not a digit: counts as 0
        {"#\xff\xff\x7f", 0, 0, 0},
        {"#aBcDeF", 0xAB, 0xCD, 0xEF},
    };
    for (const Case &k : cases) {
        ColorValue v{};
        ASSERT_TRUE(clrParseSpec(k.spec, &v)) << k.spec;
        EXPECT_EQ(v.red, k.red) << k.spec;
        EXPECT_EQ(v.green, k.green) << k.spec;
        EXPECT_EQ(v.blue, k.blue) << k.spec;
        // The packed form must agree with the three components: red in the low byte, then green,
        // then blue. For #ff8000 that is 255 | 128 << 8 = 0x0080FF.
        EXPECT_EQ(v.rgb, static_cast<uint32_t>(k.red | k.green << 8 | k.blue << 16)) << k.spec;
    }
}

// The listed lengths are 0, 1, 2, 4, 5, 8, 9, 10, 11 and 13 digits, the neighbors of the accepted
// 3, 6 and 12, so a check for divisibility by three alone would let nine digits through.
TEST(ColorSpec, RejectedLengthsWriteNothing) {
    const char *rejected[] = {"#",         "#F",         "#FF",         "#FFFF",        "#FFFFF",
                              "#FFFFFFFF", "#FFF000FFF", "#FFFFFFFFFF", "#FFFFFFFFFFF", "#FFFFFFFFFFFFF"};
    for (const char *spec : rejected) {
        // Four distinct values set beforehand show a partial write: a parser that stored
        // components before it refused the length would change one of them.
        ColorValue v{0x11223344, 1, 2, 3};
        EXPECT_FALSE(clrParseSpec(spec, &v)) << spec;
        EXPECT_EQ(v.rgb, 0x11223344u) << spec;
        EXPECT_EQ(v.red, 1);
        EXPECT_EQ(v.green, 2);
        EXPECT_EQ(v.blue, 3);
        int32_t r = -1, g = -1, b = -1;
        EXPECT_FALSE(clrParseHex(spec, &r, &g, &b));
        EXPECT_EQ(r, -1);
    }
    ColorValue v{};
    // A null specification gives false rather than red, unlike an unknown name or the empty
    // string.
    EXPECT_FALSE(clrParseSpec(nullptr, &v));
    int32_t r, g, b;
    EXPECT_FALSE(clrParseHex(nullptr, &r, &g, &b));
    EXPECT_FALSE(clrParseHex("FF0000", &r, &g, &b)) << "no #";
}

TEST(ColorSpec, HexDigit) {
    // The whole byte range is tried because bytes from 128 up become negative where char is
    // signed; they too must count as 0.
    for (int c = 0; c < 256; ++c) {
        int want = 0;
        if (c >= '0' && c <= '9') want = c - '0';
        if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
        EXPECT_EQ(clrHexDigit(static_cast<char>(c)), want) << c;
    }
}

TEST(ColorSpec, AnythingElseIsAName) {
    struct Case {
        const char *spec;
        int red, green, blue;
    } cases[] = {
        {"Blue", 0, 0, 255},   {"light blue", 176, 226, 255},  // the parser itself keeps the space out
        {"", 255, 0, 0},       {"None", 255, 0, 0},            // None is the loader's own rule, not a name
        {"FF0000", 255, 0, 0},
    };
    for (const Case &k : cases) {
        ColorValue v{};
        // Success is required even of an unknown name, since the parser answers it with red
        // instead of refusing it.
        ASSERT_TRUE(clrParseSpec(k.spec, &v)) << k.spec;
        EXPECT_EQ((std::vector<int>{v.red, v.green, v.blue}), (std::vector<int>{k.red, k.green, k.blue})) << k.spec;
    }
}

}  // namespace

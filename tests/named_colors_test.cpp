// named_colors_test.cpp: the named color table (every row against a transcription of
// its own, order, the Gray run and its two exceptions) and the forgiving lookup:
// spaces, case, grey, both ends, unknown names.
#include "reader/named_colors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace xpmfilter;

namespace {

using Rgb = std::vector<int>;

// Returns the color as {r, g, b}. The components start at -1, which no color holds, so one that
// the lookup leaves unwritten shows up as a mismatch. Success is expected for every name, unknown
// ones included: a miss is reported as red, not as false. A failed expectation does not stop the
// test, so the caller still compares the result.
Rgb lookup(const char *name) {
    int32_t r = -1, g = -1, b = -1;
    EXPECT_TRUE(clrLookupName(name, &r, &g, &b)) << name;
    return {r, g, b};
}

// One expected table row, with plain int components so that they go straight into an Rgb.
struct Row {
    const char *name;
    int red, green, blue;
};

// The table typed out once more, by hand, apart from the library's own source: rows 0
// to 42, up to Gray, and rows 144 to 233, behind the Gray run.
// clang-format off
constexpr Row kRowsBeforeGrayRun[] = {
        {"AliceBlue", 240, 248, 255}, {"AntiqueWhite", 250, 235, 215}, {"Aquamarine", 50, 191, 193},
        {"Azure", 240, 255, 255}, {"Beige", 245, 245, 220}, {"Bisque", 255, 228, 196},
        {"Black", 0, 0, 0}, {"BlanchedAlmond", 255, 235, 205}, {"Blue", 0, 0, 255},
        {"BlueViolet", 138, 43, 226}, {"Brown", 165, 42, 42}, {"burlywood", 222, 184, 135},
        {"CadetBlue", 95, 146, 158}, {"chartreuse", 127, 255, 0}, {"chocolate", 210, 105, 30},
        {"Coral", 255, 114, 86}, {"CornflowerBlue", 34, 34, 152}, {"cornsilk", 255, 248, 220},
        {"Cyan", 0, 255, 255}, {"DarkGoldenrod", 184, 134, 11}, {"DarkGreen", 0, 86, 45},
        {"DarkKhaki", 189, 183, 107}, {"DarkOliveGreen", 85, 86, 47}, {"DarkOrange", 255, 140, 0},
        {"DarkOrchid", 139, 32, 139}, {"DarkSalmon", 233, 150, 122},
        {"DarkSeaGreen", 143, 188, 143}, {"DarkSlateBlue", 56, 75, 102},
        {"DarkSlateGray", 47, 79, 79}, {"DarkTurquoise", 0, 166, 166}, {"DarkViolet", 148, 0, 211},
        {"DeepPink", 255, 20, 147}, {"DeepSkyBlue", 0, 191, 255}, {"DimGray", 84, 84, 84},
        {"DodgerBlue", 30, 144, 255}, {"Firebrick", 142, 35, 35}, {"FloralWhite", 255, 250, 240},
        {"ForestGreen", 80, 159, 105}, {"gainsboro", 220, 220, 220}, {"GhostWhite", 248, 248, 255},
        {"Gold", 218, 170, 0}, {"Goldenrod", 239, 223, 132}, {"Gray", 126, 126, 126},
};
// clang-format on
// clang-format off
constexpr Row kRowsAfterGrayRun[] = {
        {"Green", 0, 255, 0}, {"GreenYellow", 173, 255, 47}, {"honeydew", 240, 255, 240},
        {"HotPink", 255, 105, 180}, {"IndianRed", 107, 57, 57}, {"ivory", 255, 255, 240},
        {"Khaki", 179, 179, 126}, {"lavender", 230, 230, 250}, {"LavenderBlush", 255, 240, 245},
        {"LawnGreen", 124, 252, 0}, {"LemonChiffon", 255, 250, 205}, {"LightBlue", 176, 226, 255},
        {"LightCoral", 240, 128, 128}, {"LightCyan", 224, 255, 255},
        {"LightGoldenrod", 238, 221, 130}, {"LightGoldenrodYellow", 250, 250, 210},
        {"LightGray", 168, 168, 168}, {"LightPink", 255, 182, 193}, {"LightSalmon", 255, 160, 122},
        {"LightSeaGreen", 32, 178, 170}, {"LightSkyBlue", 135, 206, 250},
        {"LightSlateBlue", 132, 112, 255}, {"LightSlateGray", 119, 136, 153},
        {"LightSteelBlue", 124, 152, 211}, {"LightYellow", 255, 255, 224},
        {"LimeGreen", 0, 175, 20}, {"linen", 250, 240, 230}, {"Magenta", 255, 0, 255},
        {"Maroon", 143, 0, 82}, {"MediumAquamarine", 0, 147, 143}, {"MediumBlue", 50, 50, 204},
        {"MediumForestGreen", 50, 129, 75}, {"MediumGoldenrod", 209, 193, 102},
        {"MediumOrchid", 189, 82, 189}, {"MediumPurple", 147, 112, 219},
        {"MediumSeaGreen", 52, 119, 102}, {"MediumSlateBlue", 106, 106, 141},
        {"MediumSpringGreen", 35, 142, 35}, {"MediumTurquoise", 0, 210, 210},
        {"MediumVioletRed", 213, 32, 121}, {"MidnightBlue", 47, 47, 100},
        {"MintCream", 245, 255, 250}, {"MistyRose", 255, 228, 225}, {"moccasin", 255, 228, 181},
        {"NavajoWhite", 255, 222, 173}, {"Navy", 35, 35, 117}, {"NavyBlue", 35, 35, 117},
        {"OldLace", 253, 245, 230}, {"OliveDrab", 107, 142, 35}, {"Orange", 255, 135, 0},
        {"OrangeRed", 255, 69, 0}, {"Orchid", 239, 132, 239}, {"PaleGoldenrod", 238, 232, 170},
        {"PaleGreen", 115, 222, 120}, {"PaleTurquoise", 175, 238, 238},
        {"PaleVioletRed", 219, 112, 147}, {"PapayaWhip", 255, 239, 213},
        {"PeachPuff", 255, 218, 185}, {"peru", 205, 133, 63}, {"Pink", 255, 181, 197},
        {"Plum", 197, 72, 155}, {"PowderBlue", 176, 224, 230}, {"purple", 160, 32, 240},
        {"Red", 255, 0, 0}, {"RosyBrown", 188, 143, 143}, {"RoyalBlue", 65, 105, 225},
        {"SaddleBrown", 139, 69, 19}, {"Salmon", 233, 150, 122}, {"SandyBrown", 244, 164, 96},
        {"SeaGreen", 82, 149, 132}, {"seashell", 255, 245, 238}, {"Sienna", 150, 82, 45},
        {"SkyBlue", 114, 159, 255}, {"SlateBlue", 126, 136, 171}, {"SlateGray", 112, 128, 144},
        {"snow", 255, 250, 250}, {"SpringGreen", 65, 172, 65}, {"SteelBlue", 84, 112, 170},
        {"Tan", 222, 184, 135}, {"Thistle", 216, 191, 216}, {"tomato", 255, 99, 71},
        {"Transparent", 0, 0, 1}, {"Turquoise", 25, 204, 223}, {"Violet", 156, 62, 206},
        {"VioletRed", 243, 62, 150}, {"Wheat", 245, 222, 179}, {"White", 255, 255, 255},
        {"WhiteSmoke", 245, 245, 245}, {"Yellow", 255, 255, 0}, {"YellowGreen", 50, 216, 56},
};
// clang-format on

// Every one of the 234 rows: its place, its name as spelled, its value, and what the
// lookup gives for the name as written and in lower case. The Gray run comes from its
// rule, sorted here by the standard library.
TEST(NamedColors, EveryRowHoldsItsNameAndValue) {
    // Both vectors run parallel, and their index is the expected row number: 43 rows up to Gray,
    // 101 Gray levels, then 90 rows give 234. The three parts must therefore be appended in this
    // order.
    std::vector<std::string> names;
    std::vector<Rgb> values;
    for (const Row &row : kRowsBeforeGrayRun) {
        names.push_back(row.name);
        values.push_back({row.red, row.green, row.blue});
    }
    std::vector<int> grays;
    for (int n = 0; n <= 100; ++n) grays.push_back(n);
    // Names sort as text, so the numbers must too: 0, 1, 10, 100, 11 and so on. In numeric order
    // Gray2 would be expected where the table holds Gray10.
    std::sort(grays.begin(), grays.end(), [](int a, int b) { return std::to_string(a) < std::to_string(b); });
    for (int n : grays) {
        // Integer form of n x 2.55 rounded with halves up: n = 10 gives (5100 + 100) / 200 = 26
        // from 25.5, and n = 74 gives 37840 / 200 = 189. The rule would yield 128 for 50 and 230
        // for 90, but the table holds 127 and 229, so these two are set apart.
        const int level = n == 50 ? 127 : n == 90 ? 229 : (n * 255 * 2 + 100) / 200;
        names.push_back("Gray" + std::to_string(n));
        values.push_back({level, level, level});
    }
    for (const Row &row : kRowsAfterGrayRun) {
        names.push_back(row.name);
        values.push_back({row.red, row.green, row.blue});
    }
    // Fatal on purpose: the loop below indexes the table by the size of names, so a longer list
    // would read past its end and a shorter one would leave rows unchecked.
    ASSERT_EQ(names.size(), static_cast<size_t>(kNamedColorCount));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const NamedColor &row = NamedColorTable[i];
        // An exact comparison, letter case included, so the stored spelling counts: "burlywood" is
        // lower case in the table, "Brown" is not.
        EXPECT_STREQ(row.name, names[i].c_str()) << "row " << i;
        // Red sits in the low byte, green in the next and blue in the third; the shift binds
        // tighter than the mask. AliceBlue (240, 248, 255) is thus stored as 0x00FFF8F0.
        const Rgb stored = {static_cast<int>(row.rgb & 0xFF), static_cast<int>(row.rgb >> 8 & 0xFF),
                            static_cast<int>(row.rgb >> 16 & 0xFF)};
        EXPECT_EQ(stored, values[i]) << "row " << i;
        EXPECT_EQ(row.rgb >> 24, 0u);
        // A name that occurred twice with different colors would fail here for one of its rows, as
        // the lookup can give only one of them.
        EXPECT_EQ(lookup(names[i].c_str()), values[i]);
        std::string lower = names[i];
        // std::tolower is defined only for unsigned char values and EOF, hence the cast before the
        // call.
        for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lookup(lower.c_str()), values[i]);
    }
}

// Checks the order that the binary search rests on, then the places of single rows, then the Gray
// levels as clrFindName reaches them.
TEST(NamedColors, TableOrderAndGrayRun) {
    // Starts at 1 because each row is compared with the one before it. Strictly less also rules
    // out equal neighbors. The order has to ignore case: by character code "burlywood" would fall
    // behind "CadetBlue", which follows it in the table.
    for (int i = 1; i < kNamedColorCount; ++i)
        EXPECT_LT(clrCompareNames(NamedColorTable[i - 1].name, NamedColorTable[i].name), 0) << i;
    EXPECT_STREQ(NamedColorTable[0].name, "AliceBlue");
    EXPECT_STREQ(NamedColorTable[42].name, "Gray");
    EXPECT_STREQ(NamedColorTable[43].name, "Gray0");
    EXPECT_STREQ(NamedColorTable[44].name, "Gray1");
    EXPECT_STREQ(NamedColorTable[45].name, "Gray10");
    EXPECT_STREQ(NamedColorTable[46].name, "Gray100");
    // Row 116 is the middle of 0 to 233, rounded down, which is why SearchStartsInTheMiddle
    // expects this name at the first comparison.
    EXPECT_STREQ(NamedColorTable[116].name, "Gray74");
    EXPECT_STREQ(NamedColorTable[143].name, "Gray99");
    EXPECT_STREQ(NamedColorTable[144].name, "Green");
    EXPECT_STREQ(NamedColorTable[233].name, "YellowGreen");
    // Every Gray row holds round(N x 255 / 100), halves up, but for Gray50 and Gray90.
    for (int n = 0; n <= 100; ++n) {
        std::string name = "Gray" + std::to_string(n);
        int row = clrFindName(name.c_str());
        // A miss returns -1, so the range is asserted before the result is used as an index.
        ASSERT_GE(row, 43) << name;
        ASSERT_LE(row, 143) << name;
        int level = n == 50 ? 127 : n == 90 ? 229 : (n * 255 * 2 + 100) / 200;
        // Multiplying by 0x010101 copies the level into all three color bytes: 189, or 0xBD,
        // becomes 0xBDBDBD. As the bytes are equal, this says nothing about their order;
        // EveryRowHoldsItsNameAndValue covers that.
        EXPECT_EQ(NamedColorTable[row].rgb, static_cast<uint32_t>(level * 0x010101)) << name;
    }
}

// Spaces are skipped wherever they stand, but a tab is not. "None" is an ordinary unknown name at
// this level, so the None color that the loader tests expect has to be decided outside this
// lookup. "\xff" is a negative char where char is signed, and must still end as a plain miss.
TEST(NamedColors, LookupForgivesSpacesCaseAndGrey) {
    // clang-format off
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
    // clang-format on
    for (const Case &k : cases) EXPECT_EQ(lookup(k.name), k.rgb) << '"' << k.name << '"';
}

// The lookup finds a name's row without the binary search: every row by its name as
// written, in lower and in upper case, and a name one letter longer or shorter than a
// row's as the search finds it (mostly not at all, so red).
TEST(NamedColors, LookupFindsEveryRowTheSearchFinds) {
    // Turns a result of clrFindName into the color that clrLookupName should give: the unpacked
    // row, or red for -1.
    auto colorOf = [](int row) {
        if (row < 0) return Rgb{255, 0, 0};
        const uint32_t c = NamedColorTable[static_cast<std::size_t>(row)].rgb;
        return Rgb{static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF)};
    };
    // Works on its own copy of the name. The callers wrap std::tolower and std::toupper in lambdas
    // because the standard functions are overloaded and their plain names may not convert to a
    // function pointer.
    auto mapped = [](std::string name, int (*f)(int)) {
        std::transform(name.begin(), name.end(), name.begin(), [f](char c) { return static_cast<char>(f(c)); });
        return name;
    };
    for (int i = 0; i < kNamedColorCount; ++i) {
        const std::string name = NamedColorTable[static_cast<std::size_t>(i)].name;
        const std::string lower = mapped(name, [](int c) { return std::tolower(c); });
        for (const std::string &variant : {name, lower, mapped(name, [](int c) { return std::toupper(c); })})
            EXPECT_EQ(lookup(variant.c_str()), colorOf(i)) << variant;
        // Some near names are rows themselves, so red cannot be assumed: "gray100" shortened is
        // "gray10", row 45, and "gray0" shortened is "gray", row 42. The search therefore supplies
        // the expected answer.
        for (const std::string &nearby : {lower + "e", lower.substr(0, lower.size() - 1)})
            EXPECT_EQ(lookup(nearby.c_str()), colorOf(clrFindName(nearby.c_str()))) << nearby;
    }
}

// The same counter is passed to every call and never reset here, so clrFindName has to store a
// fresh count each time; adding up would soon pass the limit of 8.
TEST(NamedColors, SearchStartsInTheMiddle) {
    int comparisons = 0;
    EXPECT_EQ(clrFindName("gray74", &comparisons), 116);
    EXPECT_EQ(comparisons, 1);
    EXPECT_EQ(clrFindName("aliceblue", &comparisons), 0);
    EXPECT_LE(comparisons, 8);
    // Eight comparisons suffice because 234 rows are fewer than 2 to the 8th. The last row needs
    // them all when the middle is rounded down: 116, 175, 204, 219, 226, 230, 232, 233.
    EXPECT_EQ(clrFindName("yellowgreen", &comparisons), 233);
    EXPECT_LE(comparisons, 8);
    // Every row is found, in at most 8 comparisons.
    for (int i = 0; i < kNamedColorCount; ++i) {
        EXPECT_EQ(clrFindName(NamedColorTable[i].name, &comparisons), i);
        EXPECT_LE(comparisons, 8) << NamedColorTable[i].name;
    }
    // Misses beyond both ends: "zzz" sorts behind YellowGreen, and the empty name on the next line
    // before AliceBlue.
    EXPECT_EQ(clrFindName("zzz", &comparisons), -1);
    EXPECT_EQ(clrFindName("", &comparisons), -1);
}

// The name needs all three kinds of folding: spaces, case and grey. It is a writable array, so a
// lookup that folded in place would change it visibly, whereas writing to a string literal would
// be undefined.
TEST(NamedColors, CallersStringIsUnchanged) {
    char name[] = "Dark Slate GREY";
    lookup(name);
    EXPECT_STREQ(name, "Dark Slate GREY");
}

}  // namespace

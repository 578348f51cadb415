// heap_failure_test.cpp: the library's own small blocks (the symbol table's block, nodes
// beyond it, the working copy of a color name) refused one at a time, through a replaced
// non-throwing operator new: each refusal ends as its own status, with nothing leaked.
#include "reader/named_colors.h"
#include "reader/symbol_table.h"
#include "support/load_capture.h"
#include "support/nothrow_heap.h"
#include "support/read_options.h"
#include "support/test_support.h"

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;
using namespace xpmfilter;

namespace {

class HeapFailure : public KernelTest {
protected:
    void TearDown() override {
        nothrowheap::reset();
        KernelTest::TearDown();
    }
    // Loads with the nth library allocation refused.
    LoadCapture loadRefusing(const std::string &text, int nth, std::size_t rowBytes) {
        LoadCapture c;
        c.rowBytes = rowBytes;
        std::string path = fixture("heap.xpm", text);
        nothrowheap::reset(nth);
        loadInto(path, c);
        nothrowheap::refuse = 0;
        return c;
    }
};

// A load of path with the heap refusing its call number refuse (0: none): what it
// delivered, its options record, and the heap's and the kernel's reads' calls.
struct CountedLoad {
    LoadCapture capture;
    XpmReadOptions options;
    int64_t heapCalls = 0;
    int64_t reads = 0;
};

CountedLoad countedLoad(const std::string &path, std::size_t rowBytes, uint32_t flags, int64_t refuse) {
    CountedLoad l{LoadCapture{}, readOptions(flags)};
    l.capture.rowBytes = rowBytes;
    krnTestReset();
    nothrowheap::reset(refuse);
    loadInto(path, l.capture, &l.options);
    l.heapCalls = nothrowheap::calls;
    l.reads = krnTestCallCount(KRN_OP_READ);
    nothrowheap::reset();
    return l;
}

// A load without a block reads alike: the same status, rows, fault and kernel reads.
void expectAlike(const CountedLoad &refused, const CountedLoad &whole) {
    EXPECT_EQ(refused.capture.status, whole.capture.status);
    EXPECT_EQ(refused.capture.rows, whole.capture.rows);
    EXPECT_EQ(refused.options.failReason, whole.options.failReason);
    EXPECT_EQ(refused.options.failOffset, whole.options.failOffset);
    EXPECT_EQ(refused.reads, whole.reads);
}

// Hexadecimal colors take no name copy: the one block is the symbol table's, with its
// bucket array and a node per color line.
const std::string kHexFile = xpmText("1 2 2 1", {"a c #FF0000", "b c #00FF00", "b", "a"});

TEST_F(HeapFailure, BucketArrayRefusedIsNoMemory) {
    LoadCapture c = loadRefusing(kHexFile, 1, 1);
    EXPECT_EQ(c.status, FLT_NO_MEMORY);
    EXPECT_TRUE(c.rows.empty());
    EXPECT_EQ(c.bitmap.colorCount, LoadCapture::kUntouched);
}

TEST_F(HeapFailure, ALoadTakesOneBlockForTheTableAndAllItsNodes) {
    LoadCapture c = loadRefusing(kHexFile, 0, 1);
    EXPECT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows, (std::vector<std::vector<uint8_t>>{{1}, {0}}));
    EXPECT_EQ(nothrowheap::calls, 1);
}

TEST_F(HeapFailure, ARefusedNodeBeyondTheBlockLeavesTheTableAsItWas) {
    // A table with room for one node: the second insert needs a block of its own.
    ColorSymbolTable table;
    nothrowheap::reset();
    ASSERT_TRUE(symCreate(table, 1));
    ColorEntry a{"a", 0, nullptr}, b{"b", 1, nullptr}, c{"c", 2, nullptr};
    EXPECT_TRUE(symInsert(table, a));
    EXPECT_EQ(nothrowheap::calls, 1) << "a's node is in the table's block";
    nothrowheap::reset(1);
    EXPECT_FALSE(symInsert(table, b));
    EXPECT_EQ(symLookup(table, "b"), nullptr);
    ASSERT_NE(symLookup(table, "a"), nullptr);
    EXPECT_TRUE(symInsert(table, c));  // a block of its own, freed by symDestroy
    ASSERT_NE(symLookup(table, "c"), nullptr);
    EXPECT_EQ(symLookup(table, "c")->index, 2);
    EXPECT_EQ(symLookup(table, "a")->index, 0);
}

TEST_F(HeapFailure, RefusedNameCopyGivesTheUnparsedColor) {
    // Bucket array, then the copy of "red", then the node.
    LoadCapture c = loadRefusing(xpmText("1 1 1 1", {"a c red", "a"}), 2, 1);
    EXPECT_EQ(c.status, FLT_SUCCESS);
    ASSERT_EQ(c.bitmap.colorCount, 1u);
    EXPECT_EQ((std::vector<int>{c.bitmap.palette[0].red, c.bitmap.palette[0].green, c.bitmap.palette[0].blue}),
              (std::vector<int>{128, 128, 128}));

    int32_t r = -1, g = -1, b = -1;
    nothrowheap::reset(1);
    EXPECT_FALSE(clrLookupName("red", &r, &g, &b));
    EXPECT_EQ(r, -1) << "nothing written";
}

TEST_F(HeapFailure, EveryRefusalReleasesEverything) {
    // Named colors and several keys per line: refuse each allocation of the load in turn.
    const std::string text = xpmText("2 2 3 2", {"aa m white c red", "bb s sym g Blue", "cc c None", "aabb", "ccaa"});
    LoadCapture whole = loadRefusing(text, 0, 2);
    ASSERT_EQ(whole.status, FLT_SUCCESS);
    const int allocations = nothrowheap::calls;
    for (int nth = 1; nth <= allocations; ++nth) {
        LoadCapture c = loadRefusing(text, nth, 2);
        EXPECT_TRUE(c.status == FLT_SUCCESS || c.status == FLT_CORRUPT_DATA || c.status == FLT_NO_MEMORY)
            << nth << ": " << c.status;
        EXPECT_EQ(krnTestLiveBlocks(), 0) << nth;
        EXPECT_EQ(krnTestOpenHandles(), 0) << nth;
    }
}

// A standard file of two characters per pixel reads its codes through a table of pairs
// whose block is the load's last small one; refused, the load reads them through the map
// of colors, with the same status, rows, fault and offset, and the same kernel reads.
// Codes of every byte value but NUL, quote marks, slashes and stars among them, codes
// that no line defines, and files cut inside a row.
TEST_F(HeapFailure, AStandardFileReadsAlikeWithoutItsTableOfPairs) {
    std::mt19937 rng(31);
    auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto anyByte = [&pick] { return static_cast<char>(1 + pick(255)); };
    auto tricky = [&pick, &anyByte] {
        static constexpr char kChars[] = {'"', '/', '*', ' ', ',', '\xFF', '\n'};
        return pick(3) == 0 ? kChars[pick(sizeof kChars)] : anyByte();
    };
    int tables = 0;
    std::size_t rowsRead = 0;
    for (int n = 0; n < 60; ++n) {
        SCOPED_TRACE(n);
        const int colors = 257 + static_cast<int>(pick(300)), width = 1 + static_cast<int>(pick(40)), height = 3;
        std::set<std::string> seen;
        std::vector<std::string> codes;
        // Every byte value but NUL stands first in some code and second in another.
        for (int k = 0; static_cast<int>(codes.size()) < colors; ++k) {
            std::string code = k < 255   ? std::string{static_cast<char>(1 + k), tricky()}
                               : k < 510 ? std::string{tricky(), static_cast<char>(1 + k - 255)}
                                         : std::string{tricky(), tricky()};
            if (seen.insert(code).second) codes.push_back(code);
        }
        std::string text = "/* XPM */\nstatic char *p[] = {\n\"" + std::to_string(width) + " " +
                           std::to_string(height) + " " + std::to_string(colors) + " 2\",\n";
        for (int k = 0; k < colors; ++k) {
            char spec[16];
            std::snprintf(spec, sizeof spec, "#%06X", static_cast<unsigned>(rng() & 0xFFFFFF));
            text += "\"" + codes[static_cast<std::size_t>(k)] + " c " + (k == 3 ? std::string("None") : spec) + "\",\n";
        }
        for (int y = 0; y < height; ++y) {
            text += "\"";
            for (int x = 0; x < width; ++x)
                text += pick(40) == 0 ? std::string{tricky(), tricky()} : codes[pick(static_cast<uint32_t>(colors))];
            text += "\",\n";
        }
        text += "};\n";
        if (pick(4) == 0) text.resize(text.size() - pick(static_cast<uint32_t>(width) * 2 + 8));
        const std::string path = fixture("pairs.xpm", text);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        auto load = [&](int64_t refuse) { return countedLoad(path, rowBytes, FLT_READ_X11, refuse); };
        const CountedLoad whole = load(0);
        // A file that fails in its colors section makes no table.
        if (whole.heapCalls == 0) {
            EXPECT_NE(whole.capture.status, FLT_SUCCESS);
            continue;
        }
        ++tables;
        const CountedLoad refused = load(whole.heapCalls);
        EXPECT_EQ(refused.heapCalls, whole.heapCalls);
        expectAlike(refused, whole);
        EXPECT_EQ(krnTestLiveBlocks(), 0);
        rowsRead += refused.capture.rows.size();
    }
    EXPECT_GE(tables, 30);
    EXPECT_GE(rowsRead, 30u);
}

}  // namespace

// A palette file of two characters per pixel reads its codes through rows of codes
// whose block is the load's last small one; refused, the load reads them through the code
// cache, with the same status, rows, fault and offset, and the same kernel reads, in both
// readings. Codes of every byte value, NUL, quote marks, slashes and stars among them,
// codes that no line defines, and files cut inside the rows.
TEST_F(HeapFailure, APaletteFileReadsAlikeWithoutItsRowsOfCodes) {
    std::mt19937 rng(32);
    auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto tricky = [&pick] {
        static constexpr char kChars[] = {'"', '/', '*', ' ', ',', '\xFF', '\n', '\0'};
        return pick(3) == 0 ? kChars[pick(sizeof kChars)] : static_cast<char>(pick(256));
    };
    std::size_t rowsRead = 0;
    int checked = 0, failures = 0;
    for (int n = 0; n < 80; ++n) {
        SCOPED_TRACE(n);
        const int colors = 1 + static_cast<int>(pick(256)), width = 1 + static_cast<int>(pick(40)), height = 3;
        std::set<std::string> seen;
        std::vector<std::string> codes;
        // Every byte value stands first in some code of the larger files.
        for (int k = 0; static_cast<int>(codes.size()) < colors; ++k) {
            std::string code =
                k < 256 && pick(2) == 0 ? std::string{static_cast<char>(k), tricky()} : std::string{tricky(), tricky()};
            if (seen.insert(code).second) codes.push_back(code);
        }
        std::string text = "/* XPM */\nstatic char *p[] = {\n\"" + std::to_string(width) + " " +
                           std::to_string(height) + " " + std::to_string(colors) + " 2\",\n";
        for (int k = 0; k < colors; ++k) {
            char spec[16];
            std::snprintf(spec, sizeof spec, "#%06X", static_cast<unsigned>(rng() & 0xFFFFFF));
            text += "\"" + codes[static_cast<std::size_t>(k)] + " c " + spec + "\",\n";
        }
        const std::size_t pixelsAt = text.size();
        for (int y = 0; y < height; ++y) {
            text += "\"";
            for (int x = 0; x < width; ++x)
                text += pick(40) == 0 ? std::string{tricky(), tricky()} : codes[pick(static_cast<uint32_t>(colors))];
            text += pick(8) == 0 ? "\" /* a row */,\n" : "\",\n";
        }
        text += "};\n";
        if (pick(4) == 0) text.resize(pixelsAt + pick(static_cast<uint32_t>(text.size() - pixelsAt)));
        const std::string path = fixture("paircodes.xpm", text);
        for (const uint32_t flags : {0u, static_cast<uint32_t>(FLT_READ_X11)}) {
            SCOPED_TRACE(flags);
            auto load = [&](int64_t refuse) {
                return countedLoad(path, static_cast<std::size_t>(width), flags, refuse);
            };
            const CountedLoad whole = load(0);
            // A load that reaches the rows takes their block last.
            const uint32_t reason = whole.options.failReason;
            if (reason == FLT_FAULT_COLOR_LINE || reason == FLT_FAULT_FILE_ENDS) continue;
            ++checked;
            const CountedLoad refused = load(whole.heapCalls);
            expectAlike(refused, whole);
            EXPECT_EQ(krnTestLiveBlocks(), 0);
            rowsRead += whole.capture.rows.size();
            failures += whole.capture.status != FLT_SUCCESS;
        }
    }
    EXPECT_GE(checked, 100);
    EXPECT_GE(rowsRead, 100u);
    EXPECT_GE(failures, 20);
}

// read_faults_test.cpp: what fltInfoWith and fltLoadWith report of a file they refuse:
// each fault's reason and byte offset, the host's limits, and the sizes that X11
// reading and a host with limits refuse where the contract's reading takes them.
#include "support/file_info.h"
#include "support/load_capture.h"
#include "support/read_options.h"
#include "support/test_support.h"

#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class ReadFaults : public KernelTest {};

XpmReadOptions limitsOf(uint32_t flags, uint32_t maxWidth, uint32_t maxHeight, uint32_t maxPixels) {
    XpmReadOptions options = readOptions(flags | FLT_READ_LIMITS);
    options.maxWidth = maxWidth;
    options.maxHeight = maxHeight;
    options.maxPixels = maxPixels;
    return options;
}

// fltInfoWith on the text, FileInfo starting as a pattern; fltInfo when options is null.
StatusCode probe(const std::string &text, XpmReadOptions *options, FileInfo *out = nullptr) {
    const std::string path = fixture("faults-probe.xpm", text);
    const int32_t handle = openFile(path, KRN_OPEN_READ);
    EXPECT_GT(handle, 0);
    FileInfo info;
    std::memset(&info, 0xA5, sizeof info);
    const StatusCode status = infoWithOnHandle(handle, info, options);
    EXPECT_EQ(krnClose(handle), 0);
    if (out != nullptr) *out = info;
    return status;
}

// Rows are counted, not copied: a row of a file of faults is of any depth and width.
LoadCapture load(const std::string &text, XpmReadOptions *options) {
    LoadCapture c;
    c.rowBytes = 0;
    loadInto(fixture("faults-load.xpm", text), c, options);
    return c;
}

// A file written with one '@' where the fault is: the text without it, and its offset.
struct Marked {
    std::string text;
    uint32_t offset;
};
Marked marked(std::string text) {
    const std::size_t at = text.find('@');
    EXPECT_NE(at, std::string::npos);
    text.erase(at, 1);
    return {text, static_cast<uint32_t>(at)};
}

const char *kHead = "/* XPM */\nstatic char *x[] = {\n";

std::string longValues() {
    std::string v = "1 1 1 1";
    v.resize(81, ' ');
    return v;
}

// Each fault in a small file, in each reading that has it: the status, the reason, and
// the offset of the byte where the file shows it (the '@').
TEST_F(ReadFaults, EachFaultIsNamedWithItsOffset) {
    constexpr uint32_t kBoth = 3, kContract = 1, kX11 = 2;
    struct Case {
        const char *what;
        uint32_t readings;
        std::string text;
        StatusCode status;
        uint32_t reason;
    };
    const std::string h = kHead;
    const Case cases[] = {
        {"no colors", kBoth, h + "@\"3 1 0 1\",\n\"abc\"\n};\n", FLT_UNSUPPORTED_FORMAT, FLT_FAULT_VALUES},
        {"no characters per pixel", kBoth, h + "@\"3 1 1 0\",\n\"abc\"\n};\n", FLT_UNSUPPORTED_FORMAT,
         FLT_FAULT_VALUES},
        {"81 characters", kContract, h + "@\"" + longValues() + "\",\n};\n", FLT_INVALID_PARAMETER, FLT_FAULT_VALUES},
        {"the file ends in the values string", kBoth, h + "\"3 1 1@", FLT_INVALID_PARAMETER, FLT_FAULT_FILE_ENDS},
        {"no values string", kBoth, h + "};\n@", FLT_INVALID_PARAMETER, FLT_FAULT_FILE_ENDS},
        {"codes of 8 characters", kBoth, h + "@\"1 1 1 8\",\n\"abcdefgh c red\",\n\"abcdefgh\"\n};\n",
         FLT_UNSUPPORTED_FORMAT, FLT_FAULT_FORMAT},
        {"a word before any key", kX11, h + "\"2 1 2 1\",\n\"a c red\",\n\"b @blue c green\",\n\"ab\"\n};\n",
         FLT_CORRUPT_DATA, FLT_FAULT_COLOR_LINE},
        {"a color line without a key", kX11, h + "\"2 1 2 1\",\n\"a c red\",\n\"b   @\",\n\"ab\"\n};\n",
         FLT_CORRUPT_DATA, FLT_FAULT_COLOR_LINE},
        {"the file ends in the colors", kBoth, h + "\"2 1 2 1\",\n\"a c red\",\n\"b c@", FLT_CORRUPT_DATA,
         FLT_FAULT_FILE_ENDS},
        {"an unknown code", kBoth, h + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"b@xa\"\n};\n",
         FLT_CORRUPT_DATA, FLT_FAULT_UNKNOWN_CODE},
        {"an unknown code of two characters", kBoth, h + "\"2 1 2 2\",\n\"aa c red\",\n\"bb c blue\",\n\"aa@ab\"\n};\n",
         FLT_CORRUPT_DATA, FLT_FAULT_UNKNOWN_CODE},
        {"an unknown code of three characters", kBoth,
         h + "\"2 1 2 3\",\n\"aaa c red\",\n\"bbb c blue\",\n\"bbb@bab\"\n};\n", FLT_CORRUPT_DATA,
         FLT_FAULT_UNKNOWN_CODE},
        {"a short row", kBoth, h + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"ba@\"\n};\n",
         FLT_CORRUPT_DATA, FLT_FAULT_SHORT_ROW},
        {"a short row of two characters", kBoth, h + "\"3 1 2 2\",\n\"aa c red\",\n\"bb c blue\",\n\"aabb@\",\n};\n",
         FLT_CORRUPT_DATA, FLT_FAULT_SHORT_ROW},
        {"missing rows", kBoth, h + "\"3 3 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"bba\"\n};\n@",
         FLT_CORRUPT_DATA, FLT_FAULT_MISSING_ROWS},
        {"the file ends in a row", kBoth, h + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"b@",
         FLT_CORRUPT_DATA, FLT_FAULT_MISSING_ROWS},
    };
    for (const Case &c : cases) {
        const Marked m = marked(c.text);
        for (uint32_t reading : {kContract, kX11}) {
            if ((c.readings & reading) == 0) continue;
            SCOPED_TRACE(std::string(c.what) + (reading == kX11 ? ", X11 reading" : ", the contract's reading"));
            XpmReadOptions options = readOptions(reading == kX11 ? FLT_READ_X11 : 0);
            const LoadCapture l = load(m.text, &options);
            EXPECT_EQ(l.status, c.status);
            EXPECT_EQ(options.failReason, c.reason);
            EXPECT_EQ(options.failOffset, m.offset);
        }
    }
}

// X11 reading's standard files of more than 256 colors (two characters per pixel
// through the table of pairs, three through the map of colors) name theirs alike.
TEST_F(ReadFaults, StandardFilesOfManyColorsNameTheirFaults) {
    for (int chars : {2, 3}) {
        std::string head = std::string(kHead) + "\"3 1 300 " + std::to_string(chars) + "\",\n";
        std::vector<std::string> codes;
        for (int k = 0; k < 300; ++k) {
            std::string code = {static_cast<char>('A' + k / 26), static_cast<char>('a' + k % 26)};
            if (chars == 3) code += 'x';
            codes.push_back(code);
            head += "\"" + code + " c #" + std::to_string(100000 + k) + "\",\n";
        }
        struct Case {
            std::string row;
            uint32_t reason;
        };
        const Case cases[] = {
            {"\"" + codes[0] + "@" + std::string(chars, '?') + codes[1] + "\"", FLT_FAULT_UNKNOWN_CODE},
            {"\"" + codes[0] + codes[1] + "@\"", FLT_FAULT_SHORT_ROW},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(chars) + " characters: " + c.row);
            const Marked m = marked(head + c.row + "\n};\n");
            XpmReadOptions options = readOptions(FLT_READ_X11);
            EXPECT_EQ(load(m.text, &options).status, FLT_CORRUPT_DATA);
            EXPECT_EQ(options.failReason, c.reason);
            EXPECT_EQ(options.failOffset, m.offset);
        }
    }
}

// The probe names its faults too; an accepted file, and a load that succeeds, report 0.
TEST_F(ReadFaults, TheProbeNamesItsFaultsAndSuccessClearsThem) {
    struct Case {
        const char *what;
        std::string text;
        uint32_t reason;
        bool x11 = true;  // X11 reading's probe refuses it as well
    };
    const Case cases[] = {
        {"not the XPM comment", "/* XP@N */\n\"1 1 1 1\"\n", FLT_FAULT_FORMAT},
        {"a line break first", "@\n/* XPM */\n\"1 1 1 1\"\n", FLT_FAULT_FORMAT, false},
        {"a space inside the comment's opener", "/@ * XPM */\n\"1 1 1 1\"\n", FLT_FAULT_FORMAT},
        {"an empty file", "@", FLT_FAULT_FORMAT},
        {"no colors", "/* XPM */\n@\"1 1 0 1\"\n", FLT_FAULT_VALUES},
        {"the file ends in the values string", "/* XPM */\n\"1 1 1@", FLT_FAULT_FILE_ENDS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Marked m = marked(c.text);
        for (uint32_t flags : {0u, FLT_READ_X11}) {
            if (flags != 0 && !c.x11) continue;
            XpmReadOptions options = readOptions(flags);
            EXPECT_EQ(probe(m.text, &options), FLT_FAILURE);
            EXPECT_EQ(options.failReason, c.reason);
            // X11 reading's header is a line of words: one it does not read is named at
            // the file's start.
            EXPECT_EQ(options.failOffset, flags != 0 && c.reason == FLT_FAULT_FORMAT ? 0u : m.offset);
        }
    }
    const std::string good = xpmText("2 1 1 1", {"a c red", "aa"});
    for (uint32_t flags : {0u, FLT_READ_X11}) {
        XpmReadOptions options = readOptions(flags);
        EXPECT_EQ(probe(good, &options), FLT_SUCCESS);
        EXPECT_EQ(options.failReason, 0u);
        EXPECT_EQ(options.failOffset, 0u);
        options = readOptions(flags);
        EXPECT_EQ(load(good, &options).status, FLT_SUCCESS);
        EXPECT_EQ(options.failReason, 0u);
        EXPECT_EQ(options.failOffset, 0u);
    }
    // A failure that is not the file's (the host's callback stops the load) has none.
    XpmReadOptions options = readOptions(0);
    LoadCapture stopped;
    stopped.rowBytes = 2;
    stopped.stopAtRow = 0;
    stopped.stopWith = -5;
    loadInto(fixture("stopped.xpm", good), stopped, &options);
    EXPECT_EQ(stopped.status, -5);
    EXPECT_EQ(options.failReason, FLT_FAULT_NONE);
}

// A record whose size ends before failReason and failOffset keeps those bytes; with
// them, and nothing else of version 1.1, they are written.
TEST_F(ReadFaults, TheFieldsAreWrittenOnlyWhereTheSizeCoversThem) {
    const std::string bad = xpmText("3 1 1 1", {"a c red", "ab"});
    XpmReadOptions small = readOptions(0);
    small.size = FLT_READ_OPTIONS_MIN_SIZE;
    EXPECT_EQ(load(bad, &small).status, FLT_CORRUPT_DATA);
    EXPECT_EQ(small.failReason, 0xA5A5A5A5u);
    EXPECT_EQ(small.failOffset, 0xA5A5A5A5u);
    XpmReadOptions upToFaults = readOptions(0);
    upToFaults.size = static_cast<uint32_t>(offsetof(XpmReadOptions, failOffset) + sizeof(uint32_t));
    EXPECT_EQ(load(bad, &upToFaults).status, FLT_CORRUPT_DATA);
    EXPECT_EQ(upToFaults.failReason, FLT_FAULT_UNKNOWN_CODE);
    EXPECT_EQ(upToFaults.maxWidth, 0xA5A5A5A5u) << "a byte beyond the size was written";
}

// The host's limits: 0 is none; a side or a count at its limit passes, one above is
// -28 (FLT_FAULT_LIMIT at the values string), from the probe and the load alike, in
// either reading, before any kernel block is taken.
TEST_F(ReadFaults, LimitsTheHostSets) {
    const Marked m = marked(std::string(kHead) + "@\"4 3 1 1\",\n\"a c red\",\n\"aaaa\",\n\"aaaa\",\n\"aaaa\"\n};\n");
    struct Case {
        uint32_t maxWidth, maxHeight, maxPixels;
        StatusCode status;
    };
    const Case cases[] = {
        {0, 0, 0, FLT_SUCCESS},        {4, 3, 12, FLT_SUCCESS},        {3, 0, 0, FLT_LIMIT_EXCEEDED},
        {0, 2, 0, FLT_LIMIT_EXCEEDED}, {0, 0, 11, FLT_LIMIT_EXCEEDED}, {100, 100, 11, FLT_LIMIT_EXCEEDED},
        {5, 0, 0, FLT_SUCCESS},        {0, 0, 13, FLT_SUCCESS},
    };
    for (uint32_t reading : {0u, FLT_READ_X11}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.maxWidth) + " " + std::to_string(c.maxHeight) + " " +
                         std::to_string(c.maxPixels) + (reading != 0 ? ", X11 reading" : ""));
            XpmReadOptions options = limitsOf(reading, c.maxWidth, c.maxHeight, c.maxPixels);
            FileInfo info;
            EXPECT_EQ(probe(m.text, &options, &info), c.status == FLT_SUCCESS ? FLT_SUCCESS : FLT_LIMIT_EXCEEDED);
            if (c.status == FLT_SUCCESS) {
                EXPECT_EQ(info.width, 4);
            }
            options = limitsOf(reading, c.maxWidth, c.maxHeight, c.maxPixels);
            krnTestReset();
            const LoadCapture l = load(m.text, &options);
            EXPECT_EQ(l.status, c.status);
            if (c.status == FLT_SUCCESS) {
                EXPECT_EQ(l.rows.size(), 3u);
                continue;
            }
            EXPECT_EQ(krnTestCallCount(KRN_OP_ALLOC), 0) << "a block taken before the limit";
            EXPECT_TRUE(l.rows.empty());
            EXPECT_EQ(options.failReason, FLT_FAULT_LIMIT);
            EXPECT_EQ(options.failOffset, m.offset);
        }
    }
    // A file of 69 bytes that claims 2,147,483,647 columns asks for no block.
    const std::string wide = "/* XPM */\n\"2147483647 1 1 1\",\n\"a c red\",\n\"aaaa\"\n};\n";
    XpmReadOptions options = limitsOf(0, 0, 0, 1u << 28);
    krnTestReset();
    EXPECT_EQ(load(wide, &options).status, FLT_LIMIT_EXCEEDED);
    EXPECT_EQ(krnTestCallCount(KRN_OP_ALLOC), 0);
}

// FLT_READ_LIMITS needs a record that holds the limits: a smaller one is refused with
// -13, and left as it was.
TEST_F(ReadFaults, LimitsBeyondTheRecordsSizeAreRefused) {
    const std::string good = xpmText("1 1 1 1", {"a c red", "a"});
    for (uint32_t size : {static_cast<uint32_t>(FLT_READ_OPTIONS_MIN_SIZE),
                          static_cast<uint32_t>(offsetof(XpmReadOptions, maxPixels))}) {
        XpmReadOptions options = limitsOf(0, 10, 10, 100);
        options.size = size;
        const XpmReadOptions before = options;
        EXPECT_EQ(probe(good, &options), FLT_INVALID_PARAMETER) << size;
        EXPECT_EQ(load(good, &options).status, FLT_INVALID_PARAMETER) << size;
        EXPECT_EQ(std::memcmp(&options, &before, sizeof options), 0);
    }
}

// Sizes the contract's probe must take (fltInfo, and fltInfoWith in its reading without
// limits) are refused with -9 by X11 reading's probe and by any probe with limits: a
// negative width, height or characters per pixel, and rows of more than 4 GiB in all.
// The loader refuses them in every reading (-27), before any block.
TEST_F(ReadFaults, SizesThatMakeNoSense) {
    struct Case {
        const char *values;
        int32_t width, height;  // what the contract's probe reports
        uint32_t imageSize;
    };
    const Case cases[] = {
        {"-4 2 1 1", -4, 2, 1073741816u},       {"4 -2 1 1", 4, -2, 4294967288u}, {"8 8 2 -1", 8, 8, 64},
        {"65536 65536 300 2", 65536, 65536, 0},  // 16 bits: 8 GiB, wrapped to 0
        {"2147483647 3 1 1", 2147483647, 3, 0},  // wrapped to 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        const Marked m = marked(std::string(kHead) + "@\"" + c.values + "\",\n\"a c red\",\n\"aaaa\"\n};\n");
        FileInfo info;
        ASSERT_EQ(probe(m.text, nullptr, &info), FLT_SUCCESS);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.imageSize, c.imageSize);
        XpmReadOptions contract = readOptions(0);
        FileInfo same;
        ASSERT_EQ(probe(m.text, &contract, &same), FLT_SUCCESS);
        EXPECT_EQ(std::memcmp(&same, &info, sizeof info), 0);
        for (XpmReadOptions options : {readOptions(FLT_READ_X11), limitsOf(0, 0, 0, 0)}) {
            EXPECT_EQ(probe(m.text, &options), FLT_FAILURE);
            EXPECT_EQ(options.failReason, FLT_FAULT_VALUES);
            EXPECT_EQ(options.failOffset, m.offset);
        }
        for (XpmReadOptions options : {readOptions(0), readOptions(FLT_READ_X11), limitsOf(0, 0, 0, 0)}) {
            krnTestReset();
            const LoadCapture l = load(m.text, &options);
            if (options.flags == 0 && c.width > 0 && c.height > 0 && std::strcmp(c.values, "8 8 2 -1") != 0)
                continue;  // the contract's loader asks the kernel and finds the file short
            EXPECT_EQ(krnTestCallCount(KRN_OP_ALLOC), 0);
            EXPECT_EQ(l.status, FLT_UNSUPPORTED_FORMAT);
            EXPECT_EQ(options.failReason, FLT_FAULT_VALUES);
        }
    }
}

}  // namespace

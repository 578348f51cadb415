// details_test.cpp: fltLoadWith with FLT_READ_DETAILS: the records it refuses, the
// callback's result stopping the load at every call, and texts of any length in pieces
// of a fixed buffer, the load's memory the same whatever their length.
#include <xpmfilter/xpmfilter.h>
#include "support/details_capture.h"
#include "support/file_info.h"
#include "support/load_capture.h"
#include "support/test_support.h"

#include <cstddef>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class Details : public KernelTest {};

const std::string kFile =
    "/* XPM */\n/* hints */\nstatic char *name[] = {\n\"2 2 2 1 0 1 XPMEXT\",\n\"a c red s one\",\n"
    "/* colors */\n\"b c None\",\n/* pixels */\n\"ab\",\n\"ba\",\n\"XPMEXT ext\",\n\"line\",\n"
    "\"XPMENDEXT\"\n};\n";

TEST_F(Details, RecordsThatAreRefused) {
    CapturedDetails got;
    struct Bad {
        const char *what;
        uint32_t flags;
        uint32_t size;
        bool callback;
    } cases[] = {
        {"without FLT_READ_X11", FLT_READ_DETAILS, sizeof(XpmReadOptions), true},
        {"a record of version 1.0", FLT_READ_X11 | FLT_READ_DETAILS, FLT_READ_OPTIONS_MIN_SIZE, true},
        {"a record that ends inside the context", FLT_READ_X11 | FLT_READ_DETAILS,
         static_cast<uint32_t>(offsetof(XpmReadOptions, detailsContext)), true},
        {"no callback", FLT_READ_X11 | FLT_READ_DETAILS, sizeof(XpmReadOptions), false},
    };
    const std::string path = fixture("refused.xpm", kFile);
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.what);
        XpmReadOptions options = got.options();
        options.flags = b.flags;
        options.size = b.size;
        if (!b.callback) options.details = nullptr;
        LoadCapture c;
        c.rowBytes = 2;
        EXPECT_EQ(loadInto(path, c, &options), FLT_INVALID_PARAMETER);
        EXPECT_TRUE(c.rows.empty());
        FileInfo info{};
        const int32_t handle = openFile(path, KRN_OPEN_READ);
        EXPECT_EQ(infoWithOnHandle(handle, info, &options), FLT_INVALID_PARAMETER);
        krnClose(handle);
    }
    EXPECT_EQ(got.calls, 0);
    // fltInfoWith takes the bit, and calls nothing.
    XpmReadOptions options = got.options();
    FileInfo info{};
    const int32_t handle = openFile(path, KRN_OPEN_READ);
    EXPECT_EQ(infoWithOnHandle(handle, info, &options), FLT_SUCCESS);
    krnClose(handle);
    EXPECT_EQ(got.calls, 0);
}

// Every detail of the file in order, and a result other than 1 at any call ends the load
// with it, with the rows delivered before it and nothing held.
TEST_F(Details, TheCallbacksResultStopsTheLoad) {
    const std::string path = fixture("stop.xpm", kFile);
    CapturedDetails all;
    XpmReadOptions options = all.options();
    LoadCapture whole;
    whole.rowBytes = 2;
    ASSERT_EQ(loadInto(path, whole, &options), FLT_SUCCESS);
    EXPECT_EQ(all.fault, "");
    EXPECT_EQ(all.kinds, (std::vector<uint32_t>{FLT_DETAIL_VALUES, FLT_DETAIL_COMMENT, FLT_DETAIL_NAME,
                                                FLT_DETAIL_COLOR, FLT_DETAIL_COLOR, FLT_DETAIL_COMMENT,
                                                FLT_DETAIL_COMMENT, FLT_DETAIL_EXTENSION, FLT_DETAIL_EXTENSION_LINE}));
    EXPECT_EQ(all.name, "name");
    EXPECT_EQ(all.comments[0], " hints ");
    EXPECT_EQ(all.comments[1], " colors ");
    EXPECT_EQ(all.comments[2], " pixels ");
    ASSERT_EQ(all.colors.size(), 2u);
    EXPECT_EQ(all.colors[0].keys[FLT_KEY_S], "one");
    EXPECT_EQ(all.colors[1].keys[FLT_KEY_C], "None");
    ASSERT_EQ(all.extensions.size(), 1u);
    EXPECT_EQ(all.extensions[0].name, "ext");
    EXPECT_EQ(all.extensions[0].lines, std::vector<std::string>{"line"});
    // The comment before the pixels comes before the last row.
    const std::size_t rowsBefore[] = {0, 0, 0, 0, 0, 0, 1, 2, 2};
    for (int32_t stopWith : {0, -5}) {
        for (int at = 0; at < all.calls; ++at) {
            SCOPED_TRACE("call " + std::to_string(at) + " returns " + std::to_string(stopWith));
            CapturedDetails got;
            got.stopAt = at;
            got.stopWith = stopWith;
            XpmReadOptions o = got.options();
            LoadCapture c;
            c.rowBytes = 2;
            EXPECT_EQ(loadInto(path, c, &o), stopWith);
            EXPECT_EQ(got.calls, at + 1);
            EXPECT_EQ(c.rows.size(), rowsBefore[at]);
            EXPECT_EQ(krnTestOpenHandles(), 0);
            EXPECT_EQ(krnTestLiveBlocks(), 0);
        }
    }
}

// A comment, a name, an extension's name and a line far longer than a piece come whole,
// in pieces of at most 1024 bytes; the load takes the same memory for a line of 5,000
// bytes as for one of 500,000.
TEST_F(Details, LongTextsComeInPiecesOfAFixedBuffer) {
    int64_t peaks[2];
    for (int k = 0; k < 2; ++k) {
        const std::string line(k == 0 ? 5000 : 500000, 'q');
        const std::string name(3000, 'n');
        const std::string text = "/* XPM */\n/* " + std::string(5000, 'c') + " */\nstatic char *" + name +
                                 "[] = {\n\"1 1 1 1 XPMEXT\",\n\"a c red\",\n\"a\",\n\"XPMEXT   " + line + " x\",\n\"" +
                                 line + "\",\n\"\",\n\"XPMENDEXT\"\n};\n";
        CapturedDetails got;
        XpmReadOptions options = got.options();
        LoadCapture c;
        c.rowBytes = 1;
        krnTestTakePeakBytes();
        ASSERT_EQ(loadInto(fixture("long.xpm", text), c, &options), FLT_SUCCESS);
        peaks[k] = krnTestTakePeakBytes();
        EXPECT_EQ(got.fault, "");
        EXPECT_EQ(got.longestPiece, 1024u);
        EXPECT_EQ(got.comments[0], " " + std::string(5000, 'c') + " ");
        EXPECT_EQ(got.name, name.substr(0, 1024));  // a name is cut at one piece
        ASSERT_EQ(got.extensions.size(), 1u);
        EXPECT_EQ(got.extensions[0].name, line + " x");
        EXPECT_EQ(got.extensions[0].lines, (std::vector<std::string>{line, ""}));
    }
    EXPECT_EQ(peaks[0], peaks[1]);
}

}  // namespace

// fault_sweep_test.cpp: fails every kernel call and every small heap block that a load or
// a save makes, one at a time, and checks each run's status, that nothing is left open
// or allocated, and that the rows delivered (or the text written) before the failure
// are exactly those of the run that did not fail.
#include <xpmfilter/xpmfilter.h>
#include "support/file_info.h"
#include "support/load_capture.h"
#include "support/nothrow_heap.h"
#include "support/read_options.h"
#include "support/save_host.h"
#include "support/test_support.h"
#include "support/valid_files.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Runs of one sweep, reported so that the number of runs can be read off the log.
struct RunCounter {
    const char *what;
    int64_t runs = 0;
    ~RunCounter() { std::printf("[ sweep    ] %s: %lld fault-injection runs\n", what, static_cast<long long>(runs)); }
};

// ---- loads ----------------------------------------------------------------------------

struct Load {
    LoadCapture capture;
    int64_t calls[KRN_OP_COUNT] = {};
    int64_t heapCalls = 0;
};

// Loads the file with the failures the caller armed after the reset, and expects
// nothing held afterwards; through fltLoadWith when options are given.
template <class Arm>
Load loadWith(const std::string &path, std::size_t rowBytes, Arm arm, XpmReadOptions *options = nullptr) {
    Load load;
    load.capture.rowBytes = rowBytes;
    krnTestReset();
    nothrowheap::reset();
    arm();
    loadInto(path, load.capture, options);
    for (int op = 0; op < KRN_OP_COUNT; ++op) load.calls[op] = krnTestCallCount(op);
    load.heapCalls = nothrowheap::calls;
    nothrowheap::reset();
    krnTestReset();
    EXPECT_EQ(krnTestOpenHandles(), 0) << "a file left open";
    EXPECT_EQ(krnTestLiveBlocks(), 0) << "a kernel block left allocated";
    return load;
}

// The rows delivered are the first rows of the run that did not fail, and a load that
// reports success delivered all of them.
void expectRowsBeforeFailure(const Load &failed, const Load &clean) {
    const auto &rows = failed.capture.rows;
    const auto &all = clean.capture.rows;
    ASSERT_LE(rows.size(), all.size());
    for (std::size_t y = 0; y < rows.size(); ++y) EXPECT_EQ(rows[y], all[y]) << "row " << y;
    if (failed.capture.status == FLT_SUCCESS)
        EXPECT_EQ(rows.size(), all.size());
    else
        EXPECT_LT(rows.size(), all.size());
}

class LoadSweep : public KernelTest {};

TEST_F(LoadSweep, EveryFailingCallOfEveryLoad) {
    RunCounter counter{"loads"};
    for (const ValidFile &f : validFiles()) {
        SCOPED_TRACE(f.what);
        const std::string path = fixture("sweep.xpm", f.text);
        const Load clean = loadWith(path, f.rowBytes, [] {});
        ASSERT_EQ(clean.capture.status, FLT_SUCCESS);
        ASSERT_FALSE(clean.capture.rows.empty());
        ASSERT_EQ(clean.calls[KRN_OP_OPEN], 1);
        ASSERT_GE(clean.heapCalls, 1);  // the table's block at least

        // The file cannot be opened: nothing else happens.
        Load open = loadWith(path, f.rowBytes, [] { krnTestFailNth(KRN_OP_OPEN, 1); });
        EXPECT_EQ(open.capture.status, FLT_OPEN_FAILED);
        EXPECT_TRUE(open.capture.rows.empty());
        EXPECT_EQ(open.calls[KRN_OP_READ], 0);
        ++counter.runs;

        // Every kernel block (row buffer, color entries, palette) is taken before the
        // first row: a refusal is -1 with no row delivered.
        for (int64_t k = 1; k <= clean.calls[KRN_OP_ALLOC]; ++k, ++counter.runs) {
            SCOPED_TRACE("krnAlloc " + std::to_string(k));
            Load l = loadWith(path, f.rowBytes, [k] { krnTestFailNth(KRN_OP_ALLOC, k); });
            EXPECT_EQ(l.capture.status, FLT_NO_MEMORY);
            EXPECT_TRUE(l.capture.rows.empty());
        }

        // The table's block (buckets and a node per color line) is the first small
        // block: -1. A color name that cannot be copied is a color that does not parse.
        for (int64_t k = 1; k <= clean.heapCalls; ++k, ++counter.runs) {
            SCOPED_TRACE("heap block " + std::to_string(k));
            Load l = loadWith(path, f.rowBytes, [k] { nothrowheap::reset(k); });
            if (k == 1) {
                EXPECT_EQ(l.capture.status, FLT_NO_MEMORY);
                EXPECT_TRUE(l.capture.rows.empty());
            } else {
                EXPECT_TRUE(l.capture.status == FLT_SUCCESS || l.capture.status == FLT_CORRUPT_DATA)
                    << l.capture.status;
                expectRowsBeforeFailure(l, clean);
            }
        }

        // A file that cannot be read past some byte loads as the file cut there.
        const int64_t reads = clean.calls[KRN_OP_READ];
        for (int64_t k = 1; k <= reads; ++k, ++counter.runs) {
            SCOPED_TRACE("krnRead from " + std::to_string(k));
            Load l = loadWith(path, f.rowBytes, [k] { krnTestFailFrom(KRN_OP_READ, k); });
            const std::string cutPath = fixture("sweep-cut.xpm", f.text.substr(0, static_cast<std::size_t>(k - 1)));
            Load cut = loadWith(cutPath, f.rowBytes, [] {});
            EXPECT_EQ(l.capture.status, cut.capture.status);
            EXPECT_EQ(l.capture.rows, cut.capture.rows);
            expectRowsBeforeFailure(l, clean);
        }

        // One read that fails and the next that works: inside the values string it
        // is -13; later the load stops with -7 or, where the reader only skips, goes on.
        int64_t valuesReads = 0;
        for (int quotes = 0; valuesReads < static_cast<int64_t>(f.text.size()) && quotes < 2; ++valuesReads)
            quotes += f.text[static_cast<std::size_t>(valuesReads)] == '"';
        for (int64_t k = 1; k <= reads; ++k, ++counter.runs) {
            SCOPED_TRACE("krnRead " + std::to_string(k));
            Load l = loadWith(path, f.rowBytes, [k] { krnTestFailNth(KRN_OP_READ, k); });
            if (k <= valuesReads) {
                EXPECT_EQ(l.capture.status, FLT_INVALID_PARAMETER);
            } else {
                EXPECT_TRUE(l.capture.status == FLT_SUCCESS || l.capture.status == FLT_CORRUPT_DATA)
                    << l.capture.status;
            }
            expectRowsBeforeFailure(l, clean);
        }
    }
}

// In X11 reading a failed read ends the file there, as a stdio reader's error does: a
// read that fails once, or from some byte on, loads as the file cut before that byte,
// with nothing read behind it, except that a load the cut file would finish fails with
// -7 (after every row, where the read of the last row's closing quote mark fails). The
// fault is the read, at the offset of its byte.
TEST_F(LoadSweep, X11ReadingEndsAtAFailedRead) {
    RunCounter counter{"loads in X11 reading"};
    for (const ValidFile &f : validFiles()) {
        SCOPED_TRACE(f.what);
        const std::string path = fixture("sweep.xpm", f.text);
        XpmReadOptions options = readOptions(FLT_READ_X11);
        const Load clean = loadWith(
            path, f.rowBytes, [] {}, &options);
        ASSERT_EQ(clean.capture.status, FLT_SUCCESS);
        const int64_t reads = clean.calls[KRN_OP_READ];
        for (int64_t k = 1; k <= reads; ++k) {
            SCOPED_TRACE("krnRead " + std::to_string(k));
            XpmReadOptions cutOptions = readOptions(FLT_READ_X11);
            const std::string cutPath = fixture("sweep-cut.xpm", f.text.substr(0, static_cast<std::size_t>(k - 1)));
            const Load cut = loadWith(
                cutPath, f.rowBytes, [] {}, &cutOptions);
            const StatusCode expected = cut.capture.status == FLT_SUCCESS ? FLT_CORRUPT_DATA : cut.capture.status;
            for (bool from : {false, true}) {
                XpmReadOptions failed = readOptions(FLT_READ_X11);
                const Load l = loadWith(
                    path, f.rowBytes,
                    [k, from] { from ? krnTestFailFrom(KRN_OP_READ, k) : krnTestFailNth(KRN_OP_READ, k); }, &failed);
                EXPECT_EQ(l.capture.status, expected) << (from ? "failing from there" : "failing once");
                EXPECT_EQ(l.capture.rows, cut.capture.rows);
                EXPECT_EQ(l.calls[KRN_OP_READ], k) << "read on past a failed read";
                EXPECT_EQ(failed.failReason, FLT_FAULT_READ);
                EXPECT_EQ(failed.failOffset, static_cast<uint32_t>(k - 1));
                ++counter.runs;
            }
        }
    }
}

// The probe in either reading refuses the file (-9) when any of its reads fails, and
// X11 reading's names the read.
TEST_F(LoadSweep, AProbeRefusesAFailedRead) {
    RunCounter counter{"probes"};
    for (const ValidFile &f : validFiles()) {
        SCOPED_TRACE(f.what);
        const std::string path = fixture("probe-sweep.xpm", f.text);
        auto probe = [&path](XpmReadOptions *options, int64_t failAt, int64_t *reads) {
            const int32_t handle = openFile(path, KRN_OPEN_READ);
            EXPECT_GT(handle, 0);
            FileInfo info{};
            krnTestReset();
            if (failAt > 0) krnTestFailNth(KRN_OP_READ, failAt);
            const StatusCode status = infoWithOnHandle(handle, info, options);
            *reads = krnTestCallCount(KRN_OP_READ);
            krnTestReset();
            EXPECT_EQ(krnClose(handle), 0);
            return status;
        };
        int64_t reads = 0;
        XpmReadOptions options = readOptions(FLT_READ_X11);
        ASSERT_EQ(probe(&options, 0, &reads), FLT_SUCCESS);
        for (int64_t k = 1; k <= reads; ++k, ++counter.runs) {
            SCOPED_TRACE("krnRead " + std::to_string(k));
            int64_t ignored = 0;
            EXPECT_EQ(probe(nullptr, k, &ignored), FLT_FAILURE);
            options = readOptions(FLT_READ_X11);
            EXPECT_EQ(probe(&options, k, &ignored), FLT_FAILURE);
            EXPECT_EQ(options.failReason, FLT_FAULT_READ);
        }
    }
}

// The hand-written file, block by block: which small block is which, and what its
// failure does.
TEST_F(LoadSweep, EachSmallBlockOfALoad) {
    const ValidFile f = validFiles().front();
    const std::string path = fixture("blocks.xpm", f.text);
    struct Case {
        int64_t block;
        const char *what;
        StatusCode status;
        std::size_t rows;
    };
    // Blocks in order: the table's block, with the bucket array and the three lines'
    // nodes; line b: the name copy; line c: the copy of white (None needs no copy).
    const Case cases[] = {
        {1, "the table's block", FLT_NO_MEMORY, 0},
        {2, "copy of the name of b", FLT_SUCCESS, 3},
        {3, "copy of white", FLT_SUCCESS, 3},
    };
    const Load clean = loadWith(path, f.rowBytes, [] {});
    ASSERT_EQ(clean.heapCalls, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Load l = loadWith(path, f.rowBytes, [&c] { nothrowheap::reset(c.block); });
        EXPECT_EQ(l.capture.status, c.status);
        EXPECT_EQ(l.capture.rows.size(), c.rows);
        if (c.block == 2) {  // the name that could not be copied gives the unparsed gray
            ASSERT_EQ(l.capture.paletteRgb().size(), 3u);
            EXPECT_EQ(l.capture.paletteRgb()[1], (std::vector<int>{128, 128, 128}));
        }
    }
}

// A line of many color keys enters its code once: a node per key would grow one
// bucket's chain with the file, and a code behind that chain in the same bucket (ab
// and ba have one byte sum) would cost a walk over all of it for every pixel. The
// table's block has a node per line; a further node would be a heap block of its own.
// The rows of the two-character codes take one block more.
TEST_F(LoadSweep, ManyColorKeysOfOneLineTakeOneNode) {
    std::string keys;
    for (int k = 0; k < 20000; ++k) keys += "m #000000 ";
    const std::string text = "/* XPM */\n\"4 2 2 2\",\n\"ab c red\",\n\"ba " + keys +
                             "g #0000FF\",\n"
                             "\"abbaabab\",\n\"babaabba\"\n};\n";
    const Load l = loadWith(fixture("keys.xpm", text), 4, [] {});
    ASSERT_EQ(l.capture.status, FLT_SUCCESS);
    EXPECT_EQ(l.heapCalls, 3) << "the table's block (one node per line), the copy of red and the rows of codes";
    EXPECT_EQ(l.capture.rows, (std::vector<std::vector<uint8_t>>{{0, 1, 0, 0}, {1, 1, 0, 1}}));
    EXPECT_EQ(l.capture.paletteRgb()[1], (std::vector<int>{0, 0, 255})) << "the last color key still wins";
}

// ---- saves ----------------------------------------------------------------------------

struct SaveFixture {
    const char *name;
    int32_t bitsPerPixel;
    uint32_t width;
    int32_t height;
    uint32_t colors;
    uint32_t rowOrder;
};

const SaveFixture kSaveFixtures[] = {
    {"8 bits, one character", 8, 3, 2, 2, 1},
    {"8 bits, two characters, bottom up", 8, 4, 3, 100, 0},
    {"16 bits", 16, 2, 2, 0, 1},
    {"24 bits, bottom up", 24, 3, 2, 0, 2},
    {"32 bits", 32, 2, 1, 0, 1},
};

struct Save {
    explicit Save(const SaveFixture &f) : host(f.bitsPerPixel, f.width, f.height, f.colors) {}
    FakeHost host;
    StatusCode status = 0;
    std::string text;
    int64_t calls[KRN_OP_COUNT] = {};
    int64_t heapCalls = 0;
};

template <class Arm>
void saveWith(Save &s, Arm arm) {
    const std::string path = scratchPath("sweep-out.xpm");
    std::remove(path.c_str());
    s.host.calls.clear();
    krnTestReset();
    nothrowheap::reset();
    arm();
    s.status = s.host.save(path);
    for (int op = 0; op < KRN_OP_COUNT; ++op) s.calls[op] = krnTestCallCount(op);
    s.heapCalls = nothrowheap::calls;
    nothrowheap::reset();
    krnTestReset();
    s.text = fileExists(path) ? readFile(path) : std::string();
    EXPECT_EQ(krnTestOpenHandles(), 0) << "the file left open";
    EXPECT_EQ(krnTestLiveBlocks(), 0) << "a kernel block left allocated";
}

Save saveOf(const SaveFixture &f) {
    Save s(f);
    s.host.bitmap.rowOrder = f.rowOrder;
    for (std::size_t i = 0; i < s.host.pixels.size(); ++i) s.host.pixels[i] = static_cast<uint8_t>(i * 29 + 3);
    return s;
}

// A failed save ended row fetching once and left a file that the whole one begins with.
void expectCutShort(const Save &s, const Save &clean, StatusCode status) {
    EXPECT_EQ(s.status, status);
    EXPECT_EQ(s.host.endCalls(), 1);
    EXPECT_LT(s.text.size(), clean.text.size());
    EXPECT_EQ(clean.text.compare(0, s.text.size(), s.text), 0) << "the file holds text the whole save does not";
}

class SaveSweep : public KernelTest {};

TEST_F(SaveSweep, EveryFailingCallOfEverySave) {
    RunCounter counter{"saves"};
    for (const SaveFixture &f : kSaveFixtures) {
        SCOPED_TRACE(f.name);
        Save clean = saveOf(f);
        saveWith(clean, [] {});
        ASSERT_EQ(clean.status, FLT_SUCCESS);
        ASSERT_EQ(clean.calls[KRN_OP_OPEN], 1);

        Save open = saveOf(f);
        saveWith(open, [] { krnTestFailNth(KRN_OP_OPEN, 1); });
        EXPECT_EQ(open.status, FLT_OPEN_FAILED);
        EXPECT_TRUE(open.host.calls.empty());
        EXPECT_FALSE(fileExists(scratchPath("sweep-out.xpm")));
        ++counter.runs;

        // A write that fails once, and a disk that stays full from that write on.
        for (int64_t k = 1; k <= clean.calls[KRN_OP_WRITE]; ++k) {
            SCOPED_TRACE("krnWrite " + std::to_string(k));
            Save once = saveOf(f);
            saveWith(once, [k] { krnTestFailNth(KRN_OP_WRITE, k); });
            expectCutShort(once, clean, FLT_FAILURE);
            EXPECT_EQ(once.calls[KRN_OP_WRITE], k) << "written on after a failed write";
            Save full = saveOf(f);
            saveWith(full, [k] { krnTestFailFrom(KRN_OP_WRITE, k); });
            expectCutShort(full, clean, FLT_FAILURE);
            counter.runs += 2;
        }

        // The saver takes no kernel block; its one small block is the code block.
        EXPECT_EQ(clean.calls[KRN_OP_ALLOC], 0);
        for (int64_t k = 1; k <= clean.heapCalls; ++k, ++counter.runs) {
            SCOPED_TRACE("heap block " + std::to_string(k));
            Save s = saveOf(f);
            saveWith(s, [k] { nothrowheap::reset(k); });
            expectCutShort(s, clean, FLT_NO_MEMORY);
        }

        // getRows failing at each row: the file keeps the rows before it and the
        // failed row's opening quote.
        std::size_t rowStart = clean.text.find("/* pixels */\n") + 13;
        for (int32_t walked = 0; walked < f.height; ++walked, ++counter.runs) {
            SCOPED_TRACE("getRows fails at row " + std::to_string(walked));
            Save s = saveOf(f);
            s.host.failRow = f.rowOrder == 1 ? walked : f.height - 1 - walked;
            saveWith(s, [] {});
            expectCutShort(s, clean, FLT_FAILURE);
            EXPECT_EQ(s.text, clean.text.substr(0, rowStart + 1));
            rowStart = clean.text.find("\",\n", rowStart) + 3;
        }
    }
}

}  // namespace

// hostile_test.cpp: inputs of the kinds that have broken XPM readers before, one table
// row per kind with the status it must give, files cut at every offset and bytes NUL
// and 0xFF put at every offset of valid files, and the saver against targets that
// cannot take the file. Every load is bounded by the file's length.
#include <xpmfilter/xpmfilter.h>
#include "support/load_capture.h"
#include "support/save_host.h"
#include "support/test_support.h"
#include "support/valid_files.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// A host that grants kernel blocks of up to 256 MiB, so that a file announcing a
// huge row is refused by the kernel (-1) instead of taking the machine's memory.
class Hostile : public KernelTest {
protected:
    // The base fixture is set up before the limit is put on, and TearDown changes the limit back
    // before the base is torn down, so the limit lies wholly inside the base fixture's lifetime.
    // 256ll << 20 is 268435456 bytes.
    void SetUp() override {
        KernelTest::SetUp();
        krnTestLimitAlloc(256ll << 20);
    }
    void TearDown() override {
        krnTestLimitAlloc(-1);
        KernelTest::TearDown();
    }
};

// Holds no quote mark, so the first quote of any text built on it belongs to the values string,
// and the header followed by a bare closing brace is a file with no string at all.
const std::string kHeader = "/* XPM */\nstatic char *x[] = {\n";

// Nothing is escaped: a quote mark inside s goes into the file as it is and ends the string early,
// which the row with a quote in a pixel code relies on.
std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// A file of the header and the given quoted lines, comma separated, with no closing.
std::string lines(const std::vector<std::string> &ls) {
    // The last string gets a newline but no comma, so a caller that goes on behind it must add its
    // own, as the rows with a comment between two pixel rows do. An empty list gives the header
    // alone.
    std::string t = kHeader;
    for (std::size_t i = 0; i < ls.size(); ++i) t += quoted(ls[i]) + (i + 1 < ls.size() ? ",\n" : "\n");
    return t;
}

// Decides which refusal two rows expect. 2147483647 pixels of 4 bytes make 8589934588 bytes and
// 1431655766 pixels of 3 bytes make 4294967298, both above 2^32. A 64-bit size can hold them, so
// the request is made and refused as FLT_NO_MEMORY; with a 32-bit size the expected status is
// FLT_UNSUPPORTED_FORMAT.
const bool k64 = sizeof(std::size_t) == 8;

struct Row {
    const char *what;
    // The whole file byte for byte. It is a std::string because some rows contain NUL bytes, at
    // which a C string would end.
    std::string text;
    StatusCode status;
    // Rows that arrived before a failure count too: the height of 2^31-1 with two rows in the file
    // expects FLT_CORRUPT_DATA and 2.
    int rows;  // rows delivered; -1: not looked at
};

// A size that is a lie but fits the allocation limit is found out only at the data: 65536 x 65536
// x 7 is far beyond 32 bits, yet the load gets as far as a row that is too short and ends with
// FLT_CORRUPT_DATA. A width of 2147483647 is above the limit even at one byte a pixel and gives
// FLT_NO_MEMORY. Surplus characters in a row are accepted ("abba" at width 2), but not when a
// comma is among them ("aa,a").
std::vector<Row> hostileRows() {
    const std::string big = "2147483647";
    // The 7 characters of "1 1 1 1" padded with 73 blanks to exactly 80, the longest values string
    // the table expects to load. One more blank makes 81 and FLT_INVALID_PARAMETER, so the two
    // rows hold the limit from both sides.
    std::string values80 = "1 1 1 1";
    values80.resize(80, ' ');
    const std::string x39(39, 'x');
    // Texts with a NUL byte are built with an explicit length, since the constructor from a plain
    // literal would stop at the NUL: "1 1\0 1 1" needs its 8. When such a literal is edited, its
    // length must be changed with it.
    return {
        // Sizes.
        {"width x height x cpp overflows 32 bits", lines({"65536 65536 1 7", "abcdefg c red", "abcdefg"}),
         FLT_CORRUPT_DATA, 0},
        {"width x height x cpp overflows 64 bits", lines({big + " " + big + " 1 7", "abcdefg c red", "abcdefg"}),
         FLT_NO_MEMORY, 0},
        {"width x 4 bytes overflows 32 bits", lines({big + " 1 4294967295 2", "..", "..."}),
         k64 ? FLT_NO_MEMORY : FLT_UNSUPPORTED_FORMAT, 0},
        {"width x 3 bytes overflows 32 bits", lines({"1431655766 1 65536 2", ".. c red", "...."}),
         k64 ? FLT_NO_MEMORY : FLT_UNSUPPORTED_FORMAT, 0},
        {"width 2^31-1", lines({big + " 1 1 1", "a c red", "aaaa"}), FLT_NO_MEMORY, 0},
        {"height 2^31-1 with two rows", lines({"1 " + big + " 1 1", "a c red", "a", "a"}), FLT_CORRUPT_DATA, 2},
        {"width 0", lines({"0 2 1 1", "a c red", "", ""}), FLT_SUCCESS, 2},
        {"height 0", lines({"1 0 1 1", "a c red"}), FLT_SUCCESS, 0},
        {"width and height 0", lines({"0 0 1 1", "a c red"}), FLT_SUCCESS, 0},
        {"negative width", lines({"-1 1 1 1", "a c red", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"negative height", lines({"1 -1 1 1", "a c red", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"width -2^31", lines({"-2147483648 1 1 1", "a c red", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"0 colors", lines({"1 1 0 1", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"negative chars per pixel", lines({"1 1 1 -1", "a c red", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"8 chars per pixel", lines({"1 1 1 8", "abcdefgh c red", "abcdefgh"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"2^31-1 chars per pixel", lines({"1 1 1 " + big, "a c red", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        // Color counts.
        {"4294967295 colors, one color line", lines({"1 1 4294967295 1", "a c red", "a"}), FLT_CORRUPT_DATA, 0},
        {"256 colors, one color line", lines({"1 1 256 2", "aa c red", "aa"}), FLT_CORRUPT_DATA, 0},
        {"more colors than fit 32 bits: saturated", lines({"1 1 99999999999999999999 1", "a c red", "a"}),
         FLT_CORRUPT_DATA, 0},
        {"a width beyond 32 bits: saturated", lines({"99999999999 1 1 1", "a c red", "a"}), FLT_NO_MEMORY, 0},
        // The values string.
        {"values string of 80 characters", lines({values80, "a c red", "a"}), FLT_SUCCESS, 1},
        {"values string of 81 characters", lines({values80 + " ", "a c red", "a"}), FLT_INVALID_PARAMETER, 0},
        {"NUL inside the values string", lines({std::string("1 1\0 1 1", 8), "a c red", "a"}), FLT_UNSUPPORTED_FORMAT,
         0},
        {"no quote at all", kHeader + "};\n", FLT_INVALID_PARAMETER, 0},
        {"empty file", "", FLT_INVALID_PARAMETER, 0},
        // Comments and strings left open.
        {"unterminated comment before the values", kHeader + "/* \"1 1 1 1\",\n", FLT_INVALID_PARAMETER, 0},
        {"unterminated comment in the colors", kHeader + "\"1 1 2 1\",\n\"a c red\",\n/* \"b c blue\"",
         FLT_CORRUPT_DATA, 0},
        {"unterminated comment between rows", lines({"1 2 1 1", "a c red", "a"}) + ",\n/* \"a\"\n", FLT_CORRUPT_DATA,
         1},
        {"unterminated values string", kHeader + "\"1 1 1 1,\n{ a c red },\n", FLT_INVALID_PARAMETER, 0},
        {"unterminated color line", kHeader + "\"1 1 1 1\",\n\"a c red", FLT_CORRUPT_DATA, 0},
        {"unterminated last row", kHeader + "\"1 1 1 1\",\n\"a c red\",\n\"a", FLT_SUCCESS, 1},
        {"unterminated row before the last", kHeader + "\"1 2 1 1\",\n\"a c red\",\n\"a", FLT_CORRUPT_DATA, 1},
        {"comment opener as the last bytes, after the rows", lines({"1 1 1 1", "a c red", "a"}) + "/*", FLT_SUCCESS, 1},
        {"comment opener as the last bytes, in the colors", kHeader + "\"1 1 1 1\",\n/*", FLT_CORRUPT_DATA, 0},
        {"comment opener as the last bytes, before the values", kHeader + "/*", FLT_INVALID_PARAMETER, 0},
        {"a lone slash as the last byte", kHeader + "\"1 1 1 1\",\n/", FLT_CORRUPT_DATA, 0},
        // Rows.
        {"row shorter than the width", lines({"3 1 1 1", "a c red", "aa"}), FLT_CORRUPT_DATA, 0},
        {"row shorter than the width, then a row", lines({"3 2 1 1", "a c red", "aa", "aaa"}), FLT_CORRUPT_DATA, 0},
        {"row longer than the width", lines({"2 2 2 1", "a c red", "b c blue", "abba", "ba"}), FLT_SUCCESS, 2},
        {"row longer than the width, holding a comma", lines({"2 2 1 1", "a c red", "aa,a", "aa"}), FLT_CORRUPT_DATA,
         1},
        {"fewer rows than the height", lines({"1 3 1 1", "a c red", "a"}), FLT_CORRUPT_DATA, 1},
        {"undefined pixel code in the last row", lines({"2 2 1 1", "a c red", "aa", "az"}), FLT_CORRUPT_DATA, 1},
        {"undefined two-character group", lines({"1 1 300 2", "..", "..z."}), FLT_CORRUPT_DATA, 0},
        // Color lines.
        {"color line with no key", lines({"1 1 1 1", "a", "a"}), FLT_CORRUPT_DATA, 0},
        {"color line with a key and no specification", lines({"1 1 1 1", "a c", "a"}), FLT_CORRUPT_DATA, 0},
        {"color line with only a symbolic name", lines({"1 1 1 1", "a s sym", "a"}), FLT_CORRUPT_DATA, 0},
        {"color line ending the file after its code", kHeader + "\"1 1 1 1\",\n\"a", FLT_CORRUPT_DATA, 0},
        {"color line ending the file after its key", kHeader + "\"1 1 1 1\",\n\"a c", FLT_CORRUPT_DATA, 0},
        {"key longer than 2 characters", lines({"1 1 1 1", "a color blue", "a"}), FLT_SUCCESS, 1},
        {"specification of 39 characters", lines({"1 1 1 1", "a m " + x39 + " c #0000FF", "a"}), FLT_SUCCESS, 1},
        {"specification of 40 characters", lines({"1 1 1 1", "a m " + x39 + "x c #0000FF", "a"}), FLT_SUCCESS, 1},
        {"specification of 1000 characters", lines({"1 1 1 1", "a c #" + std::string(999, 'F'), "a"}), FLT_SUCCESS, 1},
        {"code of 7 characters with blanks and a comment opener", lines({"1 1 1 7", "a /*\tb* c red", "a /*\tb*"}),
         FLT_SUCCESS, 1},
        // A quote mark in a code ends the string for the character reader, so the /*
        // behind it opens a comment that runs to the end of the file.
        {"a quote and a comment opener in a code", lines({"1 1 1 7", "a \"/*\tb c red", "a \"/*\tb"}), FLT_CORRUPT_DATA,
         0},
        // Bytes 0 and 0xFF.
        {"NUL and 0xFF as pixel codes",
         lines({"2 1 2 1", std::string("\0 c red", 7), "\xff c blue", std::string("\0\xff", 2)}), FLT_SUCCESS, 1},
        {"NUL and 0xFF in comments and specifications",
         kHeader + std::string("/*\0\xff*/\"1 1 1 1\",\n\"a c #\0\xff\",\n/*\xff\0*/\"a\"", 38), FLT_SUCCESS, 1},
        {"0xFF bytes only", std::string(4096, '\xff'), FLT_INVALID_PARAMETER, 0},
        {"NUL bytes only", std::string(4096, '\0'), FLT_INVALID_PARAMETER, 0},
        // Size.
        {"8 MiB of comment before the values",
         "/* XPM */\n/*" + std::string(8 << 20, '*') + "*/\n" + lines({"1 1 1 1", "a c red", "a"}), FLT_SUCCESS, 1},
        {"8 MiB of comment between rows",
         lines({"1 2 1 1", "a c red", "a"}) + ",/*" + std::string(8 << 20, 'x') + "*/\"a\"", FLT_SUCCESS, 2},
        {"8 MiB of comment never closed", "/* XPM */\n/*" + std::string(8 << 20, ' '), FLT_INVALID_PARAMETER, 0},
    };
}

TEST_F(Hostile, EachKindOfHostileFileGivesItsStatus) {
    for (const Row &row : hostileRows()) {
        SCOPED_TRACE(row.what);
        LoadCapture c;
        c.rowBytes = 0;  // rows are counted, not copied: some are announced as huge
        StatusCode status = loadInto(fixture("hostile.xpm", row.text), c);
        EXPECT_EQ(status, row.status);
        // The test for a negative count has to come before the cast, which would turn -1 into the
        // largest size_t.
        if (row.rows >= 0) {
            EXPECT_EQ(c.rows.size(), static_cast<std::size_t>(row.rows));
        }
        // Checked whatever the status was: a refused load must have closed its file and freed its
        // blocks just like one that succeeds.
        EXPECT_EQ(krnTestOpenHandles(), 0);
        EXPECT_EQ(krnTestLiveBlocks(), 0);
    }
}

// The colors that the limit rows resolve to: a key of three letters is cut at two and
// its third letter dropped; a specification of 40 characters runs into a next key.
TEST_F(Hostile, KeysAndSpecificationsAtTheirLimits) {
    const std::string x39(39, 'x');
    struct Case {
        const char *what;
        std::string line;
        std::vector<int> rgb;
    };
    // Each expected color differs from what a wrong reading would give. If "color" counted as the
    // c key, the first case would be blue instead of red. In the third, the 40th x begins a key,
    // so the c behind it no longer serves as one and its blue is lost. In the last, a run of F
    // digits read as hex would be white, not the gray of 128.
    const Case cases[] = {
        {"key color: key co, specification or, an unknown name", "a color blue", {255, 0, 0}},
        {"39 characters, then the c key", "a m " + x39 + " c #0000FF", {0, 0, 255}},
        {"40 characters: the 40th begins a key", "a m " + x39 + "x c #0000FF", {255, 0, 0}},
        {"1000 characters behind a c key: cut, not parsed as hex", "a c #" + std::string(999, 'F'), {128, 128, 128}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        LoadCapture c;
        c.rowBytes = 1;
        ASSERT_EQ(loadInto(fixture("limit.xpm", lines({"1 1 1 1", k.line, "a"})), c), FLT_SUCCESS);
        // An assertion rather than an expectation, because the next line reads entry 0 and an
        // empty palette has none.
        ASSERT_EQ(c.paletteRgb().size(), 1u);
        EXPECT_EQ(c.paletteRgb()[0], k.rgb);
    }
}

// Where each row's last pixel character stands: behind it, the row is complete. The
// rows are the strings behind the values string and the color lines (256 of them in
// the direct-color layout), found outside comments.
std::vector<std::size_t> rowEnds(const std::string &text) {
    // One entry per string: the index of its opening quote and the number of characters between
    // its quotes. The text must have every comment and string closed, because a failed find gives
    // npos, and stepping past that wraps the index round to the start of the text.
    std::vector<std::size_t> opens, lengths;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Comments are tested first, so quotes inside them are not taken for strings. A comment
        // opener inside a string goes unseen, because the other branch jumps from the opening
        // quote straight to the closing one.
        if (text.compare(at, 2, "/*") == 0) {
            at = text.find("*/", at + 2) + 1;
        } else if (text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            opens.push_back(at);
            lengths.push_back(close - at - 1);
            at = close;
        }
    }
    unsigned colors = 0;
    // Skipped fields (%*d) are not counted in sscanf's result, so reading the color count alone
    // gives 1. The at() throws if no string was found, where plain indexing would read out of
    // bounds.
    EXPECT_EQ(std::sscanf(text.c_str() + opens.at(0) + 1, "%*d %*d %u", &colors), 1);
    std::vector<std::size_t> ends;
    // String 0 is the values string and the color lines follow it: with 2 colors the first row is
    // string 3, with 300 it is string 257. Every string after that is taken for a row, so a valid
    // file must have none behind its last row. An opening quote at 50 with two characters gives 50
    // + 2 = 52, the index of the second character.
    for (std::size_t k = 1 + (colors <= 256 ? colors : 256); k < opens.size(); ++k)
        ends.push_back(opens[k] + lengths[k]);
    return ends;
}

TEST_F(Hostile, FilesCutAtEveryOffset) {
    for (const ValidFile &v : validFiles()) {
        SCOPED_TRACE(v.what);
        const std::vector<std::size_t> ends = rowEnds(v.text);
        // A plain search that does not skip comments: the first quote in a valid file has to be
        // the one that opens its values string.
        const std::size_t valuesOpen = v.text.find('"');
        const std::size_t valuesClose = v.text.find('"', valuesOpen + 1);
        LoadCapture whole;
        whole.rowBytes = v.rowBytes;
        // The uncut file supplies the rows that the cut ones are compared with, so the test stops
        // here if it does not load.
        ASSERT_EQ(loadInto(fixture("whole.xpm", v.text), whole), FLT_SUCCESS);
        // Runs from the empty file up to and including the full length, so the last round is the
        // uncut file and must succeed.
        for (std::size_t cut = 0; cut <= v.text.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            LoadCapture c;
            c.rowBytes = v.rowBytes;
            StatusCode status = loadInto(fixture("cut.xpm", v.text.substr(0, cut)), c);
            std::size_t complete = 0;
            while (complete < ends.size() && cut > ends[complete]) ++complete;
            // A cut equal to valuesClose still lacks the closing quote of the values string, hence
            // the <=. The last row needs no closing quote: the load succeeds as soon as its last
            // character is there.
            const StatusCode expected = cut <= valuesClose       ? FLT_INVALID_PARAMETER
                                        : complete < ends.size() ? FLT_CORRUPT_DATA
                                                                 : FLT_SUCCESS;
            EXPECT_EQ(status, expected);
            // Has to stop the test on a mismatch, since the loop below indexes the rows of the
            // whole file by the count of the cut one.
            ASSERT_EQ(c.rows.size(), cut <= valuesClose ? 0 : complete);
            for (std::size_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(c.rows[y], whole.rows[y]);
            ASSERT_EQ(krnTestOpenHandles(), 0);
            ASSERT_EQ(krnTestLiveBlocks(), 0);
        }
    }
}

// A NUL or 0xFF byte put in at every offset, or in place of every byte: whatever it
// breaks, the load ends with one of the loader's statuses and holds nothing.
TEST_F(Hostile, NulAndFFAtEveryOffset) {
    for (const ValidFile &v : validFiles()) {
        SCOPED_TRACE(v.what);
        LoadCapture whole;
        whole.rowBytes = v.rowBytes;
        ASSERT_EQ(loadInto(fixture("whole.xpm", v.text), whole), FLT_SUCCESS);
        for (char bad : {'\0', '\xff'}) {
            for (std::size_t at = 0; at < v.text.size(); ++at) {
                // Putting the byte in shifts everything behind it by one, while replacing keeps
                // the length and destroys a character. The two break codes, counts and delimiters
                // in different ways.
                for (bool replace : {false, true}) {
                    std::string text = v.text;
                    if (replace)
                        text[at] = bad;
                    else
                        text.insert(at, 1, bad);
                    LoadCapture c;
                    c.rowBytes = v.rowBytes;
                    StatusCode status = loadInto(fixture("spoiled.xpm", text), c);
                    // No exact status is predicted, because the effect depends on where the byte
                    // lands: inside a comment it may do no harm, inside the values string it may
                    // ruin a number. FLT_NO_MEMORY, FLT_OPEN_FAILED and FLT_FAILURE are not
                    // accepted.
                    ASSERT_TRUE(status == FLT_SUCCESS || status == FLT_CORRUPT_DATA ||
                                status == FLT_INVALID_PARAMETER || status == FLT_UNSUPPORTED_FORMAT)
                        << status << " at " << at;
                    ASSERT_LE(c.rows.size(), whole.rows.size());
                    ASSERT_EQ(krnTestOpenHandles(), 0);
                    ASSERT_EQ(krnTestLiveBlocks(), 0);
                }
            }
        }
    }
}

// ---- the saver against targets that cannot take the file --------------------------

TEST_F(Hostile, SaveTargetsThatCannotTakeTheFile) {
    const std::string dir = scratchPath("a-directory");
    std::filesystem::create_directory(fsPath(dir));
    // Serves twice: as the parent in a path that cannot exist, and at the end as proof that the
    // failed save left its content alone.
    const std::string plain = fixture("plain-file", "x");
    struct Target {
        const char *what;
        std::string path;
        StatusCode status;
        // The end callback is due once when the save got past opening the target and failed later,
        // and not at all when the opening itself failed.
        int endCalls;
    };
    const Target targets[] = {
#ifndef _WIN32  // devices and files that POSIX systems alone have
        {"a full device", "/dev/full", FLT_FAILURE, 1},
        {"a file that opens but takes no write", "/proc/version", FLT_FAILURE, 1},
#endif
        {"a file in a directory that does not exist", scratchPath("missing/out.xpm"), FLT_OPEN_FAILED, 0},
        {"a directory", dir, FLT_OPEN_FAILED, 0},
        {"a file below a plain file", plain + "/out.xpm", FLT_OPEN_FAILED, 0},
        {"an empty name", "", FLT_OPEN_FAILED, 0},
    };
    for (const Target &t : targets) {
        for (int32_t bitsPerPixel : {8, 24}) {
            SCOPED_TRACE(std::string(t.what) + ", " + std::to_string(bitsPerPixel) + " bits");
            // A new host for each save, so that its count of end calls starts afresh.
            FakeHost host(bitsPerPixel, 300, 4, 100);
            EXPECT_EQ(host.save(t.path), t.status);
            EXPECT_EQ(host.endCalls(), t.endCalls);
            EXPECT_EQ(krnTestOpenHandles(), 0);
        }
    }
    // Looked at after all the saves: cleaning up after a failed save must not remove or change
    // what stood at the target before.
    EXPECT_TRUE(std::filesystem::is_directory(fsPath(dir))) << "the directory survives";
    EXPECT_EQ(readFile(plain), "x");
}

// Callbacks that fail at every row, with every return value a host might give.
TEST_F(Hostile, SaveCallbacksFailingAtEveryRow) {
    for (int32_t bitsPerPixel : {8, 16, 32}) {
        // The rows 0 to 4 are all five of the image, so the failure also strikes at the first row
        // and at the last.
        for (int32_t row = 0; row < 5; ++row) {
            SCOPED_TRACE(std::to_string(bitsPerPixel) + " bits, row " + std::to_string(row));
            FakeHost fails(bitsPerPixel, 3, 5, 70);
            fails.failRow = row;
            EXPECT_EQ(fails.save(), FLT_FAILURE);
            EXPECT_EQ(fails.endCalls(), 1);
            EXPECT_EQ(krnTestOpenHandles(), 0);
        }
        // Whatever the begin callback returns here comes back unchanged as the status of the save,
        // the positive 2 and INT32_MIN included. As the save never began, there is no end call and
        // nothing in the file.
        for (int32_t result : {0, -1, -5, 2, INT32_MIN}) {
            FakeHost begin(bitsPerPixel, 3, 5, 70);
            begin.beginResult = result;
            EXPECT_EQ(begin.save(), result);
            EXPECT_EQ(begin.endCalls(), 0);
            EXPECT_EQ(begin.file(), "");
            EXPECT_EQ(krnTestOpenHandles(), 0);
        }
        // An exception thrown while rows are being fetched must come back as a plain FLT_FAILURE.
        // The save had begun by then, so the end call is still owed once and the handle must be
        // closed.
        FakeHost throws(bitsPerPixel, 3, 5, 70);
        throws.throwInGetRows = true;
        EXPECT_EQ(throws.save(), FLT_FAILURE);
        EXPECT_EQ(throws.endCalls(), 1);
        EXPECT_EQ(krnTestOpenHandles(), 0);
    }
}

}  // namespace

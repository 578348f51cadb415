// char_reader_test.cpp: the comment-aware character reader: what it delivers for a
// table of texts, its quoting state, the push-back slot, resets and failed reads.
#include "reader/char_reader.h"
#include "support/test_support.h"

#include <string>

using namespace testsupport;

namespace {

class CharReader : public KernelTest {
protected:
    void TearDown() override {
        if (handle_ > 0) {
            EXPECT_EQ(krnClose(handle_), 0);
        }
        KernelTest::TearDown();
    }
    // Opens a scratch file holding text and resets the reader.
    int32_t open(std::string_view text) {
        if (handle_ > 0) krnClose(handle_);
        std::u16string name = u16(fixture("reader.txt", text));
        handle_ = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
        EXPECT_GT(handle_, 0);
        rdReset();
        return handle_;
    }
    // Every character up to the end indicator, from the open file or from handle.
    std::string drain(int32_t handle = 0) {
        std::string out;
        for (int32_t c; (c = rdGetChar(handle != 0 ? handle : handle_)) != kEndOfFile;) {
            EXPECT_GE(c, 0);
            EXPECT_LE(c, 255);
            out.push_back(static_cast<char>(c));
            if (out.size() > 1000) break;
        }
        return out;
    }
    int32_t position() { return krnSeek(handle_, 0, 1); }

    int32_t handle_ = -1;
};

TEST_F(CharReader, DeliversTextWithCommentsOutsideStringsRemoved) {
    struct Case {
        std::string text;
        std::string delivered;
        bool inQuoteAfter;
    };
    const Case cases[] = {
        {"", "", false},
        {"/* XPM */\nstatic", "\nstatic", false},
        {"a/b", "a/b", false},
        {"\"/*x*/\"", "\"/*x*/\"", false},               // inside quotes nothing is a comment
        {"\"a/*b\"/*c*/\n", "\"a/*b\"\n", false},
        {"\"open\n/* still inside", "\"open\n/* still inside", true},
        {"/**/x", "x", false},                           // the opener's star closes nothing
        {"/*/ y */z", "z", false},                       // nor does a slash right behind it
        {"/***/x", "x", false},
        {"/* a **/x", "x", false},
        {"/* \"q\" */\n", "\n", false},                  // quotes in a comment flip nothing
        {"/* \" */\n\"1 2\"", "\n\"1 2\"", false},
        {"a/*1*/b/*2*/c", "abc", false},
        {"x\xFF\"\xFF\"", "x\xFF\"\xFF\"", false},       // 0xFF is 255, never the end
        {std::string("a\0b", 3), std::string("a\0b", 3), false},
        // The end of the file inside a comment, right after one, or behind a last slash.
        {"/* open", "", false},
        {"/*", "", false},
        {"/*/", "", false},
        {"ab/*", "ab", false},
        {"a/*b*/", "a", false},
        {"ab/", "ab", false},                            // a last slash is not delivered
        // The byte behind a comment and the pushed-back byte go out unexamined: a quote
        // there does not flip the state, a slash there opens no comment.
        {"/*c*/\"x", "\"x", false},
        {"/\"x\"", "/\"x\"", true},
        {"//*c*/x", "//*c*/x", false},
        {"/*c*//*d*/x", "/*d*/x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        open(c.text);
        EXPECT_EQ(drain(), c.delivered);
        EXPECT_EQ(rdInQuote(), c.inQuoteAfter);
        // Not sticky, yet at the end every further call gives the end indicator again.
        EXPECT_EQ(rdGetChar(handle_), kEndOfFile);
        EXPECT_EQ(rdGetChar(handle_), kEndOfFile);
    }
}

TEST_F(CharReader, PositionStandsBehindTheLastByteTaken) {
    open("ab/c/* x */d\"e");
    EXPECT_EQ(rdGetChar(handle_), 'a');
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(rdGetChar(handle_), 'b');
    EXPECT_EQ(rdGetChar(handle_), '/');
    EXPECT_EQ(position(), 4);  // the c behind the slash is taken, waiting in the slot
    EXPECT_EQ(rdGetChar(handle_), 'c');
    EXPECT_EQ(position(), 4);
    EXPECT_EQ(rdGetChar(handle_), 'd');
    EXPECT_EQ(position(), 12);
    EXPECT_EQ(rdGetChar(handle_), '"');
    EXPECT_EQ(position(), 13);
}

TEST_F(CharReader, SeekKeepsAWaitingByteAndResetDropsIt) {
    open("a/bc\"d");
    EXPECT_EQ(rdGetChar(handle_), 'a');
    EXPECT_EQ(rdGetChar(handle_), '/');
    // A seek leaves the waiting b in the slot; the file then starts over.
    EXPECT_EQ(krnSeek(handle_, 0, KRN_SEEK_SET), 0);
    EXPECT_EQ(rdGetChar(handle_), 'b');
    EXPECT_EQ(rdGetChar(handle_), 'a');
    EXPECT_EQ(rdGetChar(handle_), '/');

    // A reset drops the waiting b and leaves the quoted string.
    rdReset();
    EXPECT_EQ(rdGetChar(handle_), 'c');
    EXPECT_EQ(rdGetChar(handle_), '"');
    EXPECT_TRUE(rdInQuote());
    rdReset();
    EXPECT_FALSE(rdInQuote());
    EXPECT_EQ(rdGetChar(handle_), 'd');
}

TEST_F(CharReader, StateCarriesOverUntilAReset) {
    // Left inside a string, the next file's comment opener is data.
    open("\"abc");
    EXPECT_EQ(drain(), "\"abc");
    EXPECT_TRUE(rdInQuote());
    std::u16string name = u16(fixture("second.txt", "/*x*/y"));
    int32_t second = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    ASSERT_GT(second, 0);
    EXPECT_EQ(drain(second), "/*x*/y");
    EXPECT_EQ(krnClose(second), 0);
}

TEST_F(CharReader, AFailedReadEndsWithoutChangingTheState) {
    struct Case {
        const char *what;
        const char *text;
        int64_t failingRead;  // counted from the first rdGetChar
        std::string before;   // delivered before the failure
        std::string after;    // delivered by the calls after it
    };
    const Case cases[] = {
        {"first byte", "\"ab\"", 1, "", "\"ab\""},
        {"byte after a slash, which is lost", "x/yz", 3, "x", "yz"},
        {"inside a comment, which is abandoned", "/* c */q", 4, "", "c */q"},
        {"byte after a comment", "/**/pq", 5, "", "pq"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.text);
        krnTestFailNth(KRN_OP_READ, c.failingRead);
        EXPECT_EQ(drain(), c.before);
        EXPECT_FALSE(rdInQuote());
        EXPECT_EQ(drain(), c.after);
    }
}

}  // namespace

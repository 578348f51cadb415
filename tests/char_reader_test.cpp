// char_reader_test.cpp: the comment-aware character reader: what it delivers for a
// table of texts, its quoting state, the push-back slot, resets, failed reads, readers
// of their own for two files, and the plain-string reads of the pixel loop.
#include "reader/char_reader.h"
#include "support/test_support.h"

#include <string>

using namespace testsupport;
using namespace xpmfilter;

namespace {

class CharReading : public KernelTest {
protected:
    void TearDown() override {
        if (handle_ > 0) {
            EXPECT_EQ(krnClose(handle_), 0);
        }
        KernelTest::TearDown();
    }
    // Opens a scratch file holding text with a fresh reader on it.
    CharReader &open(std::string_view text) {
        if (handle_ > 0) krnClose(handle_);
        std::u16string name = u16(fixture("reader.txt", text));
        handle_ = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
        EXPECT_GT(handle_, 0);
        reader_ = CharReader{handle_};
        return reader_;
    }
    // Every character up to the end indicator, through the test's reader or another.
    std::string drain() { return drain(reader_); }
    static std::string drain(CharReader &reader) {
        std::string out;
        for (int32_t c; (c = rdGetChar(reader)) != kEndOfFile;) {
            EXPECT_GE(c, 0);
            EXPECT_LE(c, 255);
            out.push_back(static_cast<char>(c));
            if (out.size() > 1000) break;
        }
        return out;
    }
    int32_t position() { return krnSeek(handle_, 0, 1); }
    int32_t next() { return rdGetChar(reader_); }

    int32_t handle_ = -1;
    CharReader reader_;
};

TEST_F(CharReading, DeliversTextWithCommentsOutsideStringsRemoved) {
    struct Case {
        std::string text;
        std::string delivered;
        bool inQuoteAfter;
    };
    const Case cases[] = {
        {"", "", false},
        {"/* XPM */\nstatic", "\nstatic", false},
        {"a/b", "a/b", false},
        {"\"/*x*/\"", "\"/*x*/\"", false},  // inside quotes nothing is a comment
        {"\"a/*b\"/*c*/\n", "\"a/*b\"\n", false},
        {"\"open\n/* still inside", "\"open\n/* still inside", true},
        {"/**/x", "x", false},      // the opener's star closes nothing
        {"/*/ y */z", "z", false},  // nor does a slash right behind it
        {"/***/x", "x", false},
        {"/* a **/x", "x", false},
        {"/* \"q\" */\n", "\n", false},  // quotes in a comment flip nothing
        {"/* \" */\n\"1 2\"", "\n\"1 2\"", false},
        {"a/*1*/b/*2*/c", "abc", false},
        {"x\xFF\"\xFF\"", "x\xFF\"\xFF\"", false},  // 0xFF is 255, never the end
        {std::string("a\0b", 3), std::string("a\0b", 3), false},
        // The end of the file inside a comment, right after one, or behind a last slash.
        {"/* open", "", false},
        {"/*", "", false},
        {"/*/", "", false},
        {"ab/*", "ab", false},
        {"a/*b*/", "a", false},
        {"ab/", "ab", false},  // a last slash is not delivered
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
        EXPECT_EQ(reader_.inQuote, c.inQuoteAfter);
        // Not sticky, yet at the end every further call gives the end indicator again.
        EXPECT_EQ(next(), kEndOfFile);
        EXPECT_EQ(next(), kEndOfFile);
    }
}

TEST_F(CharReading, PositionStandsBehindTheLastByteTaken) {
    open("ab/c/* x */d\"e");
    EXPECT_EQ(next(), 'a');
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(next(), 'b');
    EXPECT_EQ(next(), '/');
    EXPECT_EQ(position(), 4);  // the c behind the slash is taken, waiting in the slot
    EXPECT_EQ(next(), 'c');
    EXPECT_EQ(position(), 4);
    EXPECT_EQ(next(), 'd');
    EXPECT_EQ(position(), 12);
    EXPECT_EQ(next(), '"');
    EXPECT_EQ(position(), 13);
}

TEST_F(CharReading, SeekKeepsAWaitingByteAndResetDropsIt) {
    open("a/bc\"d");
    EXPECT_EQ(next(), 'a');
    EXPECT_EQ(next(), '/');
    // A seek leaves the waiting b in the slot; the file then starts over.
    EXPECT_EQ(krnSeek(handle_, 0, KRN_SEEK_SET), 0);
    EXPECT_EQ(next(), 'b');
    EXPECT_EQ(next(), 'a');
    EXPECT_EQ(next(), '/');

    // A reset drops the waiting b and leaves the quoted string.
    rdReset(reader_);
    EXPECT_EQ(next(), 'c');
    EXPECT_EQ(next(), '"');
    EXPECT_TRUE(reader_.inQuote);
    rdReset(reader_);
    EXPECT_FALSE(reader_.inQuote);
    EXPECT_EQ(next(), 'd');
}

TEST_F(CharReading, TwoReadersKeepStatesOfTheirOwn) {
    // One reader left inside a string and with a byte pushed back; a second reader on
    // another file still removes its comment, and the first goes on where it was.
    open("\"ab\"/c/*d*/\"e");
    EXPECT_EQ(next(), '"');
    EXPECT_EQ(next(), 'a');
    std::u16string name = u16(fixture("second.txt", "\"x\"/*x*/y/z"));
    int32_t second = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    ASSERT_GT(second, 0);
    CharReader other{second};
    EXPECT_EQ(rdGetChar(other), '"');
    EXPECT_EQ(rdGetChar(other), 'x');
    EXPECT_EQ(rdGetChar(other), '"');
    EXPECT_EQ(rdGetChar(other), 'y');
    EXPECT_EQ(rdGetChar(other), '/');  // z waits in the second reader's slot
    EXPECT_TRUE(reader_.inQuote);
    EXPECT_EQ(reader_.pushedBack, kNothingPushedBack);
    EXPECT_EQ(drain(), "b\"/c\"e");
    EXPECT_EQ(drain(other), "z");
    EXPECT_FALSE(other.inQuote);
    EXPECT_EQ(krnClose(second), 0);
}

TEST_F(CharReading, PlainStringBytesAreWhatGetCharDelivers) {
    // Inside a string with nothing pushed back, rdStringByte gives the bytes as they
    // stand, a comment opener and a slash included; the caller leaves the string at the
    // quote mark and reads on through rdGetChar.
    open("\"a/*b\"/*c*/,\"");
    EXPECT_FALSE(rdInPlainString(reader_)) << "not inside a string yet";
    EXPECT_EQ(next(), '"');
    ASSERT_TRUE(rdInPlainString(reader_));
    std::string got;
    unsigned char byte = 0;
    while (rdStringByte(reader_, byte) && byte != kQuote) got.push_back(static_cast<char>(byte));
    EXPECT_EQ(got, "a/*b");
    EXPECT_EQ(byte, kQuote);
    EXPECT_EQ(position(), 6) << "one byte taken per read";
    rdLeaveString(reader_);
    EXPECT_FALSE(reader_.inQuote);
    EXPECT_EQ(next(), ',') << "the comment behind the string is removed";
    EXPECT_EQ(next(), '"');
    EXPECT_TRUE(reader_.inQuote);
    EXPECT_FALSE(rdStringByte(reader_, byte)) << "the end of the file";
    EXPECT_TRUE(reader_.inQuote);

    // A byte waiting in the slot keeps the reader off the plain path.
    open("\"x/y");
    EXPECT_EQ(next(), '"');
    rdLeaveString(reader_);
    EXPECT_EQ(next(), 'x');
    EXPECT_EQ(next(), '/');
    reader_.inQuote = true;
    EXPECT_FALSE(rdInPlainString(reader_));
}

TEST_F(CharReading, AFailedReadEndsWithoutChangingTheState) {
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
        EXPECT_FALSE(reader_.inQuote);
        EXPECT_EQ(drain(), c.after);
    }
}

}  // namespace

// kernel_test.cpp: the stand-in kernel's file handles (buffered positions, truncation,
// failed opens, many threads, 1,024 handles), its blocks, palettes and test hooks, on
// every platform; posix/kernel_posix_test.cpp has what only POSIX systems show.
#include <xpmfilter/imgkernel.h>
#include "kernel/krn_testing.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

class Kernel : public KernelTest {};

int32_t readByte(int32_t handle) {
    unsigned char byte = 0;
    return krnRead(handle, &byte, 1) == 1 ? byte : -1;
}

// Bytes whose value tells their offset apart over more than one buffer's length.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST_F(Kernel, PositionStaysBehindTheLastByteDelivered) {
    const std::string content = patterned(200 * 1024);
    const std::string path = fixture("position.bin", content);
    int32_t h = openFile(path, KRN_OPEN_READ);
    ASSERT_GT(h, 0);

    // One-byte reads across buffer boundaries deliver every byte in order.
    for (std::size_t i = 0; i < 70000; ++i)
        ASSERT_EQ(readByte(h), static_cast<unsigned char>(content[i])) << "offset " << i;
    EXPECT_EQ(krnSeek(h, 0, 1), 70000);

    // A block read continues at the logical position, then one-byte reads again.
    std::string block(100000, '\0');
    EXPECT_EQ(krnRead(h, block.data(), 100000), 100000);
    EXPECT_EQ(block, content.substr(70000, 100000));
    EXPECT_EQ(readByte(h), static_cast<unsigned char>(content[170000]));
    EXPECT_EQ(krnSeek(h, 0, 1), 170001);

    // Relative and absolute seeks land where they say, whatever the buffer holds.
    EXPECT_EQ(krnSeek(h, -5, 1), 169996);
    EXPECT_EQ(readByte(h), static_cast<unsigned char>(content[169996]));
    EXPECT_EQ(krnSeek(h, 0, KRN_SEEK_SET), 0);
    EXPECT_EQ(readByte(h), static_cast<unsigned char>(content[0]));
    EXPECT_EQ(krnSeek(h, -1, 2), static_cast<int32_t>(content.size() - 1));
    EXPECT_EQ(readByte(h), static_cast<unsigned char>(content.back()));
    EXPECT_EQ(readByte(h), -1);  // end of file
    EXPECT_EQ(krnSeek(h, 0, 1), static_cast<int32_t>(content.size()));
    EXPECT_EQ(krnClose(h), 0);
}

TEST_F(Kernel, WritesLandAtTheLogicalPositionAndReadBackAfterReopen) {
    const std::string path = scratchPath("rewrite.txt");
    int32_t h = openFile(path, KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    EXPECT_EQ(krnWrite(h, "abcdefghij", 10), 10);
    EXPECT_EQ(krnSeek(h, 0, KRN_SEEK_SET), 0);
    EXPECT_EQ(readByte(h), 'a');
    EXPECT_EQ(readByte(h), 'b');
    EXPECT_EQ(readByte(h), 'c');
    // The buffer has read ahead; the write still goes behind "abc".
    EXPECT_EQ(krnWrite(h, "XY", 2), 2);
    EXPECT_EQ(readByte(h), 'f');  // pending writes reach the file before a read
    EXPECT_EQ(krnClose(h), 0);
    EXPECT_EQ(readFile(path), "abcXYfghij");

    h = openFile(path, KRN_OPEN_READ);
    ASSERT_GT(h, 0);
    std::string back(16, '\0');
    EXPECT_EQ(krnRead(h, back.data(), 16), 10);
    EXPECT_EQ(back.substr(0, 10), "abcXYfghij");
    EXPECT_EQ(krnClose(h), 0);
}

TEST_F(Kernel, WritesOfEverySizeCrossTheBufferBoundariesIntact) {
    // Sizes 0 to 17 in turn, with a write larger than the buffer now and then, so that
    // small writes meet the buffer's end at every offset.
    const std::string source = patterned(300 * 1024);
    const std::string path = scratchPath("sizes.bin");
    int32_t h = openFile(path, KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    std::string expected;
    std::size_t at = 0;
    for (int i = 0; at + 70000 < source.size(); ++i) {
        const std::size_t n = i % 97 == 96 ? 70000 : static_cast<std::size_t>(i % 18);
        ASSERT_EQ(krnWrite(h, source.data() + at, static_cast<int32_t>(n)), static_cast<int32_t>(n));
        expected.append(source, at, n);
        at += n;
    }
    EXPECT_EQ(krnClose(h), 0);
    EXPECT_EQ(readFile(path), expected);
}

// A small write to a buffer that holds fewer than 64 KiB takes the fast path without
// asking for room: a write of 16 bytes behind 65,535 held ones lands in the room kept
// behind the buffer, and close writes all of them.
TEST_F(Kernel, TheFastPathsLastWriteFitsBehindAFullBuffer) {
    const std::string source = patterned(65535 + 16);
    const std::string path = scratchPath("room.bin");
    const int32_t h = openFile(path, KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    ASSERT_EQ(krnWrite(h, source.data(), 65535), 65535);
    ASSERT_EQ(krnWrite(h, source.data() + 65535, 16), 16);
    EXPECT_EQ(krnClose(h), 0);
    EXPECT_EQ(readFile(path), source);
}

TEST_F(Kernel, ASeekToTheStartDeliversTheBufferedBytesAgainAndReadsOnFromTheFile) {
    // While the buffer holds the file's first bytes, a seek to the start hands them out
    // again as they were read, and what lies behind them comes from the file as it is
    // then: a file sized to its buffer (rewritten shorter, the same, or longer, and
    // grown behind the old end), and one larger than the first read, so that the bytes
    // behind the buffer are read at the right offset after the second look.
    struct Case {
        std::string before, after, expected;
    };
    const std::string large = patterned(10000);
    std::string largeAfter = large;
    largeAfter[5000] = 'Z';
    const Case cases[] = {
        {"first version", "second", "first version"},
        {"first version", "FIRST VERSION", "first version"},
        {"first version", "first version and more", "first version and more"},
        {large, largeAfter, largeAfter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after.substr(0, 24));
        const std::string path = fixture("again.txt", c.before);
        int32_t h = openFile(path, KRN_OPEN_READ);
        ASSERT_GT(h, 0);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(readByte(h), static_cast<unsigned char>(c.before[i]));
        writeFile(path, c.after);
        EXPECT_EQ(krnSeek(h, 0, KRN_SEEK_SET), 0);
        std::string back;
        for (int32_t b; (b = readByte(h)) != -1;) back += static_cast<char>(b);
        EXPECT_EQ(back, c.expected);
        EXPECT_EQ(krnSeek(h, 0, 1), static_cast<int32_t>(back.size()));
        // The relative seek gave the buffer up: the start is read from the file again.
        EXPECT_EQ(krnSeek(h, 0, KRN_SEEK_SET), 0);
        EXPECT_EQ(readByte(h), static_cast<unsigned char>(c.after[0]));
        EXPECT_EQ(krnSeek(h, 0, 1), 1);
        EXPECT_EQ(krnClose(h), 0);
    }
}

TEST_F(Kernel, FilesAroundTheBufferSizeReadWholeAndGrowthShowsAfterASeek) {
    // A file opened for reading gets a buffer of one byte more than its size, up to the
    // usual size, and its first read asks for 4 KiB at most: sizes on both sides of
    // either bound, and the empty file.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2000}, std::size_t{4095}, std::size_t{4096},
                             std::size_t{4097}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537}}) {
        SCOPED_TRACE(size);
        const std::string content = patterned(size);
        const std::string path = fixture("sized.bin", content);
        int32_t h = openFile(path, KRN_OPEN_READ);
        ASSERT_GT(h, 0);
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(readByte(h), static_cast<unsigned char>(content[i])) << "offset " << i;
        EXPECT_EQ(readByte(h), -1);
        EXPECT_EQ(readByte(h), -1);
        // Bytes appended once the end was seen are not read without a seek: the handle
        // remembers the end. After a seek to them they are.
        writeFile(path, content + "xy");
        EXPECT_EQ(readByte(h), -1);
        EXPECT_EQ(krnSeek(h, 0, 1), static_cast<int32_t>(size));
        EXPECT_EQ(krnSeek(h, static_cast<int32_t>(size), KRN_SEEK_SET), static_cast<int32_t>(size));
        EXPECT_EQ(readByte(h), 'x');
        EXPECT_EQ(readByte(h), 'y');
        EXPECT_EQ(readByte(h), -1);
        EXPECT_EQ(krnClose(h), 0);
    }
}

TEST_F(Kernel, AWriteToASmallFileOpenedForReadingIsHeldAndFailsAtClose) {
    // The small read buffer must not take the bytes as they are: they outgrow it.
    const std::string path = fixture("small.txt", "abc");
    int32_t h = openFile(path, KRN_OPEN_READ);
    ASSERT_GT(h, 0);
    EXPECT_EQ(readByte(h), 'a');
    const std::string bytes = patterned(1000);
    EXPECT_EQ(krnWrite(h, bytes.data(), 1000), 1000);
    EXPECT_EQ(krnWrite(h, "z", 1), 1);
    EXPECT_EQ(krnClose(h), -1);  // the file is not open for writing
    EXPECT_EQ(readFile(path), "abc");
}

TEST_F(Kernel, CreateTruncatesAnExistingFile) {
    const std::string path = fixture("long.txt", "a much longer old content\n");
    int32_t h = openFile(path, KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    EXPECT_EQ(readByte(h), -1);  // emptied on open
    EXPECT_EQ(krnWrite(h, "new", 3), 3);
    EXPECT_EQ(krnClose(h), 0);
    EXPECT_EQ(readFile(path), "new");
}

TEST_F(Kernel, NamesAreConvertedFromUtf16) {
    // e with acute accent (two UTF-8 bytes), the euro sign (three) and a character
    // outside the basic plane, written as a surrogate pair (four).
    const std::string utf8Name = "caf\xC3\xA9-\xE2\x82\xAC-\xF0\x9F\x98\x80.txt";
    const std::string path = scratchPath(utf8Name);
    int32_t h = openFile(path, KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    EXPECT_EQ(krnClose(h), 0);
    EXPECT_TRUE(std::filesystem::exists(fsPath(path)));
}

TEST_F(Kernel, FailedOpensGiveMinusOneAndHoldNoHandle) {
    const std::string dir = scratchPath("opens");
    std::filesystem::create_directory(fsPath(dir));
    const std::string existing = dir + "/exists.txt";
    writeFile(existing, "x");
    const std::u16string existingName = u16(existing);
    const std::u16string dirName = u16(dir);
    const std::u16string missingName = u16(dir + "/missing.txt");
    const std::u16string noDirName = u16(dir + "/no-such-dir/new.txt");
    const std::u16string dirPrefix = u16(dir + "/");
    const std::u16string loneHigh = dirPrefix + u"a" + char16_t(0xD83D) + u"b";
    const std::u16string loneLow = dirPrefix + u"a" + char16_t(0xDE00) + u"b";
    const std::u16string highAtEnd = dirPrefix + u"a" + char16_t(0xD83D);
    const std::u16string swapped = dirPrefix + char16_t(0xDE00) + char16_t(0xD83D);
    struct Case {
        const char *what;
        const char16_t *name;
        int32_t flags;
    };
    const Case cases[] = {
        {"missing file", missingName.c_str(), KRN_OPEN_READ},
        {"directory for reading", dirName.c_str(), KRN_OPEN_READ},
        {"directory for writing", dirName.c_str(), KRN_OPEN_CREATE_RW},
        {"create in a missing directory", noDirName.c_str(), KRN_OPEN_CREATE_RW},
        {"empty name", u"", KRN_OPEN_READ},
        {"flags 1", existingName.c_str(), 1},
        {"flags 0x100", existingName.c_str(), 0x100},
        {"flags 0x101", existingName.c_str(), 0x101},
        {"flags 0x002", existingName.c_str(), 0x002},
        {"flags -1", existingName.c_str(), -1},
        {"unpaired high surrogate", loneHigh.c_str(), KRN_OPEN_CREATE_RW},
        {"unpaired low surrogate", loneLow.c_str(), KRN_OPEN_CREATE_RW},
        {"high surrogate at the end", highAtEnd.c_str(), KRN_OPEN_CREATE_RW},
        {"low surrogate before high", swapped.c_str(), KRN_OPEN_CREATE_RW},
    };
    const int32_t before = krnTestOpenHandles();
    for (const Case &c : cases) {
        EXPECT_EQ(krnOpen(c.name, c.flags, KRN_MODE_DEFAULT), -1) << c.what;
        EXPECT_EQ(krnTestOpenHandles(), before) << c.what;
    }
    // Nothing was created by a refused name, and the existing file was not emptied.
    int entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(fsPath(dir))) {
        EXPECT_EQ(entry.path().filename(), "exists.txt");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(readFile(existing), "x");
}

TEST_F(Kernel, HandlesArePositiveDistinctAndCounted) {
    const std::string path = fixture("handles.txt", "abc");
    const int32_t before = krnTestOpenHandles();
    int32_t a = openFile(path, KRN_OPEN_READ);
    int32_t b = openFile(path, KRN_OPEN_READ);
    int32_t c = openFile(path, KRN_OPEN_READ);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_GT(c, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    EXPECT_EQ(krnTestOpenHandles(), before + 3);

    // Each handle has its own position.
    EXPECT_EQ(readByte(a), 'a');
    EXPECT_EQ(readByte(a), 'b');
    EXPECT_EQ(readByte(b), 'a');

    EXPECT_EQ(krnClose(b), 0);
    EXPECT_EQ(krnTestOpenHandles(), before + 2);
    // Closed, never opened and impossible handles are refused and change no count.
    for (int32_t bad : {b, 0, -1, 100000}) {
        unsigned char byte;
        EXPECT_EQ(krnClose(bad), -1) << bad;
        EXPECT_EQ(krnRead(bad, &byte, 1), -1) << bad;
        EXPECT_EQ(krnSeek(bad, 0, KRN_SEEK_SET), -1) << bad;
        EXPECT_EQ(krnWrite(bad, "x", 1), -1) << bad;
    }
    EXPECT_EQ(krnTestOpenHandles(), before + 2);
    EXPECT_EQ(krnClose(a), 0);
    EXPECT_EQ(krnClose(c), 0);
    EXPECT_EQ(krnTestOpenHandles(), before);
}

// Blocks are aligned as the C library's malloc aligns them: for any object on POSIX,
// to 8 bytes in 32-bit Windows's C runtime (its max_align_t asks for 16).
#if defined(_WIN32) && !defined(_WIN64)
constexpr std::size_t kMallocAlignment = 8;
#else
constexpr std::size_t kMallocAlignment = alignof(std::max_align_t);
#endif

TEST_F(Kernel, BlocksAreAlignedAndCounted) {
    const int64_t before = krnTestLiveBlocks();
    const int64_t bytesBefore = krnTestLiveBytes();
    void *blocks[3] = {krnAlloc(1), krnAlloc(0), krnAlloc(4096)};
    for (void *block : blocks) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kMallocAlignment, 0u);
    }
    EXPECT_EQ(krnTestLiveBlocks(), before + 3);
    EXPECT_EQ(krnTestLiveBytes(), bytesBefore + 4097);
    for (void *block : blocks) krnFree(block);
    EXPECT_EQ(krnTestLiveBlocks(), before);
}

TEST_F(Kernel, PaletteGoesIntoTheBitmapAndComesBack) {
    BitmapDesc bitmap{};
    const PaletteEntry entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    EXPECT_EQ(krnPutPalette(&bitmap, entries, 3), 3);
    PaletteEntry back[256];
    EXPECT_EQ(krnGetPalette(&bitmap, 0, 256, back), 256);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].blue, entries[i].blue);
        EXPECT_EQ(back[i].green, entries[i].green);
        EXPECT_EQ(back[i].red, entries[i].red);
    }
    EXPECT_EQ(krnPutPalette(&bitmap, entries, 0), -1);
    EXPECT_EQ(krnPutPalette(&bitmap, entries, 257), -1);
}

TEST_F(Kernel, FailNthFailsExactlyThatCall) {
    const std::string path = fixture("fail.txt", "abcdef");
    krnTestFailNth(KRN_OP_OPEN, 2);
    int32_t first = openFile(path, KRN_OPEN_READ);
    EXPECT_GT(first, 0);
    EXPECT_EQ(openFile(path, KRN_OPEN_READ), -1);
    int32_t third = openFile(path, KRN_OPEN_READ);
    EXPECT_GT(third, 0);
    EXPECT_EQ(krnClose(third), 0);

    krnTestFailNth(KRN_OP_READ, 3);
    EXPECT_EQ(readByte(first), 'a');
    EXPECT_EQ(readByte(first), 'b');
    EXPECT_EQ(readByte(first), -1);
    EXPECT_EQ(readByte(first), 'c');  // the failed call took no byte
    EXPECT_EQ(krnClose(first), 0);

    krnTestFailNth(KRN_OP_ALLOC, 1);
    EXPECT_EQ(krnAlloc(8), nullptr);
    void *block = krnAlloc(8);
    EXPECT_NE(block, nullptr);
    krnFree(block);

    int32_t out = openFile(scratchPath("fail-out.txt"), KRN_OPEN_CREATE_RW);
    ASSERT_GT(out, 0);
    krnTestFailNth(KRN_OP_WRITE, 2);
    EXPECT_EQ(krnWrite(out, "1", 1), 1);
    EXPECT_EQ(krnWrite(out, "2", 1), -1);
    EXPECT_EQ(krnWrite(out, "3", 1), 1);
    EXPECT_EQ(krnClose(out), 0);
    EXPECT_EQ(readFile(scratchPath("fail-out.txt")), "13");

    // Disarmed: no call fails.
    krnTestFailNth(KRN_OP_READ, 2);
    krnTestFailNth(KRN_OP_READ, 0);
    int32_t again = openFile(path, KRN_OPEN_READ);
    ASSERT_GT(again, 0);
    for (char expected : std::string("abcdef")) EXPECT_EQ(readByte(again), expected);
    EXPECT_EQ(krnClose(again), 0);
}

// The testing kernel counts a handle's one-byte reads by how far they moved its read
// position, so every other way of moving it must keep the count right.
TEST_F(Kernel, CallCountsSurviveEveryWayOfMovingTheReadPosition) {
    const std::string path = fixture("counts.bin", patterned(70 * 1024));
    int32_t h = openFile(scratchPath("counts-rw.bin"), KRN_OPEN_CREATE_RW);
    ASSERT_GT(h, 0);
    EXPECT_EQ(krnWrite(h, "abcdefgh", 8), 8);
    EXPECT_EQ(krnSeek(h, 0, KRN_SEEK_SET), 0);
    int64_t reads = 0, writes = 1;
    auto read = [&](int32_t handle, int32_t n) {
        std::string into(static_cast<std::size_t>(n), '\0');
        ++reads;
        return krnRead(handle, into.data(), n);
    };
    const int32_t in = openFile(path, KRN_OPEN_READ);
    ASSERT_GT(in, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(read(in, 1), 1);  // a refill, then the fast path
    EXPECT_EQ(read(in, 100), 100);                          // many bytes at once
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read(in, 1), 1);
    EXPECT_EQ(krnSeek(in, 10, KRN_SEEK_SET), 10);     // drops the read-ahead
    for (int i = 0; i < 70 * 1024; ++i) read(in, 1);  // past a refill to the end
    EXPECT_EQ(krnTestCallCount(KRN_OP_READ), reads);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read(h, 1), 1);
    ++writes;
    EXPECT_EQ(krnWrite(h, "x", 1), 1);  // drops the read-ahead
    EXPECT_EQ(krnTestCallCount(KRN_OP_READ), reads);
    EXPECT_EQ(krnTestCallCount(KRN_OP_WRITE), writes);
    EXPECT_EQ(krnClose(in), 0);
    EXPECT_EQ(krnClose(h), 0);
    EXPECT_EQ(krnTestCallCount(KRN_OP_READ), reads);
    EXPECT_EQ(krnTestCallCount(KRN_OP_WRITE), writes);
    krnTestReset();
    EXPECT_EQ(krnTestCallCount(KRN_OP_READ), 0);
}

TEST_F(Kernel, FailFromFailsEveryLaterCallAndLimitRefusesLargeBlocks) {
    const std::string path = fixture("fail-from.txt", "abc");
    int32_t h = openFile(path, KRN_OPEN_READ);
    ASSERT_GT(h, 0);
    krnTestFailFrom(KRN_OP_READ, 2);
    EXPECT_EQ(readByte(h), 'a');
    EXPECT_EQ(readByte(h), -1);
    EXPECT_EQ(readByte(h), -1);
    krnTestFailNth(KRN_OP_READ, 0);  // disarms the sticky failure too
    EXPECT_EQ(readByte(h), 'b');
    EXPECT_EQ(krnClose(h), 0);

    krnTestLimitAlloc(16);
    void *small = krnAlloc(16);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(krnAlloc(17), nullptr);
    krnTestLimitAlloc(-1);
    void *large = krnAlloc(17);
    EXPECT_NE(large, nullptr);
    krnFree(small);
    krnFree(large);
}

// The handles that the kernel has at once.
constexpr int32_t kHandleLimit = 1024;

// Each thread reads a file of its own byte by byte (across buffer refills), writes a
// copy in pieces of every small size, reads the copy back in one call, and moves blocks
// and palettes, while the others do the same. No handle is ever held by two threads,
// every byte arrives, and the hooks count every call exactly.
TEST_F(Kernel, ManyThreadsOpenReadWriteAndCloseAtOnce) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 6;
    const int64_t blocksBefore = krnTestLiveBlocks();
    std::vector<std::string> contents, inputs, outputs;
    for (int t = 0; t < kThreads; ++t) {
        std::string bytes = patterned(70 * 1024 + 97 * static_cast<std::size_t>(t));
        bytes[0] = static_cast<char>(t);
        contents.push_back(bytes);
        inputs.push_back(fixture("thread-in-" + std::to_string(t), bytes));
        outputs.push_back(scratchPath("thread-out-" + std::to_string(t)));
    }
    std::vector<std::u16string> inputNames, outputNames;
    for (int t = 0; t < kThreads; ++t) {
        inputNames.push_back(u16(inputs[t]));
        outputNames.push_back(u16(outputs[t]));
    }

    std::vector<std::atomic<int>> holder(kHandleLimit + 1);
    std::atomic<int64_t> reads{0}, writes{0};
    std::vector<std::string> errors(kThreads);
    auto work = [&](int t) {
        std::string &error = errors[t];
        const std::string &bytes = contents[t];
        // Marks the handle as this thread's; false when another thread holds it.
        auto claim = [&](int32_t h) {
            int none = 0;
            return h > 0 && h <= kHandleLimit && holder[h].compare_exchange_strong(none, t + 1);
        };
        int64_t myReads = 0, myWrites = 0;
        for (int round = 0; round < kRounds && error.empty(); ++round) {
            int32_t in = krnOpen(inputNames[t].c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
            if (!claim(in)) {
                error = "input handle " + std::to_string(in) + " not this thread's alone";
                break;
            }
            int32_t out = krnOpen(outputNames[t].c_str(), KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT);
            if (!claim(out)) {
                error = "output handle " + std::to_string(out) + " not this thread's alone";
                break;
            }
            std::size_t at = 0;
            for (unsigned char byte = 0; ++myReads, krnRead(in, &byte, 1) == 1; ++at) {
                if (at >= bytes.size() || byte != static_cast<unsigned char>(bytes[at])) {
                    error = "byte " + std::to_string(at) + " of the input is wrong";
                    break;
                }
            }
            if (error.empty() && at != bytes.size()) error = "the input ended early";
            for (std::size_t piece = 1, done = 0; error.empty() && done < bytes.size(); piece = piece % 17 + 1) {
                const std::size_t n = std::min(piece, bytes.size() - done);
                ++myWrites;
                if (krnWrite(out, bytes.data() + done, static_cast<int32_t>(n)) != static_cast<int32_t>(n))
                    error = "a write failed";
                done += n;
            }
            void *block = krnAlloc(4096);
            BitmapDesc bitmap{};
            PaletteEntry entry[1] = {{static_cast<uint8_t>(t), 2, 3, 0}}, back[1] = {};
            if (block == nullptr || krnPutPalette(&bitmap, entry, 1) != 1 || krnGetPalette(&bitmap, 0, 1, back) != 1 ||
                back[0].blue != t)
                error = "a block or a palette failed";
            krnFree(block);
            // Given up before the close, which hands the slot to whoever opens next.
            holder[in].store(0);
            holder[out].store(0);
            if (krnClose(in) != 0 || krnClose(out) != 0) error = "a close failed";

            int32_t again = krnOpen(outputNames[t].c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
            std::string copy(bytes.size() + 1, '\0');
            ++myReads;
            int32_t got = krnRead(again, copy.data(), static_cast<int32_t>(copy.size()));
            copy.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            if (error.empty() && copy != bytes) error = "the copy differs";
            if (krnClose(again) != 0 && error.empty()) error = "closing the copy failed";
        }
        reads += myReads;
        writes += myWrites;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (std::thread &thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], "") << "thread " << t;
    EXPECT_EQ(krnTestCallCount(KRN_OP_READ), reads.load());
    EXPECT_EQ(krnTestCallCount(KRN_OP_WRITE), writes.load());
    EXPECT_EQ(krnTestCallCount(KRN_OP_OPEN), 3 * kThreads * kRounds);
    EXPECT_EQ(krnTestCallCount(KRN_OP_ALLOC), kThreads * kRounds);
    EXPECT_EQ(krnTestLiveBlocks(), blocksBefore);
}

TEST_F(Kernel, AThousandAndTwentyFourHandlesAtOnceAndNoMore) {
#ifndef _WIN32
    // 1,024 descriptors beside the standard ones: above the usual soft limit.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlim_t need = kHandleLimit + 64;
    if (files.rlim_cur < need) {
        files.rlim_cur = need;
        if (files.rlim_max < need) files.rlim_max = need;  // root may raise it
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0) << "cannot allow " << need << " open files";
    }
#endif
    const std::string content = patterned(kHandleLimit + 16);
    const std::string path = fixture("many.bin", content);
    ASSERT_EQ(krnTestOpenHandles(), 0);
    std::vector<int32_t> handles;
    for (int i = 0; i < kHandleLimit; ++i) {
        int32_t h = openFile(path, KRN_OPEN_READ);
        ASSERT_GT(h, 0) << "open number " << i + 1;
        handles.push_back(h);
    }
    EXPECT_EQ(std::set<int32_t>(handles.begin(), handles.end()).size(), handles.size());
    EXPECT_EQ(krnTestOpenHandles(), kHandleLimit);
    // Every one has its own position: handle i stands at byte i.
    for (int i = 0; i < kHandleLimit; ++i) {
        ASSERT_EQ(krnSeek(handles[i], i, KRN_SEEK_SET), i);
    }
    for (int i = 0; i < kHandleLimit; ++i) {
        ASSERT_EQ(readByte(handles[i]), static_cast<unsigned char>(content[i])) << i;
    }

    // The next open is refused before the system is asked: a file to create stays absent.
    const std::string absent = scratchPath("never-created.txt");
    EXPECT_EQ(openFile(path, KRN_OPEN_READ), -1);
    EXPECT_EQ(openFile(absent, KRN_OPEN_CREATE_RW), -1);
    EXPECT_FALSE(std::filesystem::exists(fsPath(absent)));
    EXPECT_EQ(krnTestOpenHandles(), kHandleLimit);

    // A closed handle's slot serves the next open.
    EXPECT_EQ(krnClose(handles[500]), 0);
    handles[500] = openFile(path, KRN_OPEN_READ);
    EXPECT_GT(handles[500], 0);
    EXPECT_EQ(readByte(handles[500]), static_cast<unsigned char>(content[0]));
    for (int32_t h : handles) EXPECT_EQ(krnClose(h), 0);
    EXPECT_EQ(krnTestOpenHandles(), 0);
}

}  // namespace

// checks.cpp: each behaviour of the kernel that the filter relies on, tried on files of
// the scratch folder and held against what the operating system shows of them.
#include "checker/checks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace krncheck {

namespace {

// An empty Finding counts as a pass, so the checks below return early with warn or fail at the
// first thing they see wrong and reach pass() only when nothing was found.
Finding pass() { return {}; }
Finding warn(std::string detail) { return {Outcome::Warn, std::move(detail)}; }
Finding fail(std::string detail) { return {Outcome::Fail, std::move(detail)}; }

// Takes any integer by widening it, so a byte prints as its number: 'A' comes out as 65. Callers
// cast std::size_t values themselves, which keeps the conversion to a signed type visible.
std::string str(long long v) { return std::to_string(v); }

// Bytes of every value but CR and Ctrl-Z, which a text-mode read would drop or stop at:
// the read checks see the bytes a binary read gives.
std::string readableBytes(std::size_t n, unsigned salt) {
    std::string s(n, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern so that blocks of 256
    // or 4096 bytes differ from their neighbours, and a read that skips or repeats a block shows.
    // With salt 0, byte 0 is 0 and byte 256 is (1792 + 1) & 0xFF = 1.
    for (std::size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>((i * 7 + i / 251 + salt) & 0xFF);
        s[i] = static_cast<char>(b == '\r' || b == 0x1A ? 'x' : b);
    }
    return s;
}

// Printable text without line ends, as the saver's pieces are between them.
std::string printableBytes(std::size_t n, unsigned salt) {
    std::string s(n, ' ');
    // The remainder runs from 0 to 93, so the characters run from '!' (33) to '~' (126): no space,
    // CR, LF or Ctrl-Z. With salt 0, byte 97 is 33 + (1261 + 1) % 94 = 33 + 40 = 73, an 'I'.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('!' + (i * 13 + i / 97 + salt) % 94);
    return s;
}

// A handle of the kernel, closed when it goes.
class Handle {
public:
    // Takes over the result of an open as it is, -1 included. The kernel is held by reference and
    // must outlive the handle, since the destructor calls into it.
    Handle(const KernelApi &k, int32_t h) : k_(k), h_(h) {}
    // A copy would close the same number a second time, and by then the kernel may have given that
    // number to another file.
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { close(); }
    int32_t get() const { return h_; }
    // Only -1 counts as a failed open. A 0 or another negative number is still handed to close;
    // handlesAboveZero is the check that judges such values.
    bool open() const { return h_ != -1; }
    // Forgets the number before closing it, so that an explicit close followed by the destructor
    // reaches the kernel once. Checks that write call this themselves to see the kernel's result,
    // which the destructor drops. Gives 0 when there is nothing to close.
    int32_t close() {
        const int32_t h = h_;
        h_ = -1;
        return h == -1 ? 0 : k_.close(h);
    }

private:
    const KernelApi &k_;
    int32_t h_;
};

// A buffer for one-byte reads with room behind its byte, where a kernel that writes
// past its count puts the rest (the filter's byte, on its stack, has no such room). The
// first bytes of the room are looked at; the rest keeps a larger overrun inside it.
class ReadBuffer {
public:
    // The parentheses matter: they ask for 65537 bytes of kUntouched, where braces would make a
    // vector of two elements.
    ReadBuffer() : bytes_(1 + kRoom, kUntouched) {}
    // krnRead(h, buffer, 1): its result, and the byte in b.
    int32_t read(const KernelApi &k, int32_t h, unsigned char &b) {
        // The byte is copied out whatever the result is. After a read that did not give 1, b may
        // be an older byte or the fill value, so callers look at the result before they trust b.
        const int32_t r = k.read(h, bytes_.data(), 1);
        b = bytes_[0];
        return r;
    }
    // How far past the count the kernel wrote since the last look (0: nowhere), and the
    // room laid anew.
    std::size_t overrun() {
        // Keeps the highest changed index, which equals the number of bytes past the count: a
        // kernel that writes 4 bytes for a count of 1 changes indexes 1 to 3 and gives 3. A result
        // of 64 means 64 or more, as the look ends there.
        std::size_t last = 0;
        for (std::size_t i = 1; i <= kLooked; ++i)
            if (bytes_[i] != kUntouched) last = i;
        // The whole room is laid anew, not just the part looked at, because the overrun may have
        // gone further. It is done only after a change: filling 65536 bytes after each one-byte
        // read would make oneByteReads very slow.
        if (last != 0) std::fill(bytes_.begin() + 1, bytes_.end(), kUntouched);
        return last;
    }

private:
    static constexpr std::size_t kRoom = 65536;
    static constexpr std::size_t kLooked = 64;
    static constexpr unsigned char kUntouched = 0xA5;
    std::vector<unsigned char> bytes_;
};

// Gives the raw result, so the caller has to wrap it in a Handle to get it closed. The converted
// name is a temporary that lives until the kernel's open returns.
int32_t openRead(const CheckContext &c, const std::filesystem::path &path) {
    return c.kernel.open(kernelName(path).c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
}
// The counterpart of openRead for saves, with the flags that the messages call 0x102. The caller
// owns this result too.
int32_t openSave(const CheckContext &c, const std::filesystem::path &path) {
    return c.kernel.open(kernelName(path).c_str(), KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT);
}

// Reads the file through the handle one byte per call, as the filter does, and
// compares; empty when every byte came as expected.
std::string readsBack(const KernelApi &k, int32_t h, ReadBuffer &buffer, const std::string &want) {
    // Starts at the handle's present position and reads exactly want.size() bytes, so callers may
    // pass only the first part of a file, and must open or seek first. It does not look for the
    // end of the file, and it stops at the first wrong byte with the position just behind it.
    for (std::size_t i = 0; i < want.size(); ++i) {
        unsigned char b = 0;
        const int32_t r = buffer.read(k, h, b);
        if (r != 1)
            return "byte " + str(static_cast<long long>(i)) + " of " + str(static_cast<long long>(want.size())) +
                   " came with the result " + str(r);
        // The expected char is made unsigned before comparing. Where char is signed, a byte of 200
        // would otherwise be held as -56 and differ from the 200 that was read.
        if (b != static_cast<unsigned char>(want[i]))
            return "byte " + str(static_cast<long long>(i)) + " came as " + str(b) + ", the file holds " +
                   str(static_cast<unsigned char>(want[i]));
    }
    return {};
}

Finding openForReading(const CheckContext &c) {
    const std::string bytes = "/* XPM */\n";
    // The second name holds characters of two and three bytes in UTF-8, which a kernel that takes
    // names byte by byte into a one-byte code page would not find.
    for (const char *name : {"existing.xpm", "bild-\xC3\xA4-\xE6\x97\xA5\xE6\x9C\xAC.xpm"}) {
        const auto path = c.scratch.path(name);
        if (!writeWholeFile(path, bytes)) return fail("the checker could not make its file " + std::string(name));
        Handle h(c.kernel, openRead(c, path));
        if (!h.open())
            return fail("krnOpen(" + std::string(name) +
                        ", 0, 0x100) gave -1 for an existing file; in the filter: fltLoad fails with -14");
    }
    const auto missing = c.scratch.path("missing.xpm");
    Handle h(c.kernel, openRead(c, missing));
    // A kernel that creates the missing file normally returns a handle and is caught here. The
    // look at the folder that follows catches one that returns -1 and yet leaves a new file
    // behind.
    if (h.open())
        return fail("a missing file opened with flags 0; in the filter: a load of a missing file gives no -14");
    if (fileExists(missing))
        return fail("krnOpen of a missing file with flags 0 made it; in the filter: a load makes files");
    return pass();
}

Finding openForSaving(const CheckContext &c) {
    const auto path = c.scratch.path("created.xpm");
    {
        // The inner scope closes the handle before the folder is looked at, so a kernel that
        // brings the file into being only at the close still passes.
        Handle h(c.kernel, openSave(c, path));
        if (!h.open())
            return fail("krnOpen(name, 0x102, 0x100) gave -1 for a new file; in the filter: fltSave fails with -14");
    }
    if (!fileExists(path)) return fail("krnOpen(name, 0x102, 0x100) made no file; in the filter: saves are lost");
    // Whether a save-open makes missing folders is the kernel's policy: the contract
    // leaves it open, and a host that wants it may have it.
    const auto inMissing = c.scratch.path("no-such-folder/out.xpm");
    // Three results are told apart: -1 passes, a handle with a file behind it is a warning, and a
    // handle with no file is a failure. The handle stays open during both looks, so here the file
    // has to exist before the close.
    Handle bad(c.kernel, openSave(c, inMissing));
    if (bad.open() && fileExists(inMissing))
        return warn(
            "a file in a missing folder opened, and the folder was made; in the filter: a save into a folder "
            "that is not there succeeds where another kernel gives -14");
    if (bad.open())
        return fail(
            "a file in a missing folder opened, but there is no such file; in the filter: a save that cannot "
            "be made gives no -14 and its bytes are lost");
    return pass();
}

// Eight files at once, each opened once: a host that closes its probe's handle before the
// load, as the guide's does, never holds two on one file, so a kernel may refuse that.
// Saves text into the file in one write, as a save's piece, and reads back through the
// system what the file then holds; what went wrong, or empty.
std::string saveInOneWrite(const CheckContext &c, const std::filesystem::path &path, const std::string &text,
                           std::string &got) {
    {
        // The scope ends before the file is read back, because a kernel may hold written bytes in
        // a buffer until the close. The result of that close is not looked at here;
        // writesOfEverySize does that.
        Handle h(c.kernel, openSave(c, path));
        if (!h.open()) return "krnOpen(name, 0x102, 0x100) gave -1; in the filter: fltSave fails with -14";
        if (c.kernel.write(h.get(), text.data(), static_cast<int32_t>(text.size())) !=
            static_cast<int32_t>(text.size()))
            return "krnWrite failed; in the filter: the save fails with -9";
    }
    // got is meant for use only when the returned text is empty. It is read through the system
    // rather than the kernel, so a fault in the kernel's reading cannot hide one in its writing.
    return readWholeFile(path, got) ? std::string() : "the file cannot be read back";
}

// Names with characters above U+FFFF, each a surrogate pair in UTF-16: U+1F600 and
// U+1D11E to read, U+1F3A8 to save.
Finding namesAboveTheBmp(const CheckContext &c) {
    // Each of these characters takes four bytes in UTF-8. The file itself is made by the system,
    // so a failed open points at how the kernel converts the name.
    const std::string readName = "face-\xF0\x9F\x98\x80-\xF0\x9D\x84\x9E.xpm";
    const auto in = c.scratch.path(readName);
    if (!writeWholeFile(in, "/* XPM */\n")) return fail("the checker could not make its file");
    {
        Handle h(c.kernel, openRead(c, in));
        if (!h.open())
            return fail(
                "krnOpen(name, 0, 0x100) gave -1 for an existing file named with U+1F600 and U+1D11E "
                "(surrogate pairs in UTF-16; is each half converted alone?); in the filter: a load of a "
                "file so named fails with -14");
        ReadBuffer buffer;
        // A handle alone does not prove that the right file was opened, so the content is compared
        // as well.
        if (const std::string wrong = readsBack(c.kernel, h.get(), buffer, "/* XPM */\n"); !wrong.empty())
            return fail("the file named with U+1F600 reads wrong: " + wrong);
    }
    // The checker does not make this file itself, so finding it under this exact name shows that
    // the kernel's open created it. A file made under a mangled name ends as one that cannot be
    // read back.
    const auto out = c.scratch.path("saved-\xF0\x9F\x8E\xA8.xpm");
    const std::string text = "/* XPM */";
    std::string got;
    if (std::string wrong = saveInOneWrite(c, out, text, got); !wrong.empty() || got != text)
        return fail(
            "a save to a new file named with U+1F3A8 (a surrogate pair in UTF-16) made no file of that "
            "name holding its bytes" +
            (wrong.empty() ? std::string() : ": " + wrong) +
            "; in the filter: a save of a file so named fails, or writes a file of another name");
    return pass();
}

Finding handlesAboveZero(const CheckContext &c) {
    // Handle can be neither copied nor moved, so the vector keeps pointers. They live until the
    // function returns, which keeps all eight files open while the numbers are compared.
    std::vector<std::unique_ptr<Handle>> open;
    for (int i = 0; i < 2; ++i) {
        const auto path = c.scratch.path("held" + str(i) + ".xpm");
        if (!writeWholeFile(path, "/* XPM */\n")) return fail("the checker could not make its file");
        open.push_back(std::make_unique<Handle>(c.kernel, openRead(c, path)));
    }
    // Two handles for reading and six for saving are mixed on purpose of the count: numbers must
    // differ across both kinds of open, not just within one. Each open has a file of its own.
    for (int i = 0; i < 6; ++i)
        open.push_back(std::make_unique<Handle>(c.kernel, openSave(c, c.scratch.path("handle" + str(i) + ".xpm"))));
    std::vector<int32_t> seen;
    // The numbers are judged after all the opens were tried. seen holds those accepted so far, so
    // its size in the first message is the number of good handles that came before the failed one.
    for (const auto &h : open) {
        if (!h->open()) return fail("krnOpen gave -1 with " + str(static_cast<long long>(seen.size())) + " files open");
        // -1 has already been dealt with above, so this catches 0 and the other negative numbers.
        if (h->get() <= 0)
            return fail("krnOpen gave the handle " + str(h->get()) +
                        "; in the filter: fltInfo takes 0 for no file and fails with -9, and -1 is a failed "
                        "open (-14)");
        if (std::find(seen.begin(), seen.end(), h->get()) != seen.end())
            return fail("two open files got the handle " + str(h->get()) +
                        "; in the filter: loads read each other's bytes");
        seen.push_back(h->get());
    }
    return pass();
}

Finding oneByteReads(const CheckContext &c) {
    const auto path = c.scratch.path("read.xpm");
    // 70000 is more than 65536, so a kernel with a buffer of up to 64 KiB has to refill it within
    // the file, and a position kept in 16 bits would wrap and show as a wrong byte.
    const std::string bytes = readableBytes(70000, 0);
    if (!writeWholeFile(path, bytes)) return fail("the checker could not make its file");
    Handle h(c.kernel, openRead(c, path));
    if (!h.open()) return fail("krnOpen gave -1");
    ReadBuffer buffer;
    const std::string misread = "; in the filter: loads see other bytes than the file holds (wrong pixels, -7 or -13)";
    // The loop of readsBack is repeated here because the room behind the byte has to be looked at
    // after each read; that way the message can name the byte at which the kernel wrote too far.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = 0;
        const int32_t r = buffer.read(c.kernel, h.get(), b);
        if (r != 1)
            return fail("byte " + str(static_cast<long long>(i)) + " of " + str(static_cast<long long>(bytes.size())) +
                        " came with the result " + str(r) + misread);
        if (b != static_cast<unsigned char>(bytes[i]))
            return fail("byte " + str(static_cast<long long>(i)) + " came as " + str(b) + ", the file holds " +
                        str(static_cast<unsigned char>(bytes[i])) + misread);
        if (const std::size_t past = buffer.overrun(); past != 0)
            return fail("krnRead(h, buffer, 1) at byte " + str(static_cast<long long>(i)) + " wrote " +
                        str(static_cast<long long>(past)) + (past == 1 ? " byte" : " bytes") +
                        " past the count; in the filter: its one-byte buffer is on its stack, which such a "
                        "read overwrites: loads crash or fail with -9");
    }
    // Any result but 1 is taken as the end. The second read is for a kernel that reports the end
    // once and then starts to give bytes again.
    for (int again = 0; again < 2; ++again) {
        unsigned char b = 0;
        const int32_t r = buffer.read(c.kernel, h.get(), b);
        if (r == 1)
            return fail(
                "a read at the end of the file gave 1; in the filter: the end of a file is never seen, so a "
                "file cut short loads as if it went on");
    }
    return pass();
}

// The bytes that a text-mode read changes or stops at, as the system writes them: CR LF,
// lone CR and LF, Ctrl-Z (0x1A) in a comment and elsewhere, and every byte value.
Finding bytesAsWritten(const CheckContext &c) {
    // The Ctrl-Z stands at byte 13 and the first CR at byte 17, so a read in text mode that
    // honours Ctrl-Z is caught there first, and the message about a dropped CR is for one that
    // passes over it. The text also has a CR between two letters and the run CR CR LF.
    std::string bytes = "/* XPM */\n/* \x1A */\r\nstatic char *a[] = {\r\n\"1 1 1 1\",\n\"a\rb\"\r\r\n";
    // Two runs of 0 to 255, appended one char at a time so that the zero bytes are kept. The 0xFF
    // tests a kernel that confuses that byte, as a signed -1, with the end of the file.
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    // Ordinary text follows the last Ctrl-Z, so a read that stops there leaves bytes missing and
    // is noticed.
    bytes += "\n\r\n\x1A\x1A\r\n};\r\n";
    const auto path = c.scratch.path("text.xpm");
    if (!writeWholeFile(path, bytes)) return fail("the checker could not make its file");
    Handle h(c.kernel, openRead(c, path));
    if (!h.open()) return fail("krnOpen gave -1");
    ReadBuffer buffer;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = 0;
        const int32_t r = buffer.read(c.kernel, h.get(), b);
        const auto want = static_cast<unsigned char>(bytes[i]);
        // Everything below this line only picks the message. The two telling patterns come first,
        // an end at a Ctrl-Z and an LF in the place of a CR, and the general message takes the
        // rest.
        if (r == 1 && b == want) continue;
        const std::string at =
            "byte " + str(static_cast<long long>(i)) + " of " + str(static_cast<long long>(bytes.size()));
        if (r != 1 && want == 0x1A)
            return fail("the reads ended at " + at +
                        ", a Ctrl-Z (0x1A), as a text-mode read ends; in the filter: a file with 0x1A in a "
                        "comment reads as if it ended there, and its probe and its load fail");
        if (r == 1 && want == '\r' && b == '\n')
            return fail(at +
                        ", a CR before an LF, was dropped, as a text-mode read drops it; in the filter: "
                        "the byte offsets it counts are not the file's, and such a read also stops at a Ctrl-Z");
        return fail(
            at + (r == 1 ? " came as " + str(b) + ", the file holds " + str(want) : " came with the result " + str(r)) +
            "; in the filter: files read as other bytes than they hold");
    }
    return pass();
}

Finding seekToStart(const CheckContext &c) {
    const auto path = c.scratch.path("seek.xpm");
    const std::string bytes = readableBytes(5000, 3);
    if (!writeWholeFile(path, bytes)) return fail("the checker could not make its file");
    Handle h(c.kernel, openRead(c, path));
    if (!h.open()) return fail("krnOpen gave -1");
    // Right after the open (as the loader does), after some reads (a probe's second
    // look) and after the end of the file.
    ReadBuffer buffer;
    // One handle serves all three rounds, and each round leaves it at byte 200. The second
    // therefore reads on to byte 300 before it seeks. The third reads 4800 bytes and meets the end
    // with its next read, so the seek also has to clear whatever the kernel remembers of the end.
    for (std::size_t readFirst : {std::size_t{0}, std::size_t{100}, bytes.size() + 1}) {
        for (std::size_t i = 0; i < readFirst; ++i) {
            unsigned char b;
            if (buffer.read(c.kernel, h.get(), b) != 1) break;
        }
        // The result of the seek is not looked at; the bytes that follow decide. If the second
        // round's seek did nothing, the next byte would be byte 300 with the value (2100 + 1 + 3)
        // & 0xFF = 56, where byte 0 is 3.
        c.kernel.seek(h.get(), 0, KRN_SEEK_SET);
        const std::string wrong = readsBack(c.kernel, h.get(), buffer, bytes.substr(0, 200));
        if (!wrong.empty())
            return fail("after " + str(static_cast<long long>(readFirst)) + " reads, krnSeek(h, 0, 0) and then " +
                        wrong +
                        "; in the filter: fltInfo, which looks at the start twice, fails with -9, and loads misread");
    }
    return pass();
}

Finding writesOfEverySize(const CheckContext &c) {
    const auto path = c.scratch.path("write.xpm");
    std::string want;
    {
        Handle h(c.kernel, openSave(c, path));
        if (!h.open()) return fail("krnOpen(name, 0x102, 0x100) gave -1");
        std::vector<std::size_t> sizes;
        // The growing sizes add up to 45150 bytes, so pieces begin at ever different offsets and
        // cross the edges of a small write buffer in many ways. The 200000 bytes added after them
        // are for the path where one write is larger than the buffer.
        for (std::size_t n = 1; n <= 300; ++n) sizes.push_back(n);
        sizes.push_back(200000);
        unsigned salt = 0;
        for (std::size_t n : sizes) {
            // A new salt for each piece changes its first character from that of the piece before,
            // so pieces that were swapped or written twice do not pass for the right ones.
            const std::string piece = printableBytes(n, salt++);
            const int32_t r = c.kernel.write(h.get(), piece.data(), static_cast<int32_t>(n));
            // A short count is a failure too: the rest of the piece is not offered again.
            if (r != static_cast<int32_t>(n))
                return fail("krnWrite of " + str(static_cast<long long>(n)) + " bytes gave " + str(r) +
                            "; in the filter: the save fails with -9");
            want += piece;
        }
        // Closed by hand because a buffering kernel may write its last bytes only now, and this
        // result is then the only sign that they did not reach the file.
        const int32_t closed = h.close();
        if (closed != 0)
            return fail("krnClose after the writes gave " + str(closed) + "; in the filter: the save fails with -9");
    }
    std::string got;
    if (!readWholeFile(path, got)) return fail("the written file cannot be read back");
    if (got != want) {
        // The form with both ends stops at the shorter string. A file cut off after 4096 right
        // bytes is reported as first differing at byte 4096, with no read past its end.
        const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        return fail("the file holds " + str(static_cast<long long>(got.size())) + " bytes where " +
                    str(static_cast<long long>(want.size())) + " were written, first differing at byte " +
                    str(static_cast<long long>(at.first - got.begin())) +
                    "; in the filter: saved files are not what it wrote");
    }
    return pass();
}

Finding saveOverALongerFile(const CheckContext &c) {
    const auto path = c.scratch.path("longer.xpm");
    const std::string old = printableBytes(500, 9);
    if (!writeWholeFile(path, old)) return fail("the checker could not make its file");
    const std::string fresh = "new bytes";
    std::string got;
    if (std::string wrong = saveInOneWrite(c, path, fresh, got); !wrong.empty()) return fail(wrong);
    // The system reads the file after the close, so equality means both that the 9 new bytes
    // arrived and that nothing of the old 500 is left.
    if (got == fresh) return pass();
    // The mark of an open that does not empty the file: 9 new bytes followed by the old bytes from
    // 9 to 499, 500 in all. It gets its own message since it names the cause; any other content
    // falls to the general one.
    if (got == fresh + old.substr(fresh.size()))
        return fail(
            "flags 0x102 do not empty an existing file, which a save-open must; in the filter: a save over a "
            "longer file leaves that file's old bytes behind the new \"};\", and fltSave still returns 1");
    return fail("the file holds " + str(static_cast<long long>(got.size())) +
                " bytes, neither the new ones nor the new ones over the old");
}

Finding lineEndsAsWritten(const CheckContext &c) {
    const auto path = c.scratch.path("lines.xpm");
    const std::string text = "\"ab\",\n};\n";
    std::string got;
    if (std::string wrong = saveInOneWrite(c, path, text, got); !wrong.empty()) return fail(wrong);
    if (got == text) return pass();
    // Each LF grown to CR LF makes 11 bytes of the 9. This is a warning and not a failure because
    // the filter reads both line ends alike.
    if (got == "\"ab\",\r\n};\r\n")
        return warn(
            "a written line feed reaches the file as CR LF (text mode); in the filter: saved files have CRLF "
            "line "
            "ends, which it reads alike, but their bytes differ from a save on another system");
    return fail("the file holds other bytes than were written; in the filter: saved files are corrupt");
}

Finding allocAndFree(const CheckContext &c) {
    // 65536 and 65537 stand on both sides of what a 16-bit size could express, and the small sizes
    // show whether even a block of one byte is aligned.
    const std::size_t sizes[] = {1, 2, 3, 8, 64, 1000, 4096, 65536, 65537, 1u << 20, 4u << 20};
    std::vector<std::pair<unsigned char *, std::size_t>> blocks;
    // Trouble is collected here instead of returned at once, so that every path runs through the
    // loop that frees the blocks.
    std::string problem;
    for (std::size_t n : sizes) {
        auto *block = static_cast<unsigned char *>(c.kernel.alloc(n));
        if (block == nullptr) {
            problem = "krnAlloc(" + str(static_cast<long long>(n)) +
                      ") gave null; in the filter: a load whose row of " + "pixels takes that many bytes fails with -1";
            break;
        }
        // Recorded before the alignment is tested, so a misaligned block is freed as well.
        blocks.emplace_back(block, n);
        if (reinterpret_cast<std::uintptr_t>(block) % alignof(void *) != 0) {
            problem = "krnAlloc(" + str(static_cast<long long>(n)) +
                      ") gave a block not aligned for a pointer; in the " +
                      "filter: the loader's color entries are misaligned";
            break;
        }
        // The list has already grown, so the first block is filled with 1, the second with 2, and
        // so on up to 11.
        std::memset(block, static_cast<int>(blocks.size()), n);
    }
    // Compared only after every block has been filled, so a later block that reaches into an
    // earlier one is seen. The block of 8 bytes holds 4s; if the next one overlaps it, 5s turn up
    // there. A problem found earlier skips the loop.
    for (std::size_t i = 0; problem.empty() && i < blocks.size(); ++i) {
        const auto [block, n] = blocks[i];
        for (std::size_t k = 0; k < n; ++k)
            if (block[k] != static_cast<unsigned char>(i + 1)) {
                problem = "blocks overlap: one written after the block of " + str(static_cast<long long>(n)) +
                          " bytes changed it; in the filter: loads corrupt their rows";
                break;
            }
    }
    for (const auto &[block, n] : blocks) c.kernel.free(block);
    return problem.empty() ? pass() : fail(problem);
}

// Entries whose fourth bytes are 0 and 1, as X11 reading hands them over (1 marks None).
std::array<PaletteEntry, 256> paletteOf(unsigned salt) {
    std::array<PaletteEntry, 256> entries{};
    // Each channel follows a formula of its own, so swapped channels show, and 255 - k makes all
    // 256 entries different. With salt 5, entry 10 is 15, 245, 75 and 1.
    for (unsigned k = 0; k < 256; ++k)
        entries[k] = PaletteEntry{static_cast<uint8_t>(k + salt), static_cast<uint8_t>(255 - k),
                                  static_cast<uint8_t>(k * 7 + salt), static_cast<uint8_t>((k + salt) % 2)};
    return entries;
}

std::string entryText(const PaletteEntry &e) {
    return str(e.blue) + " " + str(e.green) + " " + str(e.red) + " " + str(e.reserved);
}

Finding putPalette(const CheckContext &c) {
    for (int32_t n : {1, 3, 256}) {
        // A fresh, zeroed bitmap for each count: colorCount starts at 0, so the value compared
        // below can only come from this call, not from an earlier round.
        BitmapDesc bitmap{};
        bitmap.bitsPerPixel = 8;
        const auto entries = paletteOf(static_cast<unsigned>(n));
        const int32_t r = c.kernel.putPalette(&bitmap, entries.data(), n);
        // Any result that is not negative is accepted, as the check does not ask for a particular
        // success value.
        if (r < 0)
            return fail("krnPutPalette of " + str(n) + " entries gave " + str(r) +
                        "; in the filter: every load of a palette image fails with -9");
        if (bitmap.colorCount != static_cast<uint32_t>(n))
            return fail("after krnPutPalette of " + str(n) + " entries colorCount is " + str(bitmap.colorCount) +
                        "; in the filter: a loaded bitmap has no palette size, and its save fails with -27 "
                        "or writes " +
                        "another number of colors");
    }
    return pass();
}

Finding getPaletteOf256(const CheckContext &c) {
    BitmapDesc bitmap{};
    bitmap.bitsPerPixel = 8;
    const auto entries = paletteOf(1);
    if (c.kernel.putPalette(&bitmap, entries.data(), 3) < 0) return fail("krnPutPalette of 3 entries failed");
    // Set by hand so that this check does not hang on whether the kernel's putPalette sets the
    // count, which the check before it judges.
    bitmap.colorCount = 3;
    std::array<PaletteEntry, 256> got;
    // A fill that the entries put do not contain: if the kernel reports success but writes
    // nothing, entry 0 comes back as 238 238 238 238 instead of 1 255 1 1. The array has room for
    // all 256 entries asked for, though the bitmap has 3.
    got.fill(PaletteEntry{0xEE, 0xEE, 0xEE, 0xEE});
    const int32_t r = c.kernel.getPalette(&bitmap, 0, 256, got.data());
    if (r < 0)
        return fail("krnGetPalette(bitmap, 0, 256) gave " + str(r) +
                    " for a bitmap of 3 colors; in the filter: every save of a palette image fails with -9");
    // Only the three entries that were put are compared. What the kernel leaves in the other 253
    // is open, and the fourth byte is left to paletteEntriesAsPut.
    for (int k = 0; k < 3; ++k)
        if (got[k].blue != entries[k].blue || got[k].green != entries[k].green || got[k].red != entries[k].red)
            return fail("entry " + str(k) + " came back as " + entryText(got[k]) + ", put as " + entryText(entries[k]) +
                        "; in the filter: saves write other colors than the bitmap holds");
    return pass();
}

Finding paletteEntriesAsPut(const CheckContext &c) {
    BitmapDesc bitmap{};
    bitmap.bitsPerPixel = 8;
    const auto entries = paletteOf(5);
    if (c.kernel.putPalette(&bitmap, entries.data(), 256) < 0) return fail("krnPutPalette of 256 entries failed");
    bitmap.colorCount = 256;
    std::array<PaletteEntry, 256> got;
    got.fill(PaletteEntry{0xEE, 0xEE, 0xEE, 0xEE});
    if (c.kernel.getPalette(&bitmap, 0, 256, got.data()) < 0) return fail("krnGetPalette of 256 entries failed");
    for (int k = 0; k < 256; ++k) {
        const PaletteEntry &a = entries[k], &b = got[k];
        // Colors are compared before the fourth byte, so the message tells a wrong color from a
        // lost mark.
        if (a.blue != b.blue || a.green != b.green || a.red != b.red)
            return fail("entry " + str(k) + " came back as " + entryText(b) + ", put as " + entryText(a) +
                        "; in the filter: saves write other colors than the loads handed over");
        // With salt 5 the fourth bytes alternate 1, 0, 1, 0. A kernel that clears them is caught
        // at entry 0, and one that sets them all to 1 at entry 1.
        if (a.reserved != b.reserved)
            return fail("entry " + str(k) + " came back with the fourth byte " + str(b.reserved) + ", put as " +
                        str(a.reserved) +
                        "; in the filter: the bitmap does not hold the entries the load handed over, and "
                        "X11 reading's mark of None (1 in the fourth byte) is lost");
    }
    return pass();
}

Finding bufferedReads(const CheckContext &c) {
    const auto path = c.scratch.path("speed.xpm");
    constexpr int kBytes = 65536;
    if (!writeWholeFile(path, readableBytes(kBytes, 11))) return fail("the checker could not make its file");
    const double system = systemByteReadNanos(path, 2000);
    // Without a positive time for the system's own reads there is nothing to compare with, and the
    // check passes instead of guessing.
    if (system <= 0) return pass();
    double best = -1;
    // The best of three rounds counts, since another process can only make a round slower. Each
    // round opens the file anew and so reads it from the start.
    for (int round = 0; round < 3; ++round) {
        Handle h(c.kernel, openRead(c, path));
        if (!h.open()) return fail("krnOpen gave -1");
        ReadBuffer buffer;
        unsigned char b;
        // The clock starts after the open and after the buffer is laid out, so only the reads are
        // timed.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBytes; ++i)
            if (buffer.read(c.kernel, h.get(), b) != 1) break;
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = best < 0 ? took.count() / kBytes : std::min(best, took.count() / kBytes);
    }
    // A read through a buffer has to take less than half the time of a system call. If the system
    // needs 400 ns, 199 ns passes and 200 ns gives the warning. Slowness gives no wrong bytes, so
    // it is not a failure.
    if (best * 2 >= system)
        return warn("a one-byte krnRead takes " + str(std::llround(best)) + " ns, as long as a system call (" +
                    str(std::llround(system)) + " ns); in the filter: every byte of a file is one krnRead, so loads " +
                    "run hundreds of times slower than through a buffer");
    return pass();
}

// The handles that the threads of the concurrency check hold open at the moment, and the
// thread that holds each: a handle that krnOpen gives while another thread holds it is a
// table that two opens at once took the same slot of.
class HeldHandles {
public:
    // Empty, or what is wrong with thread t taking handle h.
    std::string take(int32_t h, int t) {
        std::lock_guard<std::mutex> hold(lock_);
        // emplace leaves an existing entry alone, so on a clash at still names the thread that
        // took the handle first.
        const auto [at, added] = holders_.emplace(h, t);
        if (added) return {};
        return "krnOpen gave the handle " + str(h) + ", which thread " + str(at->second) + " holds open";
    }
    void giveBack(int32_t h) {
        std::lock_guard<std::mutex> hold(lock_);
        holders_.erase(h);
    }

private:
    std::mutex lock_;
    std::map<int32_t, int> holders_;
};

// What one thread of the concurrency check does with files, blocks and a bitmap of its
// own; empty when everything came back as it should.
std::string oneThreadsWork(const CheckContext &c, int t, HeldHandles &held) {
    const auto in = c.scratch.path("thread" + str(t) + ".xpm");
    // Size and salt must stay the same as in concurrentUse, which writes this file before the
    // threads start. The salt differs by thread, so bytes from another thread's file show as
    // wrong.
    const std::string bytes = readableBytes(20000, static_cast<unsigned>(t) * 31);
    ReadBuffer buffer;
    for (int round = 0; round < 4; ++round) {
        Handle h(c.kernel, openRead(c, in));
        if (!h.open()) return "krnOpen gave -1";
        if (std::string taken = held.take(h.get(), t); !taken.empty()) return taken;
        std::string wrong = readsBack(c.kernel, h.get(), buffer, bytes);
        if (!wrong.empty()) return wrong;
        c.kernel.seek(h.get(), 0, KRN_SEEK_SET);
        wrong = readsBack(c.kernel, h.get(), buffer, bytes.substr(0, 100));
        if (!wrong.empty()) return "after a seek, " + wrong;
        // The number is given back before the close, not after. Once the kernel has closed it,
        // another thread may rightly be given the same number, and a stale entry would then report
        // a clash that is none.
        held.giveBack(h.get());
        h.close();

        const auto out = c.scratch.path("thread" + str(t) + "-" + str(round) + ".xpm");
        const std::string text = printableBytes(6000, static_cast<unsigned>(t + round));
        {
            Handle w(c.kernel, openSave(c, out));
            if (!w.open()) return "krnOpen(name, 0x102, 0x100) gave -1";
            if (std::string taken = held.take(w.get(), t); !taken.empty()) return taken;
            // Pieces of 1 to 40 bytes, then from 1 again. Seven full turns of 820 bytes and the
            // pieces of 1 to 22 make 5993 bytes, so the last piece, due to be 23, is cut to the
            // remaining 7.
            for (std::size_t at = 0, n = 1; at < text.size(); at += n, n = n % 40 + 1) {
                const auto piece = static_cast<int32_t>(std::min(n, text.size() - at));
                if (c.kernel.write(w.get(), text.data() + at, piece) != piece) return "krnWrite failed";
            }
            held.giveBack(w.get());
            if (w.close() != 0) return "krnClose failed after writes";
        }
        std::string got;
        if (!readWholeFile(out, got) || got != text) return "a written file holds other bytes than were written";

        void *blocks[16];
        // All 16 blocks are held at once and filled with the thread's number, so a block given to
        // two threads can end up with the other one's number in it.
        for (int k = 0; k < 16; ++k) {
            blocks[k] = c.kernel.alloc(1000);
            if (blocks[k] == nullptr) return "krnAlloc gave null";
            std::memset(blocks[k], t, 1000);
        }
        bool same = true;
        for (void *block : blocks) {
            // same only remembers the result, so that the loop goes on and frees the remaining
            // blocks after a mismatch.
            same = same && static_cast<unsigned char *>(block)[999] == static_cast<unsigned char>(t);
            c.kernel.free(block);
        }
        if (!same) return "a block of one thread changed under another";

        BitmapDesc bitmap{};
        bitmap.bitsPerPixel = 8;
        // The thread's number is the salt, so a kernel that keeps one palette for all bitmaps
        // hands back another thread's colors. The comparison takes in the fourth bytes too.
        const auto entries = paletteOf(static_cast<unsigned>(t));
        std::array<PaletteEntry, 256> back{};
        if (c.kernel.putPalette(&bitmap, entries.data(), 256) < 0 ||
            c.kernel.getPalette(&bitmap, 0, 256, back.data()) < 0 ||
            std::memcmp(back.data(), entries.data(), sizeof back) != 0)
            return "a bitmap's palette did not come back as put";
    }
    return {};
}

Finding concurrentUse(const CheckContext &c) {
    if (c.threads <= 0)
        return {Outcome::Skip,
                "not tried: a kernel that serves one thread needs none of it; a host that calls the filter "
                "from several threads must run it with --threads 8 or more"};
    // All input files are written before any thread starts, so the threads only read them.
    for (int t = 0; t < c.threads; ++t)
        if (!writeWholeFile(c.scratch.path("thread" + str(t) + ".xpm"),
                            readableBytes(20000, static_cast<unsigned>(t) * 31)))
            return fail("the checker could not make its files");
    // A race shows in some runs and not in others: each round starts every thread
    // together again.
    constexpr int kRounds = 3;
    HeldHandles held;
    for (int round = 1; round <= kRounds; ++round) {
        // One slot for each thread, laid out in advance: every thread writes only its own, so no
        // lock is needed, and the slots are read after the joins.
        std::vector<std::string> problems(static_cast<std::size_t>(c.threads));
        std::atomic<int> ready{0};
        std::vector<std::thread> workers;
        // t is captured by value because the loop changes it while the threads already run. The
        // rest is captured by reference, which holds since the joins come before these locals go.
        for (int t = 0; t < c.threads; ++t)
            workers.emplace_back([&, t] {
                // Starting a thread takes time, and the first could be far into its work before
                // the last exists. Each one counts itself in and waits for the full number;
                // yielding lets the others run where there are fewer cores than threads.
                ready.fetch_add(1);
                while (ready.load() < c.threads) std::this_thread::yield();  // all start together
                problems[static_cast<std::size_t>(t)] = oneThreadsWork(c, t, held);
            });
        for (std::thread &w : workers) w.join();
        // If several threads had trouble, the one with the lowest number is reported, and later
        // rounds are not run.
        for (int t = 0; t < c.threads; ++t)
            if (!problems[static_cast<std::size_t>(t)].empty())
                return fail("round " + str(round) + " of " + str(kRounds) + ", thread " + str(t) + " of " +
                            str(c.threads) + ": " + problems[static_cast<std::size_t>(t)] +
                            "; in the filter: calls from several threads at once read, write or hand over the "
                            "wrong bytes");
    }
    return pass();
}

// Many more files one after another than a host holds at once, each closed before the
// next opens, as a host that probes and loads a folder of files does.
Finding handlesGivenBack(const CheckContext &c) {
    // Each of the 4 files is opened 1024 times. A kernel that does not free the slots of its
    // handle table runs out on the way, unless the table has room for 4096.
    constexpr int kFiles = 4, kOpens = 4096;
    for (int k = 0; k < kFiles; ++k)
        if (!writeWholeFile(c.scratch.path("reuse" + str(k) + ".xpm"), std::string(1, static_cast<char>('a' + k))))
            return fail("the checker could not make its files");
    ReadBuffer buffer;
    for (int n = 0; n < kOpens; ++n) {
        // Neighbouring opens take different files, holding 'a', 'b', 'c' and 'd'. A reused handle
        // that still carries the buffer of the file before gives the wrong letter.
        const int k = n % kFiles;
        // Declared inside the loop, so its destructor closes the file at the end of each turn,
        // before the next open.
        Handle h(c.kernel, openRead(c, c.scratch.path("reuse" + str(k) + ".xpm")));
        if (!h.open())
            return fail("krnOpen gave -1 for file " + str(n + 1) + " of " + str(kOpens) +
                        ", every earlier one closed: krnClose does not give its handle back; in the filter: "
                        "from that file on, every load fails with -14, and so does every probe of a host that "
                        "opens its files through the kernel");
        unsigned char b = 0;
        if (buffer.read(c.kernel, h.get(), b) != 1 || b != 'a' + k)
            return fail("file " + str(n + 1) + " of " + str(kOpens) + ", handle " + str(h.get()) +
                        ", does not read as its own bytes; in the filter: loads read other files");
    }
    return pass();
}

// Each entry gives a short name, what is expected, and the function that tries it. The sizes and
// counts in the texts, such as 70000 bytes, 3 rounds or 4096 files, are copies of numbers in the
// functions, so both have to change together. The checks use different file names in the shared
// scratch folder, and a new one has to do so too, or it may find the file of another.
constexpr Check kChecks[] = {
    {"open-read",
     "krnOpen(name, 0, 0x100) opens an existing file for reading, a name outside ASCII too, and gives -1 "
     "for a missing file without making it",
     openForReading},
    {"open-save",
     "krnOpen(name, 0x102, 0x100) creates a file, and gives -1 for one in a missing folder (or makes the "
     "folder)",
     openForSaving},
    {"wide-names",
     "names with characters above U+FFFF (surrogate pairs in UTF-16) open an existing file with flags 0 and "
     "make one with flags 0x102",
     namesAboveTheBmp},
    {"handles", "handles are above 0 and distinct, with 8 files open at once", handlesAboveZero},
    {"read",
     "krnRead(h, buffer, 1) gives 1 and each byte of a 70000-byte file in order, writes nothing past the "
     "one byte, and at the end gives 0 or -1",
     oneByteReads},
    {"read-bytes",
     "a file that the system wrote with CR LF, lone CR and LF, Ctrl-Z (0x1A) and every byte value reads back "
     "byte for byte, as a binary read gives it",
     bytesAsWritten},
    {"seek", "krnSeek(h, 0, 0) right after the open, after reads and after the end brings the first byte next",
     seekToStart},
    {"write",
     "krnWrite of every size from 1 to 300 bytes and of 200000 bytes gives the count, krnClose 0, and the "
     "file holds the bytes",
     writesOfEverySize},
    {"save-over", "krnOpen(name, 0x102, 0x100) on a longer file empties it", saveOverALongerFile},
    {"line-ends", "written line feeds reach the file unchanged", lineEndsAsWritten},
    {"alloc",
     "krnAlloc gives writable blocks of 1 byte to 4 MiB, held at once, aligned for a pointer; krnFree takes "
     "them back",
     allocAndFree},
    {"put-palette", "krnPutPalette of 1, 3 and 256 entries gives no negative result and sets colorCount to the count",
     putPalette},
    {"get-palette", "krnGetPalette(bitmap, 0, 256) serves 256 entries for a bitmap of 3 colors", getPaletteOf256},
    {"palette-entries", "palette entries come back as put: blue, green, red and the fourth byte, all 256",
     paletteEntriesAsPut},
    {"buffered-reads", "a one-byte krnRead is served from a buffer, not a system call each", bufferedReads},
    {"threads",
     "several threads at once, in 3 rounds, open, read, seek, write and close files, take and free blocks "
     "and use the palette calls",
     concurrentUse},
    {"reuse",
     "4096 files opened and closed one after another, one open at a time, each get a handle and read their "
     "own bytes",
     handlesGivenBack},
};

}  // namespace

// The span points at the static table itself, so it stays valid as long as the program runs, and
// the checks come in the table's order.
std::span<const Check> allChecks() { return kChecks; }

}  // namespace krncheck

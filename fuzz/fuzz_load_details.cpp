// fuzz_load_details.cpp: fltLoadWith in X11 reading with FLT_READ_DETAILS on arbitrary
// bytes through a file, against the same load without it: the same rows and status
// unless the details callback stops the load, whose result then comes back; every
// detail in order, each text readable for its length and in pieces of at most 1,024
// bytes; nothing left open or allocated.
#include <xpmfilter/xpmfilter.h>
#include "fuzz/fuzz_support.h"
#include "tests/support/file_info.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace fuzzsupport;

// What a load's host saw: its rows, hashed in order, and their number.
struct Rows {
    // Both loads start from the same value, so equal hashes stand for equal rows.
    uint64_t hash = 0xCBF29CE484222325ull;
    int64_t count = 0;
    // How many bytes of each row onRow hashes; with 0, only the flags and the number of rows are
    // compared.
    std::size_t rowBytes = 0;
};
// The rows of the load now running: load() clears them before the call and copies them out after
// it.
Rows g_rows;

// Row indexes must run 0, 1, 2 without a gap. The flags and then the row's bytes go into the hash,
// each by an exclusive or and a multiplication, so their order counts as well as their values. The
// result 1 lets the load go on.
int32_t FLT_CALL onRow(uint32_t, BitmapDesc *, const uint8_t *rowData, uint32_t rowFlags, int32_t rowIndex, uint32_t,
                       uint32_t) {
    Rows &r = g_rows;
    if (rowIndex != r.count) fail("a row out of order", rowIndex, r.count);
    r.hash = (r.hash ^ rowFlags) * 0x100000001B3ull;
    for (std::size_t i = 0; i < r.rowBytes; ++i) r.hash = (r.hash ^ rowData[i]) * 0x100000001B3ull;
    ++r.count;
    return 1;
}

// The order of the details, checked call by call.
struct Order {
    // Also the number of the call being checked, as it is raised only at the end of onDetail.
    int64_t calls = 0;
    // No call has the number -1, so the callback does not stop the load unless the input asks for
    // it.
    int64_t stopAt = -1;
    int32_t stopWith = 1;
    // Starts below 0 so that a comment at place 0 passes the test for a rising place.
    int place = -1;       // the place of the last comment
    uint32_t colors = 0;  // color lines so far
    uint32_t extensions = 0;
    uint32_t lines = 0;  // lines of the last extension
    bool named = false, colorsDone = false, rowsDone = false;
    bool continued = false;
    uint32_t kind = 0, index = 0;  // of the piece a continued one goes on with
    uint32_t charsPerPixel = 0;
};
Order g_order;

// An empty text may have any pointer, null included. Otherwise the whole length must be memory
// that AddressSanitizer holds addressable, which finds a length running past its buffer or a text
// already freed.
void readable(const char *text, uint32_t length, const char *what) {
    if (length > 0 && (text == nullptr || __asan_region_is_poisoned(const_cast<char *>(text), length)))
        fail(what, length);
}

// Checks one detail against what the earlier ones left in g_order, then records it for the next. A
// piece that continues a text needs only the same kind and index; it skips the order checks, since
// its first piece was already counted and would now look like a repeat.
int32_t FLT_CALL onDetail(void *context, const XpmDetail *d) {
    Order &o = g_order;
    if (context != &g_order) fail("the context not passed through");
    if (o.continued) {
        if (d->kind != o.kind || d->index != o.index) fail("a continued text broken off", d->kind, o.kind);
    } else {
        switch (d->kind) {
            case FLT_DETAIL_VALUES:
                if (o.calls != 0) fail("the values string not first");
                o.charsPerPixel = static_cast<uint32_t>(d->charsPerPixel);
                break;
            case FLT_DETAIL_COMMENT:
                // Places rise strictly from 0 to 2, so each has at most one comment, though that
                // comment may come in several pieces.
                if (static_cast<int>(d->index) <= o.place || d->index > 2)
                    fail("a comment out of place", d->index, o.place);
                // Place 0 lies before the first color line, place 1 after at least one, and place
                // 2 before any extension. A comment with index 0 after three color lines fails
                // here, for example.
                if ((d->index == 0 && o.colors > 0) || (d->index == 1 && o.colors == 0) ||
                    (d->index == 2 && o.rowsDone))
                    fail("a comment where its place is not", d->index);
                o.place = static_cast<int>(d->index);
                if (d->index >= 1) o.colorsDone = true;
                break;
            case FLT_DETAIL_NAME:
                // The name comes at most once and before the colors; a comment at place 0 may
                // precede it, one at place 1 or 2 may not.
                if (o.named || o.colors > 0 || o.place > 0) fail("the name out of order");
                o.named = true;
                break;
            case FLT_DETAIL_COLOR:
                if (d->index != o.colors || o.colorsDone) fail("a color line out of order", d->index, o.colors);
                // A color line's text is its pixel code, so its length must be the characters per
                // pixel that the values string gave.
                if (d->textLength != o.charsPerPixel) fail("a code of another length", d->textLength, o.charsPerPixel);
                for (int k = 0; k < FLT_KEY_COUNT; ++k) {
                    if (d->keyLengths[k] > 255) fail("a key text above 255 bytes", d->keyLengths[k]);
                    if (d->keys[k] == nullptr && d->keyLengths[k] != 0) fail("a length without its key");
                    readable(d->keys[k], d->keyLengths[k], "a key text not readable");
                }
                ++o.colors;
                break;
            case FLT_DETAIL_EXTENSION:
                if (d->index != o.extensions) fail("an extension out of order", d->index, o.extensions);
                // An extension closes what precedes it: later color lines or a comment at place 2
                // are then out of order. Its lines count from 0 again.
                o.rowsDone = o.colorsDone = true;
                ++o.extensions;
                o.lines = 0;
                break;
            case FLT_DETAIL_EXTENSION_LINE:
                if (o.extensions == 0 || d->index != o.lines) fail("a line out of order", d->index, o.lines);
                ++o.lines;
                break;
            default: fail("a detail of no kind", d->kind);
        }
    }
    if (d->kind != FLT_DETAIL_VALUES && d->kind != FLT_DETAIL_COLOR && d->textLength > 1024)
        fail("a piece above 1024 bytes", d->textLength);
    readable(d->text, d->textLength, "a text not readable");
    o.continued = (d->flags & FLT_DETAIL_CONTINUED) != 0;
    if (o.continued && (d->kind == FLT_DETAIL_VALUES || d->kind == FLT_DETAIL_COLOR)) fail("a record continued");
    o.kind = d->kind;
    o.index = d->index;
    // The number is compared before it is raised: with stopAt 2 the third call returns stopWith
    // and leaves calls at 3.
    return o.calls++ == o.stopAt ? o.stopWith : 1;
}

// Runs one load and hands back its rows. The details callback is set even when the flags do not
// ask for details, so that an unwanted call is noticed. The caller resets g_order, because it also
// sets the stop there.
StatusCode load(const std::u16string &name, uint32_t flags, Rows &rows, std::size_t rowBytes) {
    BitmapDesc bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = onRow;
    XpmReadOptions options{};
    options.size = sizeof options;
    options.flags = flags;
    options.details = onDetail;
    options.detailsContext = &g_order;
    g_rows = Rows{};
    g_rows.rowBytes = rowBytes;
    const StatusCode status = fltLoadWith(&request, &options);
    rows = g_rows;
    expectNothingHeld("fltLoadWith");
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool limited = (krnTestLimitAlloc(kAllocLimit), true);
    (void)limited;
    const std::u16string &name = writeInput(data, size);
    // The row's bytes, as the probe tells them; rows are hashed over the first 4096.
    FileInfo info{};
    // The probe uses the same X11 reading as both loads, so that its depth is the one their rows
    // have. The handle is closed before the loads, each of which ends with the check that nothing
    // is held.
    const int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    XpmReadOptions x11{};
    x11.size = sizeof x11;
    x11.flags = FLT_READ_X11;
    const bool probed = testsupport::infoWithOnHandle(handle, info, &x11) == FLT_SUCCESS && info.width > 0;
    krnClose(handle);
    // A width of 100 at 24 bits gives 300 bytes; 2,000 at 32 bits would give 8,000 and is cut to
    // 4,096. A failed probe gives 0, so that no row is read beyond a size that is known.
    const std::size_t rowBytes =
        probed ? std::min<std::size_t>(static_cast<std::size_t>(info.width) * (info.bitsPerPixel / 8), 4096) : 0;

    Rows plain, with;
    g_order = Order{};
    const StatusCode without = load(name, FLT_READ_X11, plain, rowBytes);
    if (g_order.calls != 0) fail("details without the flag");
    // Some inputs have the callback stop the load: with 0, -5 or 2.
    g_order = Order{};
    // The size alone chooses the stop, so an input replays the same way. With 51 bytes, 51 / 3 %
    // 16 is 1 and 51 % 9 / 3 is 2: the second call returns 2.
    if (size % 3 == 0) {
        g_order.stopAt = static_cast<int64_t>(size / 3 % 16);
        static constexpr int32_t kStops[3] = {0, -5, 2};
        g_order.stopWith = kStops[size % 9 / 3];
    }
    const StatusCode status = load(name, FLT_READ_X11 | FLT_READ_DETAILS, with, rowBytes);
    // A chosen stop counts only if its call was made. A file with fewer details runs to its end
    // and is held to the full comparison below.
    const bool stopped = g_order.stopAt >= 0 && g_order.calls > g_order.stopAt;
    if (stopped) {
        if (status != g_order.stopWith) fail("the callback's result not returned", status, g_order.stopWith);
        // A stopped load may have delivered fewer rows than the plain one, but not more; the
        // hashes are not compared, as they cover different numbers of rows.
        if (with.count > plain.count) fail("rows behind the stop", with.count, plain.count);
    } else {
        if (status != without) fail("the status differs with details", status, without);
        if (with.count != plain.count || with.hash != plain.hash)
            fail("the rows differ with details", with.count, plain.count);
        // Tested only without a stop, since a stop may fall between two pieces of one text.
        if (g_order.continued) fail("a text left continued");
        if (status == FLT_SUCCESS && g_order.calls == 0) fail("a load without its values string");
    }
    return 0;
}

// fuzz_save.cpp: fltSave with bitmaps, depths, palettes, dimensions, file names and
// callback results drawn from the input. It checks the status, the callbacks' order and
// arguments, that endGetRows comes exactly once after a begun save, that the saver reads
// no byte beyond a row, that nothing is left open or allocated, and that a saved file
// loads back with the same pixel bytes and palette.
#include <xpmfilter/xpmfilter.h>
#include "fuzz/fuzz_support.h"
#include "fuzz/save_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

using namespace fuzzsupport;
using fuzzsave::SaveInput;

constexpr uint32_t kContext = 0xC0DE0001u, kExtra = 0xE0E0E0E0u;
constexpr uint32_t kParamB = 0xBBBB0002u, kParamC = 0xCCCC0003u;

struct Run {
    SaveInput in;
    BitmapDesc *bitmap = nullptr;
    size_t rowBytes = 0;
    uint8_t *rowBuffer = nullptr;  // malloc'd to exactly one row, so overreads are caught
    int begins = 0, ends = 0;
    int64_t gets = 0;
} g_run;

uint8_t poolByte(size_t i) {
    const SaveInput &in = g_run.in;
    return in.poolSize == 0 ? static_cast<uint8_t>(i * 31) : in.pool[i % in.poolSize];
}

// Byte x of row y of the image, as the host holds it.
uint8_t pixelByte(int64_t y, size_t x) { return poolByte(1024 + static_cast<size_t>(y) * g_run.rowBytes + x); }

int32_t FLT_CALL beginRows(BitmapDesc *bitmap, uint32_t *rowContext, int32_t bitsPerPixel, uint32_t *rowParamA,
                           uint8_t **rowBuffer, uint32_t rowCount, uint32_t rowParamB, uint32_t rowParamC,
                           uint32_t *rowExtra) {
    Run &r = g_run;
    ++r.begins;
    if (bitmap != r.bitmap || bitsPerPixel != r.in.bitsPerPixel || rowCount != 1 || rowParamB != kParamB ||
        rowParamC != kParamC || *rowBuffer != nullptr)
        fail("beginGetRows arguments");
    *rowContext = kContext;
    *rowExtra = kExtra;
    *rowParamA = r.in.rowParamA;
    r.rowBuffer = static_cast<uint8_t *>(std::malloc(r.rowBytes));
    *rowBuffer = r.rowBuffer;
    if (r.in.beginResult == fuzzsave::kBeginThrows) throw std::runtime_error("host cannot begin");
    return r.in.beginResult;
}

int32_t FLT_CALL getRow(BitmapDesc *bitmap, uint32_t rowContext, uint8_t *rowBuffer, int32_t rowIndex,
                        uint32_t rowCount, uint32_t rowParamA, uint32_t rowParamB, uint32_t rowParamC,
                        uint32_t rowExtra) {
    Run &r = g_run;
    if (bitmap != r.bitmap || rowContext != kContext || rowBuffer != r.rowBuffer || rowCount != 1 ||
        rowParamA != r.in.rowParamA || rowParamB != kParamB || rowParamC != kParamC || rowExtra != kExtra)
        fail("getRows arguments");
    if (r.ends != 0) fail("getRows after endGetRows");
    int64_t want = r.in.rowOrder == 1 ? r.gets : r.in.height - 1 - r.gets;
    if (rowIndex != want) fail("getRows row order", rowIndex, want);
    int64_t call = r.gets++;
    // The failing call returns -5 or 0, or throws.
    if (call == r.in.failRow) {
        if (call % 3 == 2) throw std::runtime_error("host cannot copy the row");
        return call % 3 == 0 ? -5 : 0;
    }
    for (size_t x = 0; x < r.rowBytes; ++x) rowBuffer[x] = pixelByte(rowIndex, x);
    return 1;
}

int32_t FLT_CALL endRows(BitmapDesc *bitmap, uint32_t *rowContext, uint32_t *rowParamA, uint8_t **rowBuffer,
                         uint32_t *rowExtra) {
    Run &r = g_run;
    if (bitmap != r.bitmap || *rowContext != kContext || *rowParamA != r.in.rowParamA || *rowBuffer != r.rowBuffer ||
        *rowExtra != kExtra)
        fail("endGetRows arguments");
    ++r.ends;
    return 1;
}

// The loaded image, for the round trip.
struct Loaded {
    const Run *save = nullptr;
    int64_t rows = 0;
    bool same = true;
} g_loaded;

int32_t FLT_CALL loadedRow(uint32_t, BitmapDesc *, const uint8_t *rowData, uint32_t, int32_t rowIndex, uint32_t,
                           uint32_t) {
    const Run &r = *g_loaded.save;
    // The first row written is the top row: row 0 with rowOrder 1, otherwise the last.
    int64_t y = r.in.rowOrder == 1 ? rowIndex : r.in.height - 1 - rowIndex;
    for (size_t x = 0; x < r.rowBytes; ++x) {
        uint8_t want = pixelByte(y, x);
        if (r.in.bitsPerPixel == 8) want = static_cast<uint8_t>(want % r.in.colorCount);
        if (rowData[x] != want) g_loaded.same = false;
    }
    ++g_loaded.rows;
    return 1;
}

void checkRoundTrip(const std::u16string &name, const BitmapDesc &saved) {
    const Run &r = g_run;
    BitmapDesc back;
    std::memset(&back, 0, sizeof back);
    g_loaded = Loaded{&r};
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &back;
    request.rowCallback = loadedRow;
    StatusCode status = fltLoad(&request);
    expectNothingHeld("fltLoad of a saved file");
    if (status != FLT_SUCCESS) fail("a saved file does not load back", status);
    if (g_loaded.rows != r.in.height || !g_loaded.same) fail("saved rows differ when loaded back", g_loaded.rows);
    if (r.in.bitsPerPixel == 8) {
        if (back.colorCount != r.in.colorCount) fail("palette size loaded back", back.colorCount);
        for (uint32_t k = 0; k < r.in.colorCount; ++k) {
            const PaletteEntry &a = saved.palette[k], &b = back.palette[k];
            if (a.red != b.red || a.green != b.green || a.blue != b.blue || b.reserved != 0)
                fail("palette entry loaded back", k);
        }
    }
}

// Whether the host could create the file at all (the saver must not report -14 then).
bool creatable(const std::string &path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Run &r = g_run;
    r = Run{};
    r.in = fuzzsave::decode(data, size);
    const SaveInput &in = r.in;
    int bytesPerPixel = in.bitsPerPixel == 8 ? 1 : in.bitsPerPixel / 8;
    r.rowBytes = static_cast<size_t>(in.width) * static_cast<size_t>(bytesPerPixel > 0 ? bytesPerPixel : 1);

    // The file name: the scratch directory and the input's bytes, one UTF-16 unit each,
    // a slash standing for itself only in the directory part.
    std::string path = std::string(scratchDir()) + "/";
    for (char c : in.name) path += c == '/' || c == 0 ? '_' : c;
    std::u16string name = u16(std::string(scratchDir()) + "/");
    for (char c : in.name) name += c == '/' || c == 0 ? u'_' : static_cast<char16_t>(static_cast<unsigned char>(c));
    std::string utf8Path;  // what the kernel opens: Latin-1 units become two UTF-8 bytes
    for (char16_t u : name) {
        if (u < 0x80) {
            utf8Path += static_cast<char>(u);
        } else {
            utf8Path += static_cast<char>(0xC0 | (u >> 6));
            utf8Path += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    bool canCreate = creatable(utf8Path);

    BitmapDesc bitmap = fuzzsave::bitmapOf(in.width, in.height, in.bitsPerPixel, in.colorCount, in.rowOrder);
    for (size_t i = 0; i < 256 * sizeof(PaletteEntry); ++i)
        reinterpret_cast<uint8_t *>(bitmap.palette)[i] = poolByte(i);
    BitmapDesc original = bitmap;
    r.bitmap = &bitmap;

    SaveRequest request = fuzzsave::requestOf(name, &bitmap, kParamB, kParamC, beginRows, getRow, endRows);
    StatusCode status = fltSave(&request);
    std::free(r.rowBuffer);
    expectNothingHeld("fltSave");
    if (std::memcmp(&bitmap, &original, sizeof bitmap) != 0) fail("fltSave changed the bitmap");

    bool depthOk = in.bitsPerPixel == 8 || in.bitsPerPixel == 16 || in.bitsPerPixel == 24 || in.bitsPerPixel == 32;
    bool pixels = in.width > 0 && in.height > 0;
    bool paletteOk = in.bitsPerPixel != 8 || (in.colorCount <= 256 && (in.colorCount > 0 || !pixels));
    // The values line would print a negative height.
    bool sizeOk = in.height >= 0;
    struct stat st;
    bool exists = ::stat(utf8Path.c_str(), &st) == 0;
    if (!depthOk || !paletteOk || !sizeOk) {
        if (status != FLT_UNSUPPORTED_FORMAT || r.begins != 0 || (exists && canCreate))
            fail("a refused bitmap was not refused before the file", status);
        return 0;
    }
    if (!canCreate) {
        if (status != FLT_OPEN_FAILED || r.begins != 0) fail("an uncreatable file", status);
        return 0;
    }
    if (status == FLT_OPEN_FAILED) fail("-14 for a file the host can create");
    if (r.begins != 1) fail("beginGetRows once", r.begins);
    // An exception is no result: only a returning beginGetRows has its rowParamA stored back.
    if (in.beginResult != fuzzsave::kBeginThrows && request.rowParamA != in.rowParamA)
        fail("rowParamA stored back", request.rowParamA);
    if (in.beginResult != 1) {
        StatusCode want = in.beginResult == fuzzsave::kBeginThrows ? FLT_FAILURE : in.beginResult;
        if (status != want || r.ends != 0 || r.gets != 0) fail("a failing beginGetRows", status);
        if (!exists || st.st_size != 0) fail("a file with bytes after a failing beginGetRows");
    } else if (in.failRow >= 0 && in.failRow < in.height) {
        if (status != FLT_FAILURE || r.ends != 1 || r.gets != in.failRow + 1) fail("a failing getRows", status);
    } else {
        int64_t rows = in.height > 0 ? in.height : 0;
        if (status != FLT_SUCCESS || r.ends != 1 || r.gets != rows) fail("a save that should succeed", status);
        if (in.colorCount > 0 || in.bitsPerPixel != 8) checkRoundTrip(name, original);
        expectNothingHeld("the round trip");
    }
    ::unlink(utf8Path.c_str());
    return 0;
}

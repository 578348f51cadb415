// fuzz_info.cpp: fltInfo on arbitrary bytes through a file: the status is 1 or -9, and
// FileInfo is written in exactly its seven fields, and only when the file is accepted.
#include <xpmfilter/xpmfilter.h>
#include "fuzz/fuzz_support.h"
#include "tests/support/file_info.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace fuzzsupport;
    const std::u16string &name = writeInput(data, size);
    int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle <= 0) fail("cannot open the input file");

    FileInfo info;
    // A nonzero pattern lets a stray write of zeros show up in the comparisons below. Filling the
    // whole object gives its padding a known value too.
    std::memset(&info, 0xA5, sizeof info);
    FileInfo before = info;
    StatusCode status = testsupport::infoOnHandle(handle, info);
    // The one open handle is the one opened above. This is counted before krnClose, so it catches
    // both a handle that fltInfo leaked and a close of the caller's handle.
    if (krnTestOpenHandles() != 1) fail("fltInfo opened or closed a handle", krnTestOpenHandles());
    krnClose(handle);

    if (status == FLT_FAILURE) {
        if (std::memcmp(&info, &before, sizeof info) != 0) fail("a rejected file changed FileInfo");
    } else if (status == FLT_SUCCESS) {
        // Takes the snapshot and carries over only the fields that fltInfo may write, so any other
        // byte that differs was written out of bounds.
        FileInfo expected = testsupport::withInfoFields(before, info);
        if (std::memcmp(&info, &expected, sizeof info) != 0) fail("fltInfo wrote outside its fields");
        if (info.format != FLT_FORMAT_XPM || info.hostField100 != 1 || info.hostField104 != 0)
            fail("fixed FileInfo fields wrong");
        uint32_t bpp = info.bitsPerPixel;
        if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) fail("bits per pixel", bpp);
        // Rows are padded to whole 4-byte units. For 24 bits and a width of 5, 120 + 31 = 151,
        // shifted to 18 and masked to 16, which holds the 15 pixel bytes. The arithmetic is
        // unsigned, so for huge dimensions the sizes are compared modulo 2 to the 32nd.
        uint32_t row = ((bpp * static_cast<uint32_t>(info.width) + 31) >> 3) & ~3u;
        if (info.imageSize != row * static_cast<uint32_t>(info.height)) fail("imageSize", info.imageSize);
    } else {
        fail("fltInfo status", status);
    }
    expectNothingHeld("fltInfo");
    return 0;
}

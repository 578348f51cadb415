// tiny_host.cpp: a host of its own, built against the installed package: it probes a
// file through fltInfo, loads it through fltLoad and prints the colors of two pixels.
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/xpmfilter.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> g_rows;  // the delivered rows, in file order

int32_t FLT_CALL keepRow(uint32_t, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t, int32_t rowIndex, uint32_t,
                         uint32_t) {
    if (rowIndex != static_cast<int32_t>(g_rows.size())) return FLT_FAILURE;
    g_rows.emplace_back(rowData, rowData + bitmap->width);
    return FLT_SUCCESS;
}

void printPixel(const BitmapDesc &bitmap, std::size_t x, std::size_t y) {
    if (y >= g_rows.size() || x >= g_rows[y].size()) {
        std::printf(" (%zu,%zu) missing", x, y);
        return;
    }
    const PaletteEntry &c = bitmap.palette[g_rows[y][x]];
    std::printf(" (%zu,%zu) #%02X%02X%02X", x, y, c.red, c.green, c.blue);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tiny_host FILE.xpm\n");
        return 2;
    }
    std::u16string name(argv[1], argv[1] + std::strlen(argv[1]));  // ASCII paths only
    int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle < 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    FileInfo info{};
    InfoRequest probe{};
    probe.fileHandle = handle;
    probe.fileInfo = &info;
    StatusCode status = fltInfo(&probe);
    krnClose(handle);
    std::printf("fltInfo %d: %d x %d, %u bits per pixel, %u bytes\n", status, info.width, info.height,
                info.bitsPerPixel, info.imageSize);
    if (status != FLT_SUCCESS) return 1;

    // The bitmap takes the width that fltInfo reported; the loader fills its palette.
    BitmapDesc bitmap{};
    bitmap.width = static_cast<uint32_t>(info.width);
    LoadRequest load{};
    load.fileName = name.c_str();
    load.bitmap = &bitmap;
    load.rowCallback = keepRow;
    status = fltLoad(&load);
    std::printf("fltLoad %d: %zu rows,", status, g_rows.size());
    printPixel(bitmap, 3, 0);
    printPixel(bitmap, 1, 1);
    std::printf("\n");
    return status == FLT_SUCCESS ? 0 : 1;
}

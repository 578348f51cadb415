// tiny_host.cpp: a host of its own, built against the installed package: it opens a
// file through the kernel and probes it through fltInfo.
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/xpmfilter.h>

#include <cstdio>
#include <cstring>
#include <string>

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
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &info;
    StatusCode status = fltInfo(&request);
    krnClose(handle);
    std::printf("fltInfo %d: %d x %d, %u bits per pixel, %u bytes\n", status, info.width,
                info.height, info.bitsPerPixel, info.imageSize);
    return status == FLT_SUCCESS ? 0 : 1;
}

/* c_consumer.c: a one-file C host compiled with the flags pkg-config gives for the
 * installed package; it probes a file through fltInfo. */
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/layout_check.h>
#include <xpmfilter/xpmfilter.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    flt_char16 name[1024];
    size_t i, n;
    int32_t handle;
    FileInfo info;
    InfoRequest request;
    StatusCode status;

    if (argc != 2 || (n = strlen(argv[1])) >= sizeof name / sizeof name[0]) {
        fprintf(stderr, "usage: c_consumer FILE.xpm\n");
        return 2;
    }
    for (i = 0; i <= n; ++i) name[i] = (unsigned char)argv[1][i]; /* ASCII paths only */
    handle = krnOpen(name, KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle < 0) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    memset(&info, 0, sizeof info);
    memset(&request, 0, sizeof request);
    request.fileHandle = handle;
    request.fileInfo = &info;
    status = fltInfo(&request);
    krnClose(handle);
    printf("fltInfo %d: %d x %d, %u bits per pixel, %u bytes\n", (int)status, (int)info.width, (int)info.height,
           (unsigned)info.bitsPerPixel, (unsigned)info.imageSize);
    return status == FLT_SUCCESS ? 0 : 1;
}

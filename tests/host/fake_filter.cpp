// fake_filter.cpp: a stand-in filter for the host's tests: it answers the status that
// the file's name asks for ("status-7.xpm" gives -7), and its fltSave writes a few
// bytes before it fails, so the host's handling of every status can be seen.
#include <xpmfilter/imgkernel.h>

#include <cstdlib>
#include <string>

namespace {

// The number behind "status" in the base name, negated; 1 when the name has none.
StatusCode statusFromName(const flt_char16 *name) {
    std::string ascii;
    for (; *name != 0; ++name) ascii.push_back(*name < 128 ? static_cast<char>(*name) : '?');
    std::size_t slash = ascii.find_last_of('/');
    std::size_t at = ascii.find("status", slash == std::string::npos ? 0 : slash);
    if (at == std::string::npos) return FLT_SUCCESS;
    return -std::atoi(ascii.c_str() + at + 6);
}

}  // namespace

extern "C" {

FLT_EXPORT StatusCode FLT_CALL fltInfo(InfoRequest *request) {
    request->fileInfo->format = FLT_FORMAT_XPM;
    request->fileInfo->width = 2;
    request->fileInfo->height = 1;
    request->fileInfo->bitsPerPixel = 8;
    return FLT_SUCCESS;
}

FLT_EXPORT StatusCode FLT_CALL fltLoad(LoadRequest *request) {
    StatusCode status = statusFromName(request->fileName);
    if (status != FLT_SUCCESS) return status;
    PaletteEntry palette[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    krnPutPalette(request->bitmap, palette, 2);
    const uint8_t row[2] = {0, 1};
    return request->rowCallback(request->hostContext, request->bitmap, row, 15, 0, 1, request->userData);
}

FLT_EXPORT StatusCode FLT_CALL fltSave(SaveRequest *request) {
    StatusCode status = statusFromName(request->fileName);
    int32_t handle = krnOpen(request->fileName, KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT);
    if (handle == -1) return FLT_OPEN_FAILED;
    krnWrite(handle, "partial", 7);
    krnClose(handle);
    return status;
}

}  // extern "C"

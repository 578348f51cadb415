// save_host.h: a fake host for saving: a bitmap in memory with its row callbacks,
// which records every call, and the filling of a SaveRequest as a host would.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "support/test_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A printf-formatted string, to build expected text from the file format's own
// printf directives.
inline std::string format(const char *fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

inline bool fileExists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(fsPath(path), ec);
}

// A host bitmap with its row callbacks, recording every call.
struct FakeHost {
    BitmapDesc bitmap{};
    // Row r of the bitmap, in the bitmap's own numbering, at r * rowBytes.
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> rowBuffer;
    std::vector<std::string> calls;
    int32_t beginResult = 1;
    uint32_t paramAAfterBegin = 0xA2;
    int32_t failRow = -1;  // getRows returns -5 for this rowIndex
    bool throwInGetRows = false;
    bool noBuffer = false;  // beginGetRows returns 1 but leaves rowBuffer null
    std::string fileAtEnd;  // what the file held when endGetRows ran
    std::string path;

    inline static FakeHost *current = nullptr;

    FakeHost(int32_t bitsPerPixel, uint32_t width, int32_t height, uint32_t colorCount = 0) {
        bitmap.width = width;
        bitmap.height = height;
        bitmap.bitsPerPixel = bitsPerPixel;
        bitmap.colorCount = colorCount;
        bitmap.rowOrder = 1;
        std::size_t bytes = rowBytes() * static_cast<std::size_t>(height > 0 ? height : 0);
        pixels.assign(bytes, 0);
        for (uint32_t k = 0; k < 256; ++k)
            bitmap.palette[k] = PaletteEntry{static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                                             static_cast<uint8_t>(k ^ 0x5A), 0x77};
    }
    std::size_t rowBytes() const {
        return bitmap.width * static_cast<std::size_t>(bitmap.bitsPerPixel >= 8 ? bitmap.bitsPerPixel / 8 : 1);
    }
    void setRow(int32_t row, std::vector<uint8_t> bytes) {
        ASSERT_EQ(bytes.size(), rowBytes());
        std::memcpy(pixels.data() + row * rowBytes(), bytes.data(), bytes.size());
    }

    static int32_t begin(BitmapDesc *bitmap, uint32_t *rowContext, int32_t bitsPerPixel, uint32_t *rowParamA,
                         uint8_t **rowBuffer, uint32_t rowCount, uint32_t rowParamB, uint32_t rowParamC,
                         uint32_t *rowExtra) {
        FakeHost &h = *current;
        h.calls.push_back(format("begin bitmap=%d bpp=%d A=%x buffer=%s count=%u B=%x C=%x", bitmap == &h.bitmap,
                                 bitsPerPixel, *rowParamA, *rowBuffer == nullptr ? "null" : "set", rowCount, rowParamB,
                                 rowParamC));
        *rowContext = 0xC0;
        *rowParamA = h.paramAAfterBegin;
        // A buffer of one row; an image without rows gets a token one.
        h.rowBuffer.assign(h.bitmap.height > 0 ? h.rowBytes() + 1 : 1, 0xEE);
        if (!h.noBuffer) *rowBuffer = h.rowBuffer.data();
        *rowExtra = 0xE0;
        return h.beginResult;
    }
    static int32_t get(BitmapDesc *bitmap, uint32_t rowContext, uint8_t *rowBuffer, int32_t rowIndex, uint32_t rowCount,
                       uint32_t rowParamA, uint32_t rowParamB, uint32_t rowParamC, uint32_t rowExtra) {
        FakeHost &h = *current;
        h.calls.push_back(format("get bitmap=%d ctx=%x buffer=%d row=%d count=%u A=%x B=%x C=%x extra=%x",
                                 bitmap == &h.bitmap, rowContext, rowBuffer == h.rowBuffer.data(), rowIndex, rowCount,
                                 rowParamA, rowParamB, rowParamC, rowExtra));
        if (h.throwInGetRows) throw std::runtime_error("host failure");
        if (rowIndex == h.failRow) return -5;
        if (rowBuffer != nullptr && h.rowBytes() > 0)
            std::memcpy(rowBuffer, h.pixels.data() + rowIndex * h.rowBytes(), h.rowBytes());
        return 1;
    }
    static int32_t end(BitmapDesc *bitmap, uint32_t *rowContext, uint32_t *rowParamA, uint8_t **rowBuffer,
                       uint32_t *rowExtra) {
        FakeHost &h = *current;
        h.calls.push_back(format("end bitmap=%d ctx=%x A=%x buffer=%d extra=%x open=%d", bitmap == &h.bitmap,
                                 *rowContext, *rowParamA, *rowBuffer == h.rowBuffer.data(), *rowExtra,
                                 krnTestOpenHandles()));
        return 1;
    }

    // Saves through the exported entry point; the request is filled as a host would.
    int32_t save(const std::string &target, uint32_t paramA = 0xA1) {
        path = target;
        current = this;
        std::u16string name = u16(path);
        auto request = std::make_unique<SaveRequest>();
        std::memset(request.get(), 0, sizeof(SaveRequest));
        request->fileName = name.c_str();
        request->bitmap = &bitmap;
        request->rowParamA = paramA;
        request->rowParamB = 0xB0;
        request->rowParamC = 0xC1;
        request->beginGetRows = &begin;
        request->endGetRows = &end;
        request->getRows = &get;
        int32_t status = withCall ? fltSaveWith(request.get(), withOptions) : fltSave(request.get());
        storedParamA = request->rowParamA;
        return status;
    }
    int32_t save() { return save(scratchPath("out.xpm")); }
    // Saves through fltSaveWith with the given record (fltSave when it is null).
    int32_t saveWith(const std::string &target, XpmWriteOptions *options, uint32_t paramA = 0xA1) {
        withOptions = options;
        withCall = true;
        int32_t status = save(target, paramA);
        withCall = false;
        return status;
    }
    std::string file() const { return readFile(path); }
    int endCalls() const {
        int n = 0;
        for (const std::string &c : calls) n += c.rfind("end ", 0) == 0;
        return n;
    }

    uint32_t storedParamA = 0;
    bool withCall = false;
    XpmWriteOptions *withOptions = nullptr;
};

}  // namespace testsupport

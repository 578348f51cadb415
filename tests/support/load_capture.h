// load_capture.h: runs fltLoad on a file and records what the host receives (every row's
// bytes, flags and index, the bitmap, the status); and the texts of small XPM files.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "support/test_support.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct LoadCapture {
    // How the host's rowCallback behaves: at row stopAtRow it returns stopWith instead
    // of 1; at row throwAtRow it throws.
    int32_t stopAtRow = -1;
    StatusCode stopWith = 0;
    int32_t throwAtRow = -1;
    // Bytes of one decoded row (width x bytes per pixel), copied from every row.
    std::size_t rowBytes = 0;

    StatusCode status = 0;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint32_t> flags;
    std::vector<int32_t> indices;
    BitmapDesc bitmap{};
    // paletteRef and colorCount start as these, so a write shows.
    static constexpr uint32_t kUntouched = 0xA5A5A5A5u;

    // The palette entries krnPutPalette stored, as {red, green, blue} triples.
    std::vector<std::vector<int>> paletteRgb() const {
        std::vector<std::vector<int>> out;
        if (bitmap.colorCount == kUntouched) return out;
        for (uint32_t k = 0; k < bitmap.colorCount; ++k)
            out.push_back({bitmap.palette[k].red, bitmap.palette[k].green, bitmap.palette[k].blue});
        return out;
    }
};

namespace detail {
inline LoadCapture *&currentCapture() {
    static LoadCapture *capture = nullptr;
    return capture;
}
inline int32_t FLT_CALL captureRow(uint32_t hostContext, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t rowFlags,
                                   int32_t rowIndex, uint32_t rowCount, uint32_t userData) {
    LoadCapture &c = *currentCapture();
    EXPECT_EQ(hostContext, 0xC0FFEEu);
    EXPECT_EQ(userData, 0xDA7Au);
    EXPECT_EQ(bitmap, &c.bitmap);
    EXPECT_EQ(rowCount, 1u);
    c.rows.emplace_back(rowData, rowData + c.rowBytes);
    c.flags.push_back(rowFlags);
    c.indices.push_back(rowIndex);
    if (rowIndex == c.throwAtRow) throw std::runtime_error("host callback failed");
    return rowIndex == c.stopAtRow ? c.stopWith : 1;
}
}  // namespace detail

// Loads the file at path through fltLoad into capture (rowBytes set by the caller), or
// through fltLoadWith with the options when they are given.
inline StatusCode loadInto(const std::string &path, LoadCapture &capture, XpmReadOptions *options = nullptr) {
    std::u16string name = u16(path);
    capture.bitmap.paletteRef = LoadCapture::kUntouched;
    capture.bitmap.colorCount = LoadCapture::kUntouched;
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &capture.bitmap;
    request.rowCallback = detail::captureRow;
    request.userData = 0xDA7Au;
    request.hostContext = 0xC0FFEEu;
    detail::currentCapture() = &capture;
    capture.status = options != nullptr ? fltLoadWith(&request, options) : fltLoad(&request);
    detail::currentCapture() = nullptr;
    return capture.status;
}

// An XPM file: the header, the values string, then each line quoted, comma separated.
inline std::string xpmText(const std::string &values, const std::vector<std::string> &lines) {
    std::string text = "/* XPM */\nstatic char *image[] = {\n\"" + values + "\"";
    for (const std::string &line : lines) text += ",\n\"" + line + "\"";
    return text + "\n};\n";
}

// An XPM file of one row, one pixel per color line in the lines' order (a line's code is
// its first character).
inline std::string rowOfColorLines(const std::vector<std::string> &colorLines) {
    std::string row;
    for (const std::string &line : colorLines) row += line[0];
    std::vector<std::string> lines = colorLines;
    lines.push_back(row);
    return xpmText(std::to_string(colorLines.size()) + " 1 " + std::to_string(colorLines.size()) + " 1", lines);
}

}  // namespace testsupport

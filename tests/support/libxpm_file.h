// libxpm_file.h: an XPM file as libXpm's XpmReadFileToXpmImage reads it, with its
// XpmInfo (comments, hotspot, extensions), and the comparison of two such readings.
#pragma once

// GoogleTest before Xlib, whose macros None and Bool would break its headers.
#include <gtest/gtest.h>
#include <X11/xpm.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace testsupport {

struct LibXpmFile {
    XpmImage image;
    XpmInfo info;
    int status;
    explicit LibXpmFile(const std::string &path) {
        std::memset(&image, 0, sizeof image);
        std::memset(&info, 0, sizeof info);
        info.valuemask = XpmReturnComments | XpmReturnExtensions;
        status = XpmReadFileToXpmImage(path.c_str(), &image, &info);
    }
    LibXpmFile(const LibXpmFile &) = delete;
    LibXpmFile &operator=(const LibXpmFile &) = delete;
    ~LibXpmFile() {
        if (status != XpmSuccess) return;
        XpmFreeXpmImage(&image);
        XpmFreeXpmInfo(&info);
    }
};

// A text of libXpm's, quoted, or "(none)" for null.
inline std::string libXpmText(const char *s) { return s == nullptr ? "(none)" : "\"" + std::string(s) + "\""; }

// Expects out to read as in does: the same XpmImage (size, characters per pixel, every
// color line's code and key texts, the pixels) and XpmInfo (hotspot, the three comments,
// the extensions).
inline void expectSameAsLibXpmSees(const LibXpmFile &in, const LibXpmFile &out) {
    EXPECT_EQ(out.image.width, in.image.width);
    EXPECT_EQ(out.image.height, in.image.height);
    EXPECT_EQ(out.image.cpp, in.image.cpp);
    ASSERT_EQ(out.image.ncolors, in.image.ncolors);
    for (unsigned k = 0; k < in.image.ncolors; ++k) {
        const XpmColor &a = in.image.colorTable[k], &b = out.image.colorTable[k];
        SCOPED_TRACE("color line " + std::to_string(k));
        EXPECT_EQ(libXpmText(b.string), libXpmText(a.string));
        EXPECT_EQ(libXpmText(b.symbolic), libXpmText(a.symbolic));
        EXPECT_EQ(libXpmText(b.m_color), libXpmText(a.m_color));
        EXPECT_EQ(libXpmText(b.g4_color), libXpmText(a.g4_color));
        EXPECT_EQ(libXpmText(b.g_color), libXpmText(a.g_color));
        EXPECT_EQ(libXpmText(b.c_color), libXpmText(a.c_color));
    }
    const std::size_t pixels = std::size_t{in.image.width} * in.image.height;
    EXPECT_TRUE(std::equal(in.image.data, in.image.data + pixels, out.image.data)) << "pixels";
    EXPECT_EQ(out.info.valuemask & XpmHotspot, in.info.valuemask & XpmHotspot);
    if ((in.info.valuemask & XpmHotspot) != 0) {
        EXPECT_EQ(out.info.x_hotspot, in.info.x_hotspot);
        EXPECT_EQ(out.info.y_hotspot, in.info.y_hotspot);
    }
    EXPECT_EQ(libXpmText(out.info.hints_cmt), libXpmText(in.info.hints_cmt));
    EXPECT_EQ(libXpmText(out.info.colors_cmt), libXpmText(in.info.colors_cmt));
    EXPECT_EQ(libXpmText(out.info.pixels_cmt), libXpmText(in.info.pixels_cmt));
    ASSERT_EQ(out.info.nextensions, in.info.nextensions);
    for (unsigned e = 0; e < in.info.nextensions; ++e) {
        const XpmExtension &a = in.info.extensions[e], &b = out.info.extensions[e];
        EXPECT_EQ(libXpmText(b.name), libXpmText(a.name));
        ASSERT_EQ(b.nlines, a.nlines);
        for (unsigned l = 0; l < a.nlines; ++l) EXPECT_EQ(libXpmText(b.lines[l]), libXpmText(a.lines[l]));
    }
}

}  // namespace testsupport

// libxpm_reference.h: an XPM file as libXpm reads it and a color display shows it, in
// RGBA, its color names resolved through this header's own parse of X11's rgb.txt.
#pragma once

// GoogleTest before Xlib, whose macros None and Bool would break its headers.
#include <gtest/gtest.h>
#include <X11/xpm.h>

#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

using XpmRgba = std::array<int, 4>;

inline constexpr XpmRgba kLibXpmNone = {178, 192, 220, 0};  // None, transparent in the None color
inline constexpr XpmRgba kLibXpmRed = {255, 0, 0, 255};     // what a name X11 does not know gives

// A color specification without spaces and in lower case.
inline std::string foldedSpec(const std::string &spec) {
    std::string out;
    for (char c : spec)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// rgb.txt's names, folded, with their colors.
inline const std::map<std::string, XpmRgba> &x11Names() {
    static const std::map<std::string, XpmRgba> names = [] {
        std::map<std::string, XpmRgba> out;
        std::ifstream in("/usr/share/X11/rgb.txt");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            int r, g, b;
            if (line.empty() || line[0] == '!' || !(fields >> r >> g >> b)) continue;
            std::string name, word;
            while (fields >> word) name += word;
            out[foldedSpec(name)] = {r, g, b, 255};
        }
        return out;
    }();
    return names;
}

// #RGB to #RRRRGGGGBBBB as X11 parses them: 1 to 4 hexadecimal digits per component,
// of whose 16-bit value the high byte counts.
inline bool x11Hex(const std::string &spec, XpmRgba &out) {
    const std::size_t digits = spec.size() - 1;
    if (spec[0] != '#' || digits == 0 || digits > 12 || digits % 3 != 0) return false;
    const std::size_t n = digits / 3;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string part = spec.substr(1 + k * n, n);
        if (part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        const unsigned long value = std::stoul(part, nullptr, 16) << (16 - 4 * n);
        out[k] = static_cast<int>(value >> 8);
    }
    out[3] = 255;
    return true;
}

// The color of one libXpm color-table entry as a color display takes it: c, then g, g4,
// m. *unknown receives a specification that X11 does not know.
inline XpmRgba resolveLibXpmColor(const XpmColor &color, std::string *unknown) {
    const char *spec = color.c_color    ? color.c_color
                       : color.g_color  ? color.g_color
                       : color.g4_color ? color.g4_color
                                        : color.m_color;
    if (spec == nullptr) return {-1, -1, -1, -1};
    const std::string s = spec;
    if (foldedSpec(s) == "none") return kLibXpmNone;
    XpmRgba out;
    if (!s.empty() && x11Hex(s, out)) return out;
    auto at = x11Names().find(foldedSpec(s));
    if (at != x11Names().end()) return at->second;
    *unknown = s;
    return kLibXpmRed;
}

// A file as libXpm reads it: every pixel's color, rows top first, and the
// specifications X11 does not know, folded.
struct LibXpmImage {
    unsigned width = 0, height = 0, colors = 0;
    std::vector<XpmRgba> pixels;
    std::set<std::string> unknown;
};

// False when libXpm refuses the file.
inline bool readWithLibXpm(const std::string &path, LibXpmImage &out) {
    XpmImage image;
    std::memset(&image, 0, sizeof image);
    if (XpmReadFileToXpmImage(path.c_str(), &image, nullptr) != XpmSuccess) return false;
    std::vector<XpmRgba> colors;
    for (unsigned k = 0; k < image.ncolors; ++k) {
        std::string name;
        colors.push_back(resolveLibXpmColor(image.colorTable[k], &name));
        if (!name.empty()) out.unknown.insert(foldedSpec(name));
    }
    out.width = image.width;
    out.height = image.height;
    out.colors = image.ncolors;
    for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i)
        out.pixels.push_back(colors[image.data[i]]);
    XpmFreeXpmImage(&image);
    return true;
}

}  // namespace testsupport

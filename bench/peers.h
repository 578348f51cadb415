// peers.h: the readers and the writer that the filter is measured against: libXpm's
// file reader and writer, and SDL2_image's XPM reader.
#pragma once

#include "bench/workloads.h"

#include <X11/xpm.h>

#include <string>

namespace bench {

// An image loaded by libXpm, freed with it.
class XpmLoaded {
public:
    XpmLoaded() = default;
    XpmLoaded(const XpmLoaded &) = delete;
    XpmLoaded &operator=(const XpmLoaded &) = delete;
    ~XpmLoaded();
    // XpmSuccess or libXpm's error code.
    int load(const std::string &path);
    XpmImage image{};

private:
    bool held_ = false;
};

// An image as libXpm's writer takes it, built once from one of ours.
class XpmSource {
public:
    explicit XpmSource(const Image &image);
    XpmSource(const XpmSource &) = delete;
    XpmSource &operator=(const XpmSource &) = delete;
    // XpmSuccess or libXpm's error code.
    int write(const std::string &path);

private:
    std::vector<std::string> codes_;
    std::vector<std::string> colors_;
    std::vector<XpmColor> table_;
    std::vector<unsigned int> data_;
    XpmImage image_{};
};

// The empty string when the image libXpm decoded has the pixels of `expected`, else
// what differs. Colors are compared as 8-bit red, green and blue, or, for images with
// specifications of their own (realIcon), as the specification text of each pixel.
std::string compareXpm(const XpmImage &decoded, const Image &expected);

// Loads the file with SDL2_image and frees the surface; false when it cannot load it.
bool sdlLoad(const std::string &path);
// The same with SDL2_image's own probe (IMG_isXPM) on the open file first.
bool sdlProbeAndLoad(const std::string &path);
// The empty string when SDL2_image decodes the file to the pixels of `expected`; None
// pixels must come out transparent.
std::string compareSdl(const std::string &path, const Image &expected);

}  // namespace bench

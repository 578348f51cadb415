// valid_files.h: one list of valid files of every layout the contract reads, written by
// hand (with comments in their usual places) and by the saver, for the tests that
// spoil, cut or starve a load of a file that loads.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "support/save_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct ValidFile {
    const char *what;
    std::string text;
    std::size_t rowBytes;
};

// The first is the hand-written file whose small blocks the fault sweep names one by one.
inline std::vector<ValidFile> validFiles() {
    std::vector<ValidFile> out;
    out.push_back({"palette, names, None, comments",
                   "/* XPM */\nstatic char *a[] = {\n/* values */\n\"4 3 3 1\",\n"
                   "\"a c #FF0000\",\n\"b c dark slate grey\",\n/* between */ \"c m white c None\",\n"
                   "\"abca\",\n\"bcab\" /* row */,\n\"cabc\"\n};\n",
                   4});
    out.push_back({"palette, comments behind strings",
                   "/* XPM */\nstatic char *a[] = {\n/* values */ \"3 2 2 1\" /* x */,\n\"a c red\",\n"
                   "\"b c #0000FF\",\n\"aba\", /* row */\n\"bab\"\n};\n",
                   3});
    auto saved = [&out](const char *what, int32_t bitsPerPixel, uint32_t width, int32_t height, uint32_t colors) {
        FakeHost host(bitsPerPixel, width, height, colors);
        for (std::size_t i = 0; i < host.pixels.size(); ++i)
            host.pixels[i] = static_cast<uint8_t>((i * 37 + 5) % (colors != 0 ? colors : 256));
        EXPECT_EQ(host.save(scratchPath("valid.xpm")), FLT_SUCCESS);
        out.push_back({what, host.file(), host.rowBytes()});
    };
    saved("palette, two characters, 70 colors", 8, 3, 2, 70);
    saved("direct color, 16 bits", 16, 2, 2, 0);
    saved("direct color, 24 bits", 24, 3, 2, 0);
    saved("direct color, 32 bits", 32, 1, 2, 0);
    return out;
}

}  // namespace testsupport

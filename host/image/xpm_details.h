// xpm_details.h: what an XPM file holds beside its pixels, as the filter's details
// callback hands it over (values, color lines, comments, name, extensions), and the
// write-options record of fltSaveWith made from it.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xpmtool {

struct XpmColorLine {
    uint32_t value = 0;  // its palette index (8 bits) or its color, 0xAARRGGBB
    std::string code;
    std::array<std::optional<std::string>, FLT_KEY_COUNT> keys;  // c, m, g4, g, s
};

struct XpmExtensionBlock {
    std::string name;
    std::vector<std::string> lines;
};

struct XpmDetails {
    bool read = false;  // the filter handed the details over
    int32_t colors = 0;
    int32_t charsPerPixel = 0;
    std::optional<std::array<int32_t, 2>> hotspot;
    std::array<std::optional<std::string>, 3> comments;  // FLT_COMMENT_BEFORE_...
    std::optional<std::string> arrayName;
    std::vector<XpmColorLine> colorLines;
    std::vector<XpmExtensionBlock> extensions;
    // The color specifications X11 does not know, as the load listed them, and how many
    // there are (more than listed when the list was full).
    std::vector<std::string> unknownColors;
    uint32_t unknownCount = 0;

    // What of the file a PNG or PNM file cannot hold, worded for a warning: "its
    // hotspot", "the s and m keys of its color lines", "its extensions", those it holds.
    std::vector<std::string> beyondPixels() const;
    // The keys that occur ("c", "s", ...), in FLT_KEY order.
    std::vector<std::string> keysUsed() const;
};

// The details callback: appends each detail to the XpmDetails at context, pieces of
// one text joined. 1, or FLT_NO_MEMORY when a text cannot be kept.
int32_t FLT_CALL collectXpmDetail(void *context, const XpmDetail *detail);

// fltSaveWith's record made of details (which it points into, so they must outlive it):
// the hotspot, the array name, the comments and the extensions, and the color lines
// unless keepColors is false.
struct XpmWriteRecord {
    XpmWriteOptions options{};
    std::vector<XpmWriteColor> colors;
    std::vector<XpmWriteExtension> extensions;
    std::vector<std::vector<const char *>> lines;
};
void makeWriteRecord(const XpmDetails &details, bool keepColors, XpmWriteRecord &record);

// What a refused record's part is called in a warning ("color line 3", "the array name").
std::string refusedPartName(uint32_t field, uint32_t index);

// Leaves the refused part out of details: a color line (the writer picks its code and
// writes its color), a comment, the array name, an extension. False when the field
// names nothing that can be left out.
bool dropRefusedPart(XpmDetails &details, uint32_t field, uint32_t index);

}  // namespace xpmtool

// xpm_details.cpp: the details of an XPM file gathered from the filter's callback, and
// turned into the record fltSaveWith writes them from.
#include "host/image/xpm_details.h"

#include "host/message.h"

#include <new>

namespace xpmtool {

namespace {

// Indexed by the FLT_KEY constants, so the entries must stay in their order. A key count that grew
// without a name here would leave a null entry, from which keysUsed cannot build a string.
constexpr const char *kKeyNames[FLT_KEY_COUNT] = {"c", "m", "g4", "g", "s"};

// The length bounds the text, with no NUL relied on; a null text gives an empty string, so callers
// can append the result unchecked.
std::string textOf(const XpmDetail &d) { return d.text != nullptr ? std::string(d.text, d.textLength) : std::string(); }

}  // namespace

std::vector<std::string> XpmDetails::beyondPixels() const {
    std::vector<std::string> parts;
    if (hotspot) parts.emplace_back("its hotspot");
    std::vector<std::string> keys = keysUsed();
    // The c key is left out because the pixels already carry its colors; a file whose lines use
    // only c adds no part here.
    std::erase(keys, std::string(kKeyNames[FLT_KEY_C]));
    if (!keys.empty())
        parts.push_back("the " + listed(keys, "", " and ") + (keys.size() == 1 ? " key" : " keys") +
                        " of its color lines");
    if (!extensions.empty()) parts.emplace_back("its extensions");
    return parts;
}

std::vector<std::string> XpmDetails::keysUsed() const {
    // The outer loop runs over the keys, which gives the FLT_KEY order, and the break lists a key
    // once however many lines have it. A key with an empty text counts as used.
    std::vector<std::string> used;
    for (int k = 0; k < FLT_KEY_COUNT; ++k) {
        for (const XpmColorLine &line : colorLines) {
            if (line.keys[static_cast<std::size_t>(k)]) {
                used.emplace_back(kKeyNames[k]);
                break;
            }
        }
    }
    return used;
}

// Keeps its state in the details between calls: the pieces of one text must come in order, and an
// extension's name before its lines, since both go to the last block.
int32_t FLT_CALL collectXpmDetail(void *context, const XpmDetail *detail) {
    XpmDetails &details = *static_cast<XpmDetails *>(context);
    const XpmDetail &d = *detail;
    try {
        details.read = true;
        switch (d.kind) {
            case FLT_DETAIL_VALUES:
                details.colors = d.colors;
                details.charsPerPixel = d.charsPerPixel;
                // Without the flag the hotspot stays unset, which keeps "none" apart from a
                // hotspot at 0, 0.
                if ((d.flags & FLT_DETAIL_HOTSPOT) != 0)
                    details.hotspot = std::array<int32_t, 2>{d.hotspotX, d.hotspotY};
                break;
            case FLT_DETAIL_COMMENT:
                // An index past the three comment places is passed over, and the call still
                // succeeds.
                if (d.index < details.comments.size()) {
                    std::optional<std::string> &comment = details.comments[d.index];
                    // An empty comment becomes a present, empty string, not a missing one.
                    if (!comment) comment.emplace();
                    *comment += textOf(d);
                }
                break;
            case FLT_DETAIL_NAME:
                if (!details.arrayName) details.arrayName.emplace();
                *details.arrayName += textOf(d);
                break;
            case FLT_DETAIL_COLOR: {
                XpmColorLine line;
                line.value = d.value;
                line.code = textOf(d);
                for (std::size_t k = 0; k < FLT_KEY_COUNT; ++k)
                    if (d.keys[k] != nullptr) line.keys[k] = std::string(d.keys[k], d.keyLengths[k]);
                details.colorLines.push_back(std::move(line));
                break;
            }
            case FLT_DETAIL_EXTENSION:
                // A name in pieces: the pieces after the first go on with the block begun.
                if (details.extensions.size() <= d.index) details.extensions.emplace_back();
                details.extensions.back().name += textOf(d);
                break;
            case FLT_DETAIL_EXTENSION_LINE: {
                if (details.extensions.empty()) break;
                std::vector<std::string> &lines = details.extensions.back().lines;
                // An index equal to the count starts a new line, a smaller one continues the last:
                // two pieces with index 0 make one line, then index 1 starts the second.
                if (lines.size() <= d.index) lines.emplace_back();
                lines.back() += textOf(d);
                break;
            }
            default: break;
        }
    } catch (const std::bad_alloc &) {
        // The lack of memory goes back as a status, so that this exception does not unwind through
        // the filter that called.
        return FLT_NO_MEMORY;
    }
    return FLT_SUCCESS;
}

// The options point into the record's own vectors as well as into details, so a copy of the record
// would still point at the original's vectors.
void makeWriteRecord(const XpmDetails &details, bool keepColors, XpmWriteRecord &record) {
    record = XpmWriteRecord{};
    XpmWriteOptions &o = record.options;
    o.size = sizeof o;
    if (details.hotspot) {
        o.flags |= FLT_WRITE_HOTSPOT;
        o.hotspotX = (*details.hotspot)[0];
        o.hotspotY = (*details.hotspot)[1];
    }
    if (details.arrayName) o.arrayName = details.arrayName->c_str();
    for (std::size_t k = 0; k < details.comments.size(); ++k)
        if (details.comments[k]) o.comments[k] = details.comments[k]->c_str();
    if (keepColors) {
        for (const XpmColorLine &line : details.colorLines) {
            XpmWriteColor color{};
            color.value = line.value;
            color.code = line.code.c_str();
            for (std::size_t k = 0; k < FLT_KEY_COUNT; ++k)
                if (line.keys[k]) color.keys[k] = line.keys[k]->c_str();
            record.colors.push_back(color);
        }
    }
    for (const XpmExtensionBlock &block : details.extensions) {
        std::vector<const char *> &lines = record.lines.emplace_back();
        for (const std::string &line : block.lines) lines.push_back(line.c_str());
    }
    // Block e pairs with lines[e], which the loop above filled in the same order.
    for (std::size_t e = 0; e < details.extensions.size(); ++e)
        record.extensions.push_back(XpmWriteExtension{details.extensions[e].name.c_str(), record.lines[e].data(),
                                                      static_cast<uint32_t>(record.lines[e].size())});
    // The array pointers are taken after the last push_back, since a growing vector moves its
    // elements.
    o.colors = record.colors.data();
    o.colorCount = static_cast<uint32_t>(record.colors.size());
    o.extensions = record.extensions.data();
    o.extensionCount = static_cast<uint32_t>(record.extensions.size());
}

std::string refusedPartName(uint32_t field, uint32_t index) {
    const std::string n = std::to_string(index + 1);
    switch (field) {
        case FLT_WRITE_FIELD_CODE: return "the code of color line " + n;
        case FLT_WRITE_FIELD_KEY: return "the key texts of color line " + n;
        case FLT_WRITE_FIELD_COLOR: return "color line " + n + ", whose color another line has too";
        case FLT_WRITE_FIELD_NAME: return "the array name";
        case FLT_WRITE_FIELD_COMMENT: return "comment " + n;
        case FLT_WRITE_FIELD_EXTENSION: return "extension " + n;
        default: return "the record";
    }
}

bool dropRefusedPart(XpmDetails &details, uint32_t field, uint32_t index) {
    switch (field) {
        case FLT_WRITE_FIELD_CODE:
        case FLT_WRITE_FIELD_KEY:
        case FLT_WRITE_FIELD_COLOR:
            if (index >= details.colorLines.size()) return false;
            details.colorLines.erase(details.colorLines.begin() + index);
            return true;
        case FLT_WRITE_FIELD_NAME:
            if (!details.arrayName) return false;
            details.arrayName.reset();
            return true;
        case FLT_WRITE_FIELD_COMMENT:
            if (index >= details.comments.size() || !details.comments[index]) return false;
            // Reset, not erased: a comment's slot says where it belongs, so the others must keep
            // theirs.
            details.comments[index].reset();
            return true;
        case FLT_WRITE_FIELD_EXTENSION:
            if (index >= details.extensions.size()) return false;
            details.extensions.erase(details.extensions.begin() + index);
            return true;
        default: return false;
    }
}

}  // namespace xpmtool

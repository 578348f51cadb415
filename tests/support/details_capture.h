// details_capture.h: a host's details callback that puts the pieces of each detail of
// a load back together (values, comments by place, name, color lines, extensions) and
// checks the order and the pieces as it goes.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct CapturedDetails {
    struct Color {
        std::string code;
        std::optional<std::string> keys[FLT_KEY_COUNT];  // c, m, g4, g, s
        uint32_t value = 0;
    };
    struct Extension {
        std::string name;
        std::vector<std::string> lines;
    };

    // The callback returns stopWith at call number stopAt (from 0), 1 otherwise.
    int32_t stopAt = -1;
    int32_t stopWith = 1;

    int calls = 0;
    std::optional<XpmDetail> values;
    std::optional<std::string> comments[3];
    std::optional<std::string> name;
    std::vector<Color> colors;
    std::vector<Extension> extensions;
    std::vector<uint32_t> kinds;  // of each call, pieces included
    std::string fault;            // the first call out of order or out of its bounds
    uint32_t longestPiece = 0;

    std::string *open = nullptr;  // the text a continued piece goes on with
    uint32_t openKind = 0, openIndex = 0;

    void fail(const std::string &what) {
        if (fault.empty()) fault = "call " + std::to_string(calls) + ": " + what;
    }

    int32_t take(const XpmDetail &d) {
        kinds.push_back(d.kind);
        const std::string piece = d.text != nullptr ? std::string(d.text, d.textLength) : std::string();
        longestPiece = std::max(longestPiece, d.textLength);
        if (calls == 0 && d.kind != FLT_DETAIL_VALUES) fail("the values string is not first");
        if (open != nullptr) {
            if (d.kind != openKind || d.index != openIndex) fail("a continued text broken off");
            *open += piece;
        } else {
            switch (d.kind) {
                case FLT_DETAIL_VALUES:
                    if (values) fail("a second values string");
                    values = d;
                    break;
                case FLT_DETAIL_COMMENT:
                    if (d.index > 2 || comments[d.index])
                        fail("a comment of no place, or twice");
                    else
                        open = &comments[d.index].emplace(piece);
                    break;
                case FLT_DETAIL_NAME:
                    if (name) fail("a second name");
                    open = &name.emplace(piece);
                    break;
                case FLT_DETAIL_COLOR: {
                    if (d.index != colors.size()) fail("a color line out of order");
                    Color &c = colors.emplace_back();
                    c.code = piece;
                    c.value = d.value;
                    for (int k = 0; k < FLT_KEY_COUNT; ++k) {
                        if (d.keys[k] != nullptr) c.keys[k].emplace(d.keys[k], d.keyLengths[k]);
                        if (d.keyLengths[k] > 255) fail("a key text above 255 bytes");
                    }
                    if (d.flags & FLT_DETAIL_CONTINUED) fail("a color line continued");
                    break;
                }
                case FLT_DETAIL_EXTENSION:
                    if (d.index != extensions.size()) fail("an extension out of order");
                    open = &extensions.emplace_back().name;
                    *open = piece;
                    break;
                case FLT_DETAIL_EXTENSION_LINE:
                    if (extensions.empty() || d.index != extensions.back().lines.size())
                        fail("a line out of order");
                    else
                        open = &extensions.back().lines.emplace_back(piece);
                    break;
                default: fail("kind " + std::to_string(d.kind));
            }
        }
        if (d.flags & FLT_DETAIL_CONTINUED) {
            openKind = d.kind;
            openIndex = d.index;
        } else {
            open = nullptr;
        }
        return calls++ == stopAt ? stopWith : 1;
    }

    static int32_t FLT_CALL callback(void *context, const XpmDetail *detail) {
        return static_cast<CapturedDetails *>(context)->take(*detail);
    }

    // A record for fltLoadWith in X11 reading that reports the details here.
    XpmReadOptions options() {
        XpmReadOptions o{};
        o.size = sizeof o;
        o.flags = FLT_READ_X11 | FLT_READ_DETAILS;
        o.details = callback;
        o.detailsContext = this;
        return o;
    }
};

}  // namespace testsupport

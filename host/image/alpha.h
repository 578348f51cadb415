// alpha.h: alpha as a theme needs it: translucent pixels flattened onto a background
// color (--background), then each pixel opaque or transparent by a threshold
// (--alpha-threshold), the same for every input format.
#pragma once

#include "host/image/bitmap.h"

#include <cstdint>
#include <span>

namespace xpmtool {

struct AlphaRules {
    // Either given: the rules apply (else alpha stays as it was read).
    bool flatten = false;               // a background color was given
    uint8_t background[3] = {0, 0, 0};  // red, green, blue
    bool thresholdGiven = false;
    // A pixel of alpha below it becomes transparent, every other one opaque: 0 makes
    // every pixel opaque, 255 every pixel short of opaque transparent.
    int threshold = 128;

    bool apply() const noexcept { return flatten || thresholdGiven; }
};

// Applies the rules to RGBA pixels (red, green, blue, alpha): with flatten, each pixel
// of alpha below 255 takes its color blended onto the background by its alpha (a fully
// transparent one takes the background's); then alpha below the threshold becomes 0,
// the rest 255. True when a pixel changed.
bool applyAlphaRules(std::span<uint8_t> rgba, const AlphaRules &rules);

// The same for a bitmap of 8 bits, whose palette entries are opaque or marked
// transparent: with threshold 0 the transparent entries become opaque, in the
// background color when one is given. Nothing for another depth. True when an entry
// changed.
bool applyAlphaRules(HostBitmap &bitmap, const AlphaRules &rules);

}  // namespace xpmtool

// alpha.cpp: the flattening of alpha onto a background and the threshold between
// opaque and transparent, over RGBA pixels and over a palette's transparent entries.
#include "host/image/alpha.h"

namespace xpmtool {

namespace {

// c over the background b at alpha a (0 to 255), rounded.
constexpr uint8_t blend(uint32_t c, uint32_t b, uint32_t a) {
    return static_cast<uint8_t>((c * a + b * (255 - a) + 127) / 255);
}
static_assert(blend(255, 0, 255) == 255 && blend(255, 0, 0) == 0 && blend(0, 255, 128) == 127);

}  // namespace

bool applyAlphaRules(std::span<uint8_t> rgba, const AlphaRules &rules) {
    if (!rules.apply()) return false;
    bool changed = false;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        uint8_t *p = &rgba[i];
        const uint8_t before[4] = {p[0], p[1], p[2], p[3]};
        if (rules.flatten && p[3] != 255)
            for (int c = 0; c < 3; ++c) p[c] = blend(p[c], rules.background[c], p[3]);
        p[3] = p[3] < rules.threshold ? 0 : 255;
        // A transparent pixel's color is no change: no output keeps it.
        changed = changed || p[3] != before[3] ||
                  (p[3] != 0 && (p[0] != before[0] || p[1] != before[1] || p[2] != before[2]));
    }
    return changed;
}

bool applyAlphaRules(HostBitmap &bitmap, const AlphaRules &rules) {
    if (!rules.apply() || bitmap.bitsPerPixel() != 8 || rules.threshold > 0) return false;
    // A palette's entries are opaque or transparent: only threshold 0 changes them.
    bool changed = false;
    for (std::size_t i = 0; i < bitmap.transparentEntries().size(); ++i) {
        if (!bitmap.transparentEntries()[i]) continue;
        bitmap.transparentEntries().reset(i);
        changed = true;
        PaletteEntry &entry = bitmap.desc().palette[i];
        entry.reserved = 0;  // no longer the None marker of X11 reading
        if (rules.flatten)
            entry.red = rules.background[0], entry.green = rules.background[1], entry.blue = rules.background[2];
    }
    return changed;
}

}  // namespace xpmtool

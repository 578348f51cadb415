// quantize.cpp: the libimagequant calls behind --colors and the palette XPM default:
// attributes, image, result and remapping, each owned until the palette and the indices
// are copied out, over an allocator that takes back the blocks the library loses; a
// single color's mean; and the palette bitmap made of the result.
#include "host/quantize.h"

#include <libimagequant.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace xpmtool {
namespace {

// libimagequant 2.17 loses blocks of its own: for an image above 2048 x 2048 pixels
// (4,194,304) it takes a new temporary row of float pixels each time it converts the
// image (when it is made, for its contrast maps and for remapping) without freeing the
// one before, about 16 bytes a column for every thread each time; later releases free
// it. So its blocks come from an allocator that lists them, and what the library still
// holds once its objects are destroyed is freed then. One quantization runs at a time
// in the process, so that the list is that quantization's alone; the library may take
// blocks on its threads, so the list has a lock of its own.
struct alignas(16) LiqBlock {  // the library's SSE code takes 16-byte aligned rows
    LiqBlock *prev;
    LiqBlock *next;
};
std::mutex g_quantizing;
std::mutex g_liqBlocksLock;
LiqBlock g_liqBlocks{&g_liqBlocks, &g_liqBlocks};

void *liqMalloc(std::size_t size) {
    if (size > SIZE_MAX - sizeof(LiqBlock)) return nullptr;
    auto *block = static_cast<LiqBlock *>(std::malloc(sizeof(LiqBlock) + size));
    if (block == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(g_liqBlocksLock);
    block->prev = &g_liqBlocks;
    block->next = g_liqBlocks.next;
    g_liqBlocks.next->prev = block;
    g_liqBlocks.next = block;
    return block + 1;
}

void liqFree(void *p) {
    if (p == nullptr) return;
    LiqBlock *block = static_cast<LiqBlock *>(p) - 1;
    {
        std::lock_guard<std::mutex> hold(g_liqBlocksLock);
        block->prev->next = block->next;
        block->next->prev = block->prev;
    }
    std::free(block);
}

// Held for one quantization: frees, when it ends, the blocks the library lost.
class LiqBlocksReleased {
public:
    LiqBlocksReleased() : hold_(g_quantizing) {}
    LiqBlocksReleased(const LiqBlocksReleased &) = delete;
    LiqBlocksReleased &operator=(const LiqBlocksReleased &) = delete;
    ~LiqBlocksReleased() {
        while (g_liqBlocks.next != &g_liqBlocks) liqFree(g_liqBlocks.next + 1);
    }

private:
    std::lock_guard<std::mutex> hold_;
};

struct AttrFree {
    void operator()(liq_attr *a) const { liq_attr_destroy(a); }
};
struct ImageFree {
    void operator()(liq_image *i) const { liq_image_destroy(i); }
};
struct ResultFree {
    void operator()(liq_result *r) const { liq_result_destroy(r); }
};

const char *liqErrorText(liq_error e) {
    switch (e) {
        case LIQ_QUALITY_TOO_LOW: return "the quality asked for cannot be reached";
        case LIQ_VALUE_OUT_OF_RANGE: return "a value is out of range";
        case LIQ_OUT_OF_MEMORY: return "out of memory";
        case LIQ_BUFFER_TOO_SMALL: return "the buffer is too small";
        default: return "the quantizer failed";
    }
}

// One opaque entry, the mean of the pixels that are not transparent, for every pixel.
void meanColor(const uint8_t *rgba, std::size_t count, QuantizedImage &out) {
    uint64_t sum[3] = {0, 0, 0}, opaque = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t *p = rgba + 4 * i;
        if (p[3] == 0) continue;
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
        ++opaque;
    }
    out.paletteRgba.assign(4, 255);
    for (int c = 0; c < 3 && opaque > 0; ++c)
        out.paletteRgba[c] = static_cast<uint8_t>((sum[c] + opaque / 2) / opaque);
    out.indices.assign(count, 0);
}

}  // namespace

bool quantizeRgba(const uint8_t *rgba, uint32_t width, uint32_t height, int maxColors,
                  QuantizedImage &out, std::string &error) {
    if (maxColors == 1) {
        meanColor(rgba, static_cast<std::size_t>(width) * height, out);
        return true;
    }
    const LiqBlocksReleased released;  // declared first: ends after every liq object
    std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create_with_allocator(liqMalloc, liqFree));
    if (!attr) {
        error = "cannot start the quantizer";
        return false;
    }
    if (liq_error e = liq_set_max_colors(attr.get(), maxColors); e != LIQ_OK) {
        error = std::string("--colors ") + std::to_string(maxColors) + ": " + liqErrorText(e);
        return false;
    }
    std::unique_ptr<liq_image, ImageFree> image(liq_image_create_rgba(
        attr.get(), rgba, static_cast<int>(width), static_cast<int>(height), 0.0));
    if (!image) {
        error = "the quantizer does not take an image of this size";
        return false;
    }
    liq_result *raw = nullptr;
    if (liq_error e = liq_image_quantize(image.get(), attr.get(), &raw); e != LIQ_OK) {
        error = liqErrorText(e);
        return false;
    }
    std::unique_ptr<liq_result, ResultFree> result(raw);
    liq_set_dithering_level(result.get(), 1.0f);

    out.indices.resize(static_cast<std::size_t>(width) * height);
    if (liq_error e = liq_write_remapped_image(result.get(), image.get(), out.indices.data(),
                                               out.indices.size());
        e != LIQ_OK) {
        error = liqErrorText(e);
        return false;
    }
    // The palette is final only after remapping.
    const liq_palette *palette = liq_get_palette(result.get());
    out.paletteRgba.resize(palette->count * 4u);
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color &c = palette->entries[i];
        out.paletteRgba[i * 4 + 0] = c.r;
        out.paletteRgba[i * 4 + 1] = c.g;
        out.paletteRgba[i * 4 + 2] = c.b;
        out.paletteRgba[i * 4 + 3] = c.a;
    }
    return true;
}

bool paletteFromQuantized(const QuantizedImage &reduced, const uint8_t *rgba, int maxColors, HostBitmap &bitmap) {
    std::array<int, 256> entryOf;
    entryOf.fill(-1);
    int noneEntry = -1;
    uint32_t used = 0;
    PaletteEntry *palette = bitmap.desc().palette;
    for (std::size_t i = 0; i < reduced.indices.size(); ++i) {
        int *entry = rgba[4 * i + 3] == 0 ? &noneEntry : &entryOf[reduced.indices[i]];
        if (*entry < 0) {
            if (used == static_cast<uint32_t>(maxColors) || used == 256) return false;
            *entry = static_cast<int>(used);
            if (entry == &noneEntry) {
                palette[used] = PaletteEntry{kNoneBlue, kNoneGreen, kNoneRed, 0};
                bitmap.transparentEntries().set(used);
            } else {
                const uint8_t *c = &reduced.paletteRgba[reduced.indices[i] * 4u];
                palette[used] = PaletteEntry{c[2], c[1], c[0], 0};
                if (isNoneColor(palette[used])) palette[used].blue ^= 1;
            }
            ++used;
        }
        bitmap.row(0)[i] = static_cast<uint8_t>(*entry);  // rows are packed: one run of pixels
    }
    bitmap.desc().colorCount = used;
    return true;
}

}  // namespace xpmtool

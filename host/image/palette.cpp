// palette.cpp: the None entries, an RGBA image's palette found in one pass, and the
// libimagequant calls over an allocator that takes back the blocks the library loses.
#include "host/image/palette.h"

#include <libimagequant.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace xpmtool {
namespace {

constexpr uint32_t packColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// The number of distinct colors of RGBA pixels, every fully transparent pixel counted
// as one color.
uint64_t distinctColors(const std::vector<uint8_t> &rgba) {
    std::vector<uint32_t> colors(rgba.size() / 4);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const uint8_t *p = &rgba[4 * i];
        colors[i] = p[3] == 0 ? 0 : packColor(p[0], p[1], p[2], p[3]);
    }
    std::sort(colors.begin(), colors.end());
    return static_cast<uint64_t>(std::unique(colors.begin(), colors.end()) - colors.begin());
}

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
    for (int c = 0; c < 3 && opaque > 0; ++c) out.paletteRgba[c] = static_cast<uint8_t>((sum[c] + opaque / 2) / opaque);
    out.indices.assign(count, 0);
}

}  // namespace

bool bitmapFromRgba(const RgbaImage &image, HostBitmap &out, bool noneForTransparent) {
    const std::size_t count = image.pixels.size() / 4;
    const uint8_t *p = image.pixels.data();
    bool translucent = false, transparent = false;
    for (std::size_t i = 0; i < count && image.hasAlpha && !translucent; ++i) {
        translucent = p[4 * i + 3] != 0 && p[4 * i + 3] != 255;
        transparent = transparent || p[4 * i + 3] == 0;
    }

    // The palette in order of first appearance, every transparent pixel one entry of
    // the None color; given up at the 257th entry.
    constexpr uint32_t kTransparentKey = 0xFF000000u;  // no opaque color's key
    std::unordered_map<uint32_t, uint8_t> indexOf;
    PaletteEntry palette[256];
    bool fits = !translucent && !(transparent && !noneForTransparent);
    for (std::size_t i = 0; i < count && fits; ++i) {
        const uint8_t *px = p + 4 * i;
        const bool clear = image.hasAlpha && px[3] == 0;
        uint32_t key = clear ? kTransparentKey : packColor(px[0], px[1], px[2], 0);
        if (indexOf.count(key) != 0) continue;
        if (indexOf.size() == 256) {
            fits = false;
            break;
        }
        palette[indexOf.size()] = clear ? kNoneEntry : PaletteEntry{px[2], px[1], px[0], 0};
        indexOf.emplace(key, static_cast<uint8_t>(indexOf.size()));
    }
    if (!fits && (translucent || transparent)) {
        if (!out.reset(image.width, image.height, 32)) return false;
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t *src = p + static_cast<std::size_t>(y) * image.width * 4;
            uint8_t *dst = out.row(y);
            for (uint32_t x = 0; x < image.width; ++x, src += 4, dst += 4) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
            }
        }
        return true;
    }

    if (!out.reset(image.width, image.height, fits ? 8 : 24)) return false;
    if (fits) {
        std::memcpy(out.desc().palette, palette, indexOf.size() * sizeof(PaletteEntry));
        out.desc().colorCount = static_cast<uint32_t>(indexOf.size());
        if (auto clear = indexOf.find(kTransparentKey); clear != indexOf.end())
            out.transparentEntries().set(clear->second);
    }
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *src = p + static_cast<std::size_t>(y) * image.width * 4;
        uint8_t *dst = out.row(y);
        for (uint32_t x = 0; x < image.width; ++x, src += 4) {
            if (fits) {
                const bool clear = image.hasAlpha && src[3] == 0;
                *dst++ = indexOf.find(clear ? kTransparentKey : packColor(src[0], src[1], src[2], 0))->second;
            } else {
                *dst++ = src[2], *dst++ = src[1], *dst++ = src[0];
            }
        }
    }
    return true;
}

bool markNoneTransparent(HostBitmap &bitmap, bool marked) {
    if (bitmap.bitsPerPixel() != 8) return false;
    const uint32_t entries = std::min<uint32_t>(bitmap.desc().colorCount, 256);
    for (uint32_t i = 0; i < entries; ++i) {
        const PaletteEntry &entry = bitmap.desc().palette[i];
        if (marked ? entry.reserved == FLT_PALETTE_NONE : isNoneColor(entry)) bitmap.transparentEntries().set(i);
    }
    return bitmap.transparentEntries().any();
}

void makeNonePixelsOpaque(HostBitmap &bitmap) {
    if (bitmap.bitsPerPixel() != 32) return;
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        uint8_t *pixel = bitmap.row(y);
        for (uint32_t x = 0; x < bitmap.width(); ++x, pixel += 4)
            if (pixel[3] == 0 && isNoneColor(PaletteEntry{pixel[0], pixel[1], pixel[2], 0})) pixel[3] = 255;
    }
}

bool keepNoneColorOpaque(HostBitmap &bitmap) {
    if (bitmap.bitsPerPixel() != 8) return false;
    bool moved = false;
    const uint32_t entries = std::min<uint32_t>(bitmap.desc().colorCount, 256);
    for (uint32_t i = 0; i < entries; ++i) {
        PaletteEntry &entry = bitmap.desc().palette[i];
        if (!isNoneColor(entry) || bitmap.transparentEntries()[i]) continue;
        entry.blue ^= 1;
        moved = true;
    }
    return moved;
}

Failure reduceColors(HostBitmap &bitmap, std::vector<uint8_t> rgba, int maxColors, const std::string &name,
                     ColorReduction &done, bool dither) {
    if (bitmap.bitsPerPixel() == 8 && bitmap.desc().colorCount <= static_cast<uint32_t>(maxColors)) {
        done.colorsBefore = bitmap.desc().colorCount;
        return {};
    }
    const uint32_t width = bitmap.width();
    const int32_t height = bitmap.height();
    if (rgba.empty()) {
        rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            rowToRgba(bitmap, y, rgba.data() + static_cast<std::size_t>(y) * width * 4);
    }
    done.colorsBefore = distinctColors(rgba);
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        uint8_t &alpha = rgba[i];
        done.translucent = done.translucent || (alpha != 0 && alpha != 255);
        if (alpha < 128) {
            rgba[i - 3] = rgba[i - 2] = rgba[i - 1] = alpha = 0;
        } else {
            alpha = 255;
        }
    }
    // The quantizer mostly gives the transparent pixels an entry of their own, so the
    // first try fits; when it gives all its colors to opaque pixels, the None entry
    // needs one more, and a smaller limit leaves room for it.
    for (int limit = maxColors; limit >= 1; --limit) {
        QuantizedImage reduced;
        std::string error;
        if (!quantizeRgba(rgba.data(), width, static_cast<uint32_t>(height), limit, reduced, error, dither))
            return Message(Message::Plain, name, "cannot reduce the colors: " + error);
        if (!bitmap.reset(width, height, 8)) return Message(Message::Plain, name, "the image is too large to hold");
        if (paletteFromQuantized(reduced, rgba.data(), maxColors, bitmap)) return {};
    }
    return Message(Message::Plain, name,
                   "cannot reduce the colors: no palette of " + std::to_string(maxColors) + " colors fits");
}

void setQuantizerThreads(int threads) {
    // The runtime that libimagequant was linked with (libgomp for Debian's), found among
    // the process's libraries: linking an OpenMP runtime of this compiler's might give
    // another one, whose setting the library would not see.
    using SetThreads = void (*)(int);
    static const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set != nullptr && threads > 0) set(threads);
}

bool quantizeRgba(const uint8_t *rgba, uint32_t width, uint32_t height, int maxColors, QuantizedImage &out,
                  std::string &error, bool dither) {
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
    std::unique_ptr<liq_image, ImageFree> image(
        liq_image_create_rgba(attr.get(), rgba, static_cast<int>(width), static_cast<int>(height), 0.0));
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
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);

    out.indices.resize(static_cast<std::size_t>(width) * height);
    if (liq_error e = liq_write_remapped_image(result.get(), image.get(), out.indices.data(), out.indices.size());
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
                palette[used] = kNoneEntry;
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

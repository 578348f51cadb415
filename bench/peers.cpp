// peers.cpp: drives libXpm and SDL2_image on the benchmark's files, and maps what they
// decode to red, green and blue for the comparison with the generated pixels.
#include "bench/peers.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// Only a successful read leaves something to free; after a failed one, or none at all, held_ is
// false.
XpmLoaded::~XpmLoaded() {
    if (held_) XpmFreeXpmImage(&image);
}

// One object can be loaded repeatedly, since the previous image is freed first. held_ is cleared
// before the read, so a failure cannot lead to the old image being freed twice.
int XpmLoaded::load(const std::string &path) {
    if (held_) XpmFreeXpmImage(&image);
    held_ = false;
    int status = XpmReadFileToXpmImage(path.c_str(), &image, nullptr);
    held_ = status == XpmSuccess;
    return status;
}

// Builds the strings, then the color table that points into them, then the image record that
// points into the table and the pixel data. All of these are members, so the pointers stay good
// for as long as the object lives.
XpmSource::XpmSource(const Image &image) {
    int colors = static_cast<int>(image.palette.size());
    char spec[16];
    for (int k = 0; k < colors; ++k) {
        std::string code;
        // With two characters the first is the high digit in base 64: color 70 gets alphabet
        // entries 1 and 6.
        if (image.charsPerPixel == 2) code += kCodeAlphabet[k / 64];
        code += kCodeAlphabet[k % 64];
        codes_.push_back(code);
        uint32_t c = image.palette[static_cast<size_t>(k)];
        // Red is the low byte and is written first. Each 8-bit part becomes the high half of a
        // 16-bit one, so red 0xFF gives ff00. The text takes 13 characters and its terminator,
        // within the 16 of spec.
        std::snprintf(spec, sizeof spec, "#%02x00%02x00%02x00", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
        colors_.push_back(spec);
    }
    table_.resize(static_cast<size_t>(colors));
    // A second pass, because push_back can move the strings when a vector grows, and a short
    // string keeps its characters inside itself. Pointers taken during the first loop could be
    // left dangling.
    for (size_t k = 0; k < table_.size(); ++k) {
        table_[k] = XpmColor{};
        table_[k].string = codes_[k].data();
        table_[k].c_color = colors_[k].data();
    }
    // libXpm wants one unsigned int for each pixel, so the one-byte indexes are widened.
    data_.assign(image.pixels.begin(), image.pixels.end());
    image_.width = static_cast<unsigned>(image.width);
    image_.height = static_cast<unsigned>(image.height);
    image_.cpp = static_cast<unsigned>(image.charsPerPixel);
    image_.ncolors = static_cast<unsigned>(colors);
    image_.colorTable = table_.data();
    image_.data = data_.data();
}

int XpmSource::write(const std::string &path) { return XpmWriteFileFromXpmImage(path.c_str(), &image_, nullptr); }

namespace {

// #RRRRGGGGBBBB or #RRGGBB to a packed color; false for anything else.
bool parseHex(const char *spec, uint32_t &rgb) {
    if (spec == nullptr || spec[0] != '#') return false;
    // The length is counted without the leading #, giving 12 or 6, and a third of it is the width
    // of one color part.
    size_t len = std::strlen(spec + 1);
    if (len != 12 && len != 6) return false;
    size_t step = len / 3;
    uint32_t parts[3];
    for (int i = 0; i < 3; ++i) {
        // Takes the first two digits of each part, its high byte. For #12345678abcd the step is 4
        // and the parts read are 12, 56 and ab; with six digits the step is 2 and each part is
        // taken whole.
        char two[3] = {spec[1 + i * step], spec[2 + i * step], 0};
        parts[i] = static_cast<uint32_t>(std::strtoul(two, nullptr, 16));
    }
    rgb = packRgb(parts[0], parts[1], parts[2]);
    return true;
}

// The colors are printed packed, with red in the last two digits, so pure red reads 0000ff.
std::string mismatchAt(uint64_t i, uint32_t got, uint32_t want) {
    char text[96];
    std::snprintf(text, sizeof text, "pixel %llu is %06x, expected %06x", static_cast<unsigned long long>(i), got,
                  want);
    return text;
}

}  // namespace

std::string compareXpm(const XpmImage &decoded, const Image &expected) {
    if (decoded.width != unsigned(expected.width) || decoded.height != unsigned(expected.height))
        return "libXpm decoded another size";
    if (!expected.specs.empty()) {
        // libXpm hands over each line's specification as written.
        if (decoded.ncolors != expected.specs.size()) return "libXpm decoded another number of colors";
        // Each pixel is compared by the specification of its color line, so names are never
        // translated into colors here.
        for (uint64_t i = 0; i < expected.pixelCount(); ++i) {
            unsigned index = decoded.data[i];
            // The index is checked before the table is read, and a color without a c entry also
            // gives null; both are reported as (none).
            const char *got = index < decoded.ncolors ? decoded.colorTable[index].c_color : nullptr;
            const std::string &want = expected.specs[expected.lineOf(i)];
            if (got == nullptr || want != got)
                return "pixel " + std::to_string(i) + " is " + (got ? got : "(none)") + ", expected " + want;
        }
        return {};
    }
    // Each color is parsed once up front, which leaves only an index check and a comparison for
    // each pixel.
    std::vector<uint32_t> colors(decoded.ncolors);
    for (unsigned k = 0; k < decoded.ncolors; ++k)
        if (!parseHex(decoded.colorTable[k].c_color, colors[k])) return "libXpm gave an unexpected color";
    for (uint64_t i = 0; i < expected.pixelCount(); ++i) {
        unsigned index = decoded.data[i];
        if (index >= colors.size()) return "libXpm gave a color index out of range";
        if (colors[index] != expected.rgb(i)) return mismatchAt(i, colors[index], expected.rgb(i));
    }
    return {};
}

bool sdlLoad(const std::string &path) {
    SDL_RWops *rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw == nullptr) return false;
    SDL_Surface *surface = IMG_LoadXPM_RW(rw);
    // IMG_LoadXPM_RW does not close the stream, so it is closed here whether or not a surface came
    // back.
    SDL_RWclose(rw);
    if (surface == nullptr) return false;
    SDL_FreeSurface(surface);
    return true;
}

bool sdlProbeAndLoad(const std::string &path) {
    SDL_RWops *rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw == nullptr) return false;
    // IMG_isXPM puts the stream back where it was, so the load that follows reads from the start
    // of the file.
    SDL_Surface *surface = IMG_isXPM(rw) ? IMG_LoadXPM_RW(rw) : nullptr;
    SDL_RWclose(rw);
    if (surface == nullptr) return false;
    SDL_FreeSurface(surface);
    return true;
}

// Expects a palette image, because the None test below uses expected.pixels[i] as a color index.
// The check stops at the first difference.
std::string compareSdl(const std::string &path, const Image &expected) {
    SDL_RWops *rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw == nullptr) return "SDL cannot open the file";
    SDL_Surface *surface = IMG_LoadXPM_RW(rw);
    SDL_RWclose(rw);
    if (surface == nullptr) return std::string("SDL2_image: ") + IMG_GetError();
    std::string result;
    // A wrong size skips the loop, which runs only while result is empty, yet still passes through
    // the unlock and the free below.
    if (surface->w != expected.width || surface->h != expected.height) result = "SDL decoded another size";
    // SDL allows direct access to the pixels of some surfaces only while they are locked.
    SDL_LockSurface(surface);
    int bytes = surface->format->BytesPerPixel;
    uint32_t key = 0;
    // SDL_GetColorKey returns 0 only when the surface has a key, so key counts only when keyed is
    // true.
    const bool keyed = SDL_GetColorKey(surface, &key) == 0;
    for (int y = 0; result.empty() && y < surface->h; ++y) {
        // Rows are pitch bytes apart, which can be more than the width times the pixel size.
        const auto *row = static_cast<const uint8_t *>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            uint32_t value = 0;
            // Copies the pixel's own bytes and leaves the rest of value zero. On an 8-bit surface
            // that is a palette index, which SDL_GetRGBA looks up through the format.
            std::memcpy(&value, row + x * bytes, static_cast<size_t>(bytes));
            uint8_t r, g, b, a;
            SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
            uint64_t i = uint64_t(y) * uint64_t(expected.width) + uint64_t(x);
            // A transparent pixel can show up as the color key or as zero alpha, depending on the
            // surface, so either counts.
            const bool clear = (keyed && value == key) || a == 0;
            if (clear != expected.isNone(expected.pixels[i])) {
                result = "pixel " + std::to_string(i) + (clear ? " is" : " is not") + " transparent";
                break;
            }
            uint32_t got = packRgb(r, g, b);
            // The color beneath a transparent pixel is not compared, as it is not visible.
            if (!clear && got != expected.rgb(i)) {
                result = mismatchAt(i, got, expected.rgb(i));
                break;
            }
        }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return result;
}

}  // namespace bench

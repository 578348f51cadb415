// gen_x11_colors.cpp: writes reader/x11_color_table.h from X11's rgb.txt and the names
// the X server itself knows beside it: every name in lower case, its spaces kept, once.
//   gen_x11_colors RGB_TXT OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The name as the server compares it: A-Z as a-z; spaces count.
std::string fold(const std::string &name) {
    std::string out;
    for (char c : name) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    return out;
}

// The X server's color database is rgb.txt of a later release of X11: it also knows
// the web's colors and the X11 ones they would hide, and not the line that Debian adds
// to its rgb.txt (DebianRed).
struct Extra {
    std::string_view name;
    unsigned r, g, b;
};
// clang-format off
constexpr Extra kServerOnly[] = {
    {"aqua", 0, 255, 255},       {"crimson", 220, 20, 60},     {"fuchsia", 255, 0, 255},
    {"indigo", 75, 0, 130},      {"lime", 0, 255, 0},          {"olive", 128, 128, 0},
    {"rebecca purple", 102, 51, 153}, {"RebeccaPurple", 102, 51, 153}, {"silver", 192, 192, 192},
    {"teal", 0, 128, 128},       {"web gray", 128, 128, 128},  {"WebGray", 128, 128, 128},
    {"web green", 0, 128, 0},    {"WebGreen", 0, 128, 0},      {"web grey", 128, 128, 128},
    {"WebGrey", 128, 128, 128},  {"web maroon", 128, 0, 0},    {"WebMaroon", 128, 0, 0},
    {"web purple", 128, 0, 128}, {"WebPurple", 128, 0, 128},   {"x11 gray", 190, 190, 190},
    {"X11Gray", 190, 190, 190},  {"x11 green", 0, 255, 0},     {"X11Green", 0, 255, 0},
    {"x11 grey", 190, 190, 190}, {"X11Grey", 190, 190, 190},   {"x11 maroon", 176, 48, 96},
    {"X11Maroon", 176, 48, 96},  {"x11 purple", 160, 32, 240}, {"X11Purple", 160, 32, 240},
};
// clang-format on
constexpr std::string_view kNotOnServer[] = {"debianred"};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_x11_colors RGB_TXT OUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    // Folded name -> red, green, blue; std::map keeps them in byte order.
    std::map<std::string, unsigned long> colors;
    std::size_t entries = 0;
    auto add = [&colors](const std::string &name, unsigned r, unsigned g, unsigned b) {
        const unsigned long value = r | g << 8 | static_cast<unsigned long>(b) << 16;
        auto [at, added] = colors.emplace(fold(name), value);
        if (!added && at->second != value) {
            std::cerr << "two values for " << at->first << "\n";
            return false;
        }
        return true;
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '!') continue;
        std::istringstream fields(line);
        unsigned r, g, b;
        if (!(fields >> r >> g >> b) || r > 255 || g > 255 || b > 255) {
            std::cerr << "not a color line: " << line << "\n";
            return 1;
        }
        // The name's words, one space between them.
        std::string name, word;
        while (fields >> word) name += (name.empty() ? "" : " ") + word;
        if (!add(name, r, g, b)) return 1;
        ++entries;
    }
    for (std::string_view gone : kNotOnServer) colors.erase(std::string(gone));
    for (const Extra &extra : kServerOnly)
        if (!add(std::string(extra.name), extra.r, extra.g, extra.b)) return 1;
    std::ofstream out(argv[2], std::ios::binary);
    out << "// x11_color_table.h: the X server's color names (rgb.txt, " << entries << " entries, and "
        << std::size(kServerOnly) << " more)\n"
        << "// as " << colors.size() << " names in lower case with their values; written by gen_x11_colors, "
        << "not by hand.\n"
        << "#pragma once\n\n#include \"reader/x11_colors.h\"\n\nnamespace xpmfilter {\n\n"
        << "// Sorted by bytes; red in bits 0-7, green 8-15, blue 16-23.\n"
        << "inline constexpr X11Color kX11ColorTable[] = {\n";
    for (const auto &[name, value] : colors) {
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "0x%06lX", value);
        out << "    {\"" << name << "\", " << rgb << "},\n";
    }
    out << "};\n\n}  // namespace xpmfilter\n";
    return out ? 0 : 1;
}

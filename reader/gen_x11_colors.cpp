// gen_x11_colors.cpp: writes reader/x11_color_table.h from X11's rgb.txt: every name
// folded as the lookup folds it (no spaces, lower case, grey as gray), sorted, once.
//   gen_x11_colors RGB_TXT OUT
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The name as the X11 lookup compares it: spaces dropped, A-Z folded to a-z, the first
// "grey" read as "gray".
std::string fold(const std::string &name) {
    std::string out;
    for (char c : name) {
        if (c == ' ') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    if (std::size_t at = out.find("grey"); at != std::string::npos) out[at + 2] = 'a';
    return out;
}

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
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '!') continue;
        std::istringstream fields(line);
        unsigned r, g, b;
        if (!(fields >> r >> g >> b) || r > 255 || g > 255 || b > 255) {
            std::cerr << "not a color line: " << line << "\n";
            return 1;
        }
        std::string name, word;
        while (fields >> word) name += (name.empty() ? "" : " ") + word;
        const std::string key = fold(name);
        const unsigned long value = r | g << 8 | static_cast<unsigned long>(b) << 16;
        auto [at, added] = colors.emplace(key, value);
        if (!added && at->second != value) {
            std::cerr << "two values for " << key << "\n";
            return 1;
        }
        ++entries;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << "// x11_color_table.h: X11's color names (rgb.txt, " << entries << " entries) as "
        << colors.size() << " folded names\n"
        << "// with their values; written by gen_x11_colors from rgb.txt, not by hand.\n"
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

// docs_test.cpp: the README's picture, docs/sample.png, is what xpmtool makes of the
// bundled sample today, pixel for pixel, transparency included; every link of the README
// and of docs/ names a file of the tree, and a heading of it where it names one.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> rgbaOf(const std::string &path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return {};
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    EXPECT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0) << png.message;
    return pixels;
}

TEST(Docs, ThePictureIsWhatTheToolMakesOfTheSample) {
    const std::string src = XPMFILTER_SOURCE_DIR;
    const std::string fresh = testsupport::scratchPath("sample.png");
    testsupport::ToolRun run = testsupport::runTool({"convert", src + "/samples/sunrise.xpm", fresh});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<uint8_t> expected = rgbaOf(fresh);
    EXPECT_EQ(expected.size(), 16u * 16u * 4u);
    // The corners are None: the picture shows the sample's transparency.
    EXPECT_EQ(expected.size() > 3 ? expected[3] : 255, 0) << "the top left corner is transparent";
    EXPECT_TRUE(rgbaOf(src + "/docs/sample.png") == expected)
        << "docs/sample.png is stale: xpmtool convert samples/sunrise.xpm docs/sample.png";
}

std::string textOf(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The anchor a Markdown heading gets: lower case, spaces made '-', punctuation other
// than '-' and '_' left out.
std::string anchorOf(const std::string &heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

bool hasHeading(const std::string &text, const std::string &anchor) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t hashes = line.find_first_not_of('#');
        if (hashes != 0 && hashes != std::string::npos && line[hashes] == ' ' &&
            anchorOf(line.substr(hashes + 1)) == anchor)
            return true;
    }
    return false;
}

// The links of a Markdown page, each as its target and its #anchor (either may be
// empty): what stands between "](" and the next ")", when no blank comes first.
std::vector<std::pair<std::string, std::string>> linksOf(const std::string &text) {
    std::vector<std::pair<std::string, std::string>> links;
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
        const std::size_t start = at + 2;
        const std::size_t end = text.find_first_of(") \t\r\n", start);
        if (end == std::string::npos || text[end] != ')') continue;
        const std::string inside = text.substr(start, end - start);
        const std::size_t hash = inside.find('#');
        links.emplace_back(inside.substr(0, hash), hash == std::string::npos ? "" : inside.substr(hash));
    }
    return links;
}

TEST(Docs, EveryLinkNamesAFileOfTheTree) {
    namespace fs = std::filesystem;
    const fs::path src = XPMFILTER_SOURCE_DIR;
    std::vector<fs::path> pages{src / "README.md"};
    for (const auto &entry : fs::directory_iterator(src / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    ASSERT_GE(pages.size(), 5u) << "the README and its pages in docs/";
    for (const fs::path &page : pages) {
        for (const auto &[target, anchor] : linksOf(textOf(page))) {
            if (target.find("://") != std::string::npos) continue;
            const fs::path linked = target.empty() ? page : page.parent_path() / target;
            EXPECT_TRUE(fs::exists(linked)) << page.filename() << " links to " << target;
            if (!anchor.empty() && fs::exists(linked)) {
                EXPECT_TRUE(hasHeading(textOf(linked), anchor.substr(1)))
                    << page.filename() << " links to " << target << anchor << ", no such heading";
            }
        }
    }
}

}  // namespace

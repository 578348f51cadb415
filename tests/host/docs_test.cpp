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
#include <regex>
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

TEST(Docs, EveryLinkNamesAFileOfTheTree) {
    namespace fs = std::filesystem;
    const fs::path src = XPMFILTER_SOURCE_DIR;
    std::vector<fs::path> pages{src / "README.md"};
    for (const auto &entry : fs::directory_iterator(src / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    ASSERT_GE(pages.size(), 5u) << "the README and its pages in docs/";
    const std::regex link(R"(\]\(([^)#\s]*)(#[^)\s]*)?\))");
    for (const fs::path &page : pages) {
        const std::string text = textOf(page);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            const std::string target = (*it)[1], anchor = (*it)[2];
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

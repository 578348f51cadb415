// xserver_reference.h: XPM files as libXpm reads them onto a real X server, the one
// that the test fixture xserver runs: each file's status and its pixels in RGBA.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// One file on the server: libXpm's status (0 is XpmSuccess, -4 XpmColorFailed when a
// color line has no color the server knows) and, when it made an image, its pixels,
// rows top first, alpha 0 where the shape mask leaves a pixel out.
struct ServerImage {
    int status = 0;
    bool image = false;
    unsigned width = 0, height = 0;
    std::vector<std::array<int, 4>> pixels;
};

// The files as the server reads them, in order; empty when the oracle could not run.
inline std::vector<ServerImage> readOnServer(const std::vector<std::string> &paths) {
    std::ifstream displayFile(std::string(XPMFILTER_XSERVER_DIR) + "/display");
    std::string display;
    if (!(displayFile >> display)) {
        ADD_FAILURE() << "no X server: the fixture xserver did not start one";
        return {};
    }
    // The names go to the oracle through a list file, so that no shell reads them.
    const std::string list = std::string(XPMFILTER_XSERVER_DIR) + "/files." + std::to_string(::getpid());
    {
        std::ofstream out(list);
        for (const std::string &path : paths) out << path << '\n';
    }
    const std::string command =
        "DISPLAY=:" + display + " xargs -d '\\n' -a '" + list + "' '" + XPMFILTER_XSERVER_READ + "'";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string text;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    const int status = ::pclose(pipe);
    std::remove(list.c_str());
    EXPECT_EQ(status, 0) << command;
    std::vector<ServerImage> out;
    std::istringstream in(text);
    for (std::string line; out.size() < paths.size() && std::getline(in, line);) {
        ServerImage image;
        std::istringstream head(line);
        head >> image.status;
        image.image = static_cast<bool>(head >> image.width >> image.height);
        for (unsigned y = 0; image.image && y < image.height; ++y) {
            std::getline(in, line);
            std::istringstream row(line);
            for (unsigned x = 0; x < image.width; ++x) {
                unsigned long rgba = 0;
                row >> std::hex >> rgba;
                image.pixels.push_back({static_cast<int>(rgba >> 24), static_cast<int>(rgba >> 16 & 0xFF),
                                        static_cast<int>(rgba >> 8 & 0xFF), static_cast<int>(rgba & 0xFF)});
            }
        }
        out.push_back(std::move(image));
    }
    EXPECT_EQ(out.size(), paths.size()) << "the oracle's answer ended early";
    return out;
}

}  // namespace testsupport

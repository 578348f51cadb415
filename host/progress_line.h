// progress_line.h: the line "[3/40] name" that a batch redraws in place on a terminal,
// erased at the end, and blanked by the signal handler when a signal ends the tool.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace xpmtool {

class ProgressLine {
public:
    // Draws on out, when it is not null (give it a terminal only), total the number of
    // tasks.
    ProgressLine(std::FILE *out, std::size_t total) : out_(out), total_(total) {}
    // Erases the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // "[done/total] name", cut to 79 columns.
    void show(std::size_t done, const std::string &name);

private:
    std::FILE *out_;
    std::size_t total_;
    std::size_t width_ = 0;
};

}  // namespace xpmtool

// progress_line.cpp: the line padded over the one before, and its width told to the
// signal handler, which blanks it on the way out.
#include "host/progress_line.h"

#include "host/sys/cleanup.h"

namespace xpmtool {

ProgressLine::~ProgressLine() {
    if (out_ == nullptr) return;
    cleanup::setTerminalLine(-1, 0);
    if (width_ > 0) std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(out_);
}

void ProgressLine::show(std::size_t done, const std::string &name) {
    if (out_ == nullptr) return;
    // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict, wrongly) on "[" + a temporary.
    std::string line = "[";
    line.append(std::to_string(done)).append("/").append(std::to_string(total_)).append("] ").append(name);
    if (line.size() > 79) line = line.substr(0, 76) + "...";
    std::size_t pad = width_ > line.size() ? width_ - line.size() : 0;
    // Told before it is drawn, so that a signal at any moment blanks all of it.
    cleanup::setTerminalLine(fileno(out_), line.size() + pad);
    std::fprintf(out_, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(out_);
    width_ = line.size();
}

}  // namespace xpmtool

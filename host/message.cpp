// message.cpp: every message worded once, from one pattern per kind and the label of
// its severity, and printed by one printer.
#include "host/message.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace xpmtool {

namespace {

// The sentence of each kind: "%f" the file, "%o" the other file, "%c" the cause.
constexpr std::array<std::string_view, Message::KindCount> kSentences{
    "%f: %c",
    "%f: cannot open: %c",
    "%f: cannot read: %c",
    "%f: cannot create the output folder: %c",
    "cannot open %f: %c",
    "cannot create %f: %c",
    "cannot write %f: %c",
    "cannot replace %f: %c",
    "cannot save %f: %c",
    "cannot copy %f into %o: %c",
    "cannot make a temporary folder in %f: %c",
    "cannot load the filter %f: %c",
};

// The label of a severity, after "<file>: " where the sentence begins so, else in front.
std::string_view labelOf(Message::Severity severity) {
    switch (severity) {
        case Message::Severity::warning: return "warning: ";
        case Message::Severity::note: return "note: ";
        default: return "";
    }
}

}  // namespace

Message systemError(Message::Kind kind, std::string file, int cause) {
    return Message(kind, std::move(file), errnoText(cause));
}

std::string sentence(const Message &error) {
    const std::string_view pattern = kSentences[error.kind];
    const std::string_view label = labelOf(error.severity);
    std::string out;
    if (!pattern.starts_with("%f: ")) out += label;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
            case 'f':
                out += error.file;
                if (i == 1 && pattern.starts_with("%f: ")) {
                    out += ": ";
                    out += label;
                    i += 2;
                }
                break;
            case 'o': out += error.other; break;
            default: out += error.cause; break;
        }
    }
    return out;
}

std::string sentenceAfterFile(const Message &error) {
    std::string text = sentence(error);
    if (!kSentences[error.kind].starts_with("%f: ")) return text;
    return text.substr(error.file.size() + 2);
}

std::string errnoText(int error) {
    char buffer[256];
    // The GNU strerror_r, safe when conversions run on several threads.
    return strerror_r(error, buffer, sizeof buffer);
}

std::string listed(const std::vector<std::string> &words, std::string_view prefix, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? last : ", ";
        text += prefix;
        text += words[i];
    }
    return text;
}

bool shown(const Message &message, bool quiet) { return !quiet || message.severity != Message::Severity::note; }

void printMessage(const Message &message, bool quiet, const char *indent) {
    if (!shown(message, quiet)) return;
    std::fprintf(stderr, "%s%s\n", indent, sentence(message).c_str());
}

}  // namespace xpmtool

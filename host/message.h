// message.h: what the tool tells of a file: a failure, a warning or a note, as one record
// of its wording (kind), its severity, the file and the cause, carried up to the edge
// that prints it, over a batch's pipe as well, and worded once, by sentence().
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xpmtool {

// The name that stands for standard input (as an input) and standard output (as an
// output), and how messages name them.
inline constexpr const char *kStandardStream = "-";
inline constexpr const char *kStandardInputName = "standard input";
inline constexpr const char *kStandardOutputName = "standard output";

struct Message {
    // How the sentence is worded: the file, a second file where it names two, the cause.
    enum Kind : uint8_t {
        Plain,        // "<file>: <cause>"
        CannotOpen,   // "<file>: cannot open: <cause>"
        CannotRead,   // "<file>: cannot read: <cause>"
        NoOutputDir,  // "<file>: cannot create the output folder: <cause>"
        Open,         // "cannot open <file>: <cause>"
        Create,       // "cannot create <file>: <cause>"
        Write,        // "cannot write <file>: <cause>"
        Replace,      // "cannot replace <file>: <cause>"
        Save,         // "cannot save <file>: <cause>"
        Copy,         // "cannot copy <file> into <other>: <cause>"
        MakeFolder,   // "cannot make a temporary folder in <file>: <cause>"
        LoadFilter,   // "cannot load the filter <file>: <cause>"
        KindCount,
    };
    // What it is: a failure ends the work on the file; a warning is about pixels that
    // changed or a file that other readers show otherwise ("warning: " in its sentence);
    // a note tells what was done ("note: "), and --quiet leaves it out.
    enum class Severity : uint8_t { failure, warning, note };

    Message(Kind kind, std::string file, std::string cause, std::string other = {})
        : kind(kind), file(std::move(file)), cause(std::move(cause)), other(std::move(other)) {}
    static Message warning(std::string file, std::string cause) {
        return Message(Plain, std::move(file), std::move(cause)).as(Severity::warning);
    }
    static Message note(std::string file, std::string cause) {
        return Message(Plain, std::move(file), std::move(cause)).as(Severity::note);
    }
    Message as(Severity s) && {
        severity = s;
        return std::move(*this);
    }

    Kind kind;
    Severity severity = Severity::failure;
    std::string file;
    std::string cause;
    std::string other;
    // Where in an XPM file the filter found the fault (file then ends in ":line:column"):
    // its reason's word, and the line and column from 1; info --json gives them.
    struct Place {
        std::string reason;
        uint32_t line = 0;
        uint32_t column = 0;
    };
    std::optional<Place> place;
};

// What a step that may fail returns: nothing, or the failure that ends the step.
using Failure = std::optional<Message>;

// The failure of kind on file with the system's cause for the errno value cause.
Message systemError(Message::Kind kind, std::string file, int cause);

// The message's sentence, e.g. "cannot write out.png: No space left on device".
std::string sentence(const Message &message);
// The sentence without "<file>: " in front, where it begins so (the message of an entry
// that already names its file).
std::string sentenceAfterFile(const Message &message);

// The system's sentence for an errno value, e.g. "No such file or directory".
std::string errnoText(int error);

// "a, b or c" of the words, each with prefix before it and last before the last one.
std::string listed(const std::vector<std::string> &words, std::string_view prefix, std::string_view last);

// Whether a message is printed: --quiet (quiet) leaves out the notes, never a warning
// or a failure.
bool shown(const Message &message, bool quiet);

// The one printer of messages, of a file's conversion and of a batch's summary alike:
// the sentence on standard error after indent, unless quiet leaves it out.
void printMessage(const Message &message, bool quiet = false, const char *indent = "");

}  // namespace xpmtool

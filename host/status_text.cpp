// status_text.cpp: the table from status codes to sentences; "%f" in a sentence stands
// for the file's name.
#include "host/status_text.h"

#include <array>

namespace xpmtool {

namespace {

// Turns a status code and the operation that met it into one printable sentence. Each row holds a
// code with a wording for info, load and save, since the same code can mean different things in
// each: FLT_FAILURE is "not an XPM file" for info but a failed write for save. statusSentence
// finds the row, picks the column by operation and has fill put in the file's name.
struct StatusRow {
    StatusCode status;
    const char *info;
    const char *load;
    const char *save;
};

// The array's size follows from its rows. Each row needs all three sentences, because an omitted
// one would be a null pointer, from which fill's string_view cannot be made.
constexpr std::array kStatusTable{
    StatusRow{FLT_SUCCESS, "%f: done", "%f: done", "%f: done"},
    StatusRow{FLT_NO_MEMORY, "%f: out of memory", "%f: out of memory",
              "cannot save %f: out of memory"},
    StatusRow{FLT_CORRUPT_DATA, "%f: corrupt data",
              "%f: corrupt data: a pixel code no color line defines, or the file ends early",
              "cannot save %f: corrupt data"},
    StatusRow{FLT_FAILURE, "%f: not an XPM file", "%f: the filter failed while reading it",
              "cannot write %f: a row could not be fetched, or writing failed"},
    StatusRow{FLT_INVALID_PARAMETER, "%f: invalid request",
              "%f: not an XPM file: no complete values string", "cannot save %f: invalid request"},
    StatusRow{FLT_OPEN_FAILED, "cannot open %f: open failed", "cannot open %f: open failed",
              "cannot create %f: open failed"},
    StatusRow{FLT_UNSUPPORTED_FORMAT, "%f: unsupported XPM file",
              "%f: unsupported XPM file: no colors, a number of characters per pixel the "
              "filter does not read, or a size it cannot hold",
              "cannot save %f: the filter does not save an image of this depth or palette"},
    StatusRow{HOST_ROW_OUT_OF_RANGE, "%f: a row outside the image",
              "%f: the filter delivered a row outside the image",
              "cannot save %f: the filter asked for a row outside the image"},
    StatusRow{HOST_BAD_ROW_BUFFER, "%f: a row buffer the host did not lend",
              "%f: a row buffer the host did not lend",
              "cannot save %f: the filter asked for rows into a buffer the host did not lend"},
};

// Replaces the first "%f" only, and does not scan the inserted name, so a file name containing
// "%f" stays intact.
std::string fill(std::string_view pattern, std::string_view file) {
    std::string out;
    std::size_t at = pattern.find("%f");
    // In "cannot open %f: open failed" at is 12: the first 12 characters go in, then the name,
    // then the rest from 14. With no "%f", at is npos and this copies the whole pattern.
    out.append(pattern.substr(0, at));
    if (at != std::string_view::npos) {
        out.append(file);
        out.append(pattern.substr(at + 2));
    }
    return out;
}

}  // namespace

std::string statusSentence(Operation op, StatusCode status, std::string_view file) {
    // The first matching row wins, so a second row for the same code would never be reached.
    for (const StatusRow &row : kStatusTable) {
        if (row.status != status) continue;
        switch (op) {
        case Operation::Info: return fill(row.info, file);
        case Operation::Load: return fill(row.load, file);
        case Operation::Save: return fill(row.save, file);
        }
    }
    // A code with no row still yields a sentence, with its number at the end, the same for every
    // operation.
    return fill("%f: failed with status ", file) + std::to_string(status);
}

}  // namespace xpmtool

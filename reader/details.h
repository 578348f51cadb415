// details.h: the file's details beside its pixels, for an X11 reading that asks: the
// values string's hotspot and XPMEXT, the comments libXpm keeps, the array's name and
// the XPMEXT extensions, handed to the host's callback in pieces of one fixed buffer.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "reader/char_reader.h"
#include "reader/values.h"

#include <cstdint>

namespace xpmfilter {

// A text longer than this goes to the callback in pieces of it.
inline constexpr uint32_t kDetailPiece = 1024;

// What a load that reports its details holds beside the load's state: one kernel
// block, taken only when the host asks, of a fixed size whatever the file holds.
struct Details {
    XpmDetailCallback callback;
    void *context;
    CommentKeeper comments;  // the last comment read, until a place takes it
    ValuesTail tail;         // the values string's words behind its four numbers
    uint32_t nameLength;     // the array's name, cut at kDetailPiece bytes
    bool named;
    char name[kDetailPiece];
    char piece[kDetailPiece];  // a piece of an extension's text on its way
};

// One detail to the host; its result.
inline StatusCode detailCall(const Details &details, const XpmDetail &detail) {
    return details.callback(details.context, &detail);
}

// Reads up to and including the opening quote mark of the values string, as
// xpmSkipToQuote does, keeping the name of the array (the C identifier before the first
// [) and dropping the file's opening comment, the XPM header, when only white space
// stands before it. False when the file ends first.
bool detailReadHeader(Details &details, CharReader &reader) noexcept;

// The values string: the four numbers as the file gives them, the hotspot and XPMEXT as
// libXpm reads the words behind them. Then the comment before it and the array's name.
StatusCode detailValues(Details &details, int32_t width, int32_t height, uint32_t colors, int32_t charsPerPixel);

// The comment kept for a place (FLT_COMMENT_BEFORE_...), if any, taken: 1, or the
// callback's result.
StatusCode detailComment(Details &details, uint32_t place);

// Whether the values string announces extensions.
bool detailHasExtensions(const Details &details) noexcept;

// The XPMEXT extensions behind the last row, read as libXpm reads them: strings up to
// the first that begins with XPMEXT are passed over; each string that begins with XPMEXT
// starts an extension, named by the rest of it behind the white space that follows;
// the strings behind it are its lines; a string that begins with XPMENDEXT, or the end
// of the file, ends them (a string it cuts short is given as far as it goes; libXpm
// refuses such a file). 1, or the callback's result.
StatusCode detailExtensions(Details &details, CharReader &reader);

}  // namespace xpmfilter

// probe.h: xpmProbe and xpmInfo: recognise an XPM file by its opening comment and
// values string, and fill the host's FileInfo.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include "reader/reading.h"
#include "reader/values.h"

#include <cstdint>

namespace xpmfilter {

// X11 reading's header test, the server's: on the file's first line a first word of any
// text ("/*", "!", ";"), then the word XPM, for C's syntax, or XPM2, behind which the
// line holds nothing (XPM2's lines) or the word Lisp (Lisp); or #define and a name
// that ends in _format, for XPM1; words apart by white
// space other than the line feed, letter case counting. True with *syntax set and the
// file behind the words read (for XPM2's lines, behind the first line), where the
// server reads on: a "/*" before XPM opens no comment; false for another header.
// *taken, when given, gets the bytes read, *readFailed whether a read failed.
bool xpmX11Header(int32_t handle, Syntax *syntax, uint32_t *taken = nullptr, bool *readFailed = nullptr) noexcept;

// XPM1's values, behind its header (#define NAME_format): the format, 1, then four
// #define lines of the width, the height, the number of colors and the characters per
// pixel, their names ending in _width, _height, _ncolors and _chars_per_pixel. False
// for anything else (a comment among them too). *taken, when given, counts on with the
// bytes read, *readFailed whether a read failed.
bool xpmReadXpm1Values(int32_t handle, Dialect dialect, XpmValues &values, uint32_t *taken = nullptr,
                       bool *readFailed = nullptr) noexcept;

// True when the file on handle begins with the XPM comment and has a usable values
// string (values filled, with the layout and bitsPerPixel it chooses); false otherwise.
// The probe reads the file through a reader of its own. In X11 reading, the header is
// xpmX11Header's, the values string may be of any length, and the depth is X11
// reading's. A rejection's fault and offset go into report, when one is given.
bool xpmProbe(int32_t handle, XpmValues *values, Dialect dialect = Dialect::contract,
              Reading *report = nullptr) noexcept;

// Probes the request's file and fills its FileInfo: 1, or -9 with FileInfo untouched.
// The reading's dialect chooses the probe, and the depth goes back into it as well. A
// reading that checks sizes refuses nonsense ones with -9, and its limits with -28; the
// fault of a rejection goes back into the reading.
StatusCode xpmInfo(InfoRequest *request) noexcept;
StatusCode xpmInfo(InfoRequest *request, Reading &read) noexcept;

}  // namespace xpmfilter

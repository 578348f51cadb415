/* layout_check.h: compile-time proof that the host records keep their byte layout,
 * for 32-bit builds (the host's own offsets) and 64-bit builds (native pointers). */
#ifndef XPMFILTER_LAYOUT_CHECK_H
#define XPMFILTER_LAYOUT_CHECK_H

#include "xpmfilter.h"

#ifdef __cplusplus
/* The condition's own text becomes the compiler's message. The comma inside offsetof(...) does not
   split the macro argument, because it stands within parentheses. */
#define FLT_ASSERT_LAYOUT(cond) static_assert(cond, #cond)
#else
#define FLT_ASSERT_LAYOUT(cond) _Static_assert(cond, #cond)
#endif

/* Records without pointers are the same on every build. */
FLT_ASSERT_LAYOUT(sizeof(PaletteEntry) == 4);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, width) == 12);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, height) == 16);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, bitsPerPixel) == 20);
/* bitsPerPixel ends at 24 and the 16 reserved bytes behind it end at 40, so resizing that array
   moves this field and every one after it. */
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, colorCount) == 40);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, paletteRef) == 44);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, rowOrder) == 48);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, palette) == 52);
/* The palette starts at 52 and holds 256 entries of 4 bytes: 52 + 1024 = 1076, with no padding at
   the end. */
FLT_ASSERT_LAYOUT(sizeof(BitmapDesc) == FLT_BITMAP_DESC_SIZE);

FLT_ASSERT_LAYOUT(offsetof(FileInfo, format) == 4);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, width) == 40);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, height) == 44);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, bitsPerPixel) == 48);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, imageSize) == 56);
/* imageSize ends at 60, and the 40 reserved bytes carry on to 100. */
FLT_ASSERT_LAYOUT(offsetof(FileInfo, hostField100) == 100);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, hostField104) == 104);
FLT_ASSERT_LAYOUT(sizeof(FileInfo) == 108);

FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, size) == 0);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, flags) == 4);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, bitsPerPixel) == 8);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownCount) == 12);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownNamesSize) == 16);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownNamesUsed) == 20);
/* Six 32-bit fields take 24 bytes, a multiple of 8, so the pointer needs no padding before it and
   one offset serves both pointer widths. */
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownNames) == 24);
/* Holds only while unknownNames is the last field: the minimum is 24 plus one pointer, 28 or 32
   bytes. A field added behind it enlarges sizeof but not the minimum, and this line then stops the
   build. */
FLT_ASSERT_LAYOUT(FLT_READ_OPTIONS_MIN_SIZE == sizeof(XpmReadOptions));

FLT_ASSERT_LAYOUT(offsetof(InfoRequest, fileHandle) == 4);
FLT_ASSERT_LAYOUT(offsetof(InfoRequest, fileInfo) == 8);

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit: the host's offsets exactly. */
FLT_ASSERT_LAYOUT(sizeof(InfoRequest) == 12);
FLT_ASSERT_LAYOUT(sizeof(XpmReadOptions) == 28);

FLT_ASSERT_LAYOUT(offsetof(LoadRequest, fileName) == 0);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, bitmap) == 4);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, rowCallback) == 12);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, userData) == 16);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, hostContext) == 88);
FLT_ASSERT_LAYOUT(sizeof(LoadRequest) == 92);

FLT_ASSERT_LAYOUT(offsetof(SaveRequest, fileName) == 0);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, bitmap) == 4);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamA) == 16);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamB) == 20);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamC) == 24);
/* 28 + 1921 = 1949, an odd offset that only packing allows; natural alignment would move the
   callback to 1952. */
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, beginGetRows) == 1949);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, endGetRows) == 1953);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, getRows) == 1957);
FLT_ASSERT_LAYOUT(sizeof(SaveRequest) == 1961);
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* 64-bit: the same records with 8-byte pointers; pinned so they never move. */
FLT_ASSERT_LAYOUT(sizeof(InfoRequest) == 16);
FLT_ASSERT_LAYOUT(sizeof(XpmReadOptions) == 32);

FLT_ASSERT_LAYOUT(offsetof(LoadRequest, fileName) == 0);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, bitmap) == 8);
/* The 4 reserved bytes end at 20, and the compiler adds 4 more to align the pointer at 24. The
   32-bit record has no such gap. */
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, rowCallback) == 24);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, userData) == 32);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, hostContext) == 104);
/* hostContext ends at 108; the size is rounded up to 112, a multiple of the 8-byte pointer
   alignment. */
FLT_ASSERT_LAYOUT(sizeof(LoadRequest) == 112);

FLT_ASSERT_LAYOUT(offsetof(SaveRequest, fileName) == 0);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, bitmap) == 8);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamA) == 24);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamB) == 28);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamC) == 32);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, beginGetRows) == 1957);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, endGetRows) == 1965);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, getRows) == 1973);
/* Packed, so nothing is rounded: three 8-byte callbacks from 1957 end at 1981. */
FLT_ASSERT_LAYOUT(sizeof(SaveRequest) == 1981);
#else
#error "unsupported pointer width"
#endif

#endif

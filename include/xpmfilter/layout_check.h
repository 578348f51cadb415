/* layout_check.h: compile-time proof that the host records keep their byte layout,
 * for 32-bit builds (the host's own offsets) and 64-bit builds (native pointers). */
#ifndef XPMFILTER_LAYOUT_CHECK_H
#define XPMFILTER_LAYOUT_CHECK_H

#include "xpmfilter.h"

#ifdef __cplusplus
/* The condition doubles as the message: #cond turns it into text before any macro in it is
   expanded, so a failed build prints the field and the expected offset as written here. The comma
   inside offsetof(...) does not split the argument, because its own parentheses protect it. */
#define FLT_ASSERT_LAYOUT(cond) static_assert(cond, #cond)
#else
/* C11's keyword works without <assert.h>, so C sources get the same checks as C++ ones. */
#define FLT_ASSERT_LAYOUT(cond) _Static_assert(cond, #cond)
#endif

/* Records without pointers are the same on every build. */
FLT_ASSERT_LAYOUT(sizeof(PaletteEntry) == 4);
/* Only some fields are pinned, but each pinned offset also guards what lies before it: a field
   that grows between bitsPerPixel (20) and colorCount (40) pushes colorCount off 40 and stops the
   build. */
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, width) == 12);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, height) == 16);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, bitsPerPixel) == 20);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, colorCount) == 40);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, paletteRef) == 44);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, rowOrder) == 48);
FLT_ASSERT_LAYOUT(offsetof(BitmapDesc, palette) == 52);
/* The offsets cannot see a change after the start of palette, the last one pinned; the total size
   can. */
FLT_ASSERT_LAYOUT(sizeof(BitmapDesc) == FLT_BITMAP_DESC_SIZE);

/* format has at most the 36 bytes from 4 up to width at 40, so lengthening it moves every field
   pinned below. */
FLT_ASSERT_LAYOUT(offsetof(FileInfo, format) == 4);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, width) == 40);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, height) == 44);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, bitsPerPixel) == 48);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, imageSize) == 56);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, hostField100) == 100);
FLT_ASSERT_LAYOUT(offsetof(FileInfo, hostField104) == 104);
FLT_ASSERT_LAYOUT(sizeof(FileInfo) == 108);

/* The option and detail records do hold pointers, yet these offsets suit both widths: they stop at
   the first field whose size depends on the build. That field starts at a multiple of 8
   (unknownNames 24, arrayName 16, text 40), so 8-byte alignment adds no gap before it. */
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, size) == 0);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, flags) == 4);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, bitsPerPixel) == 8);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownCount) == 12);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownNamesSize) == 16);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownNamesUsed) == 20);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, unknownNames) == 24);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, size) == 0);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, flags) == 4);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, hotspotX) == 8);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, hotspotY) == 12);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, arrayName) == 16);
FLT_ASSERT_LAYOUT(offsetof(XpmDetail, width) == 16);
FLT_ASSERT_LAYOUT(offsetof(XpmDetail, hotspotY) == 36);
FLT_ASSERT_LAYOUT(offsetof(XpmDetail, text) == 40);

FLT_ASSERT_LAYOUT(offsetof(InfoRequest, fileHandle) == 4);
/* Offset 8 suits a 4-byte and an 8-byte pointer alike; only the total differs, 8 + 4 = 12 against
   8 + 8 = 16. */
FLT_ASSERT_LAYOUT(offsetof(InfoRequest, fileInfo) == 8);

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit: the host's offsets exactly. */
FLT_ASSERT_LAYOUT(sizeof(InfoRequest) == 12);
/* The minimum size ends exactly where details begins, just past unknownNames: 24 + 4 = 28 here, 24
   + 8 = 32 with 8-byte pointers. A field inserted before details would break this match. */
FLT_ASSERT_LAYOUT(FLT_READ_OPTIONS_MIN_SIZE == 28);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, details) == 28);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, detailsContext) == 32);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, failReason) == 36);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, failOffset) == 40);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, maxWidth) == 44);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, maxHeight) == 48);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, maxPixels) == 52);
FLT_ASSERT_LAYOUT(sizeof(XpmReadOptions) == 56);
/* keys spans 68 - 48 = 20 bytes, room for five 4-byte pointers, and keyLengths another 20 up to
   the end at 88. XpmWriteColor gives its keys the same 20 bytes, from 8 to 28. */
FLT_ASSERT_LAYOUT(offsetof(XpmDetail, keys) == 48);
FLT_ASSERT_LAYOUT(offsetof(XpmDetail, keyLengths) == 68);
FLT_ASSERT_LAYOUT(sizeof(XpmDetail) == 88);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteColor, keys) == 8);
FLT_ASSERT_LAYOUT(sizeof(XpmWriteColor) == 28);
FLT_ASSERT_LAYOUT(sizeof(XpmWriteExtension) == 12);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, comments) == 20);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, colors) == 32);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, colorCount) == 36);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, extensions) == 40);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, extensionCount) == 44);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, refusedField) == 48);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, refusedIndex) == 52);
FLT_ASSERT_LAYOUT(sizeof(XpmWriteOptions) == 56);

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
/* An odd offset is possible only in a packed record, so the callbacks are not aligned here and the
   size, 1961, is odd too. They follow each other without gaps, 1949, 1953, 1957, with endGetRows
   ahead of getRows. */
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, beginGetRows) == 1949);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, endGetRows) == 1953);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, getRows) == 1957);
FLT_ASSERT_LAYOUT(sizeof(SaveRequest) == 1961);
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* 64-bit: the same records with 8-byte pointers; pinned so they never move. */
FLT_ASSERT_LAYOUT(sizeof(InfoRequest) == 16);
FLT_ASSERT_LAYOUT(FLT_READ_OPTIONS_MIN_SIZE == 32);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, details) == 32);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, detailsContext) == 40);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, failReason) == 48);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, failOffset) == 52);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, maxWidth) == 56);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, maxHeight) == 60);
FLT_ASSERT_LAYOUT(offsetof(XpmReadOptions, maxPixels) == 64);
FLT_ASSERT_LAYOUT(sizeof(XpmReadOptions) == 72);
/* Five pointers now take 40 bytes, 56 to 96 here and 16 to 56 in XpmWriteColor. */
FLT_ASSERT_LAYOUT(offsetof(XpmDetail, keys) == 56);
FLT_ASSERT_LAYOUT(offsetof(XpmDetail, keyLengths) == 96);
FLT_ASSERT_LAYOUT(sizeof(XpmDetail) == 120);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteColor, keys) == 16);
FLT_ASSERT_LAYOUT(sizeof(XpmWriteColor) == 56);
FLT_ASSERT_LAYOUT(sizeof(XpmWriteExtension) == 24);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, comments) == 24);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, colors) == 48);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, colorCount) == 56);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, extensions) == 64);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, extensionCount) == 72);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, refusedField) == 76);
FLT_ASSERT_LAYOUT(offsetof(XpmWriteOptions, refusedIndex) == 80);
/* Holding 8-byte pointers at their natural alignment, the record has a size that is a multiple of
   8. */
FLT_ASSERT_LAYOUT(sizeof(XpmWriteOptions) == 88);

FLT_ASSERT_LAYOUT(offsetof(LoadRequest, fileName) == 0);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, bitmap) == 8);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, rowCallback) == 24);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, userData) == 32);
FLT_ASSERT_LAYOUT(offsetof(LoadRequest, hostContext) == 104);
FLT_ASSERT_LAYOUT(sizeof(LoadRequest) == 112);

FLT_ASSERT_LAYOUT(offsetof(SaveRequest, fileName) == 0);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, bitmap) == 8);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamA) == 24);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamB) == 28);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, rowParamC) == 32);
/* Two pointers, fileName and bitmap, come before this point and each grew by 4 bytes, hence 1949 +
   8 = 1957. The callbacks then step by 8, to 1965 and 1973, and the last ends at 1981, still
   without padding. */
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, beginGetRows) == 1957);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, endGetRows) == 1965);
FLT_ASSERT_LAYOUT(offsetof(SaveRequest, getRows) == 1973);
FLT_ASSERT_LAYOUT(sizeof(SaveRequest) == 1981);
#else
#error "unsupported pointer width"
#endif

#endif

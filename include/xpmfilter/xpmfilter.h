/* xpmfilter.h: the host ABI of the XPM filter: status codes, the host's request
 * records and bitmap descriptor, the row callbacks, the four entry points of the
 * contract, the two that read with options (X11 reading), the writer with options and
 * the version. */
#ifndef XPMFILTER_XPMFILTER_H
#define XPMFILTER_XPMFILTER_H

/*
 * Layout rule: every record lists its fields in the host's order, with the bytes the
 * filter never touches as byte arrays of their exact sizes. Records use natural C
 * alignment, except SaveRequest, which is byte-packed. Pointers are native, so a
 * 32-bit build has exactly the host's offsets; the host-owned 32-bit values
 * (hostContext, userData, rowParamA..C, rowContext, rowExtra) stay 32-bit everywhere.
 * xpmfilter/layout_check.h asserts every offset, for 32-bit and 64-bit builds.
 *
 * Ownership: the host allocates and fills every record and lends it for one call.
 * The filter allocates nothing the host must free.
 */

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
typedef char16_t flt_char16;
extern "C" {
#else
#include <stddef.h>
typedef uint_least16_t flt_char16;
#endif

#if defined(_WIN32)
#define FLT_CALL __cdecl
#if defined(XPMFILTER_BUILDING)
#define FLT_EXPORT __declspec(dllexport)
#else
#define FLT_EXPORT __declspec(dllimport)
#endif
#else
#define FLT_CALL
#define FLT_EXPORT __attribute__((visibility("default")))
#endif

/* A signed 32-bit result: 1 is success, negative values are errors, and a host
 * callback's own result other than 1 is passed on unchanged. */
typedef int32_t StatusCode;

#define FLT_SUCCESS 1
#define FLT_NO_MEMORY (-1)
#define FLT_CORRUPT_DATA (-7)
#define FLT_FAILURE (-9)
#define FLT_INVALID_PARAMETER (-13)
#define FLT_OPEN_FAILED (-14)
#define FLT_UNSUPPORTED_FORMAT (-27)
/* fltInfoWith and fltLoadWith with FLT_READ_LIMITS: the file's width, height or pixel
 * count is above a limit the host set, found before any allocation. */
#define FLT_LIMIT_EXCEEDED (-28)

/* The library's version, as this header states it; fltVersion returns the version of
 * the library loaded, packed as FLT_VERSION packs it: major in bits 16 to 23, minor in
 * bits 8 to 15, patch in bits 0 to 7. */
#define FLT_VERSION_MAJOR 1
#define FLT_VERSION_MINOR 1
#define FLT_VERSION_PATCH 0
#define FLT_VERSION_PACK(major, minor, patch) (((uint32_t)(major) << 16) | ((uint32_t)(minor) << 8) | (uint32_t)(patch))
#define FLT_VERSION FLT_VERSION_PACK(FLT_VERSION_MAJOR, FLT_VERSION_MINOR, FLT_VERSION_PATCH)

/* The host's code for the XPM format, stored in FileInfo.format. */
#define FLT_FORMAT_XPM 109u

/* The color that the filter hands over for a color line of None (red, green, blue),
 * and that its saver writes back as None. */
#define FLT_NONE_RED 178
#define FLT_NONE_GREEN 192
#define FLT_NONE_BLUE 220

/* One palette entry as the kernel's palette operations take and give it. The fourth
 * byte is 0 in what fltLoad hands over and ignored in what fltSave receives; in X11
 * reading (fltLoadWith with FLT_READ_X11) it is FLT_PALETTE_NONE on the entry of a
 * color line of None, whose color is still FLT_NONE_RED, _GREEN and _BLUE, and 0 on
 * every other entry, opaque colors of those same components included. */
typedef struct PaletteEntry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
} PaletteEntry;

/* The host's bitmap descriptor. The filter reads width, height, bitsPerPixel,
 * colorCount and rowOrder when saving and writes only paletteRef when loading; the
 * kernel's palette operations read and fill `palette`, which this host keeps in the
 * record itself, behind the fields the filter knows. */
typedef struct BitmapDesc {
    uint8_t hostReserved0[12];
    uint32_t width;       /* pixels per row; counted as an unsigned number */
    int32_t height;       /* number of rows */
    int32_t bitsPerPixel; /* 8 (palette image), 16, 24 or 32 */
    uint8_t hostReserved24[16];
    uint32_t colorCount; /* palette entries in use, 8-bit images */
    uint32_t paletteRef; /* set to 0 by a load of a direct-color file */
    uint32_t rowOrder;   /* 1: row 0 is the top row; otherwise the bottom row */
    PaletteEntry palette[256];
} BitmapDesc;

#define FLT_BITMAP_DESC_SIZE 1076

/* The rows of every depth, on load and on save: width pixels, packed without padding.
 *   8 bits: 1 byte, an index into the bitmap's palette
 *   16 bits: one little-endian 16-bit number, 5-5-5: blue in bits 0 to 4, green in 5 to
 *            9, red in 10 to 14, bit 15 unused
 *   24 bits: 3 bytes, blue, green, red
 *   32 bits: 4 bytes, blue, green, red, alpha (255 opaque, 0 for None)
 * A file of at most 256 colors always loads as 8 bits. The filter's direct-color layout
 * (what fltSave writes of a 16-, 24- or 32-bit image) keeps each pixel's bytes as the
 * host gave them; X11 reading of a standard file of more colors gives 32 bits. */

/* Receives each decoded row, in file order (the top row first, rowIndex 0).
 * rowData holds width pixels of 1 byte (palette index) for files of at most 256
 * colors, otherwise of 2, 3 or 4 bytes, in the layouts above; it belongs to the filter
 * and is valid only during the call. No length is given: a host that sized its rows
 * from a probe loads with fltLoadWith and FLT_READ_MATCH_BITMAP, so that a file
 * replaced since then delivers no longer row. rowFlags: 3, plus 4 on row 0, plus 8 on
 * the last row. Returning anything but 1 stops the load, and fltLoad returns that
 * value. */
typedef int32_t(FLT_CALL *RowCallback)(uint32_t hostContext, BitmapDesc *bitmap, const uint8_t *rowData,
                                       uint32_t rowFlags, int32_t rowIndex, uint32_t rowCount, uint32_t userData);

/* Prepares row fetching for a save: must store a buffer of at least one row in
 * *rowBuffer, a row of width pixels at bitsPerPixel (the bitmap's: 8, 16, 24 or 32, the
 * depth in which getRows fills it). *rowContext and *rowExtra are the host's own 32-bit
 * values for the save, 0 until this sets them; the saver passes them on to getRows and
 * endGetRows and reads them for nothing else. It may change *rowParamA; the saver stores
 * the value back into the request whatever this returns. A result other than 1 ends the
 * save with it. */
typedef int32_t(FLT_CALL *BeginGetRows)(BitmapDesc *bitmap, uint32_t *rowContext, int32_t bitsPerPixel,
                                        uint32_t *rowParamA, uint8_t **rowBuffer, uint32_t rowCount, uint32_t rowParamB,
                                        uint32_t rowParamC, uint32_t *rowExtra);

/* Copies row rowIndex into rowBuffer: 1 byte per pixel for 8 bits per pixel,
 * otherwise bitsPerPixel / 8 bytes, in the layouts above. A result other than 1 ends
 * the save with -9. */
typedef int32_t(FLT_CALL *GetRows)(BitmapDesc *bitmap, uint32_t rowContext, uint8_t *rowBuffer, int32_t rowIndex,
                                   uint32_t rowCount, uint32_t rowParamA, uint32_t rowParamB, uint32_t rowParamC,
                                   uint32_t rowExtra);

/* Ends row fetching; called once whenever beginGetRows returned 1. Its result is
 * ignored. */
typedef int32_t(FLT_CALL *EndGetRows)(BitmapDesc *bitmap, uint32_t *rowContext, uint32_t *rowParamA,
                                      uint8_t **rowBuffer, uint32_t *rowExtra);

/* Filled by fltInfo, and only when the file is accepted: exactly the seven named
 * fields are written, every other byte is left as it was. width and height are the
 * values string's numbers as they stand, and the probe accepts negative ones (as it
 * accepts characters per pixel below 1), which the load then refuses: a host checks
 * their signs and bounds before it sizes anything, and never allocates from imageSize,
 * which wraps in 32 bits. */
typedef struct FileInfo {
    uint8_t hostReserved0[4];
    uint32_t format; /* FLT_FORMAT_XPM */
    uint8_t hostReserved8[32];
    int32_t width;
    int32_t height;
    uint32_t bitsPerPixel; /* 8, 16, 24 or 32 */
    uint8_t hostReserved52[4];
    uint32_t imageSize; /* rows padded to 4 bytes, times the height */
    uint8_t hostReserved60[40];
    uint32_t hostField100; /* always 1 */
    uint32_t hostField104; /* always 0 */
} FileInfo;

/* The argument of fltInfo. fileHandle is a kernel handle open for reading and
 * seekable (0 stands for no file); the filter neither opens nor closes it. */
typedef struct InfoRequest {
    uint8_t hostReserved0[4];
    int32_t fileHandle;
    FileInfo *fileInfo;
} InfoRequest;

/* The argument of fltLoad. fileName is NUL-terminated UTF-16, passed to krnOpen. */
typedef struct LoadRequest {
    const flt_char16 *fileName;
    BitmapDesc *bitmap;
    uint8_t hostReserved8[4];
    RowCallback rowCallback;
    uint32_t userData; /* last argument of rowCallback */
    uint8_t hostReserved20[68];
    uint32_t hostContext; /* first argument of rowCallback */
} LoadRequest;

/* The argument of fltSave; byte-packed, so the callbacks lie at odd offsets. */
#if defined(_MSC_VER)
#pragma pack(push, 1)
#define FLT_PACKED
#else
#define FLT_PACKED __attribute__((packed))
#endif
typedef struct FLT_PACKED SaveRequest {
    const flt_char16 *fileName;
    BitmapDesc *bitmap;
    uint8_t hostReserved8[8];
    uint32_t rowParamA; /* may be changed by beginGetRows; stored back */
    uint32_t rowParamB;
    uint32_t rowParamC;
    uint8_t hostReserved28[1921];
    BeginGetRows beginGetRows;
    EndGetRows endGetRows;
    GetRows getRows;
} SaveRequest;
#if defined(_MSC_VER)
#pragma pack(pop)
#endif

/* The entry points. Each returns -13 at once for a null request; every pointer
 * inside a request must be valid. Every call keeps all its state to itself and the
 * library has none of its own, so the entry points may be called from any number of
 * threads at once, on different files; they take no lock. Two calls that use the same
 * host handle, file or bitmap at the same time are the host's mistake. The callbacks
 * run on the calling thread, inside the call; one may call an entry point on another
 * file (a nested call shares nothing with the one that runs it), but not on the file
 * or bitmap of the call it runs in. The records and the bitmap are borrowed for the
 * duration of one call only. */
FLT_EXPORT StatusCode FLT_CALL fltInfo(InfoRequest *request);
FLT_EXPORT StatusCode FLT_CALL fltLoad(LoadRequest *request);
FLT_EXPORT StatusCode FLT_CALL fltSave(SaveRequest *request);

/* Reading with options: fltInfoWith and fltLoadWith run the probe and the loader of
 * fltInfo and fltLoad on the same requests, with an XpmReadOptions record beside them.
 * Without FLT_READ_X11 in its flags they read exactly as fltInfo and fltLoad do and
 * only fill in what the record reports. With it they read as X11's own XPM reader
 * does ("X11 reading"):
 *
 * - Color names are those of the X server (X.Org's: the names of rgb.txt but
 *   DebianRed, and the web's colors beside them, such as crimson and web gray), with
 *   its values, compared as it compares them: without regard to letter case, but with
 *   their spaces, so "pale turquoise", "PaleTurquoise" and "paleturquoise" are known
 *   and "pale turquoise 4" and "gray 50" are not. Transparent, MediumForestGreen and
 *   MediumGoldenrod, which X11 lacks, keep fltLoad's values.
 * - Hexadecimal colors take 1 to 4 digits per component (#RGB, #RRGGBB, #RRRGGGBBB,
 *   #RRRRGGGGBBBB), each component the high eight bits of its 16-bit value. rgb:R/G/B
 *   takes 1 to 4 hexadecimal digits per component, each scaled to 16 bits (rgb:f/0/0
 *   is red, rgb:8/8/8 is 136, 136, 136), in any letter case. rgbi:R/G/B takes an
 *   intensity of 0 to 1 per component, corrected as the server corrects it
 *   (rgbi:0.5/0/0 is 193, 0, 0).
 * - A color line holds words separated by white space. The keys are the words c, m,
 *   g4, g and s where they do not stand right behind a key, and a key's value is every
 *   word up to the next key or the end of the line, joined by one space: "c sandy
 *   brown" is the color sandy brown. The last value of one key counts. The color keys
 *   are tried as the server tries them, c, then g, g4 and m: the first whose value X11
 *   can use gives the color ("c nosuchcolor m white" is white). Where none can, the
 *   first key's value gives the line's color, reported: red for a name, fltLoad's
 *   color for a # form of another length or with a character that is no hexadecimal
 *   digit; a line of an s key alone is red. A word before the first key, and a line
 *   without any key, are corrupt data (-7). A value is kept up to 255 characters (no
 *   color X11 knows is longer).
 * - "None" in any letter case is transparent: in a palette its entry's reserved byte
 *   is FLT_PALETTE_NONE, in 32-bit pixels its alpha is 0.
 * - A file of at most 256 colors is a palette image of 8 bits, as with fltLoad. A file
 *   of more colors is a standard XPM file, read into 32 bits per pixel (blue, green,
 *   red, alpha: 255 for a color, 0 for None, with the None color's components), unless
 *   it has the filter's own direct-color layout: 65535, 16777215 or 4294967295 colors
 *   at 2 characters per pixel, which give 16, 24 and 32 bits as with fltLoad. The
 *   probe tells the two apart by the values string alone. A standard file's colors take
 *   memory as its color lines are read, never as its values string claims. It has no
 *   palette: the bitmap's paletteRef is set to 0.
 * - A pixel row ends at its closing quote mark; no comma is needed between rows.
 * - The header is tested as the server tests it: on the first line, a first word of
 *   any text (the opener of a comment, "!") and then the word XPM. The values
 *   string may be of any length (only the first four numbers count).
 * - XPM2 and XPM1 are read as well: "! XPM2" and lines without quote marks (a line
 *   that begins with ! a comment); "; XPM2 Lisp" and strings in Lisp, whose comments
 *   run from ; to the end of the line; and XPM1, "#define NAME_format 1", its width,
 *   height, number of colors and characters per pixel in #define lines, its colors in
 *   pairs of strings (code, color).
 * - Sizes that make no sense are refused: a negative width, height or characters per
 *   pixel, and rows of more than 4 GiB in all (FileInfo's imageSize would wrap), by the
 *   probe with -9 and by the load with -27. (A host that sets FLT_READ_LIMITS has them
 *   refused in either reading.)
 * - A failed read (a krnRead result other than 0 and 1) ends the file there, as a stdio
 *   reader's error does: nothing more is read, and the load ends as the file cut there
 *   ends, with -7 where that file would load whole. The contract's reading reads on.
 * Still not read: more than 7 characters per pixel (-27); the CIE color forms
 *   (CIEXYZ: and its kin, reported, red) and rgbi: intensities above 1, to which the
 *   server gives colors of its own; an image of no pixels, which the filter reads
 *   and xpmtool refuses.
 *
 * The record starts with its size, so that it can grow: a host sets size to
 * sizeof(XpmReadOptions) of its header, and the filter reads and writes no byte
 * beyond it. Fields marked "out" are set by the call (to 0 first, once the record is
 * accepted). */
#define FLT_READ_X11 0x1u /* read as X11 does, see above */
/* fltLoadWith only, with or without FLT_READ_X11: the load fails with FLT_FAILURE (-9),
 * before any row, when the file's width, height or depth differ from the width,
 * height and bitsPerPixel of request->bitmap, which the host set from a probe: a file
 * replaced between the probe and the load then delivers no row longer than the rows the
 * host made room for. fltInfoWith takes the bit and ignores it. */
#define FLT_READ_MATCH_BITMAP 0x2u
#define FLT_PALETTE_NONE 1 /* PaletteEntry.reserved of None in X11 reading */
/* fltLoadWith with FLT_READ_X11: the details callback of the record is called for each
 * detail of the file beside its pixels (XpmDetail, below). Without FLT_READ_X11, without
 * a callback, or in a record too small to hold the callback and its context, the bit is
 * refused (-13); fltInfoWith takes the bit and calls nothing. The rows and the status
 * are those of the load without it, but for the callback's result (and -1 when the
 * block the details take is refused). */
#define FLT_READ_DETAILS 0x4u
/* The record's limits (maxWidth, maxHeight, maxPixels) are in force, in either reading:
 * fltInfoWith and fltLoadWith check them right behind the values string, before any
 * block that grows with the image, and refuse a file above one with FLT_LIMIT_EXCEEDED
 * (-28). With the bit, sizes that make no sense are refused as in X11 reading (-9 from
 * the probe, -27 from the load), so a limit is never read against a negative number. A
 * record whose size ends before maxPixels is refused with -13. */
#define FLT_READ_LIMITS 0x8u

/* The smallest size accepted: the record up to unknownNames, its fields of version
 * 1.0 (28 bytes in a 32-bit build, 32 in a 64-bit one), smaller than sizeof of this
 * header's record. Fields added later go behind it, so this number stays; a field
 * behind the size a host gives is neither read nor written, and a flag that needs one
 * is refused. */
#define FLT_READ_OPTIONS_MIN_SIZE ((uint32_t)(offsetof(XpmReadOptions, unknownNames) + sizeof(char *)))

/* One detail of a file read with FLT_READ_DETAILS, lent to the details callback for the
 * duration of the call. Texts are the file's bytes, not NUL-terminated, each of its
 * length; a text longer than one piece (1,024 bytes) comes in several calls of the
 * same kind and index, every piece but the last marked FLT_DETAIL_CONTINUED. The
 * details are those libXpm's XpmImage and XpmInfo hold, read as libXpm reads them. */
#define FLT_DETAIL_VALUES 1 /* the values string: once, first of all */
#define FLT_DETAIL_COMMENT \
    2 /* a comment the file holds before the values string,
                                      * the colors or the pixels (index: its place), as
                                      * libXpm keeps them: the last comment before the
                                      * values string (the XPM header not counted), before
                                      * the last color line, and before the last row; an
                                      * empty one, or none, gives no call. libXpm keeps at
                                      * most 8,191 bytes of a comment, and so does this */
#define FLT_DETAIL_NAME \
    3                      /* the array's name (the C identifier before the first
                                      * [), of at most one piece */
#define FLT_DETAIL_COLOR 4 /* one color line, in file order (index: from 0) */
#define FLT_DETAIL_EXTENSION \
    5 /* an XPMEXT block starts: text is its name, what its
                                      * string holds behind XPMEXT and the white space
                                      * behind that (index: from 0) */
#define FLT_DETAIL_EXTENSION_LINE \
    6 /* a line of the extension last started (index: the
                                      * line, from 0, within its extension) */

#define FLT_COMMENT_BEFORE_VALUES 0 /* FLT_DETAIL_COMMENT's index */
#define FLT_COMMENT_BEFORE_COLORS 1
#define FLT_COMMENT_BEFORE_PIXELS 2

#define FLT_DETAIL_HOTSPOT 0x1u   /* flags of FLT_DETAIL_VALUES: a hotspot is given */
#define FLT_DETAIL_XPMEXT 0x2u    /* flags of FLT_DETAIL_VALUES: the string says XPMEXT */
#define FLT_DETAIL_CONTINUED 0x4u /* a piece of text that the next call goes on with */

/* The keys of a color line, the indexes of XpmDetail.keys and XpmWriteColor.keys. */
#define FLT_KEY_C 0
#define FLT_KEY_M 1
#define FLT_KEY_G4 2
#define FLT_KEY_G 3
#define FLT_KEY_S 4
#define FLT_KEY_COUNT 5

typedef struct XpmDetail {
    uint32_t kind;  /* FLT_DETAIL_... */
    uint32_t index; /* as the kind says; 0 for the values string and name */
    uint32_t flags; /* FLT_DETAIL_HOTSPOT, FLT_DETAIL_XPMEXT, _CONTINUED */
    uint32_t value; /* COLOR: its palette index in an 8-bit image (in the
                                 * direct-color layout, the byte it stands for), in a
                                 * standard file of more colors its color as one 32-bit
                                 * pixel reads as a number: 0xAARRGGBB with 8-bit
                                 * components, alpha 0 for None */
    int32_t width;  /* VALUES: the four numbers as the file gives them */
    int32_t height;
    int32_t colors;
    int32_t charsPerPixel;
    int32_t hotspotX; /* VALUES with FLT_DETAIL_HOTSPOT */
    int32_t hotspotY;
    const char *text; /* COLOR: its code; COMMENT, NAME, EXTENSION and
                                 * EXTENSION_LINE: a piece of the text; else null */
    uint32_t textLength;
    const char *keys[FLT_KEY_COUNT]; /* COLOR: the value of each key the line
                                               * holds, words joined by one space, at
                                               * most 255 bytes; null where it has none */
    uint32_t keyLengths[FLT_KEY_COUNT];
} XpmDetail;

/* Called on the loading thread, in file order: the values string, the comment before
 * it and the name come before the first color line, the comment before the colors
 * right after the last, the comment before the pixels before the last row is
 * delivered, the extensions after the last row. A result other than 1 stops the
 * load, and fltLoadWith returns it. The filter holds one block of a fixed size for the
 * details, whatever the file holds, and nothing of them without FLT_READ_DETAILS. */
typedef int32_t(FLT_CALL *XpmDetailCallback)(void *context, const XpmDetail *detail);

/* Why a probe or a load failed, in XpmReadOptions.failReason, and failOffset the byte
 * offset in the file of where it shows (the filter counts its reads; a host that wants a
 * line and column counts them in the file itself): the values string's opening quote
 * mark for VALUES, LIMIT and FORMAT (a load's codes of more than 7 characters; a
 * probe's file that is no XPM file names the byte that does not fit, or 0 in X11
 * reading); the word before a color line's first key, or the closing quote mark of a
 * line without a key, for COLOR_LINE; the first character of the pixel's code for
 * UNKNOWN_CODE and SHORT_ROW (a short row's code holds the row's closing quote mark);
 * the end of the file for MISSING_ROWS and FILE_ENDS; the byte that could not be read
 * for READ. FLT_FAULT_NONE, with offset 0, for a success and for a failure that is not
 * the file's (memory, the open, the host's callback, a file unlike the bitmap, the
 * palette refused). */
#define FLT_FAULT_NONE 0
#define FLT_FAULT_VALUES 1       /* a bad values string */
#define FLT_FAULT_COLOR_LINE 2   /* a bad color line */
#define FLT_FAULT_UNKNOWN_CODE 3 /* a pixel code no color line defines */
#define FLT_FAULT_SHORT_ROW 4    /* a pixel row ends before its width */
#define FLT_FAULT_MISSING_ROWS 5 /* the file ends before its last row */
#define FLT_FAULT_FILE_ENDS 6    /* the file ends early, before the pixels */
#define FLT_FAULT_READ 7         /* a read of the kernel failed */
#define FLT_FAULT_LIMIT 8        /* a limit of the host's is exceeded */
#define FLT_FAULT_FORMAT 9       /* not an XPM file this reading reads */

typedef struct XpmReadOptions {
    uint32_t size;             /* in: sizeof(XpmReadOptions) */
    uint32_t flags;            /* in: FLT_READ_X11, FLT_READ_MATCH_BITMAP,
                                 * FLT_READ_DETAILS, FLT_READ_LIMITS, or 0; any other
                                 * bit is refused */
    uint32_t bitsPerPixel;     /* out: the depth of the rows, 8, 16, 24 or 32, as
                                 * FileInfo gets it; for a load, set once the values
                                 * string is read and accepted, so a load that fails
                                 * later reports it too; 0 when the values string is
                                 * refused (0 colors, characters per pixel below 1) */
    uint32_t unknownCount;     /* out: how many different color specifications of the
                                 * file X11 does not know (X11 reading only; compared
                                 * folded, so "Bogus" and "bogus" count once) */
    uint32_t unknownNamesSize; /* in: bytes at unknownNames; 0 for none */
    uint32_t unknownNamesUsed; /* out: bytes stored at unknownNames */
    char *unknownNames;        /* in: a host buffer, or null: the filter stores each
                                 * unknown specification once, as the file spells it
                                 * (words joined by one space), with a NUL behind it,
                                 * in the order of the file, up to the first that does
                                 * not fit whole (unknownCount still counts every one);
                                 * it is the host's and borrowed for the call */
    /* Version 1.1. */
    XpmDetailCallback details; /* in: with FLT_READ_DETAILS */
    void *detailsContext;      /* in: the callback's first argument */
    uint32_t failReason;       /* out: FLT_FAULT_..., for a call that fails; 0 else */
    uint32_t failOffset;       /* out: the byte offset in the file where it failed */
    uint32_t maxWidth;         /* in: with FLT_READ_LIMITS; 0 for no limit */
    uint32_t maxHeight;        /* in: with FLT_READ_LIMITS; 0 for no limit */
    uint32_t maxPixels;        /* in: with FLT_READ_LIMITS, width times height; 0 for
                                 * no limit */
} XpmReadOptions;

/* fltInfo with options: the same probe, status and FileInfo, where bitsPerPixel (also
 * stored in the record) follows the reading the flags choose; without FLT_READ_X11 and
 * FLT_READ_LIMITS exactly fltInfo's answer. The file's colors are not read, so
 * unknownCount and unknownNamesUsed stay 0. -13 for a null request or record, a size
 * below FLT_READ_OPTIONS_MIN_SIZE, or an unknown flag; -28 for a file above a limit. */
FLT_EXPORT StatusCode FLT_CALL fltInfoWith(InfoRequest *request, XpmReadOptions *options);
/* fltLoad with options: the same loader, statuses and rows, in the reading the flags
 * choose, and the record filled in as described above. -13 for a null request or
 * record, a size below FLT_READ_OPTIONS_MIN_SIZE, or an unknown flag; -28 for a file
 * above a limit; -1 also when the filter cannot hold the list of unknown
 * specifications. */
FLT_EXPORT StatusCode FLT_CALL fltLoadWith(LoadRequest *request, XpmReadOptions *options);

/* Writing with options: fltSaveWith writes the image of the contract's SaveRequest,
 * through the same row callbacks, as a standard XPM file that keeps every color exact:
 * an 8-bit image with its palette, a 16-, 24- or 32-bit image with as many colors as
 * it holds, at the fewest characters per pixel its colors need. What the host gives in
 * the record (codes, key texts, hotspot, name, comments, extensions) is written with it.
 * The record starts with its size, as XpmReadOptions does. */
#define FLT_WRITE_HOTSPOT 0x1u /* hotspotX and hotspotY are written */

/* One color line as the host wants it written. */
typedef struct XpmWriteColor {
    uint32_t value;                  /* the palette index in an 8-bit image, otherwise the
                                 * color, 0xAARRGGBB with 8-bit components (a 16-bit
                                 * pixel's widened), alpha 0 for None */
    const char *code;                /* the line's code, NUL-terminated, or null for one the
                                 * writer picks */
    const char *keys[FLT_KEY_COUNT]; /* the texts of c, m, g4, g and s, or null */
} XpmWriteColor;

/* One XPMEXT block. */
typedef struct XpmWriteExtension {
    const char *name;         /* the words behind XPMEXT */
    const char *const *lines; /* its lines, NUL-terminated each */
    uint32_t lineCount;
} XpmWriteExtension;

/* Which part of the record fltSaveWith refused, in XpmWriteOptions.refusedField;
 * refusedIndex is the entry's index in its array (or 0). */
#define FLT_WRITE_FIELD_NONE 0
#define FLT_WRITE_FIELD_RECORD 1 /* the size or an unknown flag */
#define FLT_WRITE_FIELD_CODE \
    2 /* a code of another length, a duplicate, or a
                                      * quote, backslash or control byte in it */
#define FLT_WRITE_FIELD_KEY \
    3                             /* a key text empty, holding a quote, backslash,
                                      * control byte or a key word */
#define FLT_WRITE_FIELD_COLOR 4   /* a value that is no color of the image, or twice */
#define FLT_WRITE_FIELD_NAME 5    /* an array name that is no C identifier */
#define FLT_WRITE_FIELD_COMMENT 6 /* a comment holding its own end */
#define FLT_WRITE_FIELD_EXTENSION \
    7 /* an extension's name or line that cannot be
                                      * written */

typedef struct XpmWriteOptions {
    uint32_t size;               /* in: sizeof(XpmWriteOptions) */
    uint32_t flags;              /* in: FLT_WRITE_HOTSPOT or 0 */
    int32_t hotspotX;            /* in */
    int32_t hotspotY;            /* in */
    const char *arrayName;       /* in: a C identifier, or null for the writer's own */
    const char *comments[3];     /* in: before the values string, the colors, the
                                 * pixels (FLT_COMMENT_...), the text between the comment
                                 * marks; null for none */
    const XpmWriteColor *colors; /* in: colorCount entries, in the order to write them */
    uint32_t colorCount;
    const XpmWriteExtension *extensions;
    uint32_t extensionCount;
    uint32_t refusedField; /* out: FLT_WRITE_FIELD_..., when refused with -13 */
    uint32_t refusedIndex; /* out */
} XpmWriteOptions;

#define FLT_WRITE_OPTIONS_MIN_SIZE ((uint32_t)sizeof(XpmWriteOptions))

/* fltSave with options: the contract's request and callbacks, the file written as
 * described above. -13 for a null request or record, or a record refused (before the
 * file is opened, refusedField and refusedIndex naming the part); otherwise the
 * statuses of fltSave. */
FLT_EXPORT StatusCode FLT_CALL fltSaveWith(SaveRequest *request, XpmWriteOptions *options);

/* The loaded library's version, packed as FLT_VERSION. A host built against this
 * header that finds a smaller major, or the same major and a smaller minor, has a
 * library older than its header. The export is additive: a library without it is
 * 1.0.0 or older. */
FLT_EXPORT uint32_t FLT_CALL fltVersion(void);

/* The library's load and unload entry: does nothing and returns 1. On Windows the
 * system's loader calls it and a host takes it, if at all, by GetProcAddress (ordinal
 * 1), so only the filter's own build declares it there: a host that is a DLL itself
 * keeps its own DllMain. */
#if defined(_WIN32)
#if defined(XPMFILTER_BUILDING)
FLT_EXPORT int32_t __stdcall DllMain(void *instance, uint32_t reason, void *reserved);
#endif
#else
FLT_EXPORT int32_t FLT_CALL DllMain(uint32_t instance, uint32_t reason, uint32_t reserved);
#endif

#ifdef __cplusplus
}
#endif

#endif

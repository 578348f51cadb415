/* xpmfilter.h: the host ABI of the XPM filter: status codes, the host's request
 * records and bitmap descriptor, the row callbacks and the exported entry points. */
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

/* The library's version, as this header states it; fltVersion returns the version of
 * the library loaded, packed as FLT_VERSION packs it: major in bits 16 to 23, minor in
 * bits 8 to 15, patch in bits 0 to 7. */
#define FLT_VERSION_MAJOR 1
#define FLT_VERSION_MINOR 0
#define FLT_VERSION_PATCH 0
#define FLT_VERSION_PACK(major, minor, patch) \
    (((uint32_t)(major) << 16) | ((uint32_t)(minor) << 8) | (uint32_t)(patch))
#define FLT_VERSION FLT_VERSION_PACK(FLT_VERSION_MAJOR, FLT_VERSION_MINOR, FLT_VERSION_PATCH)

/* The host's code for the XPM format, stored in FileInfo.format. */
#define FLT_FORMAT_XPM 109u

/* The color that the filter hands over for a color line of None (red, green, blue),
 * and that its saver writes back as None. */
#define FLT_NONE_RED 178
#define FLT_NONE_GREEN 192
#define FLT_NONE_BLUE 220

/* One palette entry as the kernel's palette operations take and give it. The fourth
 * byte is 0 in what the filter hands over and ignored in what it receives. */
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
    uint32_t width;         /* pixels per row; counted as an unsigned number */
    int32_t height;         /* number of rows */
    int32_t bitsPerPixel;   /* 8 (palette image), 16, 24 or 32 */
    uint8_t hostReserved24[16];
    uint32_t colorCount;    /* palette entries in use, 8-bit images */
    uint32_t paletteRef;    /* set to 0 by a load of a direct-color file */
    uint32_t rowOrder;      /* 1: row 0 is the top row; otherwise the bottom row */
    PaletteEntry palette[256];
} BitmapDesc;

#define FLT_BITMAP_DESC_SIZE 1076

/* Receives each decoded row, in file order (the top row first, rowIndex 0).
 * rowData holds width pixels of 1 byte (palette index) for files of at most 256
 * colors, otherwise of 2, 3 or 4 bytes; it belongs to the filter and is valid only
 * during the call. rowFlags: 3, plus 4 on row 0, plus 8 on the last row.
 * Returning anything but 1 stops the load, and fltLoad returns that value. */
typedef int32_t(FLT_CALL *RowCallback)(uint32_t hostContext, BitmapDesc *bitmap,
                                       const uint8_t *rowData, uint32_t rowFlags,
                                       int32_t rowIndex, uint32_t rowCount,
                                       uint32_t userData);

/* Prepares row fetching for a save: must store a buffer of at least one row in
 * *rowBuffer. It may change *rowParamA; the saver stores the value back into the
 * request whatever this returns. A result other than 1 ends the save with it. */
typedef int32_t(FLT_CALL *BeginGetRows)(BitmapDesc *bitmap, uint32_t *rowContext,
                                        int32_t bitsPerPixel, uint32_t *rowParamA,
                                        uint8_t **rowBuffer, uint32_t rowCount,
                                        uint32_t rowParamB, uint32_t rowParamC,
                                        uint32_t *rowExtra);

/* Copies row rowIndex into rowBuffer: 1 byte per pixel for 8 bits per pixel,
 * otherwise bitsPerPixel / 8 bytes. A result other than 1 ends the save with -9. */
typedef int32_t(FLT_CALL *GetRows)(BitmapDesc *bitmap, uint32_t rowContext,
                                   uint8_t *rowBuffer, int32_t rowIndex,
                                   uint32_t rowCount, uint32_t rowParamA,
                                   uint32_t rowParamB, uint32_t rowParamC,
                                   uint32_t rowExtra);

/* Ends row fetching; called once whenever beginGetRows returned 1. Its result is
 * ignored. */
typedef int32_t(FLT_CALL *EndGetRows)(BitmapDesc *bitmap, uint32_t *rowContext,
                                      uint32_t *rowParamA, uint8_t **rowBuffer,
                                      uint32_t *rowExtra);

/* Filled by fltInfo, and only when the file is accepted: exactly the seven named
 * fields are written, every other byte is left as it was. */
typedef struct FileInfo {
    uint8_t hostReserved0[4];
    uint32_t format;        /* FLT_FORMAT_XPM */
    uint8_t hostReserved8[32];
    int32_t width;
    int32_t height;
    uint32_t bitsPerPixel;  /* 8, 16, 24 or 32 */
    uint8_t hostReserved52[4];
    uint32_t imageSize;     /* rows padded to 4 bytes, times the height */
    uint8_t hostReserved60[40];
    uint32_t hostField100;  /* always 1 */
    uint32_t hostField104;  /* always 0 */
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
    uint32_t userData;      /* last argument of rowCallback */
    uint8_t hostReserved20[68];
    uint32_t hostContext;   /* first argument of rowCallback */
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
    uint32_t rowParamA;     /* may be changed by beginGetRows; stored back */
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

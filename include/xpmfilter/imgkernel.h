/* imgkernel.h: the host kernel's services that the filter imports: files by handle,
 * memory blocks and palette transfer into and out of a host bitmap. */
#ifndef XPMFILTER_IMGKERNEL_H
#define XPMFILTER_IMGKERNEL_H

#include "xpmfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(IMGKERNEL_BUILDING)
#define KRN_EXPORT __declspec(dllexport)
#else
#define KRN_EXPORT __declspec(dllimport)
#endif
#else
#define KRN_EXPORT __attribute__((visibility("default")))
#endif

/* Every service may be called from any number of threads at once; a handle is used by
 * one thread at a time between its krnOpen and its krnClose. The guide for the authors
 * of hosts says what else the filter relies on, and krncheck tries a kernel for it. */

/* krnOpen access flags and permission mode. */
#define KRN_OPEN_READ 0x000      /* an existing file, for reading */
#define KRN_OPEN_CREATE_RW 0x102 /* reading and writing; created when missing, emptied when present */
#define KRN_MODE_DEFAULT 0x100   /* ordinary permissions: 0666 less the umask */

/* krnSeek origin. */
#define KRN_SEEK_SET 0

/* Opens a file named in NUL-terminated UTF-16. Returns a positive handle, or -1; at most
 * 1,024 handles are open at once, and while they are krnOpen returns -1. */
KRN_EXPORT int32_t FLT_CALL krnOpen(const flt_char16 *name, int32_t flags, int32_t mode);
/* Reads up to count bytes into buffer, and writes no byte of it past count; returns the
 * number read (0 at the end of the file), or -1. The filter reads 1 byte per call into
 * a 1-byte buffer. In the contract's reading (without FLT_READ_X11) a failed read does
 * not end the file: the filter reads on. */
KRN_EXPORT int32_t FLT_CALL krnRead(int32_t handle, void *buffer, int32_t count);
/* Moves the position; returns the new position, or -1. */
KRN_EXPORT int32_t FLT_CALL krnSeek(int32_t handle, int32_t offset, int32_t origin);
/* Writes count bytes; returns count, or -1 when they cannot be written. */
KRN_EXPORT int32_t FLT_CALL krnWrite(int32_t handle, const void *bytes, int32_t count);
/* Flushes and closes; returns 0, or -1 when pending data could not be written. */
KRN_EXPORT int32_t FLT_CALL krnClose(int32_t handle);
/* A block of size bytes, or null when memory is short. */
KRN_EXPORT void *FLT_CALL krnAlloc(size_t size);
/* Releases a block from krnAlloc; never given null by the filter. */
KRN_EXPORT void FLT_CALL krnFree(void *block);
/* Sets the bitmap's first count (1 to 256) palette entries, all four bytes of each as
 * given, and its colorCount to count; returns count, or -1. A load hands over the
 * palette of a file of at most 256 colors, the fourth bytes 0 (in X11 reading,
 * FLT_PALETTE_NONE on None's entry), and fails with -9 when this returns a negative
 * value. */
KRN_EXPORT int32_t FLT_CALL krnPutPalette(BitmapDesc *bitmap, const PaletteEntry *entries, int32_t count);
/* Copies count entries of the bitmap's palette from index first; returns count, or -1.
 * A save of an 8-bit image asks for all 256 entries from 0, whatever colorCount is, uses
 * the first colorCount and fails with -9 when this returns a negative value. */
KRN_EXPORT int32_t FLT_CALL krnGetPalette(BitmapDesc *bitmap, int32_t first, int32_t count, PaletteEntry *buffer);

#ifdef __cplusplus
}
#endif

#endif

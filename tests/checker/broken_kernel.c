/* broken_kernel.c: the guide's example kernel with one behaviour broken, the one that
 * BROKEN names at build time; krncheck must fail, or warn on, that behaviour's line alone. */
#include <xpmfilter/imgkernel.h>

#include <stdio.h>
#include <time.h>
#include <sys/stat.h>

/* The example's services under names of their own; the exported ones below call them. */
#define krnOpen exampleOpen
#define krnRead exampleRead
#define krnSeek exampleSeek
#define krnWrite exampleWrite
#define krnClose exampleClose
#define krnAlloc exampleAlloc
#define krnFree exampleFree
#define krnPutPalette examplePutPalette
#define krnGetPalette exampleGetPalette
#include "example_kernel.c"
#undef krnOpen
#undef krnRead
#undef krnSeek
#undef krnWrite
#undef krnClose
#undef krnAlloc
#undef krnFree
#undef krnPutPalette
#undef krnGetPalette

#define HANDLE_ZERO 1       /* the first handle is 0 */
#define READ_END_ONE 2      /* a read at the end gives 1 */
#define SEEK_IGNORED 3      /* krnSeek does nothing */
#define SHORT_WRITE 4       /* writes keep 4096 bytes of a call at most, and say all */
#define ALLOC_SMALL 5       /* no block above 64 KiB */
#define PUT_NO_COUNT 6      /* krnPutPalette leaves colorCount */
#define GET_IN_USE 7        /* krnGetPalette serves only the entries in use */
#define FOURTH_BYTE 8       /* krnPutPalette stores 255 as the fourth byte */
#define KEEPS_TAIL 9        /* flags 0x102 keep an existing file's bytes */
#define TEXT_MODE 10        /* a written line feed becomes CR LF */
#define UNBUFFERED 11       /* every read is a system call */
#define RACY 12             /* the table's free slot is found, then taken: not atomic */
#define NO_GET_PALETTE 13   /* krnGetPalette is not exported */
#define READ_OVERRUN 14     /* a read copies 16 bytes into the buffer, whatever the count */
#define ONE_OPEN 15         /* a file open already cannot be opened again (no failure) */
#define SAME_HANDLE 16      /* every open file has the handle 1 */
#define CLOSE_KEEPS_SLOT 17 /* krnClose closes the file but never frees its slot */
#define SURROGATE_HALVES 18 /* names converted one UTF-16 unit at a time */
#define TEXT_READ 19        /* reads as a text-mode file: CR LF as LF, and Ctrl-Z ends the file */
#define MAKES_FOLDERS 20    /* a save-open makes the missing folder of its file (a warning) */
#define STICKY_END 21       /* once a read has found the end, every read of the handle does */
#define ALLOC_2MIB 22       /* no block above 2 MiB */
#define DROPS_FOURTH 23     /* krnPutPalette keeps blue, green and red, and stores 0 as the fourth */

/* STICKY_END: the handles whose reads have found the end of their file. */
static atomic_int endSeen[EXAMPLE_MAX_FILES + 1];

/* The names of the open files, for ONE_OPEN. */
#define NAME_UNITS 1024
static flt_char16 openNames[EXAMPLE_MAX_FILES + 1][NAME_UNITS];

static int sameName(const flt_char16 *a, const flt_char16 *b) {
    size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) ++i;
    return a[i] == b[i];
}

/* What a slot holds after CLOSE_KEEPS_SLOT's close: no file, and never free. */
static char keptSlot;

/* RACY's open. The thread of the first open is the host's; every other thread's open
 * finds a free slot, waits there until a second thread has found one too (or for two
 * seconds), and only then takes it, and returns once every thread that waited has taken
 * its slot. Two threads that open at once so find the same free slot, every time, and
 * both get its handle: a table without the atomic claim of the example, with the
 * interleaving that breaks it forced. A close from such a thread gives the slot back
 * but leaves the file open (its bytes flushed), so that no thread uses a closed FILE. */
static _Thread_local char threadMark;
static void *_Atomic hostThread;
static atomic_int inWindow, tookSlot;

/* The files that RACY's table lost (overwritten in a slot) or that a worker closed, kept
 * open until the library is unloaded. */
#define GRAVEYARD_SIZE 4096
static _Atomic(FILE *) graveyard[GRAVEYARD_SIZE];
static atomic_int buried;

static void bury(FILE *file) {
    const int at = atomic_fetch_add(&buried, 1);
    if (at < GRAVEYARD_SIZE)
        atomic_store(&graveyard[at], file);
    else
        fclose(file);
}

static int waitFor(atomic_int *value, const atomic_int *atLeast, int floor) {
    struct timespec start, now;
    timespec_get(&start, TIME_UTC);
    for (;;) {
        const int want = atLeast != NULL ? atomic_load(atLeast) : floor;
        if (atomic_load(value) >= want) return 1;
        timespec_get(&now, TIME_UTC);
        if (now.tv_sec - start.tv_sec >= 2) return 0;
    }
}

static int fromHostThread(void) {
    void *expected = NULL;
    atomic_compare_exchange_strong(&hostThread, &expected, (void *)&threadMark);
    return atomic_load(&hostThread) == (void *)&threadMark;
}

static int32_t openRacily(const flt_char16 *name, int32_t flags) {
    const char *how = flags == KRN_OPEN_READ ? "rb" : flags == KRN_OPEN_CREATE_RW ? "w+b" : NULL;
    FILE *file = how != NULL && name != NULL ? openFile(name, how) : NULL;
    if (file == NULL) return -1;
    const int host = fromHostThread();
    for (int32_t h = 1; h <= EXAMPLE_MAX_FILES; ++h) {
        if (atomic_load(&files[h]) != NULL) continue;
        if (!host) {
            atomic_fetch_add(&inWindow, 1);
            waitFor(&inWindow, NULL, 2);
        }
        FILE *lost = atomic_exchange(&files[h], file);
        if (lost != NULL) bury(lost);
        if (!host) {
            atomic_fetch_add(&tookSlot, 1);
            waitFor(&tookSlot, &inWindow, 0);
        }
        return h;
    }
    fclose(file);
    return -1;
}

/* At unloading, the files that a broken table left open (SAME_HANDLE's, RACY's): a
 * checker run under the leak checker ends with none. */
__attribute__((destructor)) static void closeLeftovers(void) {
    for (int32_t h = 1; h <= EXAMPLE_MAX_FILES; ++h) {
        FILE *file = atomic_exchange(&files[h], NULL);
        if (file != NULL && file != (FILE *)&keptSlot) fclose(file);
    }
    for (int k = 0; k < GRAVEYARD_SIZE; ++k) {
        FILE *file = atomic_exchange(&graveyard[k], NULL);
        if (file != NULL) fclose(file);
    }
}

/* SURROGATE_HALVES' open: each UTF-16 unit to UTF-8 alone, a surrogate as if it were a
 * character of its own, so a name above U+FFFF becomes another name. */
static int32_t openByHalves(const flt_char16 *name, int32_t flags) {
    const char *how = flags == KRN_OPEN_READ ? "rb" : flags == KRN_OPEN_CREATE_RW ? "w+b" : NULL;
    char bytes[3 * NAME_UNITS + 1];
    size_t n = 0;
    for (size_t i = 0; name != NULL && name[i] != 0 && i < NAME_UNITS; ++i) {
        const uint32_t c = name[i];
        if (c < 0x80) {
            bytes[n++] = (char)c;
        } else if (c < 0x800) {
            bytes[n++] = (char)(0xC0 | c >> 6);
            bytes[n++] = (char)(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = (char)(0xE0 | c >> 12);
            bytes[n++] = (char)(0x80 | (c >> 6 & 0x3F));
            bytes[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    bytes[n] = 0;
    FILE *file = how != NULL && name != NULL ? fopen(bytes, how) : NULL;
    if (file == NULL) return -1;
    for (int32_t h = 1; h <= EXAMPLE_MAX_FILES; ++h) {
        FILE *expected = NULL;
        if (atomic_compare_exchange_strong(&files[h], &expected, file)) return h;
    }
    fclose(file);
    return -1;
}

/* Handle h of the example is h - 1 here. */
static int32_t shift(int32_t handle) { return BROKEN == HANDLE_ZERO && handle != -1 ? handle + 1 : handle; }

KRN_EXPORT int32_t FLT_CALL krnOpen(const flt_char16 *name, int32_t flags, int32_t mode) {
    int32_t h = -1;
    if (BROKEN == KEEPS_TAIL && flags == KRN_OPEN_CREATE_RW) {
        h = exampleOpen(name, KRN_OPEN_READ, mode);
        if (h != -1 && freopen(NULL, "r+b", atomic_load(&files[h])) == NULL) {
            atomic_store(&files[h], NULL);
            h = -1;
        }
    }
    if (BROKEN == ONE_OPEN && name != NULL) {
        for (int32_t k = 1; k <= EXAMPLE_MAX_FILES; ++k)
            if (atomic_load(&files[k]) != NULL && sameName(openNames[k], name)) return -1;
    }
    if (BROKEN == SURROGATE_HALVES) return openByHalves(name, flags);
    if (BROKEN == RACY) return openRacily(name, flags);
    if (h == -1) h = exampleOpen(name, flags, mode);
    if (BROKEN == MAKES_FOLDERS && h == -1 && flags == KRN_OPEN_CREATE_RW && name != NULL) {
        /* The checker's names are ASCII: the folder is the name up to its last slash. */
        char folder[NAME_UNITS];
        size_t n = 0, slash = 0;
        for (; name[n] != 0 && n + 1 < NAME_UNITS; ++n) {
            folder[n] = (char)name[n];
            if (name[n] == '/') slash = n;
        }
        folder[slash] = 0;
        if (slash > 0 && mkdir(folder, 0777) == 0) h = exampleOpen(name, flags, mode);
    }
    if (BROKEN == ONE_OPEN && h != -1) {
        size_t i = 0;
        for (; name[i] != 0 && i + 1 < NAME_UNITS; ++i) openNames[h][i] = name[i];
        openNames[h][i] = 0;
    }
    if (BROKEN == SAME_HANDLE && h > 1) {
        /* The new file takes slot 1; whatever held it stays open in the new slot. */
        FILE *newest = atomic_exchange(&files[h], NULL);
        atomic_store(&files[h], atomic_exchange(&files[1], newest));
        h = 1;
    }
    if (BROKEN == UNBUFFERED && h != -1) setvbuf(atomic_load(&files[h]), NULL, _IONBF, 0);
    if (BROKEN == STICKY_END && h != -1) atomic_store(&endSeen[h], 0);
    return BROKEN == HANDLE_ZERO && h != -1 ? h - 1 : h;
}

KRN_EXPORT int32_t FLT_CALL krnRead(int32_t handle, void *buffer, int32_t count) {
    if (BROKEN == TEXT_READ && count == 1) {
        FILE *file = fileOf(handle);
        if (file == NULL || buffer == NULL) return -1;
        int c = fgetc(file);
        if (c == EOF) return ferror(file) ? -1 : 0;
        if (c == 0x1A) {
            ungetc(c, file);
            return 0;
        }
        if (c == '\r') {
            const int next = fgetc(file);
            if (next == '\n')
                c = next;
            else if (next != EOF)
                ungetc(next, file);
        }
        *(unsigned char *)buffer = (unsigned char)c;
        return 1;
    }
    if (BROKEN == READ_OVERRUN && count >= 0 && count <= 16) {
        unsigned char staged[16] = {0};
        const int32_t r = exampleRead(handle, staged, count);
        memcpy(buffer, staged, sizeof staged);
        return r;
    }
    if (BROKEN == STICKY_END && handle > 0 && handle <= EXAMPLE_MAX_FILES) {
        if (atomic_load(&endSeen[handle])) return 0;
        const int32_t r = exampleRead(handle, buffer, count);
        if (r == 0 && count > 0) atomic_store(&endSeen[handle], 1);
        return r;
    }
    const int32_t r = exampleRead(shift(handle), buffer, count);
    return BROKEN == READ_END_ONE && r == 0 ? 1 : r;
}

KRN_EXPORT int32_t FLT_CALL krnSeek(int32_t handle, int32_t offset, int32_t origin) {
    return BROKEN == SEEK_IGNORED ? 0 : exampleSeek(shift(handle), offset, origin);
}

KRN_EXPORT int32_t FLT_CALL krnWrite(int32_t handle, const void *bytes, int32_t count) {
    if (BROKEN == SHORT_WRITE && count > 4096) return exampleWrite(handle, bytes, 4096) == 4096 ? count : -1;
    if (BROKEN == TEXT_MODE) {
        for (int32_t i = 0; i < count; ++i) {
            const char c = ((const char *)bytes)[i];
            if ((c == '\n' && exampleWrite(handle, "\r", 1) != 1) || exampleWrite(handle, &c, 1) != 1) return -1;
        }
        return count;
    }
    return exampleWrite(shift(handle), bytes, count);
}

KRN_EXPORT int32_t FLT_CALL krnClose(int32_t handle) {
    if (BROKEN == RACY && !fromHostThread()) {
        FILE *file = handle > 0 && handle <= EXAMPLE_MAX_FILES ? atomic_exchange(&files[handle], NULL) : NULL;
        if (file == NULL) return -1;
        const int flushed = fflush(file);
        bury(file);
        return flushed == 0 ? 0 : -1;
    }
    if (BROKEN == CLOSE_KEEPS_SLOT) {
        FILE *file = handle > 0 && handle <= EXAMPLE_MAX_FILES ? atomic_load(&files[handle]) : NULL;
        if (file == NULL || file == (FILE *)&keptSlot) return -1;
        atomic_store(&files[handle], (FILE *)&keptSlot);
        return fclose(file) == 0 ? 0 : -1;
    }
    return exampleClose(shift(handle));
}

KRN_EXPORT void *FLT_CALL krnAlloc(size_t size) {
    if (BROKEN == ALLOC_2MIB && size > 2u << 20) return NULL;
    return BROKEN == ALLOC_SMALL && size > 65536 ? NULL : exampleAlloc(size);
}

KRN_EXPORT void FLT_CALL krnFree(void *block) { exampleFree(block); }

KRN_EXPORT int32_t FLT_CALL krnPutPalette(BitmapDesc *bitmap, const PaletteEntry *entries, int32_t count) {
    const uint32_t before = bitmap->colorCount;
    PaletteEntry changed[256];
    if ((BROKEN == FOURTH_BYTE || BROKEN == DROPS_FOURTH) && count > 0 && count <= 256) {
        for (int32_t k = 0; k < count; ++k) {
            changed[k] = entries[k];
            changed[k].reserved = BROKEN == FOURTH_BYTE ? 255 : 0;
        }
        entries = changed;
    }
    const int32_t r = examplePutPalette(bitmap, entries, count);
    if (BROKEN == PUT_NO_COUNT) bitmap->colorCount = before;
    return r;
}

#if BROKEN != NO_GET_PALETTE
KRN_EXPORT int32_t FLT_CALL krnGetPalette(BitmapDesc *bitmap, int32_t first, int32_t count, PaletteEntry *buffer) {
    if (BROKEN == GET_IN_USE && (int64_t)first + count > (int64_t)bitmap->colorCount) return -1;
    return exampleGetPalette(bitmap, first, count, buffer);
}
#endif

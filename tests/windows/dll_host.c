/* dll_host.c: a host in plain C that loads the filter at run time, as the imaging host
 * does: it probes, loads and saves images of every depth and holds the saved bytes
 * against the expected files. On Windows it also takes the entry points by ordinal,
 * and checks what is Windows's own: binary files, UTF-16 names, sharing and DllMain. */
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/layout_check.h>
#include <xpmfilter/xpmfilter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <dlfcn.h>
#endif

typedef StatusCode(FLT_CALL *InfoFn)(InfoRequest *);
typedef StatusCode(FLT_CALL *LoadFn)(LoadRequest *);
typedef StatusCode(FLT_CALL *SaveFn)(SaveRequest *);

static InfoFn filterInfo;
static LoadFn filterLoad;
static SaveFn filterSave;

static int failures;
#define CHECK(cond, ...)                                 \
    do {                                                 \
        if (!(cond)) {                                   \
            fprintf(stderr, "FAIL line %d: ", __LINE__); \
            fprintf(stderr, __VA_ARGS__);                \
            fputc('\n', stderr);                         \
            ++failures;                                  \
        }                                                \
    } while (0)

/* ---- the host's images: a bitmap, its pixels and a pattern that fills them ---- */

typedef struct HostImage {
    BitmapDesc bitmap; /* first, so that a callback's bitmap pointer is the image */
    size_t rowBytes;
    uint8_t *pixels; /* row r (top first, rowOrder 1) at r * rowBytes */
    uint8_t *loaded; /* what a load delivered, row by row */
    uint8_t *rowBuffer;
    int rowsSeen;
    int badFlags;
} HostImage;

typedef struct ImageCase {
    const char *name; /* the file name, ASCII, and the expected file's */
    int32_t bitsPerPixel;
    uint32_t colors; /* palette images */
} ImageCase;

/* One character per pixel fits up to 64 colors; more take two. */
static const ImageCase kImages[] = {
    {"depth-8-1cpp.xpm", 8, 23}, {"depth-8-2cpp.xpm", 8, 200}, {"depth-16.xpm", 16, 0},
    {"depth-24.xpm", 24, 0},     {"depth-32.xpm", 32, 0},
};
enum { kWidth = 11, kHeight = 5, kImageCount = sizeof kImages / sizeof kImages[0] };

static void makeImage(HostImage *image, const ImageCase *c) {
    uint32_t x, k;
    int32_t y;
    memset(image, 0, sizeof *image);
    image->bitmap.width = kWidth;
    image->bitmap.height = kHeight;
    image->bitmap.bitsPerPixel = c->bitsPerPixel;
    image->bitmap.colorCount = c->colors;
    image->bitmap.rowOrder = 1;
    image->rowBytes = (size_t)kWidth * (size_t)(c->bitsPerPixel / 8);
    image->pixels = malloc(image->rowBytes * kHeight);
    image->loaded = calloc(image->rowBytes * kHeight, 1);
    image->rowBuffer = malloc(image->rowBytes);
    if (image->pixels == NULL || image->loaded == NULL || image->rowBuffer == NULL) abort();
    for (k = 0; k < 256; ++k) {
        image->bitmap.palette[k].blue = (uint8_t)(k * 3);
        image->bitmap.palette[k].green = (uint8_t)(255 - k);
        image->bitmap.palette[k].red = (uint8_t)(k * 7 + 1);
    }
    for (y = 0; y < kHeight; ++y)
        for (x = 0; x < image->rowBytes; ++x) {
            uint32_t v = (x * 37u + (uint32_t)y * 101u + x * (uint32_t)y) & 0xFFu;
            image->pixels[(size_t)y * image->rowBytes + x] = (uint8_t)(c->colors != 0 ? v % c->colors : v);
        }
}

static void freeImage(HostImage *image) {
    free(image->pixels);
    free(image->loaded);
    free(image->rowBuffer);
}

static int32_t FLT_CALL beginRows(BitmapDesc *bitmap, uint32_t *rowContext, int32_t bitsPerPixel, uint32_t *rowParamA,
                                  uint8_t **rowBuffer, uint32_t rowCount, uint32_t rowParamB, uint32_t rowParamC,
                                  uint32_t *rowExtra) {
    HostImage *image = (HostImage *)bitmap;
    (void)rowContext, (void)bitsPerPixel, (void)rowParamA, (void)rowCount, (void)rowParamB, (void)rowParamC,
        (void)rowExtra;
    *rowBuffer = image->rowBuffer;
    return 1;
}

static int32_t FLT_CALL getRows(BitmapDesc *bitmap, uint32_t rowContext, uint8_t *rowBuffer, int32_t rowIndex,
                                uint32_t rowCount, uint32_t rowParamA, uint32_t rowParamB, uint32_t rowParamC,
                                uint32_t rowExtra) {
    HostImage *image = (HostImage *)bitmap;
    (void)rowContext, (void)rowCount, (void)rowParamA, (void)rowParamB, (void)rowParamC, (void)rowExtra;
    if (rowIndex < 0 || rowIndex >= kHeight) return 0;
    memcpy(rowBuffer, image->pixels + (size_t)rowIndex * image->rowBytes, image->rowBytes);
    return 1;
}

static int32_t FLT_CALL endRows(BitmapDesc *bitmap, uint32_t *rowContext, uint32_t *rowParamA, uint8_t **rowBuffer,
                                uint32_t *rowExtra) {
    (void)bitmap, (void)rowContext, (void)rowParamA, (void)rowBuffer, (void)rowExtra;
    return 1;
}

static int32_t FLT_CALL takeRow(uint32_t hostContext, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t rowFlags,
                                int32_t rowIndex, uint32_t rowCount, uint32_t userData) {
    HostImage *image = (HostImage *)bitmap;
    uint32_t want = 3u | (rowIndex == 0 ? 4u : 0u) | (rowIndex == kHeight - 1 ? 8u : 0u);
    (void)hostContext, (void)userData;
    if (rowIndex != image->rowsSeen || rowCount != 1 || rowFlags != want) ++image->badFlags;
    if (rowIndex >= 0 && rowIndex < kHeight)
        memcpy(image->loaded + (size_t)rowIndex * image->rowBytes, rowData, image->rowBytes);
    ++image->rowsSeen;
    return 1;
}

/* ---- file names and files ---- */

/* An ASCII name as UTF-16. */
static void asciiName(flt_char16 *out, const char *name) {
    size_t i;
    for (i = 0; name[i] != 0; ++i) out[i] = (unsigned char)name[i];
    out[i] = 0;
}

static StatusCode save(HostImage *image, const flt_char16 *name) {
    SaveRequest request;
    memset(&request, 0, sizeof request);
    request.fileName = name;
    request.bitmap = &image->bitmap;
    request.beginGetRows = beginRows;
    request.getRows = getRows;
    request.endGetRows = endRows;
    return filterSave(&request);
}

static StatusCode load(HostImage *image, const flt_char16 *name) {
    LoadRequest request;
    memset(&request, 0, sizeof request);
    request.fileName = name;
    request.bitmap = &image->bitmap;
    request.rowCallback = takeRow;
    image->rowsSeen = 0;
    image->badFlags = 0;
    memset(image->loaded, 0, image->rowBytes * kHeight);
    return filterLoad(&request);
}

/* fltInfo on a handle that the host opened. */
static StatusCode probe(int32_t handle, FileInfo *info) {
    InfoRequest request;
    memset(&request, 0, sizeof request);
    memset(info, 0, sizeof *info);
    request.fileHandle = handle;
    request.fileInfo = info;
    return filterInfo(&request);
}

static StatusCode probeName(const flt_char16 *name, FileInfo *info) {
    StatusCode status;
    int32_t handle = krnOpen(name, KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle < 0) return FLT_OPEN_FAILED;
    status = probe(handle, info);
    krnClose(handle);
    return status;
}

/* The whole file through the kernel, so that both platforms read it alike; a block
 * the caller frees, or null. */
static unsigned char *readAll(const flt_char16 *name, long *size) {
    unsigned char *bytes = NULL;
    int32_t handle = krnOpen(name, KRN_OPEN_READ, KRN_MODE_DEFAULT);
    long used = 0, room = 0;
    int32_t got;
    *size = -1;
    if (handle < 0) return NULL;
    do {
        if (used + 4096 > room) {
            unsigned char *more = realloc(bytes, (size_t)(room += 65536));
            if (more == NULL) break;
            bytes = more;
        }
        got = krnRead(handle, bytes + used, 4096);
        if (got > 0) used += got;
    } while (got > 0);
    krnClose(handle);
    if (got < 0) {
        free(bytes);
        return NULL;
    }
    *size = used;
    return bytes;
}

/* Whether the file holds the expected file's bytes, which the Linux build writes too. */
static int sameAsExpected(const flt_char16 *name, const char *expectedName) {
    flt_char16 expected[128] = {'e', 'x', 'p', 'e', 'c', 't', 'e', 'd', '/'};
    long gotSize, wantSize;
    unsigned char *got, *want;
    int same;
    asciiName(expected + 9, expectedName);
    got = readAll(name, &gotSize);
    want = readAll(expected, &wantSize);
    CHECK(want != NULL, "expected/%s cannot be read", expectedName);
    same = got != NULL && want != NULL && gotSize == wantSize && memcmp(got, want, (size_t)gotSize) == 0;
    free(got);
    free(want);
    return same;
}

static void checkLoadedPixels(HostImage *image, const char *what) {
    uint32_t k;
    CHECK(image->rowsSeen == kHeight && image->badFlags == 0, "%s: %d rows, %d with wrong flags", what, image->rowsSeen,
          image->badFlags);
    CHECK(memcmp(image->loaded, image->pixels, image->rowBytes * kHeight) == 0, "%s: other pixels", what);
    for (k = 0; k < image->bitmap.colorCount; ++k) {
        const PaletteEntry *e = &image->bitmap.palette[k];
        if (e->blue != (uint8_t)(k * 3) || e->green != (uint8_t)(255 - k) || e->red != (uint8_t)(k * 7 + 1) ||
            e->reserved != 0) {
            CHECK(0, "%s: palette entry %u differs", what, (unsigned)k);
            break;
        }
    }
}

/* ---- on every platform ---- */

/* Every depth: saved bytes as expected, probed and loaded back pixel for pixel. */
static void everyDepth(void) {
    int i;
    for (i = 0; i < kImageCount; ++i) {
        const ImageCase *c = &kImages[i];
        HostImage image;
        flt_char16 name[64];
        FileInfo info;
        uint32_t stride = ((uint32_t)kWidth * (uint32_t)(c->bitsPerPixel / 8) + 3u) & ~3u;
        makeImage(&image, c);
        asciiName(name, c->name);
        CHECK(save(&image, name) == FLT_SUCCESS, "%s: fltSave", c->name);
        CHECK(sameAsExpected(name, c->name), "%s: the saved bytes differ from expected/%s", c->name, c->name);
        CHECK(probeName(name, &info) == FLT_SUCCESS, "%s: fltInfo", c->name);
        CHECK(info.format == FLT_FORMAT_XPM && info.width == kWidth && info.height == kHeight &&
                  info.bitsPerPixel == (uint32_t)c->bitsPerPixel && info.imageSize == stride * kHeight,
              "%s: fltInfo gave %d x %d, %u bits, %u bytes", c->name, (int)info.width, (int)info.height,
              (unsigned)info.bitsPerPixel, (unsigned)info.imageSize);
        /* The load sets the palette anew: wipe it first. */
        memset(image.bitmap.palette, 0xAB, sizeof image.bitmap.palette);
        CHECK(load(&image, name) == FLT_SUCCESS, "%s: fltLoad", c->name);
        checkLoadedPixels(&image, c->name);
        freeImage(&image);
    }
}

/* ---- Windows's own ---- */

#ifdef _WIN32

typedef int32_t(__stdcall *DllMainFn)(void *, uint32_t, void *);
typedef uint32_t(__cdecl *VersionFn)(void);

static int writeAll(const flt_char16 *name, const void *bytes, size_t size) {
    int32_t handle = krnOpen(name, KRN_OPEN_CREATE_RW, KRN_MODE_DEFAULT);
    int ok;
    if (handle < 0) return 0;
    ok = krnWrite(handle, bytes, (int32_t)size) == (int32_t)size;
    return krnClose(handle) == 0 && ok;
}

/* The export table by number and by name: the four of the contract, then the entry
 * points with options from 103 on; DllMain answers 1 to every reason, and the entry
 * points with options refuse a null request or record. */
typedef StatusCode(FLT_CALL *InfoWithFn)(InfoRequest *, XpmReadOptions *);
typedef StatusCode(FLT_CALL *LoadWithFn)(LoadRequest *, XpmReadOptions *);
static void ordinalsAndNames(HMODULE module) {
    static const struct {
        WORD ordinal;
        const char *name;
    } entries[] = {{1, "DllMain"},       {100, "fltInfo"},     {101, "fltLoad"},    {102, "fltSave"},
                   {103, "fltInfoWith"}, {104, "fltLoadWith"}, {105, "fltVersion"}, {106, "fltSaveWith"}};
    size_t i;
    uint32_t reason;
    DllMainFn dllMain;
    VersionFn version;
    InfoWithFn infoWith;
    LoadWithFn loadWith;
    XpmReadOptions options;
    for (i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
        FARPROC byOrdinal = GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(entries[i].ordinal));
        FARPROC byName = GetProcAddress(module, entries[i].name);
        CHECK(byOrdinal != NULL && byOrdinal == byName, "%s: ordinal %u and name differ", entries[i].name,
              (unsigned)entries[i].ordinal);
    }
    CHECK(GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(2)) == NULL &&
              GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(99)) == NULL,
          "an export at ordinal 2 or 99");
    CHECK(GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(107)) == NULL, "an export at ordinal 107");
    version = (VersionFn)(void (*)(void))GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(105));
    CHECK(version != NULL && version() == FLT_VERSION, "fltVersion is not FLT_VERSION");
    infoWith = (InfoWithFn)(void (*)(void))GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(103));
    loadWith = (LoadWithFn)(void (*)(void))GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(104));
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    CHECK(infoWith != NULL && infoWith(NULL, &options) == FLT_INVALID_PARAMETER, "fltInfoWith(NULL)");
    CHECK(loadWith != NULL && loadWith(NULL, &options) == FLT_INVALID_PARAMETER, "fltLoadWith(NULL)");
    dllMain = (DllMainFn)(void (*)(void))GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(1));
    /* DLL_PROCESS_DETACH 0, PROCESS_ATTACH 1, THREAD_ATTACH 2, THREAD_DETACH 3. */
    for (reason = 0; dllMain != NULL && reason <= 3; ++reason)
        CHECK(dllMain(module, reason, NULL) == 1, "DllMain(reason %u)", (unsigned)reason);
}

/* A thread started while the DLL is loaded makes the loader call DllMain with thread
 * attach and detach; the thread also probes a file. */
static DWORD WINAPI probeOnAThread(LPVOID result) {
    static const flt_char16 name[] = {'d', 'e', 'p', 't', 'h', '-', '2', '4', '.', 'x', 'p', 'm', 0};
    FileInfo info;
    *(StatusCode *)result = probeName(name, &info);
    return 0;
}

static void threadAttachAndDetach(void) {
    StatusCode status = 0;
    DWORD code = 1;
    HANDLE thread = CreateThread(NULL, 0, probeOnAThread, &status, 0, NULL);
    CHECK(thread != NULL, "CreateThread");
    if (thread == NULL) return;
    CHECK(WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0, "the thread does not end");
    CHECK(GetExitCodeThread(thread, &code) && code == 0, "the thread's exit code %lu", (unsigned long)code);
    CloseHandle(thread);
    CHECK(status == FLT_SUCCESS, "fltInfo on the thread gave %d", (int)status);
}

/* Binary mode: a CRLF file reads as its bytes, so it loads like the LF file; written
 * bytes come back unchanged, CR, LF and Ctrl-Z (text mode's end of file) included. */
static void binaryMode(void) {
    static const char lf[] =
        "/* XPM */\nstatic char *a[] = {\n\"3 2 2 1\",\n\". c #FF0000\",\n"
        "\"# c #0000FF\",\n\".#.\",\n\"##.\"\n};\n";
    static const unsigned char raw[] = {'a', '\r', '\n', 'b', '\n', '\r', 0x1A, 'c', '\r', 0, 0xFF, '\n'};
    static const uint8_t pixels[] = {0, 1, 0, 1, 1, 0};
    char crlf[sizeof lf * 2];
    size_t i, n = 0;
    flt_char16 lfName[32], crlfName[32], rawName[32];
    HostImage image;
    ImageCase c = {"crlf", 8, 2};
    FileInfo info;
    long size;
    unsigned char *back;
    int fd, got;
    unsigned char viaCrt[sizeof raw + 4];

    for (i = 0; lf[i] != 0; ++i) {
        if (lf[i] == '\n') crlf[n++] = '\r';
        crlf[n++] = lf[i];
    }
    asciiName(lfName, "lf.xpm");
    asciiName(crlfName, "crlf.xpm");
    asciiName(rawName, "raw.bin");
    CHECK(writeAll(lfName, lf, sizeof lf - 1) && writeAll(crlfName, crlf, n), "cannot write lf.xpm, crlf.xpm");

    makeImage(&image, &c);
    image.bitmap.width = 3;
    image.bitmap.height = 2;
    image.rowBytes = 3;
    memcpy(image.pixels, pixels, sizeof pixels);
    CHECK(probeName(crlfName, &info) == FLT_SUCCESS && info.width == 3 && info.height == 2, "fltInfo on CRLF");
    /* takeRow checks the flags against kHeight: count rows alone here. */
    CHECK(load(&image, crlfName) == FLT_SUCCESS && image.rowsSeen == 2, "fltLoad of the CRLF file");
    CHECK(memcmp(image.loaded, pixels, sizeof pixels) == 0, "the CRLF file loads other pixels");
    CHECK(load(&image, lfName) == FLT_SUCCESS && memcmp(image.loaded, pixels, sizeof pixels) == 0,
          "the LF file loads other pixels");
    freeImage(&image);

    CHECK(writeAll(rawName, raw, sizeof raw), "cannot write raw.bin");
    back = readAll(rawName, &size);
    CHECK(back != NULL && size == (long)sizeof raw && memcmp(back, raw, sizeof raw) == 0,
          "krnRead gives other bytes than krnWrite wrote (%ld of %u)", size, (unsigned)sizeof raw);
    free(back);
    /* And the C runtime, in binary mode, finds exactly those bytes in the file. */
    fd = _wopen(L"raw.bin", _O_RDONLY | _O_BINARY);
    got = fd >= 0 ? _read(fd, viaCrt, sizeof viaCrt) : -1;
    if (fd >= 0) _close(fd);
    CHECK(got == (int)sizeof raw && memcmp(viaCrt, raw, sizeof raw) == 0, "the file holds %d other bytes", got);
}

/* Names outside ASCII reach the system as UTF-16: the file has exactly that name. */
static void unicodeNames(void) {
    /* "bild-ä-日本.xpm" and a name with a character outside the basic plane (U+1F600). */
    static const flt_char16 german[] = {'b', 'i', 'l', 'd', '-', 0x00E4, '-', 0x65E5, 0x672C, '.', 'x', 'p', 'm', 0};
    static const flt_char16 smiley[] = {'s', 'm', 'i', 'l', 'e', '-', 0xD83D, 0xDE00, '.', 'x', 'p', 'm', 0};
    const flt_char16 *names[] = {german, smiley};
    const wchar_t *wide[] = {L"bild-\x00e4-\x65e5\x672c.xpm", L"smile-\xd83d\xde00.xpm"};
    size_t i;
    for (i = 0; i < 2; ++i) {
        HostImage image;
        WIN32_FIND_DATAW found;
        HANDLE search;
        FileInfo info;
        makeImage(&image, &kImages[0]);
        CHECK(save(&image, names[i]) == FLT_SUCCESS, "fltSave to a UTF-16 name %u", (unsigned)i);
        search = FindFirstFileW(wide[i], &found);
        CHECK(search != INVALID_HANDLE_VALUE && wcscmp(found.cFileName, wide[i]) == 0, "no file of the UTF-16 name %u",
              (unsigned)i);
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        CHECK(probeName(names[i], &info) == FLT_SUCCESS, "fltInfo on the UTF-16 name %u", (unsigned)i);
        CHECK(load(&image, names[i]) == FLT_SUCCESS, "fltLoad of the UTF-16 name %u", (unsigned)i);
        checkLoadedPixels(&image, "a UTF-16 name");
        freeImage(&image);
    }
}

/* A save over a longer file leaves the new file's bytes alone: flags 0x102 empty it. */
static void truncationOnCreate(void) {
    static char junk[100000];
    flt_char16 name[32];
    HostImage image;
    memset(junk, 'j', sizeof junk);
    asciiName(name, "depth-8-1cpp.xpm");
    CHECK(writeAll(name, junk, sizeof junk), "cannot write the long file");
    makeImage(&image, &kImages[0]);
    CHECK(save(&image, name) == FLT_SUCCESS, "fltSave over a longer file");
    CHECK(sameAsExpected(name, kImages[0].name), "a save over a longer file leaves other bytes");
    freeImage(&image);
}

/* The host holds the file open for reading, through the system and through a second
 * kernel handle, while the filter probes it on the host's own kernel handle. */
static void probeWhileHeldOpen(void) {
    static const flt_char16 name[] = {'d', 'e', 'p', 't', 'h', '-', '1', '6', '.', 'x', 'p', 'm', 0};
    HANDLE system =
        CreateFileW(L"depth-16.xpm", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    int crt = _wsopen(L"depth-16.xpm", _O_RDONLY | _O_BINARY, _SH_DENYWR);
    int32_t other = krnOpen(name, KRN_OPEN_READ, KRN_MODE_DEFAULT);
    int32_t mine = krnOpen(name, KRN_OPEN_READ, KRN_MODE_DEFAULT);
    unsigned char byte = 0;
    FileInfo info;
    HostImage image;
    CHECK(system != INVALID_HANDLE_VALUE && crt >= 0 && other > 0 && mine > 0,
          "cannot hold depth-16.xpm open four times for reading");
    CHECK(krnRead(other, &byte, 1) == 1 && byte == '/', "the other handle reads");
    CHECK(probe(mine, &info) == FLT_SUCCESS && info.bitsPerPixel == 16, "fltInfo while the file is held open");
    /* The probe again on the same handle: it seeks to the start itself. */
    CHECK(probe(mine, &info) == FLT_SUCCESS && info.width == kWidth, "a second fltInfo on the same handle");
    /* Neither handle of the host was closed or moved by the probe. */
    CHECK(krnRead(other, &byte, 1) == 1 && byte == '*', "the other handle moved");
    CHECK(krnClose(mine) == 0 && krnClose(other) == 0, "the host's handles were closed");
    /* A load opens its own handle beside the host's; a save, which must write, is
     * refused while the host denies writing. */
    makeImage(&image, &kImages[2]);
    CHECK(load(&image, name) == FLT_SUCCESS, "fltLoad while the file is held open");
    CHECK(save(&image, name) == FLT_OPEN_FAILED, "fltSave while the host denies writing");
    freeImage(&image);
    if (crt >= 0) _close(crt);
    if (system != INVALID_HANDLE_VALUE) CloseHandle(system);
}

static HMODULE loadFilter(void) {
    wchar_t path[MAX_PATH + 32];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    HMODULE module;
    while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
    wcscpy(path + n, L"xpmfilter.dll");
    module = LoadLibraryW(path);
    if (module == NULL) return NULL;
    filterInfo = (InfoFn)(void (*)(void))GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(100));
    filterLoad = (LoadFn)(void (*)(void))GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(101));
    filterSave = (SaveFn)(void (*)(void))GetProcAddress(module, (LPCSTR)MAKEINTRESOURCEA(102));
    return module;
}

int main(void) {
    HMODULE module = loadFilter();
    if (module == NULL || filterInfo == NULL || filterLoad == NULL || filterSave == NULL) {
        fprintf(stderr, "FAIL: LoadLibraryW(xpmfilter.dll) or its entry points (error %lu)\n",
                (unsigned long)GetLastError());
        return 1;
    }
    ordinalsAndNames(module);
    everyDepth();
    threadAttachAndDetach();
    binaryMode();
    unicodeNames();
    truncationOnCreate();
    probeWhileHeldOpen();
    CHECK(FreeLibrary(module), "FreeLibrary");
    /* Loaded a second time, the filter works as before. */
    module = loadFilter();
    CHECK(module != NULL, "LoadLibraryW after FreeLibrary");
    if (module != NULL) {
        everyDepth();
        CHECK(FreeLibrary(module), "FreeLibrary");
    }
    if (failures == 0)
        puts(
            "ok: every depth, the export table, DllMain, binary files, UTF-16 names, "
            "truncation and sharing");
    return failures == 0 ? 0 : 1;
}

#else

int main(void) {
    void *module = dlopen(XPMFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "FAIL: dlopen: %s\n", dlerror());
        return 1;
    }
    *(void **)&filterInfo = dlsym(module, "fltInfo");
    *(void **)&filterLoad = dlsym(module, "fltLoad");
    *(void **)&filterSave = dlsym(module, "fltSave");
    if (filterInfo == NULL || filterLoad == NULL || filterSave == NULL) {
        fprintf(stderr, "FAIL: dlsym\n");
        return 1;
    }
    everyDepth();
    dlclose(module);
    if (failures == 0) puts("ok: every depth");
    return failures == 0 ? 0 : 1;
}

#endif

/* text_mode_kernel.c: the guide's example kernel on Windows with the files it opens for
 * reading switched to text mode, as fopen(name, "r") opens them: the C runtime drops the
 * CR of CR LF and ends the file at a Ctrl-Z. krncheck must fail its read-bytes line. */
#define IMGKERNEL_BUILDING
#include <xpmfilter/imgkernel.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#define krnOpen exampleOpen
#include "example_kernel.c"
#undef krnOpen

KRN_EXPORT int32_t FLT_CALL krnOpen(const flt_char16 *name, int32_t flags, int32_t mode) {
    const int32_t h = exampleOpen(name, flags, mode);
    if (h != -1 && flags == KRN_OPEN_READ) _setmode(_fileno(atomic_load(&files[h])), _O_TEXT);
    return h;
}

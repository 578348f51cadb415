/* replacing_kernel.c: the guide's example kernel, which on its first krnClose (the
 * host's probe handle) renames the file EXAMPLE_REPLACE_FROM over EXAMPLE_REPLACE_TO:
 * a file replaced between a host's probe and its load. */
#include <xpmfilter/imgkernel.h>

#include <stdio.h>
#include <stdlib.h>

#define krnClose exampleClose
#include "example_kernel.c"
#undef krnClose

KRN_EXPORT int32_t FLT_CALL krnClose(int32_t handle) {
    static int replaced = 0;
    const int32_t result = exampleClose(handle);
    const char *from = getenv("EXAMPLE_REPLACE_FROM"), *to = getenv("EXAMPLE_REPLACE_TO");
    if (!replaced && from != NULL && to != NULL) {
        replaced = 1;
        if (rename(from, to) != 0) return -1;
    }
    return result;
}

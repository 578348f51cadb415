/* c_abi_check.c: a host written in plain C11: the public headers compile without a
 * warning, keep their asserted layout in C, and link against the filter's C names. */
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/layout_check.h>
#include <xpmfilter/xpmfilter.h>

#include <stdio.h>

int main(void) {
    int failures = 0;
    if (fltInfo(NULL) != FLT_INVALID_PARAMETER) {
        puts("fltInfo(NULL)");
        ++failures;
    }
    if (fltLoad(NULL) != FLT_INVALID_PARAMETER) {
        puts("fltLoad(NULL)");
        ++failures;
    }
    if (fltSave(NULL) != FLT_INVALID_PARAMETER) {
        puts("fltSave(NULL)");
        ++failures;
    }
    if (fltSaveWith(NULL, NULL) != FLT_INVALID_PARAMETER) {
        puts("fltSaveWith(NULL)");
        ++failures;
    }
    if (fltVersion() != FLT_VERSION) {
        puts("fltVersion");
        ++failures;
    }
#ifndef _WIN32
    /* A Windows host never links DllMain: the system's loader calls it, and the host
     * in tests/windows/ takes it by GetProcAddress. */
    if (DllMain(0, 1, 0) != 1) {
        puts("DllMain");
        ++failures;
    }
#endif
    return failures == 0 ? 0 : 1;
}

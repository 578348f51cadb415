/* plugin_host.c: a host that is a DLL itself, with a DllMain of its own, built against
 * the public headers and the import libraries: the filter's DllMain, which only the
 * system's loader calls, must not clash with it. Linked only, never run. */
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/xpmfilter.h>

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

__declspec(dllexport) int32_t probeNothing(void) { return fltInfo(NULL); }

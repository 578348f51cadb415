/* import_check.c: a 32-bit Windows host in plain C11: the public headers keep their
 * asserted layout there, and the filter's and the kernel's entry points resolve through
 * their import libraries by their bare names. Linked only, never run. */
#include <xpmfilter/imgkernel.h>
#include <xpmfilter/layout_check.h>
#include <xpmfilter/xpmfilter.h>

_Static_assert(sizeof(void *) == 4, "a 32-bit build");

int main(void) {
    static const flt_char16 name[] = {'a', '.', 'x', 'p', 'm', 0};
    FileInfo info = {0};
    InfoRequest request = {{0}, 0, &info};
    request.fileHandle = krnOpen(name, KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (request.fileHandle < 0) return 1;
    StatusCode status = fltInfo(&request);
    krnClose(request.fileHandle);
    return status == FLT_SUCCESS && fltLoad(NULL) == FLT_INVALID_PARAMETER && fltSave(NULL) == FLT_INVALID_PARAMETER &&
                   fltSaveWith(NULL, NULL) == FLT_INVALID_PARAMETER && fltVersion() == FLT_VERSION
               ? 0
               : 1;
}

/* krn_testing.h: test hooks of the testing kernel (imgkernel built with
 * IMGKERNEL_TESTING; the shipped kernel has none of them): counters of open handles and
 * live blocks, call counts, and the failure of the Nth call of an operation. The kernel
 * counts every call exactly, from any number of threads. Each open handle keeps its own
 * fast-path counts, which krnTestReset, krnTestFailNth, krnTestFailFrom and
 * krnTestCallCount read or clear: call those while no other thread is using a handle. */
#ifndef XPMFILTER_KRN_TESTING_H
#define XPMFILTER_KRN_TESTING_H

#include <xpmfilter/imgkernel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The operations whose calls are counted and can be made to fail. */
enum KrnOperation {
    KRN_OP_OPEN = 0,
    KRN_OP_READ = 1,
    KRN_OP_ALLOC = 2,
    KRN_OP_WRITE = 3,
    KRN_OP_PUT_PALETTE = 4,
    KRN_OP_GET_PALETTE = 5,
    KRN_OP_COUNT = 6
};

/* Clears the call counts and every armed failure. Open handles and live blocks are
 * not touched (they are the state under test). */
KRN_EXPORT void krnTestReset(void);
/* Makes the nth call of the operation from now on (1 is the very next call) fail:
 * krnOpen returns -1, krnRead -1, krnAlloc null, krnWrite -1, krnPutPalette and
 * krnGetPalette -1, without touching the bitmap or the buffer. 0 disarms. Only that
 * one call fails; later calls succeed again. */
KRN_EXPORT void krnTestFailNth(int32_t operation, int64_t n);
/* Makes the nth call of the operation from now on and every later call fail, as a
 * file that cannot be read past some byte, or a disk that stays full. 0 disarms.
 * krnTestFailNth and this share one arming per operation: the later call wins. */
KRN_EXPORT void krnTestFailFrom(int32_t operation, int64_t n);
/* Makes krnAlloc refuse (return null) every request above maxBytes, as a host short of
 * memory would; a negative value lifts the limit. krnTestReset does not lift it. */
KRN_EXPORT void krnTestLimitAlloc(int64_t maxBytes);
/* Calls of the operation since the last krnTestReset. */
KRN_EXPORT int64_t krnTestCallCount(int32_t operation);
/* Handles open now. */
KRN_EXPORT int32_t krnTestOpenHandles(void);
/* krnAlloc blocks not yet freed, and the bytes they hold. */
KRN_EXPORT int64_t krnTestLiveBlocks(void);
KRN_EXPORT int64_t krnTestLiveBytes(void);
/* The most bytes held in krnAlloc blocks at once since the last call of this. */
KRN_EXPORT int64_t krnTestTakePeakBytes(void);

#ifdef __cplusplus
}
#endif

#endif

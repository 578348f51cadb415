// fuzz_load.cpp: fltLoad on arbitrary bytes through a file, checked as load_check.h
// says: rows within what the values string promised, statuses, nothing left behind.
#include "fuzz/load_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return loadcheck::checkLoad(data, size, false);
}

// fuzz_load_x11.cpp: fltLoadWith in X11 reading on arbitrary bytes through a file,
// checked as load_check.h says, with the options record's depth against the probe's
// and its list of unknown names within the host's buffer.
#include "fuzz/load_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return loadcheck::checkLoad(data, size, true);
}

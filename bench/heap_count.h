// heap_count.h: the benchmark's view of the process heap: a high-water mark of the bytes
// held in malloc blocks while counting is on, for the peak-memory comparison.
#pragma once

#include <cstdint>

namespace heapcount {

// Starts counting from zero: bytes allocated from now on, less those freed.
void start();
// Stops counting and returns the most bytes held at once since start().
int64_t stop();

}  // namespace heapcount

// read_options.h: the XpmReadOptions record the tests hand to fltInfoWith and fltLoadWith,
// every byte a pattern but the fields a host fills in, so that a field left unwritten shows.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <cstdint>
#include <cstring>

namespace testsupport {

// A record of this header's size with the flags and the buffer for unknown names (none
// by default); every other byte 0xA5.
inline XpmReadOptions readOptions(uint32_t flags, char *unknownNames = nullptr, uint32_t unknownNamesSize = 0) {
    XpmReadOptions options;
    std::memset(&options, 0xA5, sizeof options);
    options.size = sizeof options;
    options.flags = flags;
    options.unknownNames = unknownNames;
    options.unknownNamesSize = unknownNamesSize;
    return options;
}

}  // namespace testsupport

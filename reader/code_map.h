// code_map.h: a map of 64-bit keys to 32-bit values in kernel blocks, grown as entries
// come: X11 reading's colors of a file of more than 256 colors, and its unknown names.
#pragma once

#include "internal/kernel_guard.h"

#include <cstddef>
#include <cstdint>

namespace xpmfilter {

// Open addressing with linear probing, at most half full. It takes no memory until the
// first put, then grows by doubling, so its size follows the entries actually put.
class CodeMap {
public:
    // Sets the key's value, replacing an earlier one; *added (when given) tells whether
    // the key is new. False when the kernel refuses a block (the map is then as it was).
    bool put(uint64_t key, uint32_t value, bool *added = nullptr) noexcept;

    // The key's value, or null. Valid until the next put.
    const uint32_t *find(uint64_t key) const noexcept {
        if (mask_ == 0) return nullptr;
        for (std::size_t at = slotOf(key);; at = (at + 1) & mask_) {
            const Slot &slot = slots_.get()[at];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }

    // Calls visit(key, value) for every entry, in no particular order.
    template <class Visit>
    void forEach(Visit visit) const noexcept {
        for (std::size_t at = 0; mask_ != 0 && at <= mask_; ++at) {
            const Slot &slot = slots_.get()[at];
            if (slot.used) visit(slot.key, slot.value);
        }
    }

private:
    struct Slot {
        uint64_t key;
        uint32_t value;
        uint32_t used;
    };
    std::size_t slotOf(uint64_t key) const noexcept {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    bool grow() noexcept;

    KernelPtr<Slot> slots_;
    std::size_t mask_ = 0;  // slots - 1; 0 while there are none
    std::size_t count_ = 0;
};

}  // namespace xpmfilter

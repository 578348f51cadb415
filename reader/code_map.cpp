// code_map.cpp: the growth of the code map: a kernel block twice as large, the entries
// moved over, the old block released.
#include "reader/code_map.h"

#include <cstring>

namespace xpmfilter {

namespace {

// A power of two, which doubling preserves, so slots - 1 serves as the bit mask that wraps a
// probe.
constexpr std::size_t kFirstSlots = 64;

}  // namespace

bool CodeMap::grow() noexcept {
    const std::size_t slots = mask_ == 0 ? kFirstSlots : (mask_ + 1) * 2;
    if (slots > SIZE_MAX / sizeof(Slot)) return false;
    KernelPtr<Slot> bigger = kernelAlloc<Slot>(slots * sizeof(Slot));
    if (!bigger) return false;
    // Zeroed slots read as unused, the mark that ends a probe.
    std::memset(bigger.get(), 0, slots * sizeof(Slot));
    KernelPtr<Slot> old = std::move(slots_);
    const std::size_t oldSlots = mask_ == 0 ? 0 : mask_ + 1;
    slots_ = std::move(bigger);
    mask_ = slots - 1;
    for (std::size_t k = 0; k < oldSlots; ++k) {
        const Slot &slot = old.get()[k];
        if (!slot.used) continue;
        // The wider mask can change an entry's home slot, so each is probed afresh; the keys are
        // already distinct and need no comparison.
        std::size_t at = slotOf(slot.key);
        while (slots_.get()[at].used) at = (at + 1) & mask_;
        slots_.get()[at] = slot;
    }
    return true;
}

bool CodeMap::put(uint64_t key, uint32_t value, bool *added) noexcept {
    if (added != nullptr) *added = false;
    if (mask_ != 0) {
        // Replacing a value comes before the growth test, so it never needs memory.
        for (std::size_t at = slotOf(key);; at = (at + 1) & mask_) {
            Slot &slot = slots_.get()[at];
            if (!slot.used) break;
            if (slot.key == key) {
                slot.value = value;
                return true;
            }
        }
    }
    // Without slots, 2 > 1 forces the first block; with 64, the 33rd entry (66 > 64) doubles them.
    // At least half stay unused, so every probe ends.
    if ((count_ + 1) * 2 > mask_ + 1 && !grow()) return false;
    std::size_t at = slotOf(key);
    while (slots_.get()[at].used) at = (at + 1) & mask_;
    slots_.get()[at] = Slot{key, value, 1};
    ++count_;
    if (added != nullptr) *added = true;
    return true;
}

}  // namespace xpmfilter

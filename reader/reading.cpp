// reading.cpp: the host's options record checked and answered, and the list of
// specifications X11 does not know, kept once each in the host's buffer.
#include "reader/reading.h"

#include "reader/x11_colors.h"

#include <cstddef>
#include <cstring>

namespace xpmfilter {

namespace {

// FNV-1a over the folded specification; its full 64 bits tell specifications apart.
uint64_t hashOf(std::string_view folded, bool cut, std::string_view spec) noexcept {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](std::string_view bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
    };
    mix(folded);
    if (cut) mix(spec);  // beyond what folding keeps: the whole specification counts
    return h;
}

}  // namespace

bool UnknownSpecs::add(std::string_view spec) noexcept {
    // The host's list is NUL separated: a name ends at a NUL of its own.
    spec = spec.substr(0, spec.find('\0'));
    if (spec.empty()) return true;
    char folded[kMaxFoldedName + 1];
    bool cut;
    const std::size_t length = x11FoldName(spec, folded, &cut);
    bool added;
    if (!seen_.put(hashOf(std::string_view(folded, length), cut, spec), 0, &added)) return false;
    if (!added) return true;
    ++count_;
    if (full_) return true;
    if (spec.size() >= size_ - used_) {  // no room for it and its NUL
        full_ = true;
        return true;
    }
    std::memcpy(buffer_ + used_, spec.data(), spec.size());
    buffer_[used_ + spec.size()] = '\0';
    used_ += static_cast<uint32_t>(spec.size() + 1);
    return true;
}

bool xpmAcceptOptions(const XpmReadOptions &record, Reading *out) noexcept {
    if (record.size < FLT_READ_OPTIONS_MIN_SIZE ||
        (record.flags & ~(FLT_READ_X11 | FLT_READ_MATCH_BITMAP | FLT_READ_DETAILS)) != 0)
        return false;
    // The details callback and its context are fields of version 1.1, read only where
    // the host's record holds them.
    out->details = nullptr;
    out->detailsContext = nullptr;
    if ((record.flags & FLT_READ_DETAILS) != 0) {
        constexpr uint32_t kDetailsEnd = offsetof(XpmReadOptions, detailsContext) + sizeof(void *);
        if ((record.flags & FLT_READ_X11) == 0 || record.size < kDetailsEnd || record.details == nullptr)
            return false;
        out->details = record.details;
        out->detailsContext = record.detailsContext;
    }
    out->dialect = (record.flags & FLT_READ_X11) != 0 ? Dialect::x11 : Dialect::contract;
    out->matchBitmap = (record.flags & FLT_READ_MATCH_BITMAP) != 0;
    out->bitsPerPixel = 0;
    out->unknown = UnknownSpecs(record.unknownNames, record.unknownNamesSize);
    return true;
}

void xpmReportOptions(const Reading &read, XpmReadOptions *record) noexcept {
    record->bitsPerPixel = read.bitsPerPixel;
    record->unknownCount = read.unknown.count();
    record->unknownNamesUsed = read.unknown.used();
}

}  // namespace xpmfilter

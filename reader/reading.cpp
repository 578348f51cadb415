// reading.cpp: the host's options record checked and answered, its limits and the sizes
// a reading refuses, and the list of specifications X11 does not know, kept once each in
// the host's buffer.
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

namespace {

// The record's size reaches the end of a field.
constexpr std::size_t kFaultEnd = offsetof(XpmReadOptions, failOffset) + sizeof(uint32_t);
constexpr std::size_t kLimitsEnd = offsetof(XpmReadOptions, maxPixels) + sizeof(uint32_t);
bool covers(const XpmReadOptions &record, std::size_t end) noexcept { return record.size >= end; }

}  // namespace

bool xpmAcceptOptions(XpmReadOptions &record, Reading *out) noexcept {
    if (record.size < FLT_READ_OPTIONS_MIN_SIZE ||
        (record.flags & ~(FLT_READ_X11 | FLT_READ_MATCH_BITMAP | FLT_READ_DETAILS | FLT_READ_LIMITS)) != 0)
        return false;
    const bool limits = (record.flags & FLT_READ_LIMITS) != 0;
    if (limits && !covers(record, kLimitsEnd)) return false;
    // The details callback and its context are fields of version 1.1, read only where
    // the host's record holds them.
    out->details = nullptr;
    out->detailsContext = nullptr;
    if ((record.flags & FLT_READ_DETAILS) != 0) {
        constexpr uint32_t kDetailsEnd = offsetof(XpmReadOptions, detailsContext) + sizeof(void *);
        if ((record.flags & FLT_READ_X11) == 0 || record.size < kDetailsEnd || record.details == nullptr) return false;
        out->details = record.details;
        out->detailsContext = record.detailsContext;
    }
    out->dialect = (record.flags & FLT_READ_X11) != 0 ? Dialect::x11 : Dialect::contract;
    out->matchBitmap = (record.flags & FLT_READ_MATCH_BITMAP) != 0;
    out->limits = limits;
    if (limits) {
        out->maxWidth = record.maxWidth;
        out->maxHeight = record.maxHeight;
        out->maxPixels = record.maxPixels;
    }
    out->bitsPerPixel = 0;
    out->unknown = UnknownSpecs(record.unknownNames, record.unknownNamesSize);
    if (covers(record, kFaultEnd)) record.failReason = record.failOffset = 0;
    return true;
}

void xpmReportOptions(const Reading &read, StatusCode status, XpmReadOptions *record) noexcept {
    record->bitsPerPixel = read.bitsPerPixel;
    record->unknownCount = read.unknown.count();
    record->unknownNamesUsed = read.unknown.used();
    if (!covers(*record, kFaultEnd)) return;
    const bool failed = status != FLT_SUCCESS;
    record->failReason = failed ? read.failReason : FLT_FAULT_NONE;
    record->failOffset = failed ? read.failOffset : 0;
}

SizeCheck xpmCheckSizes(const Reading &read, int32_t width, int32_t height, int32_t charsPerPixel,
                        uint32_t bitsPerPixel) noexcept {
    if (!read.checksSizes()) return SizeCheck::pass;
    if (width < 0 || height < 0 || charsPerPixel < 0) return SizeCheck::badSize;
    const uint64_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // The host's limits before the size of the rows: a host that set them learns which
    // one the file exceeds.
    if (read.limits && ((read.maxWidth != 0 && w > read.maxWidth) || (read.maxHeight != 0 && h > read.maxHeight) ||
                        (read.maxPixels != 0 && w * h > read.maxPixels)))
        return SizeCheck::overLimit;
    // FileInfo's imageSize: rows padded to 4 bytes, times the height, in 32 bits.
    const uint64_t rowBytes = ((uint64_t{bitsPerPixel} * w + 31) >> 3) & ~uint64_t{3};
    return rowBytes * h > UINT32_MAX ? SizeCheck::badSize : SizeCheck::pass;
}

}  // namespace xpmfilter

// details.cpp: the details of an X11 reading that asks for them: the header's name and
// comment, the values string's detail, the comments kept per place, and the extensions
// read in pieces behind the last row.
#include "reader/details.h"

#include <algorithm>
#include <string_view>

namespace xpmfilter {

namespace {

bool isIdentifierByte(int32_t c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

XpmDetail detailOf(uint32_t kind, uint32_t index) noexcept {
    XpmDetail detail{};
    detail.kind = kind;
    detail.index = index;
    return detail;
}

// A text in pieces of kDetailPiece bytes; an empty text is one call.
StatusCode detailText(const Details &details, XpmDetail detail, const char *text, uint32_t length) {
    do {
        const uint32_t piece = std::min(length, kDetailPiece);
        detail.text = text;
        detail.textLength = piece;
        detail.flags = piece < length ? FLT_DETAIL_CONTINUED : 0;
        const StatusCode status = detailCall(details, detail);
        if (status != FLT_SUCCESS) return status;
        text += piece;
        length -= piece;
    } while (length > 0);
    return FLT_SUCCESS;
}

// The text of one string, streamed through the piece buffer: a full piece goes out,
// marked as continued, only once another byte comes behind it.
class PieceWriter {
public:
    PieceWriter(Details &details, uint32_t kind, uint32_t index) noexcept
        : details_(details), detail_(detailOf(kind, index)) {}

    StatusCode put(char c) {
        if (used_ == kDetailPiece) {
            const StatusCode status = flush(FLT_DETAIL_CONTINUED);
            if (status != FLT_SUCCESS) return status;
        }
        details_.piece[used_++] = c;
        return FLT_SUCCESS;
    }
    StatusCode finish() { return flush(0); }

private:
    StatusCode flush(uint32_t flags) {
        detail_.text = details_.piece;
        detail_.textLength = used_;
        detail_.flags = flags;
        used_ = 0;
        return detailCall(details_, detail_);
    }

    Details &details_;
    XpmDetail detail_;
    uint32_t used_ = 0;
};

constexpr char kExtensionWord[] = "XPMEXT";
constexpr char kEndWord[] = "XPMENDEXT";
constexpr uint32_t kHeadLength = sizeof kEndWord - 1;

}  // namespace

bool detailReadHeader(Details &details, CharReader &reader) noexcept {
    bool text = false;    // a byte other than white space came
    uint32_t length = 0;  // of the identifier last read
    bool ended = false;   // white space came behind it
    for (;;) {
        const uint32_t before = details.comments.count;
        const int32_t c = rdGetChar(reader);
        const bool comment = details.comments.count != before;  // it stood before c
        if (before == 0 && comment && !text) details.comments.length = 0;
        if (c == kEndOfFile) return false;
        if (c == kQuote) return true;
        if (!isX11Space(c)) text = true;
        if (details.named) continue;
        if (comment) ended = length > 0;  // a comment parts words as white space does
        if (isIdentifierByte(c)) {
            if (ended) length = 0, ended = false;
            if (length < kDetailPiece) details.name[length] = static_cast<char>(c);
            ++length;
        } else if (isX11Space(c)) {
            ended = length > 0;
        } else {
            if (c == '[' && length > 0 && !(details.name[0] >= '0' && details.name[0] <= '9')) {
                details.named = true;
                details.nameLength = std::min(length, kDetailPiece);
            }
            length = 0;
            ended = false;
        }
    }
}

StatusCode detailValues(Details &details, int32_t width, int32_t height, uint32_t colors, int32_t charsPerPixel) {
    // libXpm reads the word behind the four numbers: XPMEXT, then the hotspot; or the
    // hotspot, then XPMEXT.
    const ValuesWord *w = details.tail.words;
    XpmDetail values = detailOf(FLT_DETAIL_VALUES, 0);
    values.width = width;
    values.height = height;
    values.colors = static_cast<int32_t>(colors);
    values.charsPerPixel = charsPerPixel;
    const ValuesWord *x = nullptr;
    const ValuesWord *y = nullptr;
    if (w[0].xpmext) {
        values.flags |= FLT_DETAIL_XPMEXT;
        x = &w[1], y = &w[2];
    } else if (w[0].present) {
        x = &w[0], y = &w[1];
        if ((w[0].number ? w[2] : w[1]).xpmext) values.flags |= FLT_DETAIL_XPMEXT;
    }
    if (x != nullptr && x->number && y->number) {
        values.flags |= FLT_DETAIL_HOTSPOT;
        values.hotspotX = static_cast<int32_t>(x->value);
        values.hotspotY = static_cast<int32_t>(y->value);
    }
    StatusCode status = detailCall(details, values);
    if (status == FLT_SUCCESS) status = detailComment(details, FLT_COMMENT_BEFORE_VALUES);
    if (status == FLT_SUCCESS && details.named)
        status = detailText(details, detailOf(FLT_DETAIL_NAME, 0), details.name, details.nameLength);
    return status;
}

StatusCode detailComment(Details &details, uint32_t place) {
    CommentKeeper &kept = details.comments;
    const uint32_t length = kept.length;
    kept.length = 0;
    if (length == 0) return FLT_SUCCESS;
    return detailText(details, detailOf(FLT_DETAIL_COMMENT, place), kept.text, length);
}

bool detailHasExtensions(const Details &details) noexcept {
    const ValuesWord *w = details.tail.words;
    return w[0].xpmext || (w[0].present && (w[0].number ? w[2] : w[1]).xpmext);
}

StatusCode detailExtensions(Details &details, CharReader &reader) {
    uint32_t extension = 0;  // extensions begun
    uint32_t line = 0;       // lines of the last one
    for (;;) {
        if (!xpmSkipToQuote(reader)) return FLT_SUCCESS;
        // The string's first bytes tell what it is.
        char head[kHeadLength];
        uint32_t headLength = 0;
        int32_t c = kQuote;
        while (headLength < kHeadLength) {
            c = rdGetChar(reader);
            if (c == kEndOfFile || c == kQuote) break;
            head[headLength++] = static_cast<char>(c);
        }
        const std::string_view start(head, headLength);
        if (start.starts_with(kEndWord)) return FLT_SUCCESS;
        const bool begins = start.starts_with(kExtensionWord);
        if (!begins && extension == 0) {  // before the first extension: passed over
            while (c != kQuote && c != kEndOfFile) c = rdGetChar(reader);
            if (c == kEndOfFile) return FLT_SUCCESS;
            continue;
        }
        PieceWriter writer(details, begins ? FLT_DETAIL_EXTENSION : FLT_DETAIL_EXTENSION_LINE,
                           begins ? extension : line);
        if (begins) {
            ++extension;
            line = 0;
        } else {
            ++line;
        }
        // An extension's name begins behind XPMEXT and the white space behind it.
        bool leading = begins;
        StatusCode status = FLT_SUCCESS;
        auto put = [&](char b) {
            if (leading && isX11Space(static_cast<unsigned char>(b))) return FLT_SUCCESS;
            leading = false;
            return writer.put(b);
        };
        for (uint32_t k = begins ? sizeof kExtensionWord - 1 : 0; k < headLength && status == FLT_SUCCESS; ++k)
            status = put(head[k]);
        while (status == FLT_SUCCESS && c != kQuote && c != kEndOfFile) {
            c = rdGetChar(reader);
            if (c != kQuote && c != kEndOfFile) status = put(static_cast<char>(c));
        }
        // A text the file cuts short ends where the file does.
        if (status == FLT_SUCCESS) status = writer.finish();
        if (status != FLT_SUCCESS || c == kEndOfFile) return status;
    }
}

}  // namespace xpmfilter

// pair_table.cpp: the ranks of the characters that a file's two-character codes use,
// which lay out the rows and the columns of the table of pairs.
#include "reader/pair_table.h"

namespace xpmfilter {

namespace {

// Ranks the noted characters in byte order; the others share the rank behind them.
uint32_t rankOf(const bool (&noted)[256], uint32_t (&rank)[256]) noexcept {
    uint32_t count = 0;
    for (int c = 0; c < 256; ++c)
        if (noted[c]) rank[c] = count++;
    for (int c = 0; c < 256; ++c)
        if (!noted[c]) rank[c] = count;
    return count + 1;
}

}  // namespace

void PairAlphabet::rank(uint32_t (&firstRank)[256], uint32_t (&secondRank)[256], uint32_t &rows,
                        uint32_t &columns) const noexcept {
    rows = rankOf(firsts_, firstRank);
    columns = rankOf(seconds_, secondRank);
}

}  // namespace xpmfilter

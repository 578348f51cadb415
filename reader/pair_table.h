// pair_table.h: the table of a load's two-character codes, indexed by both characters: a
// cell for every pair of the characters its codes use, in one heap block of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace xpmfilter {

// The characters that the codes of a file use, first and second apart, noted code by
// code; then the size of the table over them.
class PairAlphabet {
public:
    void note(uint8_t first, uint8_t second) noexcept {
        firsts_[first] = true;
        seconds_[second] = true;
    }
    // The rank of each character among those noted, and for every other character the
    // rank behind the last: the row, and the column, that no code fills.
    void rank(uint32_t (&firstRank)[256], uint32_t (&secondRank)[256], uint32_t &rows,
              uint32_t &columns) const noexcept;

private:
    bool firsts_[256] = {};
    bool seconds_[256] = {};
};

// A cell per pair of noted characters, and one row and one column more for the others,
// every cell `empty` until set. The table's memory is bounded by the alphabet (at most
// 257 x 257 cells), never by the number of colors a file claims. It is taken from the
// heap as the symbol table's block is; a table that cannot get its block stays unmade,
// and the load reads its codes the way it did without it.
template <class Value>
class PairTable {
public:
    // False when the block cannot be allocated; the table is then unmade.
    bool make(const PairAlphabet &alphabet, Value empty) noexcept {
        uint32_t firstRank[256], secondRank[256], rows, columns;
        alphabet.rank(firstRank, secondRank, rows, columns);
        const std::size_t cells = std::size_t{rows} * columns;
        block_.reset(new (std::nothrow) unsigned char[2 * sizeof(uint32_t[256]) + cells * sizeof(Value)]);
        if (!block_) return false;
        // Unsigned integers are implicit-lifetime types: the byte array creates them.
        rowStart_ = reinterpret_cast<uint32_t *>(block_.get());
        column_ = rowStart_ + 256;
        cells_ = reinterpret_cast<Value *>(column_ + 256);
        for (int c = 0; c < 256; ++c) {
            rowStart_[c] = firstRank[c] * columns;
            column_[c] = secondRank[c];
        }
        for (std::size_t k = 0; k < cells; ++k) cells_[k] = empty;
        return true;
    }

    bool made() const noexcept { return cells_ != nullptr; }
    void set(uint8_t first, uint8_t second, Value value) noexcept {
        cells_[rowStart_[first] + column_[second]] = value;
    }

    // The made table's cells, to read: a row loop takes its own copy, whose one pointer
    // stays in a register across the kernel calls between its lookups. The rows' first
    // cells, the columns and the cells lie in the block at fixed offsets from it.
    struct View {
        const uint32_t *block;
        uint32_t rowOf(uint32_t first) const noexcept { return block[first]; }
        // The cell of the second character in a first character's row.
        Value cell(uint32_t row, uint32_t second) const noexcept {
            return reinterpret_cast<const Value *>(block + 512)[row + block[256 + second]];
        }
        Value at(uint32_t first, uint32_t second) const noexcept { return cell(rowOf(first), second); }
    };
    View view() const noexcept { return View{rowStart_}; }

private:
    std::unique_ptr<unsigned char[]> block_;
    uint32_t *rowStart_ = nullptr;  // each first character's row, as its first cell
    uint32_t *column_ = nullptr;    // each second character's column
    Value *cells_ = nullptr;
};

}  // namespace xpmfilter

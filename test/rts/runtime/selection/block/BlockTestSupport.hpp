#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/block/BlockBuilder.hpp"
#include "rts/runtime/selection/block/BlockPredicate.hpp"
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::blocktest {
//---------------------------------------------------------------------------
/// A block with its header storage and data area
struct TestBlock {
    /// The header buffer
    std::vector<uint64_t> header;
    /// The data area
    std::vector<uint8_t> data;

    /// The block
    const CompressedBlock& block() const { return *reinterpret_cast<const CompressedBlock*>(header.data()); }
    /// A column
    const BlockColumn& column(uint32_t c) const { return block().column(c); }
};
//---------------------------------------------------------------------------
/// Builds a block of plain columns (values at the class width) and a
/// shared null area
inline TestBlock buildBlock(const std::vector<TypeWord>& types, const std::vector<const void*>& columns, const void* nullArea, uint32_t rows, uint64_t stringBase = 0, std::optional<BlockCompression> requested = std::nullopt) {
    TestBlock result;
    result.header.assign(CompressedBlock::byteSize(static_cast<uint32_t>(types.size())) / 8, 0);
    std::vector<const void*> pointers = columns;
    pointers.push_back(nullArea);
    result.data = buildCompressedBlock(reinterpret_cast<CompressedBlock*>(result.header.data()), types.data(), static_cast<uint32_t>(types.size()), pointers.data(), stringBase, rows, requested);
    return result;
}
//---------------------------------------------------------------------------
/// A one-column block of integer-like values T; nulls (optional) marks NULL rows
template <typename T>
TestBlock buildColumn(TypeWord type, const std::vector<T>& values, const std::vector<uint8_t>& nulls = {}, std::optional<BlockCompression> requested = std::nullopt) {
    if (!nulls.empty()) type |= typeword::nullableBit;
    return buildBlock({type}, {values.data()}, nulls.empty() ? nullptr : nulls.data(), static_cast<uint32_t>(values.size()), 0, requested);
}
//---------------------------------------------------------------------------
/// Constants of one predicate from values of type T
template <typename T>
BlockConstants constantsOf(T first, T second = T{}, bool firstIsNull = false, bool secondIsNull = false) {
    BlockConstants c{};
    std::memcpy(c.first, &first, sizeof(T));
    std::memcpy(c.second, &second, sizeof(T));
    c.firstIsNull = firstIsNull;
    c.secondIsNull = secondIsNull;
    return c;
}
//---------------------------------------------------------------------------
/// A prepared set with room for its predicates
struct PreparedSet {
    /// The storage
    std::vector<uint64_t> storage;

    /// Prepares the predicates against the block
    PreparedSet(const TestBlock& block, const std::vector<BlockPredicateSpec>& specs, const std::vector<BlockConstants>& constants) : storage(BlockPredicateSet::byteSize(static_cast<uint32_t>(specs.size())) / 8 + 1, 0) { prepareBlockPredicates(block.block(), block.data.data(), static_cast<uint32_t>(specs.size()), specs.data(), constants.data(), set()); }
    /// The set
    BlockPredicateSet& set() { return *reinterpret_cast<BlockPredicateSet*>(storage.data()); }
    /// Record i
    const BlockPredicate& record(uint32_t i) { return set().predicate(i); }
};
//---------------------------------------------------------------------------
/// A spec of a comparison on a column
inline BlockPredicateSpec specOf(uint32_t column, BlockComparison comparison, ResolvedCollation collation = {}) { return BlockPredicateSpec{column, static_cast<uint32_t>(comparison), 0, collation}; }
//---------------------------------------------------------------------------
/// Every row of [0, rows) that the set keeps, through batches of the given capacity
inline std::vector<uint32_t> allMatches(const BlockPredicateSet& set, uint32_t rows, uint32_t capacity) {
    std::vector<uint32_t> result, buffer(capacity);
    uint32_t from = 0;
    while (from < rows) {
        uint64_t batch = nextBlockMatches(set, buffer.data(), capacity, from, rows);
        uint32_t count = static_cast<uint32_t>(batch), next = static_cast<uint32_t>(batch >> 32);
        bool dense = count && buffer[count - 1] == buffer[0] + count - 1;
        for (uint32_t i = 0; i < count; ++i) result.push_back(dense ? buffer[0] + i : buffer[i]);
        if (next <= from) break;
        from = next;
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

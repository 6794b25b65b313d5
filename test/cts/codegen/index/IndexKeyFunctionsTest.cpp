#include "cts/codegen/index/IndexKeyFunctions.hpp"
#include "cts/codegen/index/IndexKeyTestSupport.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeSlots.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexkeyfunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A column type, nullable or not
TypeWord columnType(SqlTypeId id, bool nullable, uint32_t precision = 0, uint16_t scale = 0) { return typeword::make(id, precision, scale, nullable); }
//---------------------------------------------------------------------------
/// An index shape under test
struct OrderCase {
    /// The name of the case
    const char* name;
    /// The index columns
    std::vector<IndexTestColumn> columns;
};
//---------------------------------------------------------------------------
/// Every key type, both directions and both NULL placements, and multi-column keys
std::vector<OrderCase> orderCases() {
    return {
        {"bool", {{columnType(SqlTypeId::Bool, false)}}},
        {"smallint desc", {{columnType(SqlTypeId::SmallInt, false), false, true}}},
        {"integer nullable", {{columnType(SqlTypeId::Integer, true)}}},
        {"integer nulls first", {{columnType(SqlTypeId::Integer, true), true, true}}},
        {"bigint desc nulls first", {{columnType(SqlTypeId::BigInt, true), false, true}}},
        {"bigint desc nulls last", {{columnType(SqlTypeId::BigInt, true), false, false}}},
        {"numeric", {{columnType(SqlTypeId::Numeric, true, 12, 2)}}},
        {"bignumeric desc", {{columnType(SqlTypeId::BigNumeric, false, 38, 4), false, true}}},
        {"double nullable", {{columnType(SqlTypeId::Double, true)}}},
        {"double desc", {{columnType(SqlTypeId::Double, false), false, true}}},
        {"date", {{columnType(SqlTypeId::Date, false)}}},
        {"timestamp desc nullable", {{columnType(SqlTypeId::Timestamp, true), false, false}}},
        {"timestamptz", {{columnType(SqlTypeId::TimestampTZ, false)}}},
        {"text nullable", {{columnType(SqlTypeId::Text, true)}}},
        {"text desc nulls first", {{columnType(SqlTypeId::Text, true), false, true}}},
        {"text case-insensitive", {{columnType(SqlTypeId::Text, false), true, false, "en_CI"}}},
        {"text case-insensitive desc", {{columnType(SqlTypeId::Text, true), false, true, "en_CI"}}},
        {"integer, text desc, bigint", {{columnType(SqlTypeId::Integer, true)}, {columnType(SqlTypeId::Text, true), false, true}, {columnType(SqlTypeId::BigInt, false)}}},
        {"text, text ci nulls first, smallint desc", {{columnType(SqlTypeId::Text, false)}, {columnType(SqlTypeId::Text, true), true, true, "en_CI"}, {columnType(SqlTypeId::SmallInt, true), false, false}}},
        {"date, double, bignumeric", {{columnType(SqlTypeId::Date, true)}, {columnType(SqlTypeId::Double, true), false, true}, {columnType(SqlTypeId::BigNumeric, true, 30, 0)}}},
    };
}
//---------------------------------------------------------------------------
/// The argument of a pointer
uint64_t address(const void* pointer) { return reinterpret_cast<uint64_t>(pointer); }
//---------------------------------------------------------------------------
/// The ignored suffixes worth checking from start attribute s on: none, the
/// tid, all but s, and more than follow s
std::vector<uint32_t> ignoredSuffixes(uint32_t attributeCount, uint32_t s) {
    std::vector<uint32_t> result{0, 1, attributeCount - 1 - s, attributeCount + 2};
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}
//---------------------------------------------------------------------------
/// Counts mismatches and reports the first few
class MismatchLog {
    /// The mismatches so far
    uint32_t count = 0;

    public:
    /// Checks one result
    void check(int expected, int32_t actual, const std::string& what) {
        if (expected == indexTestSign(actual)) return;
        if (++count <= 5) ADD_FAILURE() << what << ": expected " << expected << ", got " << actual;
    }
    /// The number of mismatches
    uint32_t mismatches() const { return count; }
};
//---------------------------------------------------------------------------
/// Compares every pair of keys with the full compare against the reference
void checkFullCompare(const OrderCase& c, PartitionedIndexLogic& logic, uint64_t seed) {
    KeyDescription& description = callableKeys(logic);
    std::vector<IndexTestKey> keys = makeIndexTestKeys(c.columns, 40, seed);
    IndexTestKeys builder(description);
    std::vector<std::vector<uint64_t>> materialised = builder.materialiseAll(c.columns, keys);
    MismatchLog log;
    for (uint32_t ignored : ignoredSuffixes(description.attributeCount, 0))
        for (uint32_t i = 0; i < keys.size(); ++i)
            for (uint32_t j = 0; j < keys.size(); ++j) {
                int expected = compareIndexTestKeys(c.columns, keys[i], keys[j], 0, ignored);
                int32_t actual = static_cast<int32_t>(description.fullCompare(ignored, address(materialised[i].data()), address(materialised[j].data())));
                log.check(expected, actual, std::string(c.name) + " full keys " + std::to_string(i) + ", " + std::to_string(j) + " ignoring " + std::to_string(ignored));
            }
}
//---------------------------------------------------------------------------
/// Compares page entries of every start attribute with keys and with the
/// entries of another page against the reference
void checkEntryCompares(const OrderCase& c, PartitionedIndexLogic& logic, uint64_t seed) {
    KeyDescription& description = callableKeys(logic);
    std::vector<IndexTestKey> keys = makeIndexTestKeys(c.columns, 30, seed);
    IndexTestKeys builder(description);
    std::vector<std::vector<uint64_t>> materialised = builder.materialiseAll(c.columns, keys);
    MismatchLog log;
    for (uint32_t s = 0; s < description.attributeCount; ++s) {
        IndexTestPage left(description, s), right(description, s);
        for (auto& key : materialised) left.append(key);
        for (auto index = materialised.size(); index-- > 0;) right.append(materialised[index]);
        uint32_t last = static_cast<uint32_t>(keys.size()) - 1;
        for (uint32_t ignored : ignoredSuffixes(description.attributeCount, s))
            for (uint32_t i = 0; i < keys.size(); ++i)
                for (uint32_t j = 0; j < keys.size(); ++j) {
                    std::string what = std::string(c.name) + " start " + std::to_string(s) + " entries " + std::to_string(i) + ", " + std::to_string(j) + " ignoring " + std::to_string(ignored);
                    int expected = compareIndexTestKeys(c.columns, keys[i], keys[j], s, ignored);
                    int32_t entryKey = static_cast<int32_t>(description.entryKeyCompare[s](ignored, address(left.data()), address(left.end()), address(left.entry(i)), address(materialised[j].data())));
                    log.check(expected, entryKey, what + " entry against key");
                    int32_t entryEntry = static_cast<int32_t>(description.entryEntryCompare[s](ignored, address(left.data()), address(left.end()), address(left.entry(i)), address(right.data()), address(right.end()), address(right.entry(last - j))));
                    log.check(expected, entryEntry, what + " entry against entry");
                }
    }
}
//---------------------------------------------------------------------------
/// Searches sorted leaves of several sizes for every start attribute, the
/// keys of a leaf sharing their attributes before the start attribute
void checkBinarySearch(const OrderCase& c, PartitionedIndexLogic& logic, uint64_t seed) {
    KeyDescription& description = callableKeys(logic);
    IndexTestKeys builder(description);
    MismatchLog log;
    for (uint32_t s = 0; s < description.attributeCount; ++s) {
        std::vector<IndexTestKey> keys = makeIndexTestKeys(c.columns, 24, seed + s);
        for (auto& key : keys)
            for (uint32_t i = 0; i < s; ++i) key.values[i] = keys[0].values[i];
        std::vector<IndexTestKey> probes(keys.begin() + 12, keys.end());
        keys.resize(12);
        std::sort(keys.begin(), keys.end(), [&](const IndexTestKey& a, const IndexTestKey& b) { return compareIndexTestKeys(c.columns, a, b, 0, 0) < 0; });
        probes.insert(probes.end(), keys.begin(), keys.end());
        std::vector<std::vector<uint64_t>> stored = builder.materialiseAll(c.columns, keys), searched = builder.materialiseAll(c.columns, probes);
        for (uint32_t size : {0u, 1u, 2u, 3u, 7u, 8u, 12u}) {
            IndexTestPage page(description, s);
            for (uint32_t p = 0; p < size; ++p) page.append(stored[p]);
            for (uint32_t ignored : ignoredSuffixes(description.attributeCount, s))
                for (uint32_t probe = 0; probe < probes.size(); ++probe) {
                    uint32_t expected = 0;
                    while (expected < size && compareIndexTestKeys(c.columns, keys[expected], probes[probe], s, ignored) < 0) ++expected;
                    uint32_t actual = description.binarySearch[s](ignored, address(page.data()), address(page.end()), address(page.data()), address(searched[probe].data()));
                    std::string what = std::string(c.name) + " start " + std::to_string(s) + " size " + std::to_string(size) + " probe " + std::to_string(probe) + " ignoring " + std::to_string(ignored);
                    log.check(0, static_cast<int32_t>(actual) - static_cast<int32_t>(expected), what);
                    // From any position the key does not sort before, and with an end beyond the count
                    for (uint32_t from = 0; from <= expected; ++from)
                        for (uint32_t to : {size, size + 5}) {
                            uint32_t galloped = description.gallopSearch[s](ignored, address(page.data()), address(page.end()), address(page.data()), address(searched[probe].data()), from, to);
                            log.check(0, static_cast<int32_t>(galloped) - static_cast<int32_t>(expected), what + " from " + std::to_string(from) + " to " + std::to_string(to));
                        }
                }
        }
    }
}
//---------------------------------------------------------------------------
/// The logic of a case, prepared
std::unique_ptr<PartitionedIndexLogic> prepareCase(const OrderCase& c) {
    IndexTestCatalog catalog(c.columns, false);
    auto logic = std::make_unique<PartitionedIndexLogic>(7);
    logic->prepare(catalog.table, catalog.index);
    return logic;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IndexKeyFunctions, FullCompareFollowsTheIndexOrder) {
    for (auto& c : orderCases()) checkFullCompare(c, *prepareCase(c), 11);
}
//---------------------------------------------------------------------------
TEST(IndexKeyFunctions, PageEntriesCompareAsTheirKeys) {
    // Long strings of the entries lie in their page's string area only
    for (auto& c : orderCases()) checkEntryCompares(c, *prepareCase(c), 23);
}
//---------------------------------------------------------------------------
TEST(IndexKeyFunctions, LeafSearchFindsTheFirstEntryNotBeforeTheKey) {
    // Sizes around powers of two, the empty leaf and probes beyond both ends
    for (auto& c : orderCases()) checkBinarySearch(c, *prepareCase(c), 37);
}
//---------------------------------------------------------------------------
TEST(IndexKeyFunctions, LeavesBuiltByTheBTreeAreSearchedInTheirOrder) {
    // The B-tree's own node layout and key copies with the compiled functions
    const std::vector<OrderCase> cases = orderCases();
    for (const char* name : {"text nullable", "text case-insensitive desc", "integer, text desc, bigint", "date, double, bignumeric"}) {
        const OrderCase& c = *std::find_if(cases.begin(), cases.end(), [&](const OrderCase& candidate) { return std::string(candidate.name) == name; });
        auto logic = prepareCase(c);
        KeyDescription& description = callableKeys(*logic);
        std::vector<IndexTestKey> keys = makeIndexTestKeys(c.columns, 40, 53);
        for (uint32_t i = 0; i < keys.size(); ++i) keys[i].tid = i;
        std::vector<IndexTestKey> probes(keys.begin() + 20, keys.end());
        keys.resize(20);
        std::sort(keys.begin(), keys.end(), [&](const IndexTestKey& a, const IndexTestKey& b) { return compareIndexTestKeys(c.columns, a, b, 0, 0) < 0; });
        probes.insert(probes.end(), keys.begin(), keys.end());
        IndexTestKeys builder(description);
        constexpr uint64_t pageSize = IndexTestPage::pageSize;
        std::vector<uint64_t> page(pageSize / 8, 0);
        auto* leaf = reinterpret_cast<std::byte*>(page.data());
        BTreeNode::formatLeafNode(description, leaf, pageSize);
        std::vector<uint64_t> record(1024, 0);
        for (uint32_t position = 0; position < keys.size(); ++position) {
            std::vector<uint64_t> key = builder.materialise(c.columns, keys[position]);
            BTreeKeyCopy::encodeTupleKey(description, BTreeRecordDestination{reinterpret_cast<std::byte*>(record.data()), 0}, reinterpret_cast<const std::byte*>(key.data()));
            BTreeSlots::insertLeafEntry(description, leaf, pageSize, reinterpret_cast<const std::byte*>(record.data()), 0, position);
        }
        ASSERT_EQ(BTreeNode::header(leaf).count, keys.size()) << name;
        MismatchLog log;
        // The B-tree itself treats a suffix covering every attribute as equality
        for (uint32_t ignored : {0u, 1u, description.attributeCount - 1})
            for (uint32_t probe = 0; probe < probes.size(); ++probe) {
                std::vector<uint64_t> key = builder.materialise(c.columns, probes[probe]);
                auto* searched = reinterpret_cast<const std::byte*>(key.data());
                std::string what = std::string(name) + " probe " + std::to_string(probe) + " ignoring " + std::to_string(ignored);
                uint32_t expected = 0;
                while (expected < keys.size() && compareIndexTestKeys(c.columns, keys[expected], probes[probe], 0, ignored) < 0) ++expected;
                log.check(0, static_cast<int32_t>(BTreeSearch::searchLeafTuple(description, leaf, pageSize, searched, ignored)) - static_cast<int32_t>(expected), what + " leaf search");
                for (uint32_t position = 0; position < keys.size(); ++position)
                    log.check(compareIndexTestKeys(c.columns, keys[position], probes[probe], 0, ignored), BTreeSearch::compareTuple(description, 0, ignored, leaf, leaf + pageSize, BTreeNode::leafEntry(leaf, position), searched), what + " entry " + std::to_string(position));
            }
    }
}
//---------------------------------------------------------------------------
TEST(IndexKeyFunctions, EveryCompilationModeCompilesWorkingFunctions) {
    const OrderCase c = orderCases().back();
    // The keys of Interpreted, DestinationDriven, Cheap, Optimized, C, Adaptive and Auto
    for (const char* mode : {"i", "d", "c", "o", "C", "a", "A"}) {
        SCOPED_TRACE(mode);
        ScopedSetting setting("compilationmode", mode);
        auto logic = prepareCase(c);
        checkFullCompare(c, *logic, 5);
        checkEntryCompares(c, *logic, 6);
        checkBinarySearch(c, *logic, 7);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

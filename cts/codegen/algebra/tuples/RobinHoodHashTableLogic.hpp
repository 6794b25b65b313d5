#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/tuples/HashTableLogic.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The code generator of the run-time RobinHoodHashTable: fixed-size
/// elements {u64 stored hash, [next,] tuple} inline in one array. In the
/// chained form (duplicates, extra slots) entries of equal hash hang behind
/// the first through the next pointer and probes go on after a candidate;
/// in the plain form the tuple follows the hash directly.
class RobinHoodHashTableLogic final : public HashTableLogic {
    /// Bytes per element: the entry size rounded up to 8, plus 16 (chained) or 8
    uint64_t elementSize;
    /// Extra slots of every table: 0, 1 or 2
    uint32_t extraSlots;
    /// The chained form
    uint8_t chainDuplicates;

    /// The offset of the tuple in an element
    int64_t tupleOffset() const { return chainDuplicates ? 16 : 8; }
    /// Emits the scan of the elements [begin, end)
    void generateElementScan(IRPtr begin, IRPtr end, IRUInt64 info, VisitCallback visit) const;

    public:
    /// Constructor
    explicit RobinHoodHashTableLogic(const HashTableConfig& config);

    HashTableKind getKind() const override { return HashTableKind::RobinHood; }
    uint64_t getTableSize() const override;
    void generateInit(IRPtr table) const override;
    void generateDestroy(IRPtr table) const override;
    void generateReinit(IRPtr table) const override;
    uint64_t getCollectorSize() const override;
    void generateCollectorInit(IRPtr collector) const override;
    void generateCollectorDestroy(IRPtr collector) const override;
    IRPtr generateCollect(IRPtr collector, IRUInt64 hash, IRUInt64 size) const override;
    IRPtr generateCollectOOD(IRPtr collector, uint32_t index, IRUInt64 size) const override;
    void generatePrepareForInsertEntries(IRPtr table, IRPtr states, uint32_t collectorOffset) const override;
    void generateInsertEntries(IRPtr table, IRPtr collector) const override;
    IRPtr generateInsertStoring(IRPtr table, IRUInt64 hash, IRUInt64 size) const override;
    void generateCreateTable(IRPtr table, IRUInt64 count) const override;
    void generateLookup(IRPtr table, IRUInt64 hash, CheckCallback check, CandidateCallback candidate) const override;
    IRBool generateCouldContain(IRPtr table, IRUInt64 hash) const override;
    void generateScanJobInit(IRPtr table, IRPtr job, IRUInt64 info) const override;
    void generateScanMorsel(IRPtr morsel, VisitCallback visit) const override;
    void generateIterate(IRPtr table, VisitCallback visit) const override;

    /// Bytes per element
    uint64_t getElementSize() const { return elementSize; }
    /// The number of extra slots
    uint32_t getExtraSlots() const { return extraSlots; }
    /// The chained form?
    bool chainsDuplicates() const { return chainDuplicates; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/tuples/HashTableLogic.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The code generator of the run-time ChainingHashTable: a directory of
/// tagged chain heads over entries {u64 hash, next} followed by the tuple.
/// Probes walk the chain of a hash through lookup/lookupNext; scans walk
/// every directory word, extra slots last.
class ChainingHashTableLogic final : public HashTableLogic {
    /// Extra slots of every table: 0, 1 or 2
    uint32_t extraSlots;
    /// The probe goes on after a candidate whose code falls through
    uint8_t probeAllMatches;
    /// A large table gets a filter, which the probes test first; without,
    /// they test only the tags
    uint8_t filterProbes;

    /// Emits the scan of the directory words [begin, end)
    void generateRangeScan(IRPtr begin, IRPtr end, IRUInt64 info, VisitCallback visit) const;

    public:
    /// Constructor; the entry size of the configuration is not needed
    explicit ChainingHashTableLogic(const HashTableConfig& config);

    HashTableKind getKind() const override { return HashTableKind::Chaining; }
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
    IRBool generateCouldContainAhead(IRPtr table, IRUInt64 hash, bool filtered) const override;
    bool prefetchesProbes() const override;
    void generatePrefetchProbes(IRPtr table, IRPtr hashes, IRUInt64 count, bool testsOnly) const override;
    void generateScanJobInit(IRPtr table, IRPtr job, IRUInt64 info) const override;
    void generateScanMorsel(IRPtr morsel, VisitCallback visit) const override;
    void generateIterate(IRPtr table, VisitCallback visit) const override;

    /// The number of extra slots
    uint32_t getExtraSlots() const { return extraSlots; }
    /// Does the probe go on after a candidate?
    bool probesAllMatches() const { return probeAllMatches; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

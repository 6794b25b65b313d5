#include "cts/codegen/algebra/tuples/ChainingHashTableLogic.hpp"
#include "cts/codegen/algebra/tuples/HashTableConfig.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/ChainingHashTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Byte offsets in an entry: the hash, the next entry, the tuple
constexpr int32_t chainNextOffset = 8, chainTupleOffset = 16;
static_assert(sizeof(ChainingHashTable::Entry) == chainTupleOffset && offsetof(ChainingHashTable::Entry, next) == chainNextOffset);
//---------------------------------------------------------------------------
/// The IR type of a pointer word
IRType chainPointerType()
// A byte pointer
{
    return IRType(IRTypeKind::Int8, 1);
}
//---------------------------------------------------------------------------
/// The address offset bytes behind base
IRPtr chainByteAddress(IRPtr base, int32_t offset)
// Byte steps
{
    return base.elementAt(offset, IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// The entry a chain function returns when condition holds, else null: the
/// inline test that spares most probes the call
IRPtr callChainFunctionIf(CodeGen& codegen, IRBool condition, const RuntimeFunctionDescriptor& function, std::initializer_list<uint32_t> arguments)
// "chainCall" makes the call, "chainCalled" merges
{
    uint32_t skipped = codegen.currentBlock();
    uint32_t callBlock = codegen.createBlock("chainCall");
    uint32_t merge = codegen.createBlock("chainCalled");
    codegen.conditionalBranch(condition, callBlock, merge);
    codegen.setInsertBlock(callBlock);
    IRPtr found(&codegen, emitRuntimeCall(codegen, function, arguments).id);
    uint32_t called = codegen.currentBlock();
    codegen.branch(merge);
    codegen.setInsertBlock(merge);
    IRPtr null(codegen);
    return IRPtr(&codegen, codegen.phi2(skipped, null.id, called, found.id));
}
//---------------------------------------------------------------------------
/// The state of the probe loop while it is emitted
struct ChainProbe {
    /// The code generator
    CodeGen* codegen;
    /// The carried entry
    uint32_t* values;
    /// The probe check
    HashTableLogic::CheckCallback* check;
    /// The candidate code
    HashTableLogic::CandidateCallback* candidate;
    /// Does the probe go on after a candidate?
    bool probeAllMatches;
};
//---------------------------------------------------------------------------
/// The state of the range scan while it is emitted
struct ChainScan {
    /// The code generator
    CodeGen* codegen;
    /// The carried directory word address
    uint32_t* slotValues;
    /// The carried entry
    uint32_t* entryValues;
    /// Behind the last directory word
    IRPtr end;
    /// The info handed to the visits
    IRUInt64 info;
    /// The visit code
    HashTableLogic::VisitCallback* visit;
    /// The block that ends the scan
    uint32_t stopBlock;
};
//---------------------------------------------------------------------------
/// The candidates of the probe from first on, while the chain goes on
void emitChainProbe(ChainProbe& probe, IRPtr first)
// "loopHashChain", carrying "hashEntry"
{
    CodeGen& codegen = *probe.codegen;
    CodeGen::CarriedValue carried[] = {{first.id, "hashEntry"}};
    uint32_t values[1] = {first.id}, phis[1];
    probe.values = values;
    codegen.loopWithValues("loopHashChain", first.isNotNull(), 1, carried, values, phis, [probe = &probe](LoopContext& loop) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *probe->codegen;
        IRPtr entry(&codegen, probe->values[0]);
        uint32_t nextBlock = codegen.createBlock(probe->probeAllMatches ? "checkCancellation" : "continueProbe");
        uint32_t doneBlock = loop.doneBlock();
        (*probe->candidate)(chainByteAddress(entry, chainTupleOffset), nextBlock, doneBlock);
        codegen.branch(probe->probeAllMatches ? nextBlock : doneBlock);
        codegen.setInsertBlock(nextBlock);
        if (probe->probeAllMatches && *probe->check) {
            HashTableProbeCheck record;
            (*probe->check)(record);
            if (record.flag.isPresent()) {
                IRUInt8 flag(&codegen, record.flag.atomicLoad(IRType(IRTypeKind::Int8)));
                codegen.branchIf(flag != IRUInt8(codegen, 0), record.block);
            }
        }
        IRPtr successor(&codegen, chainByteAddress(entry, chainNextOffset).load(chainPointerType()));
        IRPtr next = callChainFunctionIf(codegen, successor.isNotNull(), ChainingHashTable::Descriptors::lookupNext, {entry.id});
        probe->values[0] = next.id;
        return {next.isNotNull(), 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ChainingHashTableLogic::ChainingHashTableLogic(const HashTableConfig& config)
    : extraSlots(config.extraSlots()), probeAllMatches(config.probeAllMatches ? 1 : 0), filterProbes(config.filterProbes ? 1 : 0)
// The entry size is passed to every collect and insert
{
}
//---------------------------------------------------------------------------
uint64_t ChainingHashTableLogic::getTableSize() const
// The run-time record
{
    return sizeof(ChainingHashTable);
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateInit(IRPtr table) const
// The extra-slot count and whether a large table gets a filter
{
    CodeGen& codegen = *table.codegen;
    emitRuntimeCall(codegen, ChainingHashTable::Descriptors::init, {table.id, IRUInt32(codegen, extraSlots).id, IRUInt32(codegen, filterProbes).id});
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateDestroy(IRPtr table) const
// One call
{
    emitRuntimeCall(*table.codegen, ChainingHashTable::Descriptors::destroy, {table.id});
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateReinit(IRPtr table) const
// Through the virtual operations
{
    generateDestroy(table);
    generateInit(table);
}
//---------------------------------------------------------------------------
uint64_t ChainingHashTableLogic::getCollectorSize() const
// The run-time record
{
    return sizeof(ChainingHashTable::Collector);
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateCollectorInit(IRPtr collector) const
// One call
{
    emitRuntimeCall(*collector.codegen, ChainingHashTable::Collector::Descriptors::init, {collector.id});
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateCollectorDestroy(IRPtr collector) const
// One call
{
    emitRuntimeCall(*collector.codegen, ChainingHashTable::Collector::Descriptors::destroy, {collector.id});
}
//---------------------------------------------------------------------------
IRPtr ChainingHashTableLogic::generateCollect(IRPtr collector, IRUInt64 hash, IRUInt64 size) const
// The result is the tuple space
{
    return IRPtr(collector.codegen, emitRuntimeCall(*collector.codegen, ChainingHashTable::Collector::Descriptors::collect, {collector.id, hash.id, size.id}).id);
}
//---------------------------------------------------------------------------
IRPtr ChainingHashTableLogic::generateCollectOOD(IRPtr collector, uint32_t index, IRUInt64 size) const
// Size before index, as the run-time function takes them
{
    CodeGen& codegen = *collector.codegen;
    return IRPtr(&codegen, emitRuntimeCall(codegen, ChainingHashTable::Collector::Descriptors::collectOOD, {collector.id, size.id, IRUInt32(codegen, index).id}).id);
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generatePrepareForInsertEntries(IRPtr table, IRPtr states, uint32_t collectorOffset) const
// The offset is known while generating
{
    CodeGen& codegen = *table.codegen;
    emitRuntimeCall(codegen, ChainingHashTable::Descriptors::prepareForInsertEntries, {table.id, states.id, IRUInt32(codegen, collectorOffset).id});
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateInsertEntries(IRPtr table, IRPtr collector) const
// One call per worker
{
    emitRuntimeCall(*table.codegen, ChainingHashTable::Descriptors::insertEntries, {table.id, collector.id});
}
//---------------------------------------------------------------------------
IRPtr ChainingHashTableLogic::generateInsertStoring(IRPtr table, IRUInt64 hash, IRUInt64 size) const
// The run-time table grows when its entries outnumber its buckets
{
    return IRPtr(table.codegen, emitRuntimeCall(*table.codegen, ChainingHashTable::Descriptors::insertStoring, {table.id, hash.id, size.id}).id);
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateCreateTable(IRPtr table, IRUInt64 count) const
// One call
{
    emitRuntimeCall(*table.codegen, ChainingHashTable::Descriptors::createTable, {table.id, count.id});
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateLookup(IRPtr table, IRUInt64 hash, CheckCallback check, CandidateCallback candidate) const
// The tests inline, so that most probes of absent keys make no call: where
// the table may have a filter, the tag test of a table without ("noFilter")
// and the one behind the filter test ("filterTest", "filterPassed") are
// apart, so that a miss passes no join; a failed test branches past the
// whole probe, so that a miss merges no null entry and tests it again
{
    CodeGen& codegen = *table.codegen;
    ChainProbe probe{&codegen, nullptr, &check, &candidate, probeAllMatches != 0};
    uint32_t probeBlock = codegen.createBlock("then");
    uint32_t probed = codegen.createBlock("cont");
    auto testTags = [&]() { codegen.conditionalBranch(IRBool(&codegen, emitRuntimeCall(codegen, ChainingHashTable::Descriptors::couldContainByTags, {table.id, hash.id}).id), probeBlock, probed); };
    if (filterProbes) {
        uint32_t noFilter = codegen.createBlock("noFilter");
        uint32_t test = codegen.createBlock("filterTest");
        uint32_t passed = codegen.createBlock("filterPassed");
        IRPtr filter(&codegen, emitRuntimeCall(codegen, ChainingHashTable::Descriptors::getFilter, {table.id}).id);
        codegen.conditionalBranch(filter.isNotNull(), test, noFilter);
        codegen.setInsertBlock(noFilter);
        testTags();
        codegen.setInsertBlock(test);
        codegen.conditionalBranch(IRBool(&codegen, emitRuntimeCall(codegen, ChainingHashTable::Descriptors::couldContainByFilter, {table.id, hash.id}).id), passed, probed);
        codegen.setInsertBlock(passed);
    }
    testTags();
    codegen.setInsertBlock(probeBlock);
    emitChainProbe(probe, IRPtr(&codegen, emitRuntimeCall(codegen, ChainingHashTable::Descriptors::lookup, {table.id, hash.id}).id));
    codegen.branch(probed);
    codegen.setInsertBlock(probed);
}
//---------------------------------------------------------------------------
IRBool ChainingHashTableLogic::generateCouldContain(IRPtr table, IRUInt64 hash) const
// The tag test, behind the filter test where the table may have a filter
{
    const RuntimeFunctionDescriptor& test = filterProbes ? ChainingHashTable::Descriptors::couldContain : ChainingHashTable::Descriptors::couldContainByTags;
    return IRBool(table.codegen, emitRuntimeCall(*table.codegen, test, {table.id, hash.id}).id);
}
//---------------------------------------------------------------------------
IRBool ChainingHashTableLogic::generateCouldContainAhead(IRPtr table, IRUInt64 hash, bool filtered) const
// The filter alone, so that no test waits on the directory word (true where
// the table has none after all), else the tags
{
    const RuntimeFunctionDescriptor& test = filterProbes && filtered ? ChainingHashTable::Descriptors::couldContainByFilter : ChainingHashTable::Descriptors::couldContainByTags;
    return IRBool(table.codegen, emitRuntimeCall(*table.codegen, test, {table.id, hash.id}).id);
}
//---------------------------------------------------------------------------
bool ChainingHashTableLogic::prefetchesProbes() const
// Filter, directory and first entries
{
    return true;
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generatePrefetchProbes(IRPtr table, IRPtr hashes, IRUInt64 count, bool testsOnly) const
// One call for the batch
{
    emitRuntimeCall(*table.codegen, testsOnly ? ChainingHashTable::Descriptors::prefetchTests : ChainingHashTable::Descriptors::prefetchProbes, {table.id, hashes.id, count.id});
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateScanJobInit(IRPtr table, IRPtr job, IRUInt64 info) const
// An absent info is 0
{
    CodeGen& codegen = *table.codegen;
    IRUInt64 context = info.isPresent() ? info : IRUInt64(codegen, 0ull);
    emitRuntimeCall(codegen, ChainingHashTable::ScanJob::Descriptors::init, {job.id, table.id, context.id});
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateRangeScan(IRPtr begin, IRPtr end, IRUInt64 info, VisitCallback visit) const
// "Slots" over the directory words, "Entries" over each word's chain
{
    CodeGen& codegen = *begin.codegen;
    CodeGen::CarriedValue carried[] = {{begin.id, "slot"}};
    uint32_t slotValues[1] = {begin.id}, slotPhis[1], entryValues[1];
    ChainScan scan{&codegen, slotValues, entryValues, end, info, &visit, 0};
    codegen.loopWithValues("Slots", begin != end, 1, carried, slotValues, slotPhis, [scan = &scan](LoopContext& slots) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *scan->codegen;
        IRPtr slot(&codegen, scan->slotValues[0]);
        IRUInt64 word(&codegen, slot.load(IRType(IRTypeKind::Int64)));
        IRPtr head = IRPtr::fromUInt64(word >> uint64_t(16));
        scan->stopBlock = slots.doneBlock();
        CodeGen::CarriedValue entryCarried[] = {{head.id, "entry"}};
        uint32_t entryPhis[1];
        scan->entryValues[0] = head.id;
        codegen.loopWithValues("Entries", head.isNotNull(), 1, entryCarried, scan->entryValues, entryPhis, [scan](LoopContext&) -> CodeGen::LoopBodyResult {
            CodeGen& codegen = *scan->codegen;
            IRPtr entry(&codegen, scan->entryValues[0]);
            uint32_t cont = codegen.createBlock("continue");
            (*scan->visit)(chainByteAddress(entry, chainTupleOffset), cont, scan->stopBlock, scan->info);
            codegen.branch(cont);
            codegen.setInsertBlock(cont);
            IRPtr next(&codegen, chainByteAddress(entry, chainNextOffset).load(chainPointerType()));
            scan->entryValues[0] = next.id;
            return {next.isNotNull(), 0};
        });
        IRPtr nextSlot = slot.elementAt(1, IRType(IRTypeKind::Int64));
        scan->slotValues[0] = nextSlot.id;
        return {nextSlot != scan->end, 0};
    });
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateScanMorsel(IRPtr morsel, VisitCallback visit) const
// The morsel's range and info
{
    ScanMorselFields fields = loadScanMorsel(morsel, irTypeOfChainingHashTableScanMorsel());
    generateRangeScan(fields.from, fields.to, fields.info, visit);
}
//---------------------------------------------------------------------------
void ChainingHashTableLogic::generateIterate(IRPtr table, VisitCallback visit) const
// The whole directory, info 0
{
    CodeGen& codegen = *table.codegen;
    IRPtr begin(&codegen, emitRuntimeCall(codegen, ChainingHashTable::Descriptors::getBegin, {table.id}).id);
    IRPtr end(&codegen, emitRuntimeCall(codegen, ChainingHashTable::Descriptors::getEnd, {table.id}).id);
    generateRangeScan(begin, end, IRUInt64(codegen, 0ull), visit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

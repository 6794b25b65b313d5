#include "cts/codegen/algebra/tuples/RobinHoodHashTableLogic.hpp"
#include "cts/codegen/algebra/tuples/HashTableConfig.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Byte offset of the next pointer in a chained element
constexpr int32_t elementNextOffset = 8;
/// The bytes of the table's and the collector's parameter records that the run-time reads
constexpr uint64_t tableDescriptorBytes = offsetof(RobinHoodHashTable::Parameters, chained) + 1, collectorDescriptorBytes = offsetof(RobinHoodHashTable::CollectorParameters, chained) + 1;
static_assert(tableDescriptorBytes == 13 && offsetof(RobinHoodHashTable::Parameters, extraSlotCount) == 8);
static_assert(collectorDescriptorBytes == 9);
//---------------------------------------------------------------------------
/// The address offset bytes behind base
IRPtr elementByteAddress(IRPtr base, int64_t offset)
// Byte steps
{
    return base.elementAtValue(IRUInt64(*base.codegen, static_cast<uint64_t>(offset)), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// A named constant "descriptor" of the given bytes
IRPtr descriptorData(CodeGen& codegen, const void* bytes, uint64_t length)
// Global constant data
{
    static constexpr char name[] = "descriptor";
    return codegen.globalData(bytes, length, sizeof(name) - 1, name);
}
//---------------------------------------------------------------------------
/// The state of the probe loop while it is emitted
struct ElementProbe {
    /// The code generator
    CodeGen* codegen;
    /// The table
    IRPtr table;
    /// The carried element or chained entry
    uint32_t* values;
    /// The probe check
    HashTableLogic::CheckCallback* check;
    /// The candidate code
    HashTableLogic::CandidateCallback* candidate;
    /// The chained form: the probe goes on after a candidate
    bool chained;
    /// The tuple's offset in an element
    int64_t tupleOffset;
};
//---------------------------------------------------------------------------
/// The state of the element scan while it is emitted
struct ElementScan {
    /// The code generator
    CodeGen* codegen;
    /// The carried element
    uint32_t* values;
    /// The carried chain entry
    uint32_t* chainValues;
    /// Behind the last element
    IRPtr end;
    /// The info handed to the visits
    IRUInt64 info;
    /// The visit code
    HashTableLogic::VisitCallback* visit;
    /// The block that ends the scan
    uint32_t stopBlock;
    /// Bytes per element
    uint64_t elementSize;
    /// The chained form
    bool chained;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RobinHoodHashTableLogic::RobinHoodHashTableLogic(const HashTableConfig& config)
    : extraSlots(config.extraSlots()), chainDuplicates((config.probeAllMatches || config.oneExtraSlot || config.twoExtraSlots) ? 1 : 0)
// The chained form holds the next pointer behind the hash
{
    elementSize = ((config.entrySize + 7) & ~uint64_t(7)) + (chainDuplicates ? 16 : 8);
}
//---------------------------------------------------------------------------
uint64_t RobinHoodHashTableLogic::getTableSize() const
// The run-time record
{
    return sizeof(RobinHoodHashTable);
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateInit(IRPtr table) const
// The 13-byte descriptor {elementSize, extraSlots, chained}
{
    CodeGen& codegen = *table.codegen;
    uint8_t bytes[tableDescriptorBytes];
    using Parameters = RobinHoodHashTable::Parameters;
    std::memcpy(bytes + offsetof(Parameters, entrySize), &elementSize, sizeof(Parameters::entrySize));
    std::memcpy(bytes + offsetof(Parameters, extraSlotCount), &extraSlots, sizeof(Parameters::extraSlotCount));
    bytes[offsetof(Parameters, chained)] = chainDuplicates;
    emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::init, {table.id, descriptorData(codegen, bytes, sizeof(bytes)).id});
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateDestroy(IRPtr table) const
// One call
{
    emitRuntimeCall(*table.codegen, RobinHoodHashTable::Descriptors::destroy, {table.id});
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateReinit(IRPtr table) const
// Destroy, then init
{
    generateDestroy(table);
    generateInit(table);
}
//---------------------------------------------------------------------------
uint64_t RobinHoodHashTableLogic::getCollectorSize() const
// The run-time record
{
    return sizeof(RobinHoodHashTable::Collector);
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateCollectorInit(IRPtr collector) const
// The 9-byte descriptor {elementSize, chained}
{
    CodeGen& codegen = *collector.codegen;
    uint8_t bytes[collectorDescriptorBytes];
    using Parameters = RobinHoodHashTable::CollectorParameters;
    std::memcpy(bytes + offsetof(Parameters, entrySize), &elementSize, sizeof(Parameters::entrySize));
    bytes[offsetof(Parameters, chained)] = chainDuplicates;
    emitRuntimeCall(codegen, RobinHoodHashTable::Collector::Descriptors::init, {collector.id, descriptorData(codegen, bytes, sizeof(bytes)).id});
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateCollectorDestroy(IRPtr collector) const
// One call
{
    emitRuntimeCall(*collector.codegen, RobinHoodHashTable::Collector::Descriptors::destroy, {collector.id});
}
//---------------------------------------------------------------------------
IRPtr RobinHoodHashTableLogic::generateCollect(IRPtr collector, IRUInt64 hash, IRUInt64 /*size*/) const
// Every element has elementSize bytes
{
    return IRPtr(collector.codegen, emitRuntimeCall(*collector.codegen, RobinHoodHashTable::Collector::Descriptors::collect, {collector.id, hash.id}).id);
}
//---------------------------------------------------------------------------
IRPtr RobinHoodHashTableLogic::generateCollectOOD(IRPtr collector, uint32_t index, IRUInt64 /*size*/) const
// The stored hash 2i + 1 keeps the entry out of every probe
{
    CodeGen& codegen = *collector.codegen;
    return IRPtr(&codegen, emitRuntimeCall(codegen, RobinHoodHashTable::Collector::Descriptors::collectOOD, {collector.id, IRUInt32(codegen, index).id}).id);
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generatePrepareForInsertEntries(IRPtr table, IRPtr states, uint32_t collectorOffset) const
// The offset is known while generating
{
    CodeGen& codegen = *table.codegen;
    emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::prepareForInsertEntries, {table.id, states.id, IRUInt32(codegen, collectorOffset).id});
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateInsertEntries(IRPtr table, IRPtr collector) const
// One call per worker
{
    emitRuntimeCall(*table.codegen, RobinHoodHashTable::Descriptors::insertEntries, {table.id, collector.id});
}
//---------------------------------------------------------------------------
IRPtr RobinHoodHashTableLogic::generateInsertStoring(IRPtr table, IRUInt64 hash, IRUInt64 size) const
// The size check first: without it the run-time grows only a full table,
// so a table that outgrows its estimate would probe ever longer runs
{
    CodeGen& codegen = *table.codegen;
    emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::checkSize, {table.id});
    return IRPtr(&codegen, emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::insertStoring, {table.id, hash.id, size.id}).id);
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateCreateTable(IRPtr table, IRUInt64 count) const
// One call
{
    emitRuntimeCall(*table.codegen, RobinHoodHashTable::Descriptors::createTable, {table.id, count.id});
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateLookup(IRPtr table, IRUInt64 hash, CheckCallback check, CandidateCallback candidate) const
// "loopHashEntries" over the elements or chained entries of the hash, carrying "hashEntry"
{
    CodeGen& codegen = *table.codegen;
    IRPtr first(&codegen, emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::lookup, {table.id, hash.id}).id);
    CodeGen::CarriedValue carried[] = {{first.id, "hashEntry"}};
    uint32_t values[1] = {first.id}, phis[1];
    ElementProbe probe{&codegen, table, values, &check, &candidate, chainDuplicates != 0, tupleOffset()};
    codegen.loopWithValues("loopHashEntries", first.isNotNull(), 1, carried, values, phis, [probe = &probe](LoopContext& loop) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *probe->codegen;
        IRPtr entry(&codegen, probe->values[0]);
        uint32_t nextBlock = codegen.createBlock(probe->chained ? "checkCancellation" : "continueProbe");
        uint32_t doneBlock = loop.doneBlock();
        (*probe->candidate)(elementByteAddress(entry, probe->tupleOffset), nextBlock, doneBlock);
        codegen.branch(probe->chained ? nextBlock : doneBlock);
        codegen.setInsertBlock(nextBlock);
        if (probe->chained && *probe->check) {
            HashTableProbeCheck record;
            (*probe->check)(record);
            if (record.flag.isPresent()) {
                IRUInt8 flag(&codegen, record.flag.atomicLoad(IRType(IRTypeKind::Int8)));
                codegen.branchIf(flag != IRUInt8(codegen, 0), record.block);
            }
        }
        IRPtr next(&codegen, emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::lookupNext, {probe->table.id, entry.id}).id);
        probe->values[0] = next.id;
        return {next.isNotNull(), 0};
    });
}
//---------------------------------------------------------------------------
IRBool RobinHoodHashTableLogic::generateCouldContain(IRPtr table, IRUInt64 hash) const
// No cheaper test than the lookup itself
{
    IRPtr found(table.codegen, emitRuntimeCall(*table.codegen, RobinHoodHashTable::Descriptors::lookup, {table.id, hash.id}).id);
    return found.isNotNull();
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateScanJobInit(IRPtr table, IRPtr job, IRUInt64 info) const
// An absent info is 0
{
    CodeGen& codegen = *table.codegen;
    IRUInt64 context = info.isPresent() ? info : IRUInt64(codegen, 0ull);
    emitRuntimeCall(codegen, RobinHoodHashTable::ScanJob::Descriptors::init, {job.id, table.id, context.id});
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateElementScan(IRPtr begin, IRPtr end, IRUInt64 info, VisitCallback visit) const
// "Entries" over the elements, "Chain" over an occupied element's chain in the chained form
{
    CodeGen& codegen = *begin.codegen;
    CodeGen::CarriedValue carried[] = {{begin.id, "entry"}};
    uint32_t values[1] = {begin.id}, phis[1], chainValues[1];
    ElementScan scan{&codegen, values, chainValues, end, info, &visit, 0, elementSize, chainDuplicates != 0};
    codegen.loopWithValues("Entries", begin != end, 1, carried, values, phis, [scan = &scan](LoopContext& elements) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *scan->codegen;
        IRPtr element(&codegen, scan->values[0]);
        scan->stopBlock = elements.doneBlock();
        uint32_t occupied = codegen.createBlock("occupied");
        uint32_t nextElement = codegen.createBlock("nextElement");
        IRUInt64 storedHash(&codegen, element.load(IRType(IRTypeKind::Int64)));
        codegen.conditionalBranch(storedHash != IRUInt64(codegen, 0ull), occupied, nextElement);
        codegen.setInsertBlock(occupied);
        if (scan->chained) {
            CodeGen::CarriedValue chainCarried[] = {{element.id, "iter"}};
            uint32_t chainPhis[1];
            scan->chainValues[0] = element.id;
            codegen.loopWithValues("Chain", IRBool(codegen, true), 1, chainCarried, scan->chainValues, chainPhis, [scan](LoopContext&) -> CodeGen::LoopBodyResult {
                CodeGen& codegen = *scan->codegen;
                IRPtr iter(&codegen, scan->chainValues[0]);
                uint32_t cont = codegen.createBlock("continue");
                (*scan->visit)(elementByteAddress(iter, 16), cont, scan->stopBlock, scan->info);
                codegen.branch(cont);
                codegen.setInsertBlock(cont);
                IRPtr next(&codegen, elementByteAddress(iter, elementNextOffset).load(IRType(IRTypeKind::Int8, 1)));
                scan->chainValues[0] = next.id;
                return {next.isNotNull(), 0};
            });
        } else {
            (*scan->visit)(elementByteAddress(element, 8), nextElement, scan->stopBlock, scan->info);
        }
        codegen.branch(nextElement);
        codegen.setInsertBlock(nextElement);
        IRPtr next = elementByteAddress(element, static_cast<int64_t>(scan->elementSize));
        scan->values[0] = next.id;
        return {next != scan->end, 0};
    });
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateScanMorsel(IRPtr morsel, VisitCallback visit) const
// The morsel's range and info
{
    ScanMorselFields fields = loadScanMorsel(morsel, irTypeOfRobinHoodHashTableScanMorsel());
    generateElementScan(fields.from, fields.to, fields.info, visit);
}
//---------------------------------------------------------------------------
void RobinHoodHashTableLogic::generateIterate(IRPtr table, VisitCallback visit) const
// The whole element array, info 0
{
    CodeGen& codegen = *table.codegen;
    IRPtr begin(&codegen, emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::getBegin, {table.id}).id);
    IRPtr end(&codegen, emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::getEnd, {table.id}).id);
    generateElementScan(begin, end, IRUInt64(codegen, 0ull), visit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Emits the IR that builds, probes, scans and merges hash tables, by joining a tuple layout, which
 * knows where values lie, with a table logic, which knows where entries lie. A setup call comes
 * first, because it creates both and fixes the key types and collations that the emitting methods
 * read. Keys then take one path: keyRecords casts them to the key types, hashOf hashes the cast
 * records, and compareKeys checks a candidate's stored keys against the probe keys. Keys that do
 * not convert travel beside this as a failure condition, on which collecting and guarded probes
 * branch. An entry is the tuple followed by the extra payload.
 */
#include "cts/codegen/algebra/tuples/HashTableHolder.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/codegen/algebra/tuples/ChainingHashTableLogic.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/tuples/HashTableConfig.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The value flag of loaded values that the holder compares itself
constexpr uint8_t loadedValueFlag = 1;
//---------------------------------------------------------------------------
/// The byte pointer of a tuple
IRBytePtr tuplePointer(IRPtr tuple)
// Offset 0
{
    return IRBytePtr(tuple.codegen, tuple.id, 0);
}
//---------------------------------------------------------------------------
/// What the candidate adaptor of a probe needs
struct ProbeAdaptor {
    /// The holder
    const HashTableHolder* holder;
    /// The probe keys in the key types, by key position
    const SQLValue* keys;
    /// The collations by key position
    const Collation* collations;
    /// The flag of the loaded values
    uint8_t valueFlag;
    /// The caller's candidate code
    HashTableHolder::EntryCallback* candidate;
};
//---------------------------------------------------------------------------
/// What the visit adaptor of a scan needs
struct ScanAdaptor {
    /// The holder
    const HashTableHolder* holder;
    /// The caller's visit code
    HashTableHolder::EntryCallback* visit;
};
//---------------------------------------------------------------------------
/// What find-or-insert and merge-into need in their candidate adaptor
struct MatchAdaptor {
    /// The holder of the probed table
    const HashTableHolder* holder;
    /// The probe keys in the key types, by key position
    const SQLValue* keys;
    /// The collations by key position
    const Collation* collations;
    /// The one-byte found flag in the current frame
    IRPtr found;
    /// The source entry's extra payload (merge-into only)
    IRPtr sourcePayload;
    /// The code on a match's extra payload (find-or-insert)
    HashTableHolder::PayloadCallback* onFound;
    /// The code on a match's and the source's extra payloads (merge-into)
    HashTableHolder::MergeCallback* onMerge;
};
//---------------------------------------------------------------------------
/// What a conditional probe needs
struct GuardedProbe {
    /// The holder
    const HashTableHolder* holder;
    /// The table
    IRPtr table;
    /// The hash records
    const std::vector<PackedValue>* records;
    /// The probe check
    HashTableLogic::CheckCallback* check;
    /// The candidate adaptor
    HashTableLogic::CandidateCallback* candidate;
};
//---------------------------------------------------------------------------
/// The values of records
std::vector<SQLValue> recordValues(const std::vector<PackedValue>& records)
// In order
{
    // Position i of the result is key i in its cast form, so the values can be indexed together
    // with keyTypes and keyCollations.
    std::vector<SQLValue> values;
    values.reserve(records.size());
    for (auto& record : records) values.push_back(record.value);
    return values;
}
//---------------------------------------------------------------------------
/// The hash of records
IRUInt64 hashOf(CodeGen& codegen, const std::vector<PackedValue>& records)
// Mode 1: the hash-table form
{
    // Collecting, probing and inserting all hash through here, on records already in the key
    // types. A different form or another cast on one side would give equal keys different hashes,
    // and probes would miss them.
    return IRUInt64(&codegen, generateValuePacking(codegen, records.data(), static_cast<uint32_t>(records.size()), true).id);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
HashTableHolder::HashTableHolder() = default;
//---------------------------------------------------------------------------
HashTableHolder::~HashTableHolder() = default;
//---------------------------------------------------------------------------
void HashTableHolder::computeLayout(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate, bool storeInKeyTypes)
// Key types and collations by key position; the layout's keys first
{
    // Cleared first, because the loop appends and position i must stay key i when a holder is set
    // up again.
    keyTypes.clear();
    keyCollations.clear();
    std::vector<TupleLayout::Key> attributes;
    attributes.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        const Key& key = keys[index];
        // The stored type may differ from the key type. A key whose expression has type A and
        // whose key type is B is stored as B with storeInKeyTypes and as A without, while keyTypes
        // holds B either way; compareKeys bridges the difference.
        attributes.push_back({key.expression, storeInKeyTypes ? key.type : key.expression->getType()});
        keyTypes.push_back(key.type);
        keyCollations.push_back(key.collation);
    }
    auto newLayout = std::make_unique<TupleLayout>();
    newLayout->computeLayout(attributes.data(), count, payload, deduplicate);
    layout = std::move(newLayout);
}
//---------------------------------------------------------------------------
void HashTableHolder::setup(const Key* keys, uint32_t count, const IUSet& payload, const Setup& setup)
// Keys that must keep their value even when they do not convert are stored in their own types
{
    // Plain mode leaves out rows whose keys fail to convert, so what it stores fits the key types.
    // The other modes keep such rows for scans and therefore need the original value.
    computeLayout(keys, count, payload, setup.deduplicate, setup.mode == Mode::Plain);
    extraPayloadSize = setup.extraPayloadSize;
    mode = setup.mode;
    duplicates = setup.duplicates;
    HashTableConfig config;
    // getEntrySize reads the layout and extraPayloadSize, so both must be set before this line.
    config.entrySize = getEntrySize();
    // Outside Plain mode the probe goes on after a match even when the setup declares no
    // duplicates.
    config.probeAllMatches = (setup.duplicates || setup.mode != Mode::Plain) ? 1 : 0;
    config.oneExtraSlot = setup.mode != Mode::Plain ? 1 : 0;
    // KeepNullKeys sets both slot flags, and extraSlots() lets the second win: Plain gives 0
    // slots, KeepNullKeys 2, and other modes 1. collect relies on these counts when it picks slot
    // 0 or 1.
    config.twoExtraSlots = setup.mode == Mode::KeepNullKeys ? 1 : 0;
    config.filterProbes = setup.filterProbes ? 1 : 0;
    logic = createHashTableLogic(config);
}
//---------------------------------------------------------------------------
void HashTableHolder::setupGroupingSets(const Key* keys, uint32_t count, const IUSet& payload, uint64_t extraPayloadSize, bool deduplicate)
// Whatever the setting says: serial chaining tables that grow
{
    // Storing in the key types lets storeKeys write the cast probe keys as they are, and
    // compareKeys then has nothing to cast.
    computeLayout(keys, count, payload, deduplicate, true);
    this->extraPayloadSize = extraPayloadSize;
    mode = Mode::Plain;
    duplicates = false;
    HashTableConfig config;
    config.entrySize = getEntrySize();
    // Set although duplicates is false, so the probe code continues past a match. filterProbes
    // keeps its default of 0, which leaves the probes with the tag test alone.
    config.probeAllMatches = 1;
    config.oneExtraSlot = 1;
    logic = std::make_unique<ChainingHashTableLogic>(config);
}
//---------------------------------------------------------------------------
uint64_t HashTableHolder::getEntrySize() const
// Tuple and extra payload
{
    // A layout of 24 bytes with 8 bytes of extra payload gives entries of 32 bytes, the payload
    // starting at offset 24. The entry header of the table is not counted.
    return layout->getSize() + extraPayloadSize;
}
//---------------------------------------------------------------------------
IRUInt64 HashTableHolder::entrySizeValue(CodeGen& codegen) const
// A constant
{
    return IRUInt64(codegen, getEntrySize());
}
//---------------------------------------------------------------------------
IRPtr HashTableHolder::payloadOf(IRPtr tuple) const
// Behind the tuple
{
    // The offset is the layout size, the same figure getEntrySize starts from, so the extra
    // payload fills the end of the tuple space exactly. It must fit a signed 32-bit value.
    return tuple.elementAt(static_cast<int32_t>(layout->getSize()), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
std::vector<PackedValue> HashTableHolder::keyRecords(const SQLValue* keys, IRBool& failure) const
// A NULL never converts to a key type that is not nullable, whatever the cast says
{
    // The result has one record per key position, in order. The failure is both input and output:
    // conditions are or-ed onto what the caller passes in, and it stays absent if no key can fail.
    std::vector<PackedValue> records;
    records.reserve(keyTypes.size());
    for (uint32_t position = 0; position < keyTypes.size(); ++position) {
        const SQLValue& key = keys[position];
        IRBool failed;
        SQLValue cast = castValueChecked(key, keyTypes[position], failed);
        failure = failure.orIfPresent(failed);
        // A NULL for a key type without NULL becomes part of the failure, and the flag is then
        // dropped from the cast value. The record thus has the non-nullable form that stored keys
        // are hashed in, and its value means something only where the failure is false. A nullable
        // key type keeps its flag, and its NULLs are hashed like other values.
        if (!typeword::isNullable(keyTypes[position]) && key.isNull != SQLValue::noValue) {
            failure = failure.orIfPresent(IRBool(key.codegen, key.isNull));
            cast.isNull = SQLValue::noValue;
        }
        records.push_back({cast, keyCollations[position]});
    }
    return records;
}
//---------------------------------------------------------------------------
IRUInt64 HashTableHolder::hashKeys(const SQLValue* keys, IRBool& failure) const
// The records' packing
{
    std::vector<PackedValue> records = keyRecords(keys, failure);
    // At least one key is required, since the code generator is taken from keys[0]. The hash is
    // computed even where a key fails, so the caller has to test the failure before relying on it.
    return hashOf(*keys[0].codegen, records);
}
//---------------------------------------------------------------------------
void HashTableHolder::compareKeys(IRPtr tuple, SQLValueVector& values, const SQLValue* keys, uint8_t valueFlag, uint32_t mismatch) const
// Stored keys in their own types are compared in the key types; they converted when stored
{
    // The loaded keys stay in the caller's values, so lookup can add the payload to the same
    // vector without loading the keys again.
    layout->loadKeys(values, valueFlag, tuplePointer(tuple));
    SQLValueVector stored = layout->keyValues(values);
    // This happens when the layout keeps the original types, that is, outside Plain mode. Entries
    // whose keys did not convert sit in the extra slots, which probes do not return, so the cast
    // sees convertible values.
    for (uint32_t position = 0; position < stored.size(); ++position)
        if (stored[position].type != keyTypes[position]) stored[position] = castValue(stored[position], keyTypes[position], 2);
    // Unequal keys leave for the mismatch block. Code emitted after this call therefore runs for a
    // match, which is what the candidate callbacks build on.
    combineConditions(stored.data(), keys, keyCollations.data(), static_cast<uint32_t>(stored.size()), mismatch);
}
//---------------------------------------------------------------------------
void HashTableHolder::storeKeys(const SQLValue* keys, IRPtr tuple) const
// Key positions that share an attribute give it the same value
{
    // keyOrder maps a key position to its attribute, and several positions may share one. With
    // keyOrder {0, 1, 0}, three keys fill two attributes, and position 2 writes attribute 0 last.
    std::vector<SQLValue> attributes(layout->keyCount);
    for (uint32_t position = 0; position < layout->keyOrder.size(); ++position) attributes[layout->keyOrder[position]] = keys[position];
    layout->keyRow.storeRow(attributes.data(), tuplePointer(tuple));
}
//---------------------------------------------------------------------------
void HashTableHolder::collect(ConsumerContext& context, IRPtr collector, IRBool* nullKeyCondition, PayloadCallback payload, SQLValueVector* keyValues, IRPtr sharedStrings) const
// Everything is evaluated before the branches, so that owned strings are freed on every path
{
    CodeGen& codegen = *collector.codegen;
    TransientValueVector values;
    layout->prepareValues(context, values);
    // A chaining table takes the entry size with each call; for other kinds an absent value is
    // passed instead.
    IRUInt64 size = logic->getKind() == HashTableKind::Chaining ? entrySizeValue(codegen) : IRUInt64();
    uint32_t keyCount = getKeyCount();
    IRPtr tuple;
    if (mode == Mode::Plain) {
        IRBool failure, nullKeys;
        layout->evaluateKeysStrict(context, values, failure, &nullKeys);
        layout->evaluatePayload(context, values);
        // A NULL must not be stored as a value of a key type without NULL
        for (uint32_t position = 0; position < keyCount; ++position) {
            // The strict evaluation already reports its own NULL condition. This adds the NULL
            // flags still left on values whose key type has none, so that nullKeys covers both.
            const SQLValue& key = layout->valueSlot(values, position).value;
            if (!typeword::isNullable(keyTypes[position]) && key.isNull != SQLValue::noValue) nullKeys = nullKeys.orIfPresent(IRBool(&codegen, key.isNull));
        }
        // Handed out before it is merged into the failure, so the caller can tell a NULL key from
        // one that did not convert. Both kinds of row are left out below.
        if (nullKeyCondition) *nullKeyCondition = nullKeys;
        failure = failure.orIfPresent(nullKeys);
        std::vector<PackedValue> records;
        for (uint32_t position = 0; position < keyCount; ++position) {
            SQLValue key = layout->valueSlot(values, position).value;
            // The records are used where no such NULL occurred, so the flag carries nothing there.
            // Dropping it gives the same record form as keyRecords, and with it the same hash a
            // probe computes.
            if (!typeword::isNullable(keyTypes[position])) key.isNull = SQLValue::noValue;
            records.push_back({key, keyCollations[position]});
        }
        if (keyValues) {
            std::vector<SQLValue> recorded = recordValues(records);
            *keyValues = SQLValueVector(recorded.begin(), recorded.end());
        }
        auto store = [&]() {
            // Hashing sits inside the lambda, so it is emitted in the store block and skipped for
            // rows that are left out. The entry must be allocated before the tuple and its extra
            // payload can be written.
            IRPtr stored = logic->generateCollect(collector, hashOf(codegen, records), size);
            layout->storeTuple(values, tuplePointer(stored), sharedStrings);
            payload(payloadOf(stored));
        };
        // A failure that is absent or has the constant value 2 needs no test, so the store is
        // emitted straight. With the constant value 1 no store code is emitted at all. Anything
        // else is decided at run time by the branch below.
        if (!failure.isPresent() || failure.constantValue() == 2) {
            store();
        } else if (failure.constantValue() != 1) {
            uint32_t storeBlock = codegen.createBlock("then"), cont = codegen.createBlock("cont");
            codegen.conditionalBranch(failure, cont, storeBlock);
            codegen.setInsertBlock(storeBlock);
            store();
            codegen.branch(cont);
            codegen.setInsertBlock(cont);
        }
        return;
    }
    // From here on every row is stored, and a failing key only changes where its entry goes. This
    // is why the keys are evaluated without the strict form used above.
    layout->evaluateKeys(context, values);
    layout->evaluatePayload(context, values);
    IRBool nullKeys;
    std::vector<SQLValue> keys;
    for (uint32_t position = 0; position < keyCount; ++position) {
        const SQLValue& key = layout->valueSlot(values, position).value;
        // These are the values as evaluated, before the cast. They also go to keyValues below,
        // whereas Plain mode hands out its records' values.
        keys.push_back(key);
        if (!typeword::isNullable(keyTypes[position]) && key.isNull != SQLValue::noValue) nullKeys = nullKeys.orIfPresent(IRBool(&codegen, key.isNull));
    }
    if (nullKeyCondition) *nullKeyCondition = nullKeys;
    IRBool failure;
    std::vector<PackedValue> records = keyRecords(keys.data(), failure);
    if (keyValues) *keyValues = SQLValueVector(keys.begin(), keys.end());
    auto regular = [&]() -> IRPtr {
        // A key that does not convert goes to extra slot 0, where scans find it and probes do not.
        // The hash is computed in the other arm alone, since it has no meaning for a failed key.
        return conditionalValue(
            codegen, failure, [&]() { return logic->generateCollectOOD(collector, 0, size); }, [&]() { return logic->generateCollect(collector, hashOf(codegen, records), size); });
    };
    // The NULL test has to come first, because keyRecords counts the same NULLs as failures and
    // they would otherwise land in slot 0. For a key type without NULL, a NULL goes to slot 1, an
    // inconvertible value to slot 0, and a good value into its hash chain. A row with both
    // problems goes to slot 1.
    if (mode == Mode::KeepNullKeys)
        tuple = conditionalValue(
            codegen, nullKeys, [&]() { return logic->generateCollectOOD(collector, 1, size); }, regular);
    else
        tuple = regular();
    // The paths have joined again with one tuple pointer, so the storing code is emitted once for
    // all slots.
    layout->storeTuple(values, tuplePointer(tuple), sharedStrings);
    payload(payloadOf(tuple));
}
//---------------------------------------------------------------------------
void HashTableHolder::lookup(IRPtr table, const SQLValue* keys, HashTableLogic::CheckCallback check, EntryCallback candidate, uint8_t valueFlag) const
// A probe key that does not convert finds nothing and raises nothing
{
    CodeGen& codegen = *table.codegen;
    IRBool failure;
    std::vector<PackedValue> records = keyRecords(keys, failure);
    std::vector<SQLValue> probeKeys = recordValues(records);
    // The callback below holds just the address of this adaptor, which lives in this frame. It
    // must therefore not be called after lookup returns; the same holds for the other adaptors.
    ProbeAdaptor adaptor{this, probeKeys.data(), keyCollations.data(), valueFlag, &candidate};
    HashTableLogic::CandidateCallback onCandidate([adaptor = &adaptor](IRPtr tuple, uint32_t nextBlock, uint32_t doneBlock) {
        const HashTableHolder& holder = *adaptor->holder;
        SQLValueVector values;
        // Comparing before loading the payload means that a candidate with the same hash but other
        // keys costs no payload load. The payload row begins where the key row ends.
        holder.compareKeys(tuple, values, adaptor->keys, adaptor->valueFlag, nextBlock);
        holder.layout->loadPayload(values, adaptor->valueFlag, holder.layout->keyRow.nextRow(tuplePointer(tuple)));
        Entry entry;
        entry.values = &values;
        entry.payload = holder.payloadOf(tuple);
        entry.nextBlock = nextBlock;
        entry.doneBlock = doneBlock;
        (*adaptor->candidate)(entry);
    });
    GuardedProbe probe{this, table, &records, &check, &onCandidate};
    auto emit = [](GuardedProbe& probe) {
        CodeGen& codegen = *probe.table.codegen;
        // The hash is computed here rather than by the caller, so it lands in the guarded block
        // and is skipped when a key fails.
        probe.holder->logic->generateLookup(probe.table, hashOf(codegen, *probe.records), *probe.check, *probe.candidate);
    };
    if (!failure.isPresent() || failure.constantValue() == 2) {
        emit(probe);
    } else if (failure.constantValue() != 1) {
        // At run time a failing key jumps past the whole probe, so the candidate code does not run
        // for it. Both paths meet in cont, where the caller's later code is placed.
        uint32_t probeBlock = codegen.createBlock("then"), cont = codegen.createBlock("cont");
        codegen.conditionalBranch(failure, cont, probeBlock);
        codegen.setInsertBlock(probeBlock);
        emit(probe);
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
    }
}
//---------------------------------------------------------------------------
IRBool HashTableHolder::couldContain(IRPtr table, const SQLValue* keys) const
// The logic's full test
{
    return guardedTest(table, keys, [&](IRUInt64 hash) { return logic->generateCouldContain(table, hash); });
}
//---------------------------------------------------------------------------
IRBool HashTableHolder::couldContainAhead(IRPtr table, const SQLValue* keys, bool filtered) const
// The logic's test ahead
{
    return guardedTest(table, keys, [&](IRUInt64 hash) { return logic->generateCouldContainAhead(table, hash, filtered); });
}
//---------------------------------------------------------------------------
IRBool HashTableHolder::guardedTest(IRPtr table, const SQLValue* keys, const std::function<IRBool(IRUInt64 hash)>& test) const
// False on the path where a key does not convert
{
    CodeGen& codegen = *table.codegen;
    IRBool failure;
    std::vector<PackedValue> records = keyRecords(keys, failure);
    // The two constant cases need no control flow: either the test is emitted directly, or the
    // answer is a constant false and no hash is computed.
    if (!failure.isPresent() || failure.constantValue() == 2) return test(hashOf(codegen, records));
    if (failure.constantValue() == 1) return IRBool(codegen, false);
    // The phi below needs the block that each edge really comes from, so this one is read before
    // the branch moves the insertion point.
    uint32_t entry = codegen.currentBlock();
    uint32_t testBlock = codegen.createBlock("then"), cont = codegen.createBlock("cont");
    codegen.conditionalBranch(failure, cont, testBlock);
    codegen.setInsertBlock(testBlock);
    IRBool result = test(hashOf(codegen, records));
    // Read again after the test, because the test may have opened blocks of its own; testBlock
    // need not be the one that branches to cont.
    uint32_t tested = codegen.currentBlock();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    return IRBool(&codegen, codegen.phi2(entry, IRBool(codegen, false).id, tested, result.id));
}
//---------------------------------------------------------------------------
void HashTableHolder::scanMorsel(IRPtr morsel, EntryCallback visit) const
// Every entry's whole tuple, with the morsel's info
{
    ScanAdaptor adaptor{this, &visit};
    logic->generateScanMorsel(morsel, [adaptor = &adaptor](IRPtr tuple, uint32_t nextBlock, uint32_t stopBlock, IRUInt64 info) {
        const HashTableHolder& holder = *adaptor->holder;
        // The vector lives for one callback and the entry points to it, so visit must not keep the
        // entry. The values have the layout's stored types, which outside Plain mode can differ
        // from the key types.
        SQLValueVector values;
        holder.layout->loadTuple(values, loadedValueFlag, tuplePointer(tuple));
        Entry entry{&values, holder.payloadOf(tuple), nextBlock, stopBlock, info};
        (*adaptor->visit)(entry);
    });
}
//---------------------------------------------------------------------------
void HashTableHolder::iterate(IRPtr table, EntryCallback visit) const
// Every entry's whole tuple, info 0
{
    ScanAdaptor adaptor{this, &visit};
    logic->generateIterate(table, [adaptor = &adaptor](IRPtr tuple, uint32_t nextBlock, uint32_t stopBlock, IRUInt64 info) {
        const HashTableHolder& holder = *adaptor->holder;
        SQLValueVector values;
        // Keys and payload are loaded without any comparison, so entries of the extra slots reach
        // the visitor as well.
        holder.layout->loadTuple(values, loadedValueFlag, tuplePointer(tuple));
        Entry entry{&values, holder.payloadOf(tuple), nextBlock, stopBlock, info};
        (*adaptor->visit)(entry);
    });
}
//---------------------------------------------------------------------------
void HashTableHolder::findOrInsert(IRPtr table, const SQLValue* keys, PayloadCallback found, PayloadCallback init, InlineCallback<32, void()> prepare) const
// The found flag lives in the current frame, so concurrent runs never share it
{
    CodeGen& codegen = *table.codegen;
    const IRType byteType(IRTypeKind::Int8);
    // A variable in memory carries the result out of the probe loop: the candidate code sets it
    // inside, and the code after the loop reads it. It has to be cleared before the lookup, since
    // a probe without a match never writes it.
    IRVariable foundFlag(codegen, byteType, "found");
    foundFlag.store(IRUInt8(codegen, 0));
    IRBool failure;
    std::vector<PackedValue> records = keyRecords(keys, failure);
    std::vector<SQLValue> probeKeys = recordValues(records);
    // Computed once and used for both the probe and the insertion, so a new entry lands where the
    // next probe for the same keys looks.
    IRUInt64 hash = hashOf(codegen, records);
    MatchAdaptor adaptor{this, probeKeys.data(), keyCollations.data(), foundFlag.pointer(), IRPtr(), &found, nullptr};
    logic->generateLookup(table, hash, HashTableLogic::CheckCallback(), [adaptor = &adaptor](IRPtr tuple, uint32_t nextBlock, uint32_t) {
        const HashTableHolder& holder = *adaptor->holder;
        SQLValueVector values;
        // A mismatch moves on to the next candidate before found runs or the flag is set. On a
        // match the flag is stored after the found code and in whichever block that code ends.
        holder.compareKeys(tuple, values, adaptor->keys, loadedValueFlag, nextBlock);
        (*adaptor->onFound)(holder.payloadOf(tuple));
        adaptor->found.store(IRType(IRTypeKind::Int8), IRUInt8(*tuple.codegen, 1));
    });
    IRUInt8 wasFound(&codegen, foundFlag.load());
    uint32_t insertBlock = codegen.createBlock("then"), cont = codegen.createBlock("cont");
    codegen.conditionalBranch(wasFound == IRUInt8(codegen, 0), insertBlock, cont);
    codegen.setInsertBlock(insertBlock);
    // Emitted in the insert block before the entry is allocated, so it runs for new keys alone.
    if (prepare) prepare();
    IRPtr tuple = logic->generateInsertStoring(table, hash, entrySizeValue(codegen));
    // The cast probe keys are written without conversion, so the layout must store keys in the key
    // types. Only the key row is filled here; init has to set the extra payload, which later
    // matches read.
    storeKeys(probeKeys.data(), tuple);
    init(payloadOf(tuple));
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
}
//---------------------------------------------------------------------------
void HashTableHolder::mergeInto(const HashTableHolder& source, IRPtr sourceTable, const HashTableHolder& target, IRPtr targetTable, MergeCallback merge, MergeCallback init)
// One loop over the source; each entry is found in or added to the target
{
    // Bundled so that the loop callback captures a single pointer. The state stays valid because
    // the iteration is emitted before this function returns.
    struct MergeState {
        const HashTableHolder* source;
        const HashTableHolder* target;
        IRPtr targetTable;
        MergeCallback* merge;
        MergeCallback* init;
    } state{&source, &target, targetTable, &merge, &init};
    source.logic->generateIterate(sourceTable, [state = &state](IRPtr sourceTuple, uint32_t, uint32_t, IRUInt64) {
        CodeGen& codegen = *sourceTuple.codegen;
        const HashTableHolder& target = *state->target;
        SQLValueVector loaded;
        // The keys are loaded by the source's layout, and keyValues puts them back in key position
        // order. Source and target must therefore have the same number of keys in the same order.
        state->source->layout->loadKeys(loaded, loadedValueFlag, tuplePointer(sourceTuple));
        SQLValueVector sourceKeys = state->source->layout->keyValues(loaded);
        IRPtr sourcePayload = state->source->payloadOf(sourceTuple);
        IRVariable foundFlag(codegen, IRType(IRTypeKind::Int8), "found");
        // This store is emitted inside the loop over the source, so the flag is cleared for each
        // entry. Otherwise one match would make all later source entries count as found, and they
        // would not be inserted.
        foundFlag.store(IRUInt8(codegen, 0));
        IRBool failure;
        // Casting and hashing follow the target's key types and collations, not the source's,
        // because the hash has to agree with those of the entries already in the target.
        std::vector<PackedValue> records = target.keyRecords(sourceKeys.data(), failure);
        std::vector<SQLValue> keys = recordValues(records);
        IRUInt64 hash = hashOf(codegen, records);
        MatchAdaptor adaptor{&target, keys.data(), target.keyCollations.data(), foundFlag.pointer(), sourcePayload, nullptr, state->merge};
        target.logic->generateLookup(state->targetTable, hash, HashTableLogic::CheckCallback(), [adaptor = &adaptor](IRPtr tuple, uint32_t nextBlock, uint32_t) {
            const HashTableHolder& holder = *adaptor->holder;
            SQLValueVector values;
            // For a match, merge receives the target's extra payload first and the source's
            // second.
            holder.compareKeys(tuple, values, adaptor->keys, loadedValueFlag, nextBlock);
            (*adaptor->onMerge)(holder.payloadOf(tuple), adaptor->sourcePayload);
            adaptor->found.store(IRType(IRTypeKind::Int8), IRUInt8(*tuple.codegen, 1));
        });
        IRUInt8 wasFound(&codegen, foundFlag.load());
        uint32_t insertBlock = codegen.createBlock("then"), cont = codegen.createBlock("cont");
        // If the source holds keys 1 and 2 and the target holds 2, entry 1 leaves the flag at 0
        // and is inserted and passed to init, while entry 2 sets it to 1 and has been merged
        // already.
        codegen.conditionalBranch(wasFound == IRUInt8(codegen, 0), insertBlock, cont);
        codegen.setInsertBlock(insertBlock);
        IRPtr tuple = target.logic->generateInsertStoring(state->targetTable, hash, target.entrySizeValue(codegen));
        // The keys must be in place along with the payload, since later source entries may probe
        // this new entry. As in findOrInsert, the target's layout must store them in the key
        // types.
        target.storeKeys(keys.data(), tuple);
        (*state->init)(target.payloadOf(tuple), sourcePayload);
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

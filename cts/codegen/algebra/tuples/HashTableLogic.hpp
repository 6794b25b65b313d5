#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "cts/ir/InlineCallback.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
struct HashTableConfig;
//---------------------------------------------------------------------------
/// The run-time table a logic emits code for
enum class HashTableKind : uint32_t {
    /// ChainingHashTable
    Chaining = 0,
    /// RobinHoodHashTable
    RobinHood = 1
};
//---------------------------------------------------------------------------
/// The values of the setting `hashtable`
enum class HashTableMode : uint8_t {
    /// The factory's choice: the chaining table (key 'a')
    Auto = 0,
    /// The chaining table (key 'c')
    Chaining = 1,
    /// The robin-hood table (key 'r')
    RobinHood = 2
};
//---------------------------------------------------------------------------
/// What the check callback of a probe loop may supply: the address of a
/// byte flag tested between candidates and the block to leave to when it is
/// set. An absent flag means no check.
struct HashTableProbeCheck {
    /// The flag byte; absent: no check
    IRPtr flag;
    /// The block to leave to when the flag is not 0
    uint32_t block = 0;
};
//---------------------------------------------------------------------------
/// The code generator of one run-time hash table: its virtual operations
/// emit the IR that initialises, fills, probes and scans the table. It knows
/// hashes (u64), tuple sizes and callbacks, never keys. Table, collector,
/// job and morsel are pointers into state memory that the caller reserved
/// with getTableSize (global state) and getCollectorSize (one per worker in
/// local state). Protocols: parallel build: collector init per worker,
/// collect per tuple, prepareForInsertEntries once, insertEntries per
/// worker, collector destroy; serial build: createTable once, then
/// insertStoring per tuple; probe: couldContain (optional), lookup; all
/// entries: scan-job init and scanMorsel per morsel, or iterate.
class HashTableLogic {
    public:
    /// Fills the probe check; called once while the probe loop is emitted,
    /// only when the logic probes all matches
    using CheckCallback = InlineCallback<32, void(HashTableProbeCheck&)>;
    /// Emits the handling of one candidate: the tuple pointer, the block of
    /// the next candidate and the block that ends the probe. Code that falls
    /// through ends the probe unless the logic probes all matches.
    using CandidateCallback = InlineCallback<32, void(IRPtr tuple, uint32_t nextBlock, uint32_t doneBlock)>;
    /// Emits the visit of one entry of a scan: the tuple pointer, the block of
    /// the next entry, the block that ends the scan and the scan's info value.
    /// Code that falls through continues with the next entry.
    using VisitCallback = InlineCallback<32, void(IRPtr tuple, uint32_t nextBlock, uint32_t stopBlock, IRUInt64 info)>;

    /// Destructor; releases nothing but the object
    virtual ~HashTableLogic();

    /// The run-time table
    virtual HashTableKind getKind() const = 0;
    /// Bytes of the run-time table record (global state, alignment 8)
    virtual uint64_t getTableSize() const = 0;
    /// Emits the initialisation of an empty table without bucket array
    virtual void generateInit(IRPtr table) const = 0;
    /// Emits the release of the table and of all entry memory it owns
    virtual void generateDestroy(IRPtr table) const = 0;
    /// Emits destroy, then init: empties the table for another run
    virtual void generateReinit(IRPtr table) const = 0;
    /// Bytes of a collector (one per worker in local state, alignment 8)
    virtual uint64_t getCollectorSize() const = 0;
    /// Emits the initialisation of an empty collector
    virtual void generateCollectorInit(IRPtr collector) const = 0;
    /// Emits the release of what the collector still owns
    virtual void generateCollectorDestroy(IRPtr collector) const = 0;
    /// Emits a new entry with the hash in the worker's collector; the result
    /// is its tuple space of size bytes for the caller to fill
    virtual IRPtr generateCollect(IRPtr collector, IRUInt64 hash, IRUInt64 size) const = 0;
    /// The same for an entry of extra slot index, never found by a lookup
    virtual IRPtr generateCollectOOD(IRPtr collector, uint32_t index, IRUInt64 size) const = 0;
    /// Emits the sizing of the table from all workers' collectors at
    /// collectorOffset in their local states; once, after all collected
    virtual void generatePrepareForInsertEntries(IRPtr table, IRPtr states, uint32_t collectorOffset) const = 0;
    /// Emits the linking of one worker's collector into the prepared table;
    /// safe while other workers insert theirs
    virtual void generateInsertEntries(IRPtr table, IRPtr collector) const = 0;
    /// Emits a serial insert of a new entry; the result is its tuple space
    virtual IRPtr generateInsertStoring(IRPtr table, IRUInt64 hash, IRUInt64 size) const = 0;
    /// Emits the sizing of the table for count entries (serial build)
    virtual void generateCreateTable(IRPtr table, IRUInt64 count) const = 0;
    /// Emits the probe loop over the entries with the hash
    virtual void generateLookup(IRPtr table, IRUInt64 hash, CheckCallback check, CandidateCallback candidate) const = 0;
    /// Emits a cheap test that is false only when no entry has the hash
    virtual IRBool generateCouldContain(IRPtr table, IRUInt64 hash) const = 0;
    /// Emits a cheap test that is false only when no entry has the hash,
    /// one load without branches, for tests ahead of a batch: of the filter
    /// where the table is expected to have one (filtered), else of the
    /// directory; by default generateCouldContain
    virtual IRBool generateCouldContainAhead(IRPtr table, IRUInt64 hash, bool filtered) const;
    /// Does generatePrefetchProbes emit a prefetch? False by default
    virtual bool prefetchesProbes() const;
    /// Emits the prefetch of what the probes of count hashes at hashes (an
    /// array of 64-bit words) will load, or with testsOnly what their
    /// generateCouldContain will; a hint, nothing by default
    virtual void generatePrefetchProbes(IRPtr table, IRPtr hashes, IRUInt64 count, bool testsOnly = false) const;
    /// Emits the construction of a parallel scan job over all entries, extra
    /// slots included; info (0 when absent) is handed to every morsel
    virtual void generateScanJobInit(IRPtr table, IRPtr job, IRUInt64 info) const = 0;
    /// Emits the loop over the entries of one scan morsel
    virtual void generateScanMorsel(IRPtr morsel, VisitCallback visit) const = 0;
    /// Emits one loop over all entries in the current function, info 0
    virtual void generateIterate(IRPtr table, VisitCallback visit) const = 0;

    protected:
    /// The range and info of a scan morsel {from, to, info} of the IR type
    struct ScanMorselFields {
        IRPtr from;
        IRPtr to;
        IRUInt64 info;
    };
    /// Loads the fields of a scan morsel
    static ScanMorselFields loadScanMorsel(IRPtr morsel, const IRType& type);
};
//---------------------------------------------------------------------------
/// The logic the setting `hashtable` selects: robin hood for RobinHood, the
/// chaining table for Auto and Chaining
std::unique_ptr<HashTableLogic> createHashTableLogic(const HashTableConfig& config);
/// The setting `hashtable`
HashTableMode getHashTableMode();
/// The check callback of probe loops in translators: the running plan's
/// cancellation flag and the current function's "cancellation" block
HashTableLogic::CheckCallback defaultCancellationCheck(CompilationContext& context);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

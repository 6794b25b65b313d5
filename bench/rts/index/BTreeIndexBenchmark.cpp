#include "bench/BenchmarkSupport.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "infra/parallel/JobBase.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeVerify.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/statement/StatementRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// Items per second of the B-tree index through its run-time functions, as
// generated code calls them: inserts, unique inserts, point lookups with the
// lookup iterator and bulk loads, of int64 and text keys, on one thread and
// on several, into one partition or spread over the 1024 partitions of a
// partitioned table. Keys are compared and leaves searched by the functions
// that PartitionedIndexLogic::prepare compiles, as in the server; the
// "int64native" runs use C++ functions of the same signatures instead, which
// shows what the compiled functions' backend costs. The database lives in
// memory.
//
// Sizes: --keys=<n> keys per run (10 million by default), --commit=<n>
// inserts per transaction (1000 by default).
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::bench;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Keys per run (--keys)
uint64_t benchKeyCount = 10000000;
/// Inserts per transaction (--commit)
uint64_t benchCommitEvery = 1000;
/// The characters of a text key: "key:" and 16 hex digits, too long to be inlined
constexpr uint32_t textKeyLength = 20;
//---------------------------------------------------------------------------
/// The column type of the indexed column
enum class BenchKeyKind { Int64, Text };
/// How a benchmark's index was filled
enum class BenchFill { Inserts, BulkLoad };
//---------------------------------------------------------------------------
/// What a benchmark runs on
struct BenchConfig {
    /// The key type
    BenchKeyKind kind = BenchKeyKind::Int64;
    /// Worker threads
    uint32_t threads = 1;
    /// Partition slots: 1, or 1024 for a partitioned table
    uint32_t partitions = 1;
    /// Insert in ascending key order instead of a scattered one?
    bool ascending = false;
    /// Unique inserts?
    bool unique = false;
    /// How the lookups' index was filled
    BenchFill fill = BenchFill::Inserts;
    /// C++ key functions instead of the compiled ones (int64 keys only)?
    bool nativeKeys = false;
};
//---------------------------------------------------------------------------
/// A bijection of the 64-bit values (the splitmix64 finaliser): distinct
/// keys in scattered order
uint64_t scatterValue(uint64_t x)
// Two multiply-xorshift rounds
{
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
//---------------------------------------------------------------------------
/// The partition of a key value; 0 for an unpartitioned index
uint32_t partitionOfValue(uint64_t value, uint32_t partitions)
// The top bits of a second scatter, uncorrelated with the key order
{
    return partitions == 1 ? 0 : static_cast<uint32_t>((scatterValue(value ^ 0x5bd1e995ull) >> 54) % partitions);
}
//---------------------------------------------------------------------------
/// The key value of key number i of a run
uint64_t valueOfKey(uint64_t i, bool ascending)
// Scattered unless ascending
{
    return ascending ? i : scatterValue(i);
}
//---------------------------------------------------------------------------
/// Writes the text of a key value: "key:" and 16 hex digits, whose byte
/// order is the value order
void formatTextKey(uint64_t value, char* target)
// Most significant digit first
{
    static constexpr char digits[] = "0123456789abcdef";
    std::memcpy(target, "key:", 4);
    for (int i = 15; i >= 0; --i, value >>= 4) target[4 + i] = digits[value & 15];
}
//---------------------------------------------------------------------------
/// A tuple-form key under construction: the indexed column, then the tid
/// word. Text keys point at characters the builder owns (or at a caller's).
class BenchKey {
    /// The key layout
    const KeyDescription& keys;
    /// The key type
    BenchKeyKind kind;
    /// The key bytes
    std::vector<uint64_t> words;
    /// The characters of a text key
    char text[textKeyLength];

    public:
    /// Constructor
    BenchKey(const KeyDescription& keys, BenchKeyKind kind) : keys(keys), kind(kind), words(keys.fullStride() / 8 + 1, 0) {}

    /// The key bytes
    const std::byte* data() const { return reinterpret_cast<const std::byte*>(words.data()); }
    /// Sets value and tuple id; a text key's characters go to characters, or into the builder when null
    const std::byte* set(uint64_t value, uint64_t tupleId, char* characters = nullptr)
    // The column at attribute 0's offset, the tid word at attribute 1's
    {
        auto* bytes = reinterpret_cast<uint8_t*>(words.data());
        if (kind == BenchKeyKind::Int64) {
            std::memcpy(bytes + keys.attributes[0].offset, &value, 8);
        } else {
            char* target = characters ? characters : text;
            formatTextKey(value, target);
            RuntimeString s = RuntimeString::create(target, textKeyLength, RuntimeString::Persistent);
            std::memcpy(bytes + keys.attributes[0].offset, &s, sizeof(s));
        }
        std::memcpy(bytes + keys.attributes[1].offset, &tupleId, 8);
        return data();
    }
};
//---------------------------------------------------------------------------
/// The key description of an int64 column and the tid word with C++
/// functions of the signatures the compiled ones have: the column at offset
/// 0, the tid word at 8
class NativeInt64Keys {
    /// The description
    KeyDescription keys;
    /// The start attribute of each function, its handle's context
    uint32_t starts[2] = {0, 1};

    /// Compares two keys whose rows begin at lhs and rhs from attribute
    /// start on, leaving out ignoredSuffix trailing attributes
    static int32_t compareFrom(const std::byte* lhs, const std::byte* rhs, uint32_t start, uint32_t ignoredSuffix)
    // The signed column, then the tid word without its flag bits
    {
        if (start == 0 && ignoredSuffix < 2) {
            int64_t a, b;
            std::memcpy(&a, lhs, 8);
            std::memcpy(&b, rhs, 8);
            if (a != b || ignoredSuffix) return (a < b) ? -1 : (a > b);
        }
        if (ignoredSuffix) return 0;
        uint64_t a, b;
        std::memcpy(&a, lhs + 8, 8);
        std::memcpy(&b, rhs + 8, 8);
        a &= BTreeNode::tidMask;
        b &= BTreeNode::tidMask;
        return (a < b) ? -1 : (a > b);
    }
    /// The start attribute of a handle
    static uint32_t startOf(FunctionHandle* handle) { return *static_cast<uint32_t*>(handle->context); }
    /// The row of an entry that holds attributes from start on
    static const std::byte* rowOf(uint64_t entry, uint32_t start) { return reinterpret_cast<const std::byte*>(entry) - 8 * start; }
    /// Two materialised keys
    static uint32_t fullCompare(FunctionHandle*, uint32_t ignoredSuffix, uint64_t lhs, uint64_t rhs)
    // From attribute 0
    {
        return static_cast<uint32_t>(compareFrom(reinterpret_cast<const std::byte*>(lhs), reinterpret_cast<const std::byte*>(rhs), 0, ignoredSuffix));
    }
    /// A page entry against a materialised key
    static uint32_t entryKeyCompare(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t, uint64_t, uint64_t entry, uint64_t key)
    // From the handle's start attribute
    {
        const uint32_t start = startOf(handle);
        return static_cast<uint32_t>(compareFrom(rowOf(entry, start), reinterpret_cast<const std::byte*>(key), start, ignoredSuffix));
    }
    /// Two page entries
    static uint32_t entryEntryCompare(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t, uint64_t, uint64_t lhs, uint64_t, uint64_t, uint64_t rhs)
    // From the handle's start attribute
    {
        const uint32_t start = startOf(handle);
        return static_cast<uint32_t>(compareFrom(rowOf(lhs, start), rowOf(rhs, start), start, ignoredSuffix));
    }
    /// The position of the first entry of a leaf that does not sort before the key
    static uint32_t binarySearch(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t, uint64_t, uint64_t page, uint64_t key)
    // The count at byte 24, the entries behind the 72-byte header and a full key
    {
        const uint32_t start = startOf(handle);
        uint32_t count;
        std::memcpy(&count, reinterpret_cast<const std::byte*>(page) + 24, 4);
        const uint64_t entries = page + BTreeNode::leafHeaderSize + 16, stride = 16 - 8 * start;
        uint32_t low = 0, high = count;
        while (low < high) {
            const uint32_t middle = (low + high) / 2;
            if (compareFrom(rowOf(entries + middle * stride, start), reinterpret_cast<const std::byte*>(key), start, ignoredSuffix) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    public:
    /// Constructor; fills the description
    explicit NativeInt64Keys(bool unique)
    // Two 8-byte attributes without null bits
    {
        keys.attributes = {{3, 0, 0}, {3, 8, 0}};
        keys.attributeCount = 2;
        keys.fixedSize = 16;
        keys.keySize = 16;
        keys.unique = unique;
        keys.fullCompare.handle = {reinterpret_cast<void*>(&fullCompare), nullptr};
        for (uint32_t& start : starts) {
            keys.entryKeyCompare.emplace_back().handle = {reinterpret_cast<void*>(&entryKeyCompare), &start};
            keys.entryEntryCompare.emplace_back().handle = {reinterpret_cast<void*>(&entryEntryCompare), &start};
            keys.binarySearch.emplace_back().handle = {reinterpret_cast<void*>(&binarySearch), &start};
        }
    }
    NativeInt64Keys(const NativeInt64Keys&) = delete;
    NativeInt64Keys& operator=(const NativeInt64Keys&) = delete;

    /// The description
    const KeyDescription& description() const { return keys; }
};
//---------------------------------------------------------------------------
/// Makes and frees the partitions of an index over native keys, as the index logic does
class NativePartitionFactory : public IndexPartitionFactory {
    public:
    /// Constructs and attaches
    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override { return BTreeIndexPartition::create(database, index, partitionNumber, attachRoot); }
    /// Returns the slot and frees
    void destroyPartition(BTreeIndexPartition* partition) override { BTreeIndexPartition::destroy(partition); }
};
//---------------------------------------------------------------------------
/// The in-memory database of the process, created at first use
class BenchDatabase {
    /// The next index number handed out
    uint32_t nextIndexNumber = 16;

    public:
    /// The database
    Database database{nullptr};

    /// Constructor; creates the database in memory
    BenchDatabase() { database.createInMemory(); }
    /// The one instance
    static BenchDatabase& get();
    /// Destroys the instance, if any, while the process's statics still live
    static void release();
    /// A fresh index number
    uint32_t allocateIndexNumber() { return nextIndexNumber++; }
};
//---------------------------------------------------------------------------
/// The instance of BenchDatabase
std::unique_ptr<BenchDatabase> benchDatabaseInstance;
//---------------------------------------------------------------------------
BenchDatabase& BenchDatabase::get()
// Created at first use
{
    if (!benchDatabaseInstance) benchDatabaseInstance = std::make_unique<BenchDatabase>();
    return *benchDatabaseInstance;
}
//---------------------------------------------------------------------------
/// An index over one column of a table, as the server makes it: its logic
/// prepared from catalog entries (the key functions compiled) and its
/// run-time index entered into the database's index table, where rollback
/// finds it. The trees stay in the database when the object goes.
class BenchIndex {
    /// The database
    Database& database;
    /// The index number
    uint32_t indexNumber;

    public:
    /// The key type
    BenchKeyKind kind;
    /// The logic; null for native keys
    std::unique_ptr<PartitionedIndexLogic> logic;
    /// The native keys, else null
    std::unique_ptr<NativeInt64Keys> nativeKeys;
    /// The partition factory of native keys
    NativePartitionFactory nativeFactory;
    /// The run-time index
    PartitionedIndex* index = nullptr;

    /// Constructor; a partitioned table (1024 partitions) is partitioned by the indexed column
    BenchIndex(BenchDatabase& db, const BenchConfig& config);
    /// Destructor; leaves the index table, then destroys the run-time index
    ~BenchIndex();
    BenchIndex(const BenchIndex&) = delete;
    BenchIndex& operator=(const BenchIndex&) = delete;

    /// Prepares the logic of the index from catalog entries and creates the run-time index
    void prepareLogic(uint32_t partitions, bool unique);
    /// The key layout
    const KeyDescription& keys() const { return *index->getKeyLayout(); }
};
//---------------------------------------------------------------------------
BenchIndex::BenchIndex(BenchDatabase& db, const BenchConfig& config)
    : database(db.database), indexNumber(db.allocateIndexNumber()), kind(config.kind)
// A not-null bigint or text column, ascending
{
    const uint32_t partitions = config.partitions;
    const bool unique = config.unique;
    if (config.nativeKeys) {
        nativeKeys = std::make_unique<NativeInt64Keys>(unique);
        index = new PartitionedIndex(nativeFactory);
        index->open(database, nativeKeys->description(), indexNumber, partitions, false);
    } else {
        prepareLogic(partitions, unique);
    }
    database.getIndexStorage().growTo(indexNumber);
    database.getIndexStorage().at(indexNumber) = index;
}
//---------------------------------------------------------------------------
void BenchIndex::prepareLogic(uint32_t partitions, bool unique)
// The catalog entries of the table and the index
{
    CatalogTable table;
    TypeWord type = typeword::make(kind == BenchKeyKind::Int64 ? SqlTypeId::BigInt : SqlTypeId::Text);
    table.columns.push_back(TableColumn{"k", type, {}, ""});
    if (partitions > 1) table.partitionKey = {0};
    CatalogIndex catalogIndex;
    catalogIndex.columns.push_back(IndexColumn{0, true, false, {}});
    catalogIndex.unique = unique;
    logic = makePartitionedIndexLogic(IndexMethod::BTree, indexNumber);
    logic->prepare(table, catalogIndex);
    index = logic->createIndex(database, false);
    if (index->getSlotCount() != partitions) throw RuntimeException(sqlstate::InternalError, "unexpected partition count");
}
//---------------------------------------------------------------------------
BenchIndex::~BenchIndex()
// The logic goes after its run-time index
{
    database.getIndexStorage().at(indexNumber) = nullptr;
    if (logic)
        logic->destroyIndex(index);
    else
        delete index;
}
//---------------------------------------------------------------------------
/// The indexes of the lookups by configuration, filled once per process
std::map<std::string, std::unique_ptr<BenchIndex>> lookupIndexes;
//---------------------------------------------------------------------------
void BenchDatabase::release()
// The indexes first, then the database
{
    lookupIndexes.clear();
    benchDatabaseInstance.reset();
}
//---------------------------------------------------------------------------
/// Inserts keys [first, last) of a run into the index in transactions of
/// benchCommitEvery inserts, on the calling thread
void insertKeys(BenchIndex& target, const BenchConfig& config, uint64_t first, uint64_t last)
// The partition by the run-time function generated code calls, then the entry's insert
{
    auto transaction = std::make_unique<Transaction>(target.index->getDatabase());
    TransactionContextScope scope(transaction.get());
    transaction->startStatement();
    BenchKey key(target.keys(), config.kind);
    uint64_t inTransaction = 0;
    for (uint64_t i = first; i < last; ++i) {
        const uint64_t value = valueOfKey(i, config.ascending);
        BTreeIndexPartition* partition = PartitionedIndex::lookupOrCreatePartition(target.index, partitionOfValue(value, config.partitions));
        if (config.unique)
            BTreeIndexPartition::insertUniqueEntry(partition, key.set(value, i + 1));
        else
            BTreeIndexPartition::insertEntry(partition, key.set(value, i + 1));
        if (++inTransaction == benchCommitEvery) {
            transaction->commitIfActive();
            transaction->startStatement();
            inTransaction = 0;
        }
    }
    transaction->commitIfActive();
}
//---------------------------------------------------------------------------
/// Runs a job's work items on threads in a transaction until the job has
/// handed out all of them, as the scheduler's workers do
template <typename Item, typename F>
void drainJob(Transaction& transaction, uint32_t threads, JobBase& job, F work)
// Each worker picks until nothing is left
{
    runWorkers(threads, 0, [&](uint32_t worker, uint64_t, uint64_t) {
        TransactionContextScope workerScope(&transaction);
        Item item;
        while (job.pickStaticMorsel(worker, &item) == PickResult::Picked) work(item);
    });
}
//---------------------------------------------------------------------------
/// Bulk-loads keys 0 .. count - 1 (scattered) into the empty index with
/// threads workers, as the generated load does: collect and sort per
/// worker, merge in parallel, plan the leaves, fill them in parallel; in
/// one transaction that commits at the end
void bulkLoadKeys(BenchIndex& target, const BenchConfig& config, uint64_t count)
// The workers share the loading transaction; text keys' characters live in
// per-worker buffers until the load ends, as the generated load's copies do
{
    Transaction transaction(target.index->getDatabase());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    transaction.startBulkLoad();
    const KeyDescription& keys = target.keys();
    const uint64_t stride = keys.fullStride();
    alignas(BTreeBulkLoadOperator) std::byte area[sizeof(BTreeBulkLoadOperator)];
    auto* global = reinterpret_cast<BTreeBulkLoadOperator*>(area);
    BTreeBulkLoadOperator::init(global, target.index);
    struct Destroy {
        BTreeBulkLoadOperator* state;
        ~Destroy() { BTreeBulkLoadOperator::destroy(state); }
    } destroyGlobal{global};
    std::vector<std::vector<char>> characters(config.threads);
    std::mutex donation;
    runWorkers(config.threads, count, [&](uint32_t worker, uint64_t first, uint64_t last) {
        TransactionContextScope workerScope(&transaction);
        alignas(BTreeBulkLoadOperator) std::byte localArea[sizeof(BTreeBulkLoadOperator)];
        auto* local = reinterpret_cast<BTreeBulkLoadOperator*>(localArea);
        BTreeBulkLoadOperator::init(local, target.index);
        BenchKey key(keys, config.kind);
        std::vector<char>& text = characters[worker];
        if (config.kind == BenchKeyKind::Text) text.resize((last - first) * textKeyLength);
        for (uint64_t i = first; i < last; ++i) {
            const uint64_t value = scatterValue(i);
            char* chars = config.kind == BenchKeyKind::Text ? text.data() + (i - first) * textKeyLength : nullptr;
            std::memcpy(BTreeBulkLoadOperator::storeEntry(local, partitionOfValue(value, config.partitions)), key.set(value, i + 1, chars), stride);
        }
        BTreeBulkLoadOperator::sortLocal(local);
        {
            std::lock_guard lock(donation);
            BTreeBulkLoadOperator::donateEntryMemory(global, local);
        }
        BTreeBulkLoadOperator::destroy(local);
    });
    BTreeBulkLoadOperator::prepareSortGlobal(global);
    alignas(8) uint8_t sortJob[JobBase::jobAreaSize];
    BTreeBulkLoadOperator::setupGlobalSortJob(global, sortJob);
    drainJob<uint64_t>(transaction, config.threads, *reinterpret_cast<JobBase*>(sortJob), [&](uint64_t step) { BTreeBulkLoadOperator::sortGlobal(global, step); });
    reinterpret_cast<JobBase*>(sortJob)->~JobBase();
    BTreeBulkLoadOperator::finishSortGlobal(global);
    BTreeBulkLoadOperator::prepareBulkLoad(global);
    alignas(8) uint8_t fillJob[JobBase::jobAreaSize];
    BTreeBulkLoadOperator::setupBulkLoadJob(global, fillJob);
    drainJob<BTreeBulkLoadOperator::EntryRange*>(transaction, config.threads, *reinterpret_cast<JobBase*>(fillJob), [&](BTreeBulkLoadOperator::EntryRange* range) { BTreeBulkLoadOperator::bulkLoad(global, range); });
    BTreeBulkLoadOperator::destroyBulkLoadJob(global, fillJob);
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
/// Inserts (or unique inserts) of benchKeyCount keys into a fresh index per
/// iteration, spread evenly over the threads
void insertThroughput(benchmark::State& state, BenchConfig config)
// Only the inserts are timed; each iteration's tree stays in the database
{
    BenchDatabase& db = BenchDatabase::get();
    try {
        for (auto _ : state) {
            BenchIndex target(db, config);
            auto start = std::chrono::steady_clock::now();
            runWorkers(config.threads, benchKeyCount, [&](uint32_t, uint64_t first, uint64_t last) { insertKeys(target, config, first, last); });
            state.SetIterationTime(secondsSince(start));
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * benchKeyCount));
    } catch (...) {
        reportFailure(state, std::current_exception());
    }
}
//---------------------------------------------------------------------------
/// Bulk loads of benchKeyCount keys into a fresh index per iteration
void bulkLoadThroughput(benchmark::State& state, BenchConfig config)
// Collection, sorts, planning, fill and commit are timed
{
    BenchDatabase& db = BenchDatabase::get();
    try {
        for (auto _ : state) {
            BenchIndex target(db, config);
            auto start = std::chrono::steady_clock::now();
            bulkLoadKeys(target, config, benchKeyCount);
            state.SetIterationTime(secondsSince(start));
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * benchKeyCount));
    } catch (...) {
        reportFailure(state, std::current_exception());
    }
}
//---------------------------------------------------------------------------
/// Checks every tree of an index for order, fill and reachability; the
/// first fault ends the benchmark
void verifyIndex(BenchIndex& target)
// Partition by partition
{
    for (uint32_t p = 0; p < target.index->getSlotCount(); ++p) {
        BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(target.index, p);
        if (!partition) continue;
        BTreeCheckResult check = verifyBTree(*partition);
        if (!check.isSound()) throw RuntimeException(sqlstate::InternalError, "partition " + std::to_string(p) + ": " + check.fault);
    }
}
//---------------------------------------------------------------------------
/// The index of the lookups of a configuration: benchKeyCount scattered
/// keys inserted by 8 threads or bulk-loaded, made at first use
BenchIndex& lookupIndex(const BenchConfig& config)
// Cached by key type, partitions and fill
{
    std::string name = std::to_string(static_cast<int>(config.kind)) + "/" + std::to_string(config.partitions) + "/" + std::to_string(static_cast<int>(config.fill)) + "/" + std::to_string(config.nativeKeys);
    auto found = lookupIndexes.find(name);
    if (found != lookupIndexes.end()) return *found->second;
    BenchConfig plain = config;
    plain.unique = false;
    auto target = std::make_unique<BenchIndex>(BenchDatabase::get(), plain);
    BenchConfig filling = config;
    filling.threads = 8;
    filling.ascending = false;
    filling.unique = false;
    if (config.fill == BenchFill::BulkLoad)
        bulkLoadKeys(*target, filling, benchKeyCount);
    else
        runWorkers(filling.threads, benchKeyCount, [&](uint32_t, uint64_t first, uint64_t last) { insertKeys(*target, filling, first, last); });
    verifyIndex(*target);
    return *lookupIndexes.emplace(name, std::move(target)).first->second;
}
//---------------------------------------------------------------------------
/// Looks up keys [first, last) of a probe sequence (present keys drawn at
/// random) on the calling thread in one read transaction; returns the
/// entries found
uint64_t lookupKeys(BenchIndex& target, const BenchConfig& config, uint32_t worker, uint64_t first, uint64_t last)
// The lookup iterator as generated code drives it: set up once, then per
// probe the partition, the first match and the step that ends the matches
{
    Transaction transaction(target.index->getDatabase());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    alignas(BTreeIndexPartition::LookupIterator) std::byte storage[sizeof(BTreeIndexPartition::LookupIterator)];
    auto* iterator = reinterpret_cast<BTreeIndexPartition::LookupIterator*>(storage);
    BTreeIndexPartition::setupLookup(target.index, iterator, 0, 0, 1, 1);
    BenchKey key(target.keys(), config.kind);
    uint64_t random = scatterValue(worker + 1) | 1, found = 0;
    for (uint64_t i = first; i < last; ++i) {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        const uint64_t value = scatterValue(random % benchKeyCount);
        BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(target.index, partitionOfValue(value, config.partitions));
        for (bool match = BTreeIndexPartition::lookup(partition, iterator, key.set(value, 0)); match; match = BTreeIndexPartition::lookupNext(iterator)) ++found;
    }
    BTreeIndexPartition::destroyLookup(iterator);
    transaction.commitIfActive();
    return found;
}
//---------------------------------------------------------------------------
/// Point lookups: benchKeyCount probes of present keys per iteration,
/// spread evenly over the threads
void lookupThroughput(benchmark::State& state, BenchConfig config)
// The index is filled outside the timing; every probe must find its one entry
{
    try {
        BenchIndex& target = lookupIndex(config);
        for (auto _ : state) {
            std::atomic<uint64_t> found{0};
            auto start = std::chrono::steady_clock::now();
            runWorkers(config.threads, benchKeyCount, [&](uint32_t worker, uint64_t first, uint64_t last) { found += lookupKeys(target, config, worker, first, last); });
            state.SetIterationTime(secondsSince(start));
            if (found != benchKeyCount) {
                state.SkipWithError(("lookups found " + std::to_string(found.load()) + " entries for " + std::to_string(benchKeyCount) + " probes").c_str());
                break;
            }
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * benchKeyCount));
    } catch (...) {
        reportFailure(state, std::current_exception());
    }
}
//---------------------------------------------------------------------------
/// The name part of a key type and its functions
const char* kindName(const BenchConfig& config)
// As in the benchmark names
{
    if (config.nativeKeys) return "int64native";
    return config.kind == BenchKeyKind::Int64 ? "int64" : "text";
}
//---------------------------------------------------------------------------
/// The name suffix of partitions and threads
std::string placement(const BenchConfig& config)
// "partitions:<n>/threads:<n>"
{
    return "partitions:" + std::to_string(config.partitions) + "/threads:" + std::to_string(config.threads);
}
//---------------------------------------------------------------------------
/// Registers a benchmark of a function over a configuration, timed by the function
void registerBench(const std::string& name, void (*function)(benchmark::State&, BenchConfig), BenchConfig config)
// Manual time in milliseconds
{
    benchmark::RegisterBenchmark(name.c_str(), [function, config](benchmark::State& state) { function(state, config); })->UseManualTime()->Unit(benchmark::kMillisecond);
}
//---------------------------------------------------------------------------
/// Registers every benchmark
void registerBenchmarks()
// Inserts, unique inserts, lookups and bulk loads per key type, thread count and partitioning
{
    for (uint32_t keyCase = 0; keyCase < 3; ++keyCase)
        for (uint32_t threads : {1u, 8u}) {
            BenchConfig config{keyCase == 1 ? BenchKeyKind::Text : BenchKeyKind::Int64, threads};
            config.nativeKeys = keyCase == 2;
            std::string suffix = std::string(kindName(config)) + "/" + placement(config);
            registerBench("insert/random/" + suffix, insertThroughput, config);
            if (keyCase == 0) {
                BenchConfig ascending = config;
                ascending.ascending = true;
                registerBench("insert/ascending/" + suffix, insertThroughput, ascending);
                BenchConfig unique = config;
                unique.unique = true;
                registerBench("insertUnique/random/" + suffix, insertThroughput, unique);
            }
            registerBench("lookup/inserted/" + suffix, lookupThroughput, config);
            BenchConfig loaded = config;
            loaded.fill = BenchFill::BulkLoad;
            registerBench("lookup/bulkLoaded/" + suffix, lookupThroughput, loaded);
            registerBench("bulkLoad/" + suffix, bulkLoadThroughput, config);
        }
    // Spread over the partitions of a partitioned table
    BenchConfig spread{BenchKeyKind::Int64, 8, 1024};
    registerBench("insert/random/int64/" + placement(spread), insertThroughput, spread);
    registerBench("lookup/inserted/int64/" + placement(spread), lookupThroughput, spread);
    registerBench("bulkLoad/int64/" + placement(spread), bulkLoadThroughput, spread);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// The own options first, then the library's; the database is closed before the statics go
{
    if (!bench::parseCountOptions(argc, argv, {{"--keys=", &benchKeyCount}, {"--commit=", &benchCommitEvery}})) {
        std::fprintf(stderr, "usage: btreeindex_bench [--keys=<n>] [--commit=<n>] [benchmark options]\n");
        return 1;
    }
    talvo::installDatabaseServices();
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    BenchDatabase::release();
    benchmark::Shutdown();
    return 0;
}
//---------------------------------------------------------------------------

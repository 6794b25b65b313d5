#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ChainingHashTable;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The grouping-sets variant built on chaining hash tables: a zero-filled
/// lock area whose layout generated code chooses, and a scan job that walks
/// the tables of all sets in turn.
class GroupingSetsOperator {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The scan job over the tables of all sets
    class ScanJob;

    /// The lock area, null when none
    uint8_t* lockArea;
    /// The usable size of the lock area as the pool reported it
    uint64_t lockAreaSize;

    /// No lock area
    static void init(uint8_t* op);
    /// Frees the lock area if any
    static void destroy(uint8_t* op);
    /// Replaces the lock area by 2^(log2 & 31) zero-filled bytes
    static void allocateLockStorage(GroupingSetsOperator* op, uint32_t log2);
    /// The lock area
    static uint8_t* getLockStorage(GroupingSetsOperator* op);
    /// Frees the lock area
    static void freeLockStorage(GroupingSetsOperator* op);
};
static_assert(sizeof(GroupingSetsOperator) == 16);
//---------------------------------------------------------------------------
/// Hands out the directories of the chaining tables of all sets, at most
/// 1024 words per morsel, never across two sets; the position is
/// serialised by a position word
class GroupingSetsOperator::ScanJob final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// What generated code tells about one set (only the context is read)
    struct SetInfo {
        /// Copied into every morsel produced for the set
        uint64_t context;
        /// The set's source
        uint64_t sourceIndex;
    };

    private:
    /// The table of set 0
    ChainingHashTable* table0;
    /// The tables by set; element 0 is never read
    ChainingHashTable* tables;
    /// The sets' records
    SetInfo* setInfos;
    /// The next directory word of the current run
    uint64_t* position;
    /// Behind the current run
    uint64_t* end;
    /// Number of sets
    uint32_t setCount;
    /// The set being scanned, or a lock value of PositionWord
    std::atomic<uint32_t> word;

    /// Constructor
    ScanJob(ChainingHashTable* table0, ChainingHashTable* tables, SetInfo* setInfos, uint32_t setCount, uint32_t firstSet) : table0(table0), tables(tables), setInfos(setInfos), position(nullptr), end(nullptr), setCount(setCount), word(firstSet) {}
    /// The table of set index
    ChainingHashTable& tableOf(uint32_t index);

    public:
    /// Constructs the job in job storage; the scan starts at firstSet
    static void init(uint8_t* job, uint8_t* table0, uint8_t* tables, uint8_t* setInfos, uint32_t setCount, bool firstSet);

    /// Whether at most one table has slots, at most 1024 of them
    bool isSingleMorsel() override;
    /// The next run of directory words as a ChainingHashTable::ScanMorsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The set index of setCount
    JobProgress progress() override;
};
static_assert(sizeof(GroupingSetsOperator::ScanJob) == 56);
static_assert(fitsJobArea<GroupingSetsOperator::ScanJob>);
//---------------------------------------------------------------------------
struct GroupingSetsOperator::Descriptors {
    static const RuntimeFunctionDescriptor allocateLockStorage;
    static const RuntimeFunctionDescriptor freeLockStorage;
    static const RuntimeFunctionDescriptor getLockStorage;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct GroupingSetsOperator::ScanJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(GroupingSetsOperator, irTypeOfGroupingSetsOperator);
}
//---------------------------------------------------------------------------

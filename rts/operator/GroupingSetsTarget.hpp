#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AggregationTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The per-set state of an aggregation with several grouping sets: set 0 is
/// aggregated from the input into a main target of generated code; every
/// later set s is aggregated again from the groups of an earlier set's
/// target into set target s, one set after another; one scan job then
/// produces the groups of all sets. setCount AggregationTarget records
/// follow the record in the same memory block (set target 0 stays empty).
/// The set being computed lives here, in the run's state, so that every run
/// and every worker sees the same one.
class GroupingSetsTarget {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The scan job over the targets of all sets
    class ScanJob;
    /// What generated code tells about one set
    struct SetInfo {
        /// Copied into every morsel produced for the set
        uint64_t context;
        /// The target whose groups feed the set (low 32 bits): 0 = mainTarget, i = set target i
        uint64_t sourceIndex;
    };

    /// The target of set 0
    AggregationTarget* mainTarget;
    /// Number of grouping sets
    uint32_t setCount;
    /// The set being computed
    uint32_t currentSet;
    /// setCount records
    SetInfo* setInfos;
    /// The set at which the final scan starts (0 or 1)
    uint8_t firstScanSet;

    /// Set target index, behind the record
    AggregationTarget* setTarget(uint32_t index);
    /// The target holding the groups of set index: mainTarget for set 0
    AggregationTarget* groupsOfSet(uint32_t index) { return index ? setTarget(index) : mainTarget; }

    /// Stores the fields and initialises every set target with mainTarget's entry size
    static void init(GroupingSetsTarget* target, AggregationTarget* mainTarget, uint32_t setCount, uint64_t* setInfos, bool firstScanSet);
    /// Clears every set target
    static void destroy(GroupingSetsTarget* target);
    /// currentSet 0 and every set target cleared
    static void clear(GroupingSetsTarget* target);
    /// Constructs the scan job over all sets from firstScanSet in job storage
    static void setupScanJob(GroupingSetsTarget* target, uint8_t* job);
    /// Clears, then currentSet 1; whether a second set must be computed
    static bool prepareGroupingSets(GroupingSetsTarget* target);
    /// Constructs an AggregationTarget scan job over the current set's source in job storage
    static void setupGroupingSetJob(GroupingSetsTarget* target, uint8_t* job);
    /// The target of the current set
    static AggregationTarget* getGroupingSetTarget(GroupingSetsTarget* target);
    /// Moves to the next set; whether one is left
    static bool continueGroupingSets(GroupingSetsTarget* target);
};
static_assert(sizeof(GroupingSetsTarget) == 32);
//---------------------------------------------------------------------------
/// Hands out the chain heads of every set's target, set after set and
/// fragment after fragment; the position is serialised by a position word
class GroupingSetsTarget::ScanJob final : public JobBase {
    /// The grouping-sets target
    GroupingSetsTarget* target;
    /// The set being scanned, or a lock value of PositionWord
    std::atomic<uint32_t> position;
    /// The fragment being scanned
    uint64_t fragment;
    /// The next chain of that fragment
    uint64_t slot;

    public:
    /// Constructor
    ScanJob(GroupingSetsTarget* target, uint32_t firstSet) : target(target), position(firstSet), fragment(0), slot(0) {}

    /// Whether, from the current set on, at most one fragment has a table of at most 50000 chains
    bool isSingleMorsel() override;
    /// The next run of chain heads as an AggregationTarget::ScanMorsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The set index of setCount
    JobProgress progress() override;
};
static_assert(sizeof(GroupingSetsTarget::ScanJob) == 40);
static_assert(fitsJobArea<GroupingSetsTarget::ScanJob>);
//---------------------------------------------------------------------------
struct GroupingSetsTarget::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
    static const RuntimeFunctionDescriptor setupScanJob;
    static const RuntimeFunctionDescriptor prepareGroupingSets;
    static const RuntimeFunctionDescriptor setupGroupingSetJob;
    static const RuntimeFunctionDescriptor getGroupingSetTarget;
    static const RuntimeFunctionDescriptor continueGroupingSets;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(GroupingSetsTarget, irTypeOfGroupingSetsTarget);
}
//---------------------------------------------------------------------------

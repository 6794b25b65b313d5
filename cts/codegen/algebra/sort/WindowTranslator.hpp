#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/sort/OrderEntry.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AggregationLogic;
class Expression;
class IU;
class IUSet;
class Window;
struct WindowOperation;
struct WindowOrderGroup;
struct WindowPartition;
struct WindowPartitionKey;
//---------------------------------------------------------------------------
/// The positions one window operation reads for the current row. Every
/// range is half-open; a field stays absent until it is computed. With an
/// exclusion the frame is [frameStart, frameEnd), then the current row when
/// currentRowInFrame holds, then [restStart, restEnd).
struct FrameBounds {
    /// The first position of the frame (of its first piece with an exclusion)
    std::optional<IRUInt64> frameStart;
    /// The end of the frame (of its first piece with an exclusion)
    std::optional<IRUInt64> frameEnd;
    /// The first position of the current row's peer group
    std::optional<IRUInt64> peerStart;
    /// The end of the current row's peer group
    std::optional<IRUInt64> peerEnd;
    /// EXCLUDE TIES only: does the current row lie in the frame before the exclusion?
    std::optional<IRBool> currentRowInFrame;
    /// The start of the second piece of an excluded frame
    std::optional<IRUInt64> restStart;
    /// The end of the second piece of an excluded frame
    std::optional<IRUInt64> restEnd;
};
//---------------------------------------------------------------------------
/// Compiles a Window: every input tuple is evaluated into a fixed-width row
/// (the window's values, one result slot per operation, the IUs passed
/// through) stored in the run-time sort operator. After the input pipeline,
/// the rows are sorted once per order group (partition keys, then the
/// group's order keys) and every operation of the group writes its result
/// slot in a parallel "computeResult" step; the parent pipeline then scans
/// the rows in morsels of the last order.
///
/// Rows are created by the thread-local sort operators, donated to the
/// global one for every global sort and taken back for the next group's
/// local sort. During "computeResult" a worker writes only the result slot
/// of the rows of its morsel.
class WindowTranslator : public ParallelTranslator {
    public:
    /// The compare and partition function ids of one order group
    using SortFunctions = std::pair<uint32_t, uint32_t>;

    /// The pipeline of the input; this translator is its last consumer
    Pipeline inputPipeline;
    /// The global-state offset of the shared sort operator
    uint32_t sortStateOffset = 0;
    /// The offset of each thread's sort operator in inputPipeline's local state
    uint32_t localSortStateOffset = 0;
    /// The global-state offset of the segment tree of the aggregate being evaluated
    uint32_t segmentTreeStateOffset = 0;
    /// The global-state offset of the distinct-count tree of the order group being evaluated
    uint32_t distinctTreeStateOffset = 0;
    /// The materialised row: values, result slots, passed IUs
    RowLayout tupleLayout;
    /// One entry per order group (partitions, then their groups); filled by generateFunctions
    std::vector<SortFunctions> sortFunctions;
    /// The attribute from which an IU is read back
    tsl::hopscotch_map<const IU*, uint32_t> attributeOfIU;
    /// The IUs carried through the row unchanged
    std::vector<IU*> passedIUs;
    /// The row size when rows are sorted in place, 0 when sorted through pointers
    uint32_t inPlaceSize = 0;

    /// Constructor; creates the input in inputPipeline and becomes the source of the parent
    WindowTranslator(CompilationContext& context, Window* window, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~WindowTranslator() override;

    void generateFunctions() override;
    void setupGlobalState() override;
    void cleanupGlobalState() override;
    void initializeLocalState(Pipeline& pipeline) override;
    void destroyLocalState(Pipeline& pipeline) override;
    void afterPipeline(Pipeline& pipeline) override;
    void finishPlan(Pipeline& pipeline) override;
    void consume(ConsumerContext& consumer) override;
    void setupJob(IRPtr jobArea) override;
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// The window
    Window& window() const;
    /// The global sort operator
    IRPtr globalSortOperator() const;
    /// The tree state of the aggregate being evaluated
    IRPtr segmentTreeState() const;
    /// The tree state of the order group's distinct-count tree
    IRPtr distinctTreeState() const;
    /// The row pointer at a position of the sorted row-pointer array
    IRBytePtr rowAt(IRPtr tuples, IRUInt64 position) const;

    /// The value of an expression for the row at a position of the sorted rows
    SQLValue evaluateOnTuple(IRPtr tuples, IRUInt64 position, Expression* expression);
    /// Are the two rows null-safe equal in every partition key? true without keys
    IRBool emitSamePartition(const WindowPartition& partition, IRBytePtr a, IRBytePtr b) const;
    /// Are the two rows null-safe equal in every order key? true without keys
    IRBool emitSameOrderKeys(const OrderList& order, IRBytePtr a, IRBytePtr b) const;
    /// Loads argumentCount arguments of an aggregate (arg, then arg2) from a row
    void loadAggregateArguments(const WindowOperation& operation, uint32_t argumentCount, IRBytePtr row, std::vector<SQLValue>& arguments) const;

    //--- Evaluation of one operation -----------------------------------------
    /// Emits everything for one operation: its trees and its "computeResult" step
    void computeResult(const WindowPartition& partition, const WindowOrderGroup& group, const WindowOperation& operation, uint32_t slot);
    /// The frame and peer-group positions of the current row
    FrameBounds computeFrame(const OrderList& order, const WindowOperation& operation, IRPtr tuples, IRUInt64 partitionStart, IRUInt64 partitionEnd, IRUInt64 pos);
    /// The first position of [partitionStart, partitionEnd] whose order keys do not sort before keys
    IRUInt64 lowerSearch(const OrderList& order, IRPtr tuples, IRUInt64 pos, IRUInt64 partitionStart, IRUInt64 partitionEnd, const std::vector<SQLValue>& keys, bool peer);
    /// The first position of [partitionStart, partitionEnd] whose order keys sort after keys
    IRUInt64 upperSearch(const OrderList& order, IRPtr tuples, IRUInt64 pos, IRUInt64 partitionStart, IRUInt64 partitionEnd, const std::vector<SQLValue>& keys, bool peer);
    /// Fills a first-level segment-tree entry from the 32 rows whose pointers start at blockRows
    void emitLeafBlock(const AggregationLogic& logic, const WindowOperation& operation, uint32_t argumentCount, IRPtr blockRows, IRBytePtr entry) const;

    //--- Segment trees --------------------------------------------------------
    /// Emits the steps that build the segment tree of an aggregate operation
    void buildSegmentTree(const WindowPartition& partition, const WindowOperation& operation, const AggregationLogic& logic, uint32_t argumentCount);
    /// Emits the steps that build the group's distinct-count tree when one of
    /// its operations needs it; whether it emitted them
    bool buildDistinctCountTree(const WindowOrderGroup& group);
    /// Emits the range walk that adds [frameStart, frameEnd), the current row
    /// when currentRowInFrame is present and holds, and [restStart, restEnd)
    /// when present, to an initialised aggregate state; the aggregate's value
    SQLValue aggregateFrame(const FrameBounds& segments, const AggregationLogic& logic, IRBytePtr state, IRPtr tuples, IRUInt64 pos, const WindowOperation& operation, uint32_t argumentCount);

    private:
    /// The state of the row loop of one partition
    struct RowLoop;
    /// Emits the row code of one operation; the loop's continue condition and next position
    std::pair<IRBool, IRUInt64> evaluateRow(RowLoop& loop, IRUInt64 pos);
    /// The code of one "computeResult" morsel
    void emitComputeMorsel(const WindowPartition& partition, const WindowOrderGroup& group, const WindowOperation& operation, const AggregationLogic* logic, uint32_t slot, uint32_t argumentCount, IRPtr morsel);
    /// The row loop over [rangeBegin, rangeEnd) of one partition
    void emitPartitionRows(RowLoop& loop, IRUInt64 rangeBegin, IRUInt64 rangeEnd);
    /// The value of a ranking or value function for the current row
    SQLValue evaluateWindowFunction(RowLoop& loop, const FrameBounds& bounds, IRUInt64 pos);
    /// The value of a framed aggregate for the current row
    SQLValue evaluateAggregate(RowLoop& loop, const FrameBounds& bounds, IRUInt64 pos);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

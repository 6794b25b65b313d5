#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/sort/SortTranslator.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CarriedLoop.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstdint>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// The segment trees of aggregate window operations and the distinct-count
// trees of order groups: the plan steps that build them level by level,
// the kernels that fill one level, and the range walk that aggregates a
// frame from a segment tree. A tree has fan-out 32; its level 0 covers 32
// rows per entry (segment tree) or one row per entry (distinct-count tree).
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The helpers of this file, apart from those of other files in a unity batch
namespace windowtrees {
//---------------------------------------------------------------------------
/// The fan-out of the trees and its logarithm
constexpr uint64_t treeFanOut = 32;
constexpr uint64_t treeFanOutShift = 5;
//---------------------------------------------------------------------------
/// Members of "talvo::SortOperator::SegmentTreeState" read by generated code
constexpr int32_t treeReadingMember = 1;
constexpr int32_t treeWritingMember = 2;
constexpr int32_t treeReadingBlocksMember = 3;
constexpr int32_t treeLevelMember = 5;
//---------------------------------------------------------------------------
/// A pointer to bytes
IRType bytePointerType()
{
    return IRType(IRTypeKind::Int8, 1);
}
//---------------------------------------------------------------------------
/// The byte address offset bytes behind base
IRPtr byteAddress(IRPtr base, IRUInt64 offset)
{
    return base.elementAtValue(offset, IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// The loop "Block" over the entry numbers [first, last] of a level morsel
template <typename Body>
void emitBlockLoop(IRInt64 first, IRInt64 last, Body& body)
{
    loopCarrying(*first.codegen, "Block", first <= last, {{first.id, "block"}}, 0, [&body, last](std::vector<uint32_t>& values) {
        IRInt64 block(last.codegen, values[0]);
        body(block);
        values[0] = (block + 1).id;
        return block < last;
    });
}
//---------------------------------------------------------------------------
/// The first and last entry number of a "talvo::GenerateSeriesOperator::Morsel"
std::pair<IRInt64, IRInt64> levelMorselBounds(IRPtr morsel)
{
    CodeGen& codegen = *morsel.codegen;
    const IRType& morselType = irTypeOfGenerateSeriesOperatorMorsel();
    return {IRInt64(&codegen, morsel.loadMember(0, morselType)), IRInt64(&codegen, morsel.loadMember(1, morselType))};
}
//---------------------------------------------------------------------------
/// The level being read (first the row pointers) and the first entry of the level being written
std::pair<IRPtr, IRPtr> levelPointers(IRPtr state)
{
    CodeGen& codegen = *state.codegen;
    const IRType& treeType = irTypeOfSortOperatorSegmentTreeState();
    return {IRPtr(&codegen, state.loadMember(treeReadingMember, treeType)), IRPtr(&codegen, state.loadMember(treeWritingMember, treeType))};
}
//---------------------------------------------------------------------------
/// What differs between building a segment tree and a distinct-count tree
struct TreeBuild {
    /// The global-state offset of the tree state
    uint32_t stateOffset;
    /// The bytes of one entry
    uint64_t entrySize;
    /// Does level 0 hold one entry per row?
    bool withLeafLevel;
    /// The names of the level step and of the step after the tree
    const char* stepName;
    const char* doneName;
};
//---------------------------------------------------------------------------
/// Emits the steps that build a tree: allocation, then one parallel level
/// step per level until the next level is empty, then the done step, where
/// code emission continues. kernel(morsel) fills the morsel's entries of the
/// level being written.
template <typename Kernel>
void emitTreeSteps(WindowTranslator& translator, const TreeBuild& build, Kernel& kernel)
{
    CompilationContext& context = *translator.context;
    CodeGen& codegen = *context.codegen;
    const IRType& treeType = irTypeOfSortOperatorSegmentTreeState();
    uint32_t levelStep = context.addPlanStep();
    uint32_t doneStep = context.addPlanStep();

    IRBool allocated(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::allocateSegmentTree,
                                               {translator.globalSortOperator().id, context.statePointer(build.stateOffset).id, IRUInt64(codegen, build.entrySize).id, IRBool(codegen, build.withLeafLevel).id})
                                   .id);
    context.returnByCondition(allocated, levelStep, doneStep);

    context.beginPlanStep(levelStep, build.stepName);
    IRInt64 readingBlocks(&codegen, context.statePointer(build.stateOffset).loadMember(treeReadingBlocksMember, treeType));
    translator.inputPipeline.addStep(
        context, &translator, build.stepName,
        [readingBlocks](IRPtr job) {
            CodeGen& codegen = *job.codegen;
            IRInt64 last = readingBlocks - IRInt64(codegen, int64_t(1));
            emitRuntimeCall(codegen, GenerateSeriesOperator::Job::Descriptors::init, {job.id, IRInt64(codegen, int64_t(0)).id, last.id});
        },
        [kernel = &kernel](ConsumerContext&, IRPtr morsel) { (*kernel)(morsel); }, [](IRPtr) {});
    IRBool more(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::nextSegmentTreeLevel, {context.statePointer(build.stateOffset).id}).id);
    context.returnByCondition(more, levelStep, doneStep);

    context.beginPlanStep(doneStep, build.doneName);
}
//---------------------------------------------------------------------------
/// The aggregate operation whose segment tree is built
struct SegmentTreeOperation {
    WindowTranslator* translator;
    const WindowPartition* partition;
    const WindowOperation* operation;
    const AggregationLogic* logic;
    uint32_t argumentCount;
};
//---------------------------------------------------------------------------
/// What the level code of a segment tree captures
struct SegmentTreeLevel {
    const SegmentTreeOperation* tree;
    bool partitioned;
    uint64_t entrySize;
    IRUInt64 blockSize;
    IRPtr rows, state;
    IRInt64 first, last;

    /// Emits fill(entry, block) for the entries of the morsel whose rows lie in one partition
    template <typename Fill>
    void forEachEntry(Fill fill) const {
        CodeGen& codegen = *state.codegen;
        auto [reading, writing] = levelPointers(state);
        auto body = [&](IRInt64 block) {
            IRUInt64 number(&codegen, block.id);
            IRBytePtr entry(&codegen, byteAddress(writing, number * IRUInt64(codegen, entrySize)).id, 0);
            if (!partitioned) {
                fill(reading, entry, number);
                return;
            }
            IRUInt64 firstRow = number * blockSize;
            IRBytePtr lower = tree->translator->rowAt(rows, firstRow);
            IRBytePtr upper = tree->translator->rowAt(rows, firstRow + blockSize - IRUInt64(codegen, uint64_t(1)));
            IRBool inOnePartition = tree->translator->emitSamePartition(*tree->partition, lower, upper);
            struct Computed {
                Fill* fill;
                IRPtr reading;
                IRBytePtr entry;
                IRUInt64 number;
            } computed{&fill, reading, entry, number};
            codegen.ifThen(inOnePartition, [state = &computed]() { (*state->fill)(state->reading, state->entry, state->number); });
        };
        emitBlockLoop(first, last, body);
    }
};
//---------------------------------------------------------------------------
/// The morsel code of "buildSegmentTree": the entries [first, last] of the level being written
void emitSegmentTreeLevel(const SegmentTreeOperation& operation, IRPtr morsel)
// Level 0 aggregates 32 rows per entry, higher levels merge 32 children.
// An entry whose first and last row lie in different partitions stays
// unwritten: no frame reads it.
{
    WindowTranslator& translator = *operation.translator;
    CodeGen& codegen = *translator.context->codegen;
    const IRType& treeType = irTypeOfSortOperatorSegmentTreeState();
    auto [first, last] = levelMorselBounds(morsel);
    IRPtr state = translator.segmentTreeState();
    IRInt32 level(&codegen, state.loadMember(treeLevelMember, treeType));
    bool partitioned = !operation.partition->key.empty();
    IRUInt64 blockSize;
    IRPtr rows;
    if (partitioned) {
        blockSize = IRUInt64(codegen, treeFanOut) << (IRUInt64(IRUInt32(level)) * IRUInt64(codegen, treeFanOutShift));
        rows = SortTranslator::emitGetData(codegen, translator.globalSortOperator());
    }
    SegmentTreeLevel levelCode{&operation, partitioned, operation.logic->getStateSize(), blockSize, rows, state, first, last};

    codegen.ifThenElse(
        level == IRInt32(codegen, 0),
        [code = &levelCode]() {
            // The entry of 32 rows, whose pointers start at reading + 32 * block
            code->forEachEntry([code](IRPtr reading, IRBytePtr entry, IRUInt64 block) {
                IRPtr blockRows = reading.elementAtValue(block << treeFanOutShift, bytePointerType());
                const SegmentTreeOperation& tree = *code->tree;
                tree.translator->emitLeafBlock(*tree.logic, *tree.operation, tree.argumentCount, blockRows, entry);
            });
        },
        [code = &levelCode]() {
            // A copy of child 0, then children 1 to 31 merged in
            code->forEachEntry([code](IRPtr reading, IRBytePtr entry, IRUInt64 block) {
                CodeGen& codegen = *reading.codegen;
                const AggregationLogic& logic = *code->tree->logic;
                IRUInt64 size(codegen, code->entrySize);
                IRPtr children = byteAddress(reading, (block << treeFanOutShift) * size);
                logic.initializeStatesFromState(entry, IRBytePtr(&codegen, children.id, 0));
                loopCarrying(codegen, "Tuples", IRBool(codegen, true), {{IRUInt64(codegen, uint64_t(1)).id, "index"}}, 0, [&](std::vector<uint32_t>& values) {
                    IRUInt64 index(&codegen, values[0]);
                    logic.mergeStates(entry, IRBytePtr(&codegen, byteAddress(children, index * size).id, 0));
                    IRUInt64 next = index + uint64_t(1);
                    values[0] = next.id;
                    return next < treeFanOut;
                });
            });
        });
}
//---------------------------------------------------------------------------
/// The morsel code of "buildDistinctCountTree": the entries [first, last] of the level being written
void emitDistinctCountLevel(WindowTranslator& translator, const WindowOrderGroup& group, IRPtr morsel)
// Level 0: 1 where a row's order keys differ from its predecessor's (row 0
// is 0); higher levels: sums of 32 counts
{
    CodeGen& codegen = *translator.context->codegen;
    const IRType& treeType = irTypeOfSortOperatorSegmentTreeState();
    auto [first, last] = levelMorselBounds(morsel);
    IRPtr tree = translator.distinctTreeState();
    IRInt32 level(&codegen, tree.loadMember(treeLevelMember, treeType));

    struct Level {
        WindowTranslator* translator;
        const WindowOrderGroup* group;
        IRPtr tree;
        IRInt64 first, last;
    } levelCode{&translator, &group, tree, first, last};

    codegen.ifThenElse(
        level == IRInt32(codegen, 0),
        [code = &levelCode]() {
            CodeGen& codegen = *code->tree.codegen;
            IRType count(IRTypeKind::Int64);
            auto [reading, writing] = levelPointers(code->tree);
            // Row 0 starts the order group and is never compared with a predecessor
            IRBool atStart = code->first == IRInt64(codegen, int64_t(0));
            codegen.ifThen(atStart, [writing = &writing]() { writing->store(IRType(IRTypeKind::Int64), IRUInt64(*writing->codegen, uint64_t(0))); });
            IRInt64 start(&codegen, atStart.select(IRInt64(codegen, int64_t(1)).id, code->first.id));
            loopCarrying(codegen, "Tuples", start <= code->last, {{start.id, "tuple"}}, 0, [&](std::vector<uint32_t>& values) {
                IRInt64 tuple(&codegen, values[0]);
                IRBytePtr current(&codegen, reading.loadAtValue(tuple, bytePointerType()), 0);
                IRBytePtr previous(&codegen, reading.loadAtValue(tuple - 1, bytePointerType()), 0);
                IRBool differs = !code->translator->emitSameOrderKeys(code->group->order, current, previous);
                writing.storeAtValue(tuple, count, IRUInt64(differs));
                values[0] = (tuple + 1).id;
                return tuple < code->last;
            });
        },
        [code = &levelCode]() {
            CodeGen& codegen = *code->tree.codegen;
            IRType count(IRTypeKind::Int64);
            auto [reading, writing] = levelPointers(code->tree);
            auto block = [&](IRInt64 number) {
                IRPtr children = reading.elementAtValue(IRUInt64(&codegen, number.id) << treeFanOutShift, count);
                IRUInt64 zero(codegen, uint64_t(0));
                std::vector<uint32_t> after = loopCarrying(codegen, "Tuples", IRBool(codegen, true), {{zero.id, "index"}, {zero.id, "sum"}}, uint64_t(1) << 1, [&](std::vector<uint32_t>& values) {
                    IRUInt64 index(&codegen, values[0]);
                    IRUInt64 next = index + uint64_t(1);
                    values[0] = next.id;
                    values[1] = (IRUInt64(&codegen, values[1]) + IRUInt64(&codegen, children.loadAtValue(index, count))).id;
                    return next < treeFanOut;
                });
                writing.storeAtValue(number, count, IRValue(&codegen, after[1]));
            };
            emitBlockLoop(code->first, code->last, block);
        });
}
}
//---------------------------------------------------------------------------
void WindowTranslator::buildSegmentTree(const WindowPartition& partition, const WindowOperation& operation, const AggregationLogic& logic, uint32_t argumentCount)
// Entries of aggregate states; no level of single rows
{
    windowtrees::SegmentTreeOperation tree{this, &partition, &operation, &logic, argumentCount};
    auto kernel = [&tree](IRPtr morsel) { windowtrees::emitSegmentTreeLevel(tree, morsel); };
    windowtrees::TreeBuild build{segmentTreeStateOffset, logic.getStateSize(), false, "buildSegmentTree", "buildSegmentTreeDone"};
    windowtrees::emitTreeSteps(*this, build, kernel);
}
//---------------------------------------------------------------------------
bool WindowTranslator::buildDistinctCountTree(const WindowOrderGroup& group)
// Only "groups" frames and "denserank" count peer groups
{
    bool needed = false;
    for (const WindowOperation& operation : group.operations)
        needed |= operation.frame.mode == FrameMode::Groups || (operation.window && operation.op == static_cast<uint32_t>(WindowFunction::DenseRank));
    if (!needed) return false;
    auto kernel = [this, &group](IRPtr morsel) { windowtrees::emitDistinctCountLevel(*this, group, morsel); };
    windowtrees::TreeBuild build{distinctTreeStateOffset, sizeof(uint64_t), true, "buildDistinctCountTree", "buildDistinctCountTreeDone"};
    windowtrees::emitTreeSteps(*this, build, kernel);
    return true;
}
//---------------------------------------------------------------------------
SQLValue WindowTranslator::aggregateFrame(const FrameBounds& segments, const AggregationLogic& logic, IRBytePtr state, IRPtr tuples, IRUInt64 pos, const WindowOperation& operation, uint32_t argumentCount)
// Aligned positions take the largest tree entry that fits the segment,
// the others their single row
{
    CodeGen& codegen = *context->codegen;
    IRVariable summary(codegen, windowtrees::bytePointerType(), "summary");

    struct Walk {
        WindowTranslator* translator;
        const AggregationLogic* logic;
        const WindowOperation* operation;
        uint32_t argumentCount;
        IRBytePtr state;
        IRPtr tuples;
        const IRVariable* summary;

        /// Adds the arguments of the row at a position to the state
        void addRow(IRUInt64 position) const {
            std::vector<SQLValue> arguments;
            translator->loadAggregateArguments(*operation, argumentCount, translator->rowAt(tuples, position), arguments);
            logic->updateStates(state, arguments.data(), static_cast<uint32_t>(arguments.size()));
        }

        /// Adds the rows [start, end)
        void addSegment(IRUInt64 start, IRUInt64 end) const {
            CodeGen& codegen = *start.codegen;
            loopCarrying(codegen, "Tuples", start < end, {{start.id, "pos"}}, 0, [this, end, &codegen](std::vector<uint32_t>& values) {
                IRUInt64 pos(&codegen, values[0]);
                uint32_t summaryBlock = codegen.createBlock("summary");
                uint32_t singleBlock = codegen.createBlock("single");
                uint32_t continueBlock = codegen.createBlock("continue");
                IRBool aligned = ((pos >> windowtrees::treeFanOutShift) << windowtrees::treeFanOutShift) == pos;
                codegen.conditionalBranch(aligned, summaryBlock, singleBlock);

                codegen.setInsertBlock(summaryBlock);
                IRUInt64 size(&codegen, emitRuntimeCall(codegen, SortOperator::SegmentTreeState::Descriptors::locateSummary, {translator->segmentTreeState().id, pos.id, end.id, summary->pointer().id}).id);
                uint32_t mergeBlock = codegen.createBlock("merge");
                codegen.conditionalBranch(size != IRUInt64(codegen, uint64_t(0)), mergeBlock, singleBlock);
                codegen.setInsertBlock(mergeBlock);
                logic->mergeStates(state, IRBytePtr(&codegen, summary->load(), 0));
                IRUInt64 afterSummary = pos + size;
                uint32_t summaryEnd = codegen.currentBlock();
                codegen.branch(continueBlock);

                codegen.setInsertBlock(singleBlock);
                addRow(pos);
                IRUInt64 afterRow = pos + IRUInt64(codegen, uint64_t(1));
                uint32_t rowEnd = codegen.currentBlock();
                codegen.branch(continueBlock);

                codegen.setInsertBlock(continueBlock);
                IRUInt64 next(&codegen, codegen.phi2(summaryEnd, afterSummary.id, rowEnd, afterRow.id));
                values[0] = next.id;
                return next < end;
            });
        }
    } walk{this, &logic, &operation, argumentCount, state, tuples, &summary};

    walk.addSegment(*segments.frameStart, *segments.frameEnd);
    if (segments.restStart) {
        if (segments.currentRowInFrame) {
            struct CurrentRow {
                const Walk* walk;
                IRUInt64 pos;
            } current{&walk, pos};
            codegen.ifThen(*segments.currentRowInFrame, [row = &current]() { row->walk->addRow(row->pos); });
        }
        walk.addSegment(*segments.restStart, *segments.restEnd);
    }
    std::vector<SQLValue> results;
    computeAggregateResults(logic, state, results);
    return results.front();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

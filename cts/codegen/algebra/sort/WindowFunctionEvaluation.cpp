/*
 * Emits the code that computes one window operation for one row of a sorted partition and stores
 * the value into that row's result slot. evaluateRow drives it: it gets the row's frame and peer
 * bounds, hands them to the window function table or to the aggregate path, casts the value to the
 * slot's type, stores it and yields the next position. Window functions mostly work from positions
 * and single tuples, while aggregates keep a running state, together with the range of rows
 * already added, in the RowLoop across rows. Rows must therefore be visited in ascending order for
 * that state to be reused.
 */
#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/codegen/algebra/sort/WindowCodeSupport.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
// The value of every window function and of framed aggregates for one row,
// and the store into the row's result slot
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The helpers of this file, apart from those of other files in a unity batch
namespace windowfunctions {
//---------------------------------------------------------------------------
using namespace windowcode;
//---------------------------------------------------------------------------
/// The null indicator of a value as a condition; the constant false when it cannot be NULL
IRBool isNullValue(CodeGen& codegen, const SQLValue& value)
{
    // An absent indicator is marked by the id noValue, which names no IR value and must not be
    // wrapped as one.
    if (value.isNull == SQLValue::noValue) return IRBool(codegen, false);
    return IRBool(&codegen, value.isNull);
}
//---------------------------------------------------------------------------
/// An SQL value of a type from an IR value of its physical class
SQLValue plainValue(CodeGen& codegen, uint32_t id, TypeWord type)
{
    // Nullability is stripped from the type here, so a caller that can return NULL has to set both
    // the type and isNull afterwards.
    return SQLValue{&codegen, id, SQLValue::noValue, typeword::withNullable(type, false), 0};
}
//---------------------------------------------------------------------------
/// The NULL constant of a type (a zero value of a type that cannot be NULL)
SQLValue nullOf(CodeGen& codegen, TypeWord type)
{
    return sqlConstant(codegen, typeword::isNullable(type) ? Value::makeNull(type) : Value::makePayload(type, 0));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
using namespace windowfunctions;
//---------------------------------------------------------------------------
std::pair<IRBool, IRUInt64> WindowTranslator::evaluateRow(RowLoop& loop, IRUInt64 pos)
// The frame, the value, its store into the row's result slot, the advance
{
    FrameBounds bounds = computeFrame(*loop.order, *loop.operation, loop.tuples, loop.partitionStart, loop.partitionEnd, pos);
    SQLValue value = loop.operation->window ? evaluateWindowFunction(loop, bounds, pos) : evaluateAggregate(loop, bounds, pos);
    // The slot's type, not the operation's, decides the stored form, so both kinds of value are
    // cast to it before the store.
    TypeWord slotType = tupleLayout.getTypes()[loop.slot];
    value = castValue(value, slotType, 0);
    {
        // An aggregate's string lives in its state, which the next update may release
        NullByteCache cache(tupleLayout);
        if (loop.operation->window)
            tupleLayout.storeAttributeTransient(rowAt(loop.tuples, pos), loop.slot, value, cache);
        else
            tupleLayout.storeAttributeCopy(rowAt(loop.tuples, pos), loop.slot, value, cache);
    }
    // The row is handled before the limit is tested, so the caller must enter only with pos below
    // loop.limit, which is exclusive.
    IRUInt64 next = pos + uint64_t(1);
    return {next < loop.limit, next};
}
//---------------------------------------------------------------------------
SQLValue WindowTranslator::evaluateWindowFunction(RowLoop& loop, const FrameBounds& bounds, IRUInt64 pos)
// The table of the window functions
{
    CodeGen& codegen = *context->codegen;
    const WindowOperation& operation = *loop.operation;
    TypeWord resultType = operation.iu->type;
    IRUInt64 i = pos - loop.partitionStart;
    IRUInt64 count = loop.partitionEnd - loop.partitionStart;
    // The id is wrapped without conversion, so the value must already be 64 bits wide.
    auto integerResult = [&](IRUInt64 value) { return plainValue(codegen, value.id, typeword::make(SqlTypeId::BigInt)); };
    // This reads the tuple at target, so it may only be emitted in a branch where target is known
    // to be a row. The cast gives the value the same type as the NULL or default in the other
    // branch.
    auto valueAt = [&](IRUInt64 target) { return castValue(evaluateOnTuple(loop.tuples, target, operation.value.get()), resultType, 0); };
    // The value at s, or at e - 1, of a non-empty range, else NULL
    auto valueIn = [&](IRUInt64 s, IRUInt64 e, bool last) {
        // The position is computed inside the branch because e - 1 is no row of an empty range.
        // For s = 4 and e = 7 the first value is row 4 and the last is row 6.
        return chooseValue(codegen, s < e, [&]() { return valueAt(last ? e - uint64_t(1) : s); }, [&]() { return nullOf(codegen, resultType); });
    };
    // The switch runs while code is generated, so the emitted code holds just the chosen function.
    switch (static_cast<WindowFunction>(operation.op)) {
        case WindowFunction::RowNumber: return integerResult(i + uint64_t(1));
        // All peers share the position of their first row: in a partition starting at 10, peers
        // starting at 12 get 12 - 10 + 1 = 3.
        case WindowFunction::Rank: return integerResult(*bounds.peerStart - loop.partitionStart + uint64_t(1));
        case WindowFunction::DenseRank: {
            // The range ends at pos + 1 to include the current row's own group. The count becomes
            // the rank with nothing added, so it has to include the partition's first group. The
            // tree from buildDistinctCountTree must be complete by now.
            IRUInt64 groups(&codegen, emitRuntimeCall(codegen, SortOperator::SegmentTreeState::Descriptors::groupCountInRange, {distinctTreeState().id, loop.partitionStart.id, (pos + uint64_t(1)).id}).id);
            return integerResult(groups);
        }
        case WindowFunction::PercentRank: {
            IRUInt64 d = count - uint64_t(1);
            // A partition of one row would divide by zero; with 1 instead the result is 0 / 1 = 0.
            // With 5 rows and peers starting at index 2 it is 2 / 4 = 0.5.
            d = choosePosition(d == uint64_t(0), IRUInt64(codegen, 1), d);
            IRDouble result = IRDouble::fromInt(*bounds.peerStart - loop.partitionStart) / IRDouble::fromInt(d);
            return plainValue(codegen, result.id, typeword::make(SqlTypeId::Double));
        }
        case WindowFunction::CumeDist: {
            IRDouble result = IRDouble::fromInt(*bounds.peerEnd - loop.partitionStart) / IRDouble::fromInt(count);
            return plainValue(codegen, result.id, typeword::make(SqlTypeId::Double));
        }
        case WindowFunction::Ntile: {
            SQLValue buckets = evaluateOnTuple(loop.tuples, pos, operation.value.get());
            IRUInt64 n = signExtended(buckets);
            // A bucket count below 1 is an error, a NULL one gives NULL
            IRBool invalid = IRInt64(&codegen, n.id) < int64_t(1);
            // The payload of a NULL means nothing, so it must not trigger the error.
            if (buckets.isNull != SQLValue::noValue) invalid = invalid.andIfPresent(!IRBool(&codegen, buckets.isNull));
            raiseIf(codegen, invalid, sqlstate::InvalidArgumentForNtileFunction, "argument of ntile must be greater than zero");
            // m buckets of q rows, the first r of them one row larger; more buckets
            // than rows give one row each
            IRUInt64 m = choosePosition(n < count, n, count);
            // A NULL count passes the check above with any payload, even 0, and would otherwise
            // divide by zero below.
            m = choosePosition(m < uint64_t(1), IRUInt64(codegen, uint64_t(1)), m);
            // Since m is at most count, q is at least 1, which keeps the later division by q
            // valid.
            IRUInt64 q = count / m, r = count - q * m;
            IRUInt64 large = r * (q + uint64_t(1));
            // For 10 rows and 4 buckets, q = 2, r = 2 and large = 6. Row index 4 gives 4 / 3 + 1 =
            // 2, and index 7 gives 2 + (7 - 6) / 2 + 1 = 3.
            IRUInt64 bucket = choosePosition(i < large, i / (q + uint64_t(1)) + uint64_t(1), r + (i - large) / q + uint64_t(1));
            SQLValue result = plainValue(codegen, IRUInt32(bucket).id, typeword::make(SqlTypeId::Integer));
            // A NULL bucket count gives NULL, not a bucket computed from an undefined value
            if (buckets.isNull != SQLValue::noValue) {
                result.type = typeword::withNullable(result.type, true);
                result.isNull = buckets.isNull;
            }
            return result;
        }
        case WindowFunction::Lag:
        case WindowFunction::Lead: {
            SQLValue offset = evaluateOnTuple(loop.tuples, pos, operation.index.get());
            IRUInt64 off = signExtended(offset);
            // Unsigned wraparound handles both signs: a lag of -1 reaches pos + 1, and a lag of 5
            // at position 2 becomes a huge number that the partitionEnd test rejects.
            IRUInt64 target = static_cast<WindowFunction>(operation.op) == WindowFunction::Lag ? pos - off : pos + off;
            IRBool outside = (target < loop.partitionStart).orIfPresent(target >= loop.partitionEnd).orIfPresent(isNullValue(codegen, offset));
            // The default is evaluated on the current row because target may not be a row at all.
            return chooseValue(
                codegen, outside, [&]() { return castValue(evaluateOnTuple(loop.tuples, pos, operation.defaultValue.get()), resultType, 0); }, [&]() { return valueAt(target); });
        }
        case WindowFunction::FirstValue:
        case WindowFunction::LastValue: {
            bool last = static_cast<WindowFunction>(operation.op) == WindowFunction::LastValue;
            IRUInt64 s = *bounds.frameStart, e = *bounds.frameEnd;
            if (bounds.restStart) {
                IRUInt64 firstStart = *bounds.frameStart, firstEnd = *bounds.frameEnd;
                IRUInt64 restStart = *bounds.restStart, restEnd = *bounds.restEnd;
                if (bounds.currentRowInFrame) {
                    // The current row lies between the two pieces
                    if (last) {
                        // For the last value the current row comes after the first piece and so
                        // replaces it. With pieces [2, 4) and [7, 7) and current row 5 in the
                        // frame, the first piece becomes [5, 6) and row 5 is the answer.
                        firstStart = choosePosition(*bounds.currentRowInFrame, pos, firstStart);
                        firstEnd = choosePosition(*bounds.currentRowInFrame, pos + uint64_t(1), firstEnd);
                    } else {
                        // For the first value the current row precedes the rest and so replaces
                        // it; it counts only if the first piece is empty.
                        restStart = choosePosition(*bounds.currentRowInFrame, pos, restStart);
                        restEnd = choosePosition(*bounds.currentRowInFrame, pos + uint64_t(1), restEnd);
                    }
                }
                if (last) {
                    IRBool restEmpty = restStart == restEnd;
                    s = choosePosition(restEmpty, firstStart, restStart);
                    e = choosePosition(restEmpty, firstEnd, restEnd);
                } else {
                    IRBool firstEmpty = firstStart == firstEnd;
                    s = choosePosition(firstEmpty, restStart, firstStart);
                    e = choosePosition(firstEmpty, restEnd, firstEnd);
                }
            }
            // If both pieces are empty, s equals e and the result is NULL.
            return valueIn(s, e, last);
        }
        case WindowFunction::NthValue: {
            SQLValue position = evaluateOnTuple(loop.tuples, pos, operation.index.get());
            // A position below 1 is an error, a NULL one gives NULL
            IRBool invalid = IRInt64(&codegen, signExtended(position).id) < int64_t(1);
            if (position.isNull != SQLValue::noValue) invalid = invalid.andIfPresent(!IRBool(&codegen, position.isNull));
            raiseIf(codegen, invalid, sqlstate::InvalidArgumentForNthValueFunction, "argument of nth_value must be greater than zero");
            IRUInt64 k = signExtended(position) - uint64_t(1);
            // No frame has partitionEnd or more rows, so this k fails the final range test and
            // yields NULL, also after the first piece and current row are subtracted.
            if (position.isNull != SQLValue::noValue) k = choosePosition(IRBool(&codegen, position.isNull), loop.partitionEnd, k);
            IRUInt64 s = *bounds.frameStart, e = *bounds.frameEnd;
            if (bounds.restStart) {
                IRUInt64 firstSize = e - s;
                IRBool beyond = k >= firstSize;
                // This wraps when k lies in the first piece, but then beyond is false and nothing
                // derived from r is selected.
                IRUInt64 r = k - firstSize;
                IRUInt64 restStart = *bounds.restStart, restEnd = *bounds.restEnd, restK = r;
                if (bounds.currentRowInFrame) {
                    // The current row is the first row after the first piece
                    IRBool atCurrent = bounds.currentRowInFrame->andIfPresent(r == uint64_t(0));
                    IRBool inRest = bounds.currentRowInFrame->andIfPresent(r != uint64_t(0));
                    restStart = choosePosition(atCurrent, pos, restStart);
                    restEnd = choosePosition(atCurrent, pos + uint64_t(1), restEnd);
                    // With pieces [2, 5) and [8, 10) and current row 6 in the frame, position 4
                    // gives r = 0 and row 6, while position 5 gives r = 1, so restK = 0 and row 8.
                    restK = choosePosition(atCurrent, IRUInt64(codegen, 0), choosePosition(inRest, r - uint64_t(1), r));
                }
                s = choosePosition(beyond, restStart, s);
                e = choosePosition(beyond, restEnd, e);
                k = choosePosition(beyond, restK, k);
            }
            return chooseValue(codegen, k < e - s, [&]() { return valueAt(s + k); }, [&]() { return nullOf(codegen, resultType); });
        }
    }
    // This is thrown during code generation, not by the emitted code.
    throw RuntimeException(sqlstate::InternalError, sourceMessage(windowTranslatorSource, "unknown window function"));
}
//---------------------------------------------------------------------------
SQLValue WindowTranslator::evaluateAggregate(RowLoop& loop, const FrameBounds& bounds, IRUInt64 pos)
// A frame that keeps its start while its end grows adds each row once
{
    CodeGen& codegen = *context->codegen;
    IRBytePtr state(&codegen, loop.state.id, 0);
    FrameBounds segments = bounds;
    if (!bounds.restStart) {
        IRUInt64 frameStart = *bounds.frameStart, frameEnd = *bounds.frameEnd;
        IRUInt64 builtStart(&codegen, loop.aggregateFrameStart->load()), rowsEnd(&codegen, loop.aggregateRowsEnd->load());
        // Rows can be added to the state but not taken out, so both conditions are needed. A state
        // built for [0, 5) serves the frame [0, 7) by adding rows 5 and 6, while the frame [1, 7)
        // starts afresh at row 1.
        IRBool reuse = (builtStart == frameStart).andIfPresent(rowsEnd <= frameEnd);
        const AggregationLogic* logic = loop.logic;
        IRVariable* aggregateFrameStart = loop.aggregateFrameStart;
        IRUInt64 from = conditionalValue(
            codegen, reuse, [&]() { return rowsEnd; },
            [&]() {
                logic->initializeEmptyStates(state);
                // The new start must be recorded along with the reset, or later rows would be
                // compared with the start of a discarded state.
                aggregateFrameStart->store(frameStart);
                return frameStart;
            });
        // The old end was loaded above, before this store overwrites it.
        loop.aggregateRowsEnd->store(frameEnd);
        segments.frameStart = from;
    } else {
        // A frame in two pieces is aggregated from nothing for each row, as its excluded rows can
        // change from row to row.
        loop.logic->initializeEmptyStates(state);
    }
    // The segment tree must be built before this runs, since aggregateFrame looks for tree entries
    // at positions that are multiples of 32.
    return aggregateFrame(segments, *loop.logic, state, loop.tuples, pos, *loop.operation, loop.argumentCount);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

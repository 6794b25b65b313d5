#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include "cts/codegen/algebra/sort/WindowCodeSupport.hpp"
#include "cts/codegen/types/DecimalConstants.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CarriedLoop.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
// The frames of window operations: the bounds of every mode, the peer
// group, the exclusions, and the key searches of RANGE bounds and peers
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The helpers of this file, apart from those of other files in a unity batch
namespace windowframes {
//---------------------------------------------------------------------------
using namespace windowcode;
//---------------------------------------------------------------------------
/// The kinds of window operation that read a frame
bool readsFrame(const WindowOperation& operation)
{
    if (!operation.window) return true;
    auto kind = static_cast<WindowFunction>(operation.op);
    return kind == WindowFunction::FirstValue || kind == WindowFunction::LastValue || kind == WindowFunction::NthValue;
}
//---------------------------------------------------------------------------
/// The current row's order-key values, loaded on first use
class CurrentKeys {
    /// The translator
    WindowTranslator* translator;
    /// The order keys
    const OrderList* order;
    /// The current row
    IRPtr tuples;
    IRUInt64 pos;
    /// The values once loaded
    std::optional<std::vector<SQLValue>> values;

    public:
    /// Constructor
    CurrentKeys(WindowTranslator& translator, const OrderList& order, IRPtr tuples, IRUInt64 pos) : translator(&translator), order(&order), tuples(tuples), pos(pos) {}
    /// The values
    const std::vector<SQLValue>& get() {
        if (!values) {
            SQLValueVector loaded;
            loaded.reserve(16);
            loadKeys(translator->tupleLayout, *order, static_cast<uint32_t>(order->size()), translator->rowAt(tuples, pos), loaded);
            values.emplace(loaded.begin(), loaded.end());
        }
        return *values;
    }
};
//---------------------------------------------------------------------------
/// A RANGE bound's key value k - n or k + n over a key of integer class
/// Int: where the result leaves the type's range, the operands become the
/// limit it passed and 0, so the arithmetic never overflows; overflow is
/// then the condition that it did (k not NULL), positive that it passed the
/// upper limit; Native is Int's C++ type
template <typename Int, typename Native>
SQLValue saturatedRangeTarget(CodeGen& codegen, const SQLValue& k, const SQLValue& n, bool subtract, IRBool& overflow, IRBool& positive)
{
    Int a(&codegen, k.value), b(&codegen, n.value), result = a;
    overflow = subtract ? a.subWithOverflow(b, result) : a.addWithOverflow(b, result);
    if (k.isNull != SQLValue::noValue) overflow = overflow.andIfPresent(!IRBool(&codegen, k.isNull));
    positive = subtract ? b < Native(0) : b > Native(0);
    Int limit(&codegen, positive.select(Int(codegen, std::numeric_limits<Native>::max()).id, Int(codegen, std::numeric_limits<Native>::min()).id));
    SQLValue left = SQLValue::select(codegen, overflow, SQLValue{&codegen, limit.id, k.isNull, k.type, 0}, k);
    SQLValue right = SQLValue::select(codegen, overflow, SQLValue{&codegen, Int(codegen, Native(0)).id, n.isNull, n.type, 0}, n);
    return subtract ? emitSubtract(left, right) : emitAdd(left, right);
}
//---------------------------------------------------------------------------
/// The same over a key whose values lie in [lowest, highest], given as its
/// 64-bit value wide, with a 64-bit distance n: k - n or k + n in 64 bits,
/// and a result beyond that range passes its limit; Int is the key's IR type
template <typename Int>
SQLValue clampedRangeTarget(CodeGen& codegen, const SQLValue& k, IRInt64 wide, const SQLValue& n, bool subtract, int64_t lowest, int64_t highest, IRBool& overflow, IRBool& positive)
{
    SQLValue wideKey{&codegen, wide.id, k.isNull, typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(k.type)), 0};
    IRInt64 target(&codegen, saturatedRangeTarget<IRInt64, int64_t>(codegen, wideKey, n, subtract, overflow, positive).value);
    IRBool above = target > highest, outside = above.orIfPresent(target < lowest);
    if (k.isNull != SQLValue::noValue) outside = outside.andIfPresent(!IRBool(&codegen, k.isNull));
    positive = IRBool(&codegen, overflow.select(positive.id, above.id));
    overflow = overflow.orIfPresent(outside);
    IRInt64 limit(&codegen, positive.select(IRInt64(codegen, highest).id, IRInt64(codegen, lowest).id));
    return SQLValue{&codegen, Int(IRInt64(&codegen, overflow.select(limit.id, target.id))).id, k.isNull, k.type, 0};
}
//---------------------------------------------------------------------------
/// The same over a 128-bit decimal key, whose arithmetic traps only past
/// 128 bits although keys keep to 38 digits: k and n share one type, and
/// k - n leaves the 38-digit range exactly when k lies beyond limit + n
/// (k + n: limit - n), a threshold that stays inside the range
SQLValue saturatedDecimalRangeTarget(CodeGen& codegen, const SQLValue& k, const SQLValue& n, bool subtract, IRBool& overflow, IRBool& positive)
{
    constexpr uint32_t digits = 38;
    int128 largest = pow10Int128(digits) - 1, smallest = -largest;
    auto constant = [&](int128 value) {
        auto bits = static_cast<uint128>(value);
        return SQLValue{&codegen, IRData128(codegen, static_cast<uint64_t>(bits), static_cast<uint64_t>(bits >> 64)).id, k.isNull, k.type, 0};
    };
    SQLValue zero = constant(0);
    IRBool negative(&codegen, emitLess(n, zero, nullptr).value);
    positive = subtract ? negative : !negative;
    SQLValue limit = SQLValue::select(codegen, positive, constant(largest), constant(smallest));
    SQLValue threshold = subtract ? emitAdd(limit, n) : emitSubtract(limit, n);
    SQLValue beyond = SQLValue::select(codegen, positive, emitLess(threshold, k, nullptr), emitLess(k, threshold, nullptr));
    overflow = IRBool(&codegen, beyond.value);
    if (k.isNull != SQLValue::noValue) overflow = overflow.andIfPresent(!IRBool(&codegen, k.isNull));
    SQLValue left = SQLValue::select(codegen, overflow, limit, k);
    SQLValue right = SQLValue::select(codegen, overflow, zero, n);
    return subtract ? emitSubtract(left, right) : emitAdd(left, right);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
using namespace windowframes;
//---------------------------------------------------------------------------
FrameBounds WindowTranslator::computeFrame(const OrderList& order, const WindowOperation& operation, IRPtr tuples, IRUInt64 partitionStart, IRUInt64 partitionEnd, IRUInt64 pos)
// Both bounds, the peer group where needed, then the exclusion
{
    CodeGen& codegen = *context->codegen;
    FrameBounds bounds;
    CurrentKeys currentKeys(*this, order, tuples, pos);
    const FrameSpec& frame = operation.frame;
    bool hasFrame = readsFrame(operation);
    bool needPeerStart = false, needPeerEnd = false;
    if (!operation.window) {
        needPeerStart = needPeerEnd = frame.exclusion == FrameExclusion::Group || frame.exclusion == FrameExclusion::Ties;
    } else {
        switch (static_cast<WindowFunction>(operation.op)) {
            case WindowFunction::Rank:
            case WindowFunction::PercentRank: needPeerStart = true; break;
            case WindowFunction::CumeDist: needPeerEnd = true; break;
            case WindowFunction::FirstValue:
            case WindowFunction::LastValue:
            case WindowFunction::NthValue: needPeerStart = needPeerEnd = frame.exclusion == FrameExclusion::Group || frame.exclusion == FrameExclusion::Ties; break;
            default: break;
        }
    }

    if (hasFrame) {
        IUScope scope(*context, &inputPipeline, 0);
        ConsumerContext consumer(scope, this);
        RowBinding binding(*this, consumer, rowAt(tuples, pos));
        bool ascending = order.empty() || !order.front().descending;
        // The offset of a preceding or following bound, checked
        auto offsetOf = [&](const FrameBound& bound, bool start) -> SQLValue {
            SQLValue offset = consumer.evaluate(bound.value.get());
            if (offset.isNull != SQLValue::noValue)
                raiseIf(codegen, IRBool(&codegen, offset.isNull), sqlstate::NullValueNotAllowed, start ? "frame starting offset must not be null" : "frame ending offset must not be null");
            if (frame.mode != FrameMode::Range) {
                IRInt64 signedOffset(&codegen, signExtended(offset).id);
                raiseIf(codegen, signedOffset < int64_t(0), sqlstate::InvalidPrecedingOrFollowingSize, start ? "frame starting offset must not be negative" : "frame ending offset must not be negative");
            } else if (isTypeId(offset.type, SqlTypeId::Double)) {
                // A NaN offset names no distance: the bound would have no place among the keys
                IRDouble value(&codegen, offset.value);
                raiseIf(codegen, !(value == value), sqlstate::InvalidPrecedingOrFollowingSize, "invalid preceding or following size in window function");
            }
            return offset;
        };
        // The key value a range bound searches for: k - n or k + n in the direction of the order.
        // Over doubles an infinite k and n give NaN (inf - inf); such a bound lies infinitely
        // far out on its side of the frame, so every value but NaN is within it. Over integers
        // a value beyond the type's range lies beyond every key on its side: overflow is set
        // then, beyondEnd when that side is the end of the order
        struct RangeTarget {
            std::vector<SQLValue> keys;
            IRBool overflow;
            IRBool beyondEnd;
        };
        auto rangeTarget = [&](const SQLValue& offset, bool towardsStart, bool start) -> RangeTarget {
            const SQLValue& k = currentKeys.get().front();
            bool subtract = towardsStart == ascending;
            if (!typeword::isArray(k.type) && !typeword::isArray(offset.type)) {
                IRBool overflow, positive;
                std::optional<SQLValue> target;
                if (isTypeId(offset.type, SqlTypeId::BigInt) && isTypeId(k.type, SqlTypeId::SmallInt))
                    target = clampedRangeTarget<IRInt16>(codegen, k, IRInt64(IRInt16(&codegen, k.value)), offset, subtract, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), overflow, positive);
                if (isTypeId(offset.type, SqlTypeId::BigInt) && isTypeId(k.type, SqlTypeId::Integer))
                    target = clampedRangeTarget<IRInt32>(codegen, k, IRInt64(IRInt32(&codegen, k.value)), offset, subtract, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), overflow, positive);
                if (isTypeId(offset.type, SqlTypeId::Interval) && isTypeId(k.type, SqlTypeId::Time)) {
                    // A time of day moves by the interval's clock part, without wrapping at midnight
                    SQLValue micros{&codegen, IRInt64(IRData128(&codegen, offset.value).extract(0)).id, offset.isNull, typeword::make(SqlTypeId::BigInt), 0};
                    target = clampedRangeTarget<IRUInt64>(codegen, k, IRInt64(&codegen, k.value), micros, subtract, 0, int64_t(86400000000), overflow, positive);
                }
                if (target) return {{*target}, overflow, ascending ? positive : !positive};
            }
            if (!typeword::isArray(k.type) && !typeword::isArray(offset.type) && typeword::id(k.type) == typeword::id(offset.type)) {
                IRBool overflow, positive;
                std::optional<SQLValue> target;
                switch (static_cast<SqlTypeId>(typeword::id(k.type))) {
                    case SqlTypeId::SmallInt: target = saturatedRangeTarget<IRInt16, int16_t>(codegen, k, offset, subtract, overflow, positive); break;
                    case SqlTypeId::Integer: target = saturatedRangeTarget<IRInt32, int32_t>(codegen, k, offset, subtract, overflow, positive); break;
                    case SqlTypeId::BigInt: target = saturatedRangeTarget<IRInt64, int64_t>(codegen, k, offset, subtract, overflow, positive); break;
                    case SqlTypeId::BigNumeric:
                        if (typeword::modifier2(k.type) == typeword::modifier2(offset.type)) target = saturatedDecimalRangeTarget(codegen, k, offset, subtract, overflow, positive);
                        break;
                    default: break;
                }
                if (target) return {{*target}, overflow, ascending ? positive : !positive};
            }
            SQLValue target = subtract ? emitSubtract(k, offset) : emitAdd(k, offset);
            if (typeword::isArray(target.type) || typeword::id(target.type) != static_cast<uint32_t>(SqlTypeId::Double)) return {{target}, {}, {}};
            constexpr double infinity = std::numeric_limits<double>::infinity();
            auto isNaN = [&](const SQLValue& value) { return IRDouble(&codegen, value.value).outOfRange(-infinity, infinity); };
            IRBool infinite = isNaN(target).andIfPresent(!isNaN(k)).andIfPresent(!isNaN(offset));
            SQLValue farthest{&codegen, IRDouble(codegen, start == ascending ? -infinity : infinity).id, target.isNull, target.type, 0};
            return {{SQLValue::select(codegen, infinite, farthest, target)}, {}, {}};
        };
        auto groupBound = [&](const RuntimeFunctionDescriptor& function, IRInt64 delta) {
            return IRUInt64(&codegen, emitRuntimeCall(codegen, function, {distinctTreeState().id, partitionStart.id, partitionEnd.id, pos.id, delta.id}).id);
        };
        auto bound = [&](const FrameBound& b, bool start) -> IRUInt64 {
            switch (b.mode) {
                case BoundMode::Unbounded: return start ? partitionStart : partitionEnd;
                case BoundMode::CurrentRow:
                    if (frame.mode == FrameMode::Rows) return start ? pos : pos + uint64_t(1);
                    if (start) {
                        bounds.peerStart = lowerSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);
                        return *bounds.peerStart;
                    }
                    bounds.peerEnd = upperSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);
                    return *bounds.peerEnd;
                case BoundMode::Preceding:
                case BoundMode::Following: {
                    bool preceding = b.mode == BoundMode::Preceding;
                    SQLValue offset = offsetOf(b, start);
                    if (frame.mode == FrameMode::Rows) {
                        IRUInt64 n(&codegen, signExtended(offset).id);
                        if (preceding) return choosePosition(pos - partitionStart < n, partitionStart, start ? pos - n : pos - n + uint64_t(1));
                        return choosePosition(partitionEnd - pos <= n, partitionEnd, start ? pos + n : pos + n + uint64_t(1));
                    }
                    if (frame.mode == FrameMode::Groups) {
                        IRInt64 n(&codegen, signExtended(offset).id);
                        IRInt64 delta = preceding ? -n : n;
                        return groupBound(start ? SortOperator::SegmentTreeState::Descriptors::lowerGroupBound : SortOperator::SegmentTreeState::Descriptors::upperGroupBound, delta);
                    }
                    if (order.empty()) return start ? partitionStart : partitionEnd;
                    RangeTarget target = rangeTarget(offset, preceding, start);
                    if (!target.overflow.isPresent()) return start ? lowerSearch(order, tuples, pos, partitionStart, partitionEnd, target.keys, false) : upperSearch(order, tuples, pos, partitionStart, partitionEnd, target.keys, false);
                    // Past the limit the bound is the end of the keys on that side: behind the
                    // limit's own rows towards the end of the order, before them towards its start
                    IRUInt64 lower = lowerSearch(order, tuples, pos, partitionStart, partitionEnd, target.keys, false);
                    IRUInt64 upper = upperSearch(order, tuples, pos, partitionStart, partitionEnd, target.keys, false);
                    if (start) return choosePosition(target.overflow.andIfPresent(target.beyondEnd), upper, lower);
                    return choosePosition(target.overflow.andIfPresent(!target.beyondEnd), lower, upper);
                }
            }
            return start ? partitionStart : partitionEnd;
        };
        IRUInt64 frameStart = bound(frame.start, true);
        IRUInt64 frameEnd = bound(frame.end, false);
        if (frame.start.mode != BoundMode::Unbounded && frame.end.mode != BoundMode::Unbounded) frameEnd = choosePosition(frameEnd < frameStart, frameStart, frameEnd);
        bounds.frameStart = frameStart;
        bounds.frameEnd = frameEnd;
    }

    if (needPeerStart && !bounds.peerStart) bounds.peerStart = lowerSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);
    if (needPeerEnd && !bounds.peerEnd) bounds.peerEnd = upperSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);

    if (hasFrame && frame.exclusion != FrameExclusion::None) {
        IRUInt64 s = *bounds.frameStart, e = *bounds.frameEnd;
        IRUInt64 low = pos, high = pos + uint64_t(1);
        if (frame.exclusion != FrameExclusion::CurrentRow) {
            low = *bounds.peerStart;
            high = *bounds.peerEnd;
        }
        if (frame.exclusion == FrameExclusion::Ties) bounds.currentRowInFrame = (s <= pos).andIfPresent(pos < e);
        bounds.frameStart = minimum(s, low);
        bounds.frameEnd = minimum(e, low);
        bounds.restStart = maximum(s, high);
        bounds.restEnd = maximum(e, high);
    }
    return bounds;
}
//---------------------------------------------------------------------------
namespace windowframes {
//---------------------------------------------------------------------------
/// What a key search emits its probes with
struct KeySearch {
    WindowTranslator* translator;
    const OrderList* order;
    const std::vector<SortKeyInfo>* infos;
    IRPtr tuples;
    IRUInt64 pos;
    IRUInt64 partitionStart;
    IRUInt64 partitionEnd;
    const SQLValueVector* keys;
    /// The number of key positions compared
    uint32_t count;
    /// Searching for the upper bound?
    bool upper;

    /// The order of the row at a position against the keys: negative when it sorts before them
    IRInt32 compareAt(IRUInt64 position) const {
        CodeGen& codegen = *tuples.codegen;
        SQLValueVector row;
        row.reserve(16);
        loadKeys(translator->tupleLayout, *order, count, translator->rowAt(tuples, position), row);
        return emitKeyComparison(codegen, infos->data(), keyValueAt, count, row, *keys);
    }
    /// Does the row at a position lie on the current row's side of the target, walking in the direction?
    IRBool passes(IRUInt64 position, bool backward) const {
        IRInt32 c = compareAt(position);
        if (!upper) return backward ? c >= int32_t(0) : c < int32_t(0);
        return backward ? c > int32_t(0) : c <= int32_t(0);
    }
    /// The gallop away from pos and the bracket it finds, as {left, right}
    std::pair<IRUInt64, IRUInt64> bracket(bool backward) const {
        CodeGen& codegen = *tuples.codegen;
        std::vector<uint32_t> head = loopCarrying(codegen, "Head", IRBool(codegen, true), {{IRUInt64(codegen, 1).id, "step"}}, allCarriedValuesLive, [this, backward](std::vector<uint32_t>& values) {
            CodeGen& codegen = *tuples.codegen;
            IRUInt64 step(&codegen, values[0]);
            IRUInt64 limit = backward ? pos - partitionStart : partitionEnd - pos - uint64_t(1);
            IRBool inside = step < limit;
            uint32_t entry = codegen.currentBlock(), thenBlock = codegen.createBlock("then"), cont = codegen.createBlock("cont");
            codegen.conditionalBranch(inside, thenBlock, cont);
            codegen.setInsertBlock(thenBlock);
            IRBool pass = passes(backward ? pos - step : pos + step, backward);
            uint32_t thenEnd = codegen.currentBlock();
            codegen.branch(cont);
            codegen.setInsertBlock(cont);
            IRBool merged(&codegen, codegen.phi2(entry, IRBool(codegen, false).id, thenEnd, pass.id));
            values[0] = (step << uint64_t(1)).id;
            return merged;
        });
        IRUInt64 s(&codegen, head[0]);
        if (backward) return {pos - minimum(s >> uint64_t(1), pos - partitionStart), pos - (s >> uint64_t(2)) + uint64_t(1)};
        return {pos + (s >> uint64_t(2)), pos + minimum(s >> uint64_t(1), partitionEnd - pos - uint64_t(1)) + uint64_t(1)};
    }
    /// The binary search in [left, right)
    IRUInt64 binary(IRUInt64 left, IRUInt64 right) const {
        CodeGen& codegen = *tuples.codegen;
        std::vector<uint32_t> result = loopCarrying(codegen, "Binary", left < right, {{left.id, "left"}, {right.id, "right"}}, allCarriedValuesLive, [this](std::vector<uint32_t>& values) {
            CodeGen& codegen = *tuples.codegen;
            IRUInt64 left(&codegen, values[0]), right(&codegen, values[1]);
            IRUInt64 mid = left + ((right - left) >> uint64_t(1));
            IRInt32 c = compareAt(mid);
            IRBool before = upper ? c <= int32_t(0) : c < int32_t(0);
            IRUInt64 newLeft = choosePosition(before, mid + uint64_t(1), left), newRight = choosePosition(before, right, mid);
            values[0] = newLeft.id;
            values[1] = newRight.id;
            return newLeft < newRight;
        });
        return IRUInt64(&codegen, result[0]);
    }
};
//---------------------------------------------------------------------------
/// A lower or upper search: the direction, the gallop, the binary search
IRUInt64 keySearch(KeySearch& search, bool peer)
{
    CodeGen& codegen = *search.tuples.codegen;
    IRBool backward(codegen, search.upper ? false : true);
    if (!peer) {
        IRInt32 c = search.compareAt(search.pos);
        backward = search.upper ? c > int32_t(0) : c >= int32_t(0);
    }
    using Range = std::pair<IRUInt64, IRUInt64>;
    Range range = conditionalValue(
        codegen, backward, [&] { return search.bracket(true); }, [&] { return search.bracket(false); },
        [&](uint32_t thenEnd, const Range& back, uint32_t elseEnd, const Range& forward) {
            return Range{IRUInt64(&codegen, codegen.phi2(thenEnd, back.first.id, elseEnd, forward.first.id)), IRUInt64(&codegen, codegen.phi2(thenEnd, back.second.id, elseEnd, forward.second.id))};
        });
    return search.binary(range.first, range.second);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRUInt64 WindowTranslator::lowerSearch(const OrderList& order, IRPtr tuples, IRUInt64 pos, IRUInt64 partitionStart, IRUInt64 partitionEnd, const std::vector<SQLValue>& keys, bool peer)
// Without order keys every row of the partition is a peer
{
    if (order.empty()) return partitionStart;
    std::vector<SortKeyInfo> infos = keyInfosOf(window(), order);
    SQLValueVector values(keys.begin(), keys.end());
    KeySearch search{this, &order, &infos, tuples, pos, partitionStart, partitionEnd, &values, static_cast<uint32_t>(std::min(order.size(), keys.size())), false};
    return keySearch(search, peer);
}
//---------------------------------------------------------------------------
IRUInt64 WindowTranslator::upperSearch(const OrderList& order, IRPtr tuples, IRUInt64 pos, IRUInt64 partitionStart, IRUInt64 partitionEnd, const std::vector<SQLValue>& keys, bool peer)
// Without order keys every row of the partition is a peer
{
    if (order.empty()) return partitionEnd;
    std::vector<SortKeyInfo> infos = keyInfosOf(window(), order);
    SQLValueVector values(keys.begin(), keys.end());
    KeySearch search{this, &order, &infos, tuples, pos, partitionStart, partitionEnd, &values, static_cast<uint32_t>(std::min(order.size(), keys.size())), true};
    return keySearch(search, peer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

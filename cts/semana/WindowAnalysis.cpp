#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/sort/OrderEntry.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFrame.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
// The window registry of a query block: partitions (canonical key sets),
// order groups within them (written key lists) and operations within those,
// each interned by hash so that equal calls share sorts and results.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* windowAnalysisSource = "cts/semana/WindowAnalysis";
//---------------------------------------------------------------------------
/// Raises a windowing error (42P20) with a message and its argument, if any
[[noreturn]] void windowAnalysisError(const char* message, const std::string* argument = nullptr)
// The argument fills {0}
{
    const char* text = sourceMessage(windowAnalysisSource, message);
    throw RuntimeException(sqlstate::WindowingError, argument ? formatText(text, *argument) : std::string(text));
}
//---------------------------------------------------------------------------
/// The specification node of a named window of the block; raises 42P20 when missing
const ParseNode* windowAnalysisNamedWindow(GroupingContext& context, const ParseNode& nameToken)
// A lookup by folded name
{
    std::string name = SemanticAnalysis::identifierText(nameToken);
    auto found = context.namedWindows.find(name);
    if (found == context.namedWindows.end()) windowAnalysisError("window \"{0}\" does not exist", &name);
    return found->second;
}
//---------------------------------------------------------------------------
/// The analysis of one expression of a window clause; without an input
/// operator the expression cannot join one
AnalyzedExpression windowAnalysisExpression(SemanticAnalysis& analysis, const ParseNode& node, Scope& scope, OperatorPtr* input)
// Through the expression entry
{
    AnalyzedExpression result;
    OperatorPtr none;
    analysis.analyzeExpression(result, node, scope, input ? *input : none, false);
    return result;
}
//---------------------------------------------------------------------------
/// The hash of an optional expression, 0 when absent
uint64_t windowAnalysisHash(const ExpressionPtr& slot)
// The cached structural hash
{
    return slot ? slot->getHash() : 0;
}
//---------------------------------------------------------------------------
/// Are two optional expressions both absent, or both present and equal?
bool windowAnalysisSame(const ExpressionPtr& a, const ExpressionPtr& b)
// Structural equality
{
    if (!a || !b) return !a && !b;
    return a->equalsGuarded(*b);
}
//---------------------------------------------------------------------------
/// The type of a RANGE offset over an order key of the type: the widest of
/// the key's kind, so that a distance the key's own type cannot hold (40000
/// over smallint, 1000 over numeric(5,2)) is still a distance
TypeWord windowAnalysisRangeOffsetType(TypeWord key)
// Integers as bigint, decimals at the key's scale with all the digits of
// their width, dates, times and timestamps as intervals
{
    key = typeword::withNullable(key, false);
    if (typeword::isArray(key)) return key;
    switch (static_cast<SqlTypeId>(typeword::id(key))) {
        case SqlTypeId::SmallInt:
        case SqlTypeId::Integer: return typeword::make(SqlTypeId::BigInt);
        case SqlTypeId::Numeric: return typeword::make(SqlTypeId::Numeric, 18, typeword::modifier2(key));
        case SqlTypeId::BigNumeric: return typeword::make(SqlTypeId::BigNumeric, 38, typeword::modifier2(key));
        case SqlTypeId::Date:
        case SqlTypeId::Time:
        case SqlTypeId::Timestamp:
        case SqlTypeId::TimestampTZ: return typeword::make(SqlTypeId::Interval);
        default: return key;
    }
}
//---------------------------------------------------------------------------
/// Would a RANGE offset of the type lose digits as a distance between keys
/// of the key's type? A fraction over integer keys, a double over decimals
bool windowAnalysisOffsetLosesDigits(TypeWord key, TypeWord offset)
// Integral decimals stay exact over integer keys
{
    if (typeword::isArray(key) || typeword::isArray(offset)) return false;
    auto id = [](TypeWord type) { return static_cast<SqlTypeId>(typeword::id(type)); };
    bool integerKey = id(key) == SqlTypeId::SmallInt || id(key) == SqlTypeId::Integer || id(key) == SqlTypeId::BigInt;
    bool decimalKey = id(key) == SqlTypeId::Numeric || id(key) == SqlTypeId::BigNumeric;
    bool decimalOffset = id(offset) == SqlTypeId::Numeric || id(offset) == SqlTypeId::BigNumeric;
    if (id(offset) == SqlTypeId::Double) return integerKey || decimalKey;
    return integerKey && decimalOffset && typeword::modifier2(offset) > 0;
}
//---------------------------------------------------------------------------
/// Raises 0A000 for a RANGE offset type that has no exact distance over the key type
[[noreturn]] void windowAnalysisUnsupportedOffset(TypeWord key, TypeWord offset)
// Names both types without their modifiers, a decimal as numeric
{
    auto spelling = [](TypeWord type) {
        auto id = static_cast<SqlTypeId>(typeword::id(type));
        return (id == SqlTypeId::Numeric || id == SqlTypeId::BigNumeric) ? std::string("numeric") : sqlTypeSpelling(typeword::make(id));
    };
    const char* text = sourceMessage(windowAnalysisSource, "RANGE with offset PRECEDING/FOLLOWING is not supported for column type {0} and offset type {1}");
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(text, spelling(key), spelling(offset)));
}
//---------------------------------------------------------------------------
/// Can the frame be empty for some row, leaving a value function without a row?
bool windowAnalysisFrameCanBeEmpty(const FrameSpec& frame)
// Exclusions of the current row, then the start, then the end
{
    if (frame.exclusion == FrameExclusion::CurrentRow || frame.exclusion == FrameExclusion::Group) return true;
    if (frame.start.mode == BoundMode::Preceding) return frame.mode == FrameMode::Range || frame.end.mode == BoundMode::Preceding;
    return frame.start.mode == BoundMode::Following || frame.end.mode == BoundMode::Preceding || (frame.end.mode == BoundMode::Following && frame.mode == FrameMode::Range);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeFrameBound(FrameBound& out, const ParseNode& bound, const FrameSpec& frame, bool isStart, const std::vector<OrderEntry>& order, Scope& scope, OperatorPtr* input)
// By the bound's variant; offsets are analysed and converted to the mode's offset type
{
    switch (bound.variant()) {
        case 0: out.mode = BoundMode::CurrentRow; return;
        case 1:
        case 2: {
            bool following = bound.variant() == 1;
            out.mode = following ? BoundMode::Following : BoundMode::Preceding;
            AnalyzedExpression offset = windowAnalysisExpression(*this, *bound.child(0), scope, input);
            if (frame.mode == FrameMode::Range) {
                if (order.size() != 1) windowAnalysisError(following ? "RANGE FOLLOWING requires a single order argument" : "RANGE PRECEDING requires a single order argument");
                TypeWord key = scope.grouping->windowValues[order[0].value]->getType();
                if (windowAnalysisOffsetLosesDigits(key, offset.expression->getType())) windowAnalysisUnsupportedOffset(key, offset.expression->getType());
                coerceKeepNullability(offset.expression, windowAnalysisRangeOffsetType(key), nullptr);
            } else {
                coerceKeepNullability(offset.expression, typeword::make(SqlTypeId::BigInt), following ? "argument of FOLLOWING must be bigint" : "argument of PRECEDING must be bigint");
            }
            out.value = std::move(offset.expression);
            return;
        }
        case 3:
            if (isStart) windowAnalysisError("frame start cannot be UNBOUNDED FOLLOWING");
            out.mode = BoundMode::Unbounded;
            return;
        case 4:
            if (!isStart) windowAnalysisError("frame end cannot be UNBOUNDED PRECEDING");
            out.mode = BoundMode::Unbounded;
            return;
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
IU* SemanticAnalysis::registerWindowOperation(const ParseNode& over, bool window, uint32_t op, const std::vector<uint32_t>& argValues, const std::vector<Collation>& argCollations, ExpressionPtr& value, ExpressionPtr& index, ExpressionPtr& defaultValue, TypeWord resultType, Scope& scope, OperatorPtr* input, bool nullableWhenFrameEmpty)
// Resolves the definition, then finds or adds partition, order group and operation
{
    checkRecursionDepth();
    GroupingContext* context = scope.grouping;
    if (!context) windowAnalysisError("window functions are not allowed here");

    // The effective definition: a named window, or the clause over its base window
    const ParseNode* partitionList = nullptr;
    const ParseNode* orderList = nullptr;
    const ParseNode* frameNode = nullptr;
    const ParseNode* base = nullptr;
    if (over.variant() == 1) {
        base = windowAnalysisNamedWindow(*context, *over.child(0));
    } else if (over.variant() == 2) {
        if (over.child(0)) base = windowAnalysisNamedWindow(*context, *over.child(0));
        partitionList = over.child(2);
        orderList = over.child(3);
        frameNode = over.child(4);
    } else {
        invalidAstNode();
    }
    // A window of the WINDOW clause may itself build on an earlier one
    for (; base; base = base->child(0) ? windowAnalysisNamedWindow(*context, *base->child(0)) : nullptr) {
        if (!partitionList) partitionList = base->child(2);
        if (!orderList) orderList = base->child(3);
        if (!frameNode) frameNode = base->child(4);
    }

    // The partition: keys sorted by value and collation, duplicates dropped
    std::vector<WindowPartitionKey> key;
    for (const ParseNode* cell = parseListBegin(partitionList); cell; parseListNext(cell)) {
        AnalyzedExpression element = windowAnalysisExpression(*this, *parseListValue(cell), scope, input);
        Collation collate = element.collation.resolve();
        key.push_back({context->addWindowValue(element.expression), collate});
    }
    auto keyLess = [](const WindowPartitionKey& a, const WindowPartitionKey& b) { return a.value != b.value ? a.value < b.value : a.collate < b.collate; };
    std::sort(key.begin(), key.end(), keyLess);
    key.erase(std::unique(key.begin(), key.end()), key.end());
    std::vector<uint64_t> words;
    for (auto& element : key) words.insert(words.end(), {element.value, collationPrefix(element.collate)});
    uint64_t partitionHash = hashBytes(words.data(), words.size() * sizeof(uint64_t), 0);
    uint32_t partition = static_cast<uint32_t>(context->windowPartitions.size());
    for (auto entry = context->registryIndex.find(partitionHash); entry; entry.next())
        if (entry.value() < context->windowPartitions.size() && context->windowPartitions[entry.value()].key == key) {
            partition = entry.value();
            break;
        }
    if (partition == context->windowPartitions.size()) {
        context->windowPartitions.emplace_back().key = std::move(key);
        context->registryIndex.insert(partitionHash, partition);
    }

    // The order group: keys in written order
    OrderList order;
    for (const ParseNode* cell = parseListBegin(orderList); cell; parseListNext(cell)) {
        const ParseNode& sortBy = *parseListValue(cell);
        if (sortBy.child(1)) notImplemented("ORDER BY ... USING not implemented yet");
        const ParseNode* nullOrder = sortBy.child(3);
        OrderEntry entry;
        entry.descending = sortBy.child(2);
        // NULLs first in the ascending comparison, before DESC reverses it
        entry.nullsFirst = nullOrder && nullOrder->variant() == (entry.descending ? 1u : 0u);
        AnalyzedExpression element = windowAnalysisExpression(*this, *sortBy.child(0), scope, input);
        entry.collate = element.collation.resolve();
        entry.value = context->addWindowValue(element.expression);
        order.push_back(entry);
    }
    words.clear();
    for (auto& entry : order) words.insert(words.end(), {entry.value, collationPrefix(entry.collate), uint64_t(entry.descending) | (uint64_t(entry.nullsFirst) << 1)});
    uint64_t orderHash = hashBytes(words.data(), words.size() * sizeof(uint64_t), partitionHash);
    std::vector<WindowOrderGroup>& orders = context->windowPartitions[partition].orders;
    uint32_t orderGroup = static_cast<uint32_t>(orders.size());
    for (auto entry = context->registryIndex.find(orderHash); entry; entry.next())
        if (entry.value() < orders.size() && orders[entry.value()].order == order) {
            orderGroup = entry.value();
            break;
        }
    if (orderGroup == orders.size()) {
        auto& group = orders.emplace_back();
        group.order = order;
        group.owner = context->windowPartitions[partition].owner;
        context->registryIndex.insert(orderHash, orderGroup);
    }

    // The frame; a single bound starts the frame, which ends at the current row
    FrameSpec frame;
    if (frameNode) {
        constexpr FrameMode modes[] = {FrameMode::Groups, FrameMode::Range, FrameMode::Rows};
        if (frameNode->variant() > 2) invalidAstNode();
        frame.mode = modes[frameNode->variant()];
        if (auto* exclude = frameNode->child(1)) frame.exclusion = static_cast<FrameExclusion>(exclude->variant() + 1);
        const ParseNode& extent = *frameNode->child(0);
        analyzeFrameBound(frame.start, *extent.child(0), frame, true, order, scope, input);
        if (extent.variant() == 0)
            analyzeFrameBound(frame.end, *extent.child(1), frame, false, order, scope, input);
        else
            frame.end.mode = BoundMode::CurrentRow;
        // Frames whose end lies before their start by their modes alone
        if (frame.start.mode == BoundMode::CurrentRow && frame.end.mode == BoundMode::Preceding) windowAnalysisError("frame starting from current row cannot have preceding rows");
        if (frame.start.mode == BoundMode::Following && frame.end.mode == BoundMode::Preceding) windowAnalysisError("frame starting from following row cannot have preceding rows");
        if (frame.start.mode == BoundMode::Following && frame.end.mode == BoundMode::CurrentRow) windowAnalysisError("frame starting from following row cannot end with current row");
    } else if (!order.empty()) {
        frame.mode = FrameMode::Range;
        frame.end.mode = BoundMode::CurrentRow;
    } else {
        frame.mode = FrameMode::Rows;
    }
    if (nullableWhenFrameEmpty && !typeword::isNullable(resultType) && windowAnalysisFrameCanBeEmpty(frame))
        resultType = typeword::withNullable(resultType, true);

    // The operation, shared with an equal earlier one
    uint32_t arg = argValues.size() > 0 ? argValues[0] : 0, arg2 = argValues.size() > 1 ? argValues[1] : 0;
    Collation collate = argCollations.size() > 0 ? argCollations[0] : Collation{}, collate2 = argCollations.size() > 1 ? argCollations[1] : Collation{};
    uint64_t fields[] = {static_cast<uint64_t>(frame.mode), static_cast<uint64_t>(frame.exclusion), static_cast<uint64_t>(frame.start.mode), windowAnalysisHash(frame.start.value), static_cast<uint64_t>(frame.end.mode), windowAnalysisHash(frame.end.value), window, op, arg, arg2, collationPrefix(collate), collationPrefix(collate2), windowAnalysisHash(value), windowAnalysisHash(index), windowAnalysisHash(defaultValue), resultType};
    uint64_t operationHash = hashBytes(fields, sizeof(fields), 0);
    // Taken anew: the frame's analysis ran since orders was bound
    std::vector<WindowOperation>& operations = context->windowPartitions[partition].orders[orderGroup].operations;
    for (auto entry = context->registryIndex.find(operationHash); entry; entry.next()) {
        if (entry.value() >= operations.size()) continue;
        WindowOperation& candidate = operations[entry.value()];
        if (candidate.frame.equals(frame) && candidate.window == window && candidate.op == op && candidate.arg == arg && candidate.arg2 == arg2 && sameCollation(candidate.collate, collate) && sameCollation(candidate.collate2, collate2) && windowAnalysisSame(candidate.value, value) && windowAnalysisSame(candidate.index, index) && windowAnalysisSame(candidate.defaultValue, defaultValue) && candidate.iu->type == resultType && !candidate.distinct)
            return candidate.iu.get();
    }
    auto& operation = operations.emplace_back();
    operation.frame = std::move(frame);
    operation.op = op;
    operation.window = window;
    operation.arg = arg;
    operation.arg2 = arg2;
    operation.collate = collate;
    operation.collate2 = collate2;
    operation.value = std::move(value);
    operation.index = std::move(index);
    operation.defaultValue = std::move(defaultValue);
    const char* name = explaining ? (window ? windowFunctionName(op) : aggregateFunctionName(op)) : nullptr;
    operation.iu = std::make_unique<IU>(resultType, name ? name : "");
    context->registryIndex.insert(operationHash, static_cast<uint32_t>(operations.size() - 1));
    return operation.iu.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

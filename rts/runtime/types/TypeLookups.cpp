#include "rts/runtime/types/TypeLookups.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include <array>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char typeLookupsSource[] = "cts/codegen/types/TypeLookups";
static constexpr const char naryFunctionsSource[] = "cts/codegen/types/NaryFunctions";
//---------------------------------------------------------------------------
/// Is it char(1), char or text?
bool isStringTypeIndex(uint8_t index)
// Ids 9 to 11
{
    return index == tableId(SqlTypeId::Char1) || index == tableId(SqlTypeId::Char) || index == tableId(SqlTypeId::Text);
}
//---------------------------------------------------------------------------
/// The first unary entry of the operation in a table that takes the type
const UnaryFunction* findFunctionIn(std::span<const FunctionEntry> table, uint32_t operation, TypeWord argument)
// In table order
{
    for (const FunctionEntry& entry : table)
        if (static_cast<uint32_t>(entry.operation) == operation && entry.function->applies(argument)) return entry.function;
    return nullptr;
}
//---------------------------------------------------------------------------
/// The first binary entry of the operation, side and other type id in a
/// table that takes the two types
const BinaryFunction* findBinaryFunctionIn(std::span<const BinaryFunctionEntry> table, uint32_t operation, uint8_t direction, uint8_t otherType, TypeWord left, TypeWord right)
// In table order
{
    for (const BinaryFunctionEntry& entry : table)
        if (static_cast<uint32_t>(entry.operation) == operation && entry.direction == direction && entry.otherType == otherType && entry.function->applies(left, right)) return entry.function;
    return nullptr;
}
//---------------------------------------------------------------------------
/// The first binary entry of the operation in the held type's table on its
/// side (direction 0: the held type is the left operand) whose other type
/// the other operand promotes to; otherOut receives the promoted word
const BinaryFunction* findWithOtherPromoted(uint32_t operation, uint8_t direction, TypeWord held, TypeWord other, TypeWord& otherOut)
// In table order; applies sees the operands in their places
{
    for (const BinaryFunctionEntry& entry : logicForType(held).binaryFunctions()) {
        if (static_cast<uint32_t>(entry.operation) != operation || entry.direction != direction || !promoteType(other, entry.otherType, otherOut)) continue;
        if (direction == 0 ? entry.function->applies(held, otherOut) : entry.function->applies(otherOut, held)) return entry.function;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// Stores an integer candidate for a literal, moving an inexact one to the
/// neighbour the rounding asks for unless that would leave Int's range
template <typename Int>
int32_t storeRounded(Value& value, TypeWord target, int32_t rounding, Int candidate, int32_t sign)
// Below the literal: up unless rounding down; above it: down unless rounding up
{
    if (sign != 0 && rounding == 0) return 5;
    int32_t code = 1;
    if (sign < 0) {
        code = 3;
        if (rounding != 1 && candidate != std::numeric_limits<Int>::max()) {
            ++candidate;
            code = 2;
        }
    } else if (sign > 0) {
        code = 2;
        if (rounding != 2 && candidate != std::numeric_limits<Int>::min()) {
            --candidate;
            code = 3;
        }
    }
    value = Value::makePayload(target, static_cast<uint64_t>(candidate));
    return code;
}
//---------------------------------------------------------------------------
/// The candidates of every operation code, in the order they are tried: the
/// first entry met for the code, then the later ones from the last back
using NaryIndex = std::array<std::vector<const NaryFunction*>, operation::Last + 1>;
//---------------------------------------------------------------------------
/// The index over the n-ary tables of all types, built on first use
const NaryIndex& naryIndex()
// Types in id order, each table in order
{
    static const NaryIndex index = [] {
        NaryIndex result;
        for (uint8_t id = 0; id <= maxSqlTypeId; ++id)
            for (const NaryFunctionEntry& entry : logicForType(typeword::make(static_cast<SqlTypeId>(id))).naryFunctions()) {
                auto& candidates = result[static_cast<uint32_t>(entry.operation)];
                candidates.insert(candidates.empty() ? candidates.end() : candidates.begin() + 1, entry.function);
            }
        return result;
    }();
    return index;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const CastOperation* findCast(TypeWord from, TypeWord to)
// Search order: identity, target entries into it, source entries out of it, generic text casts
{
    const TypeLogicTable& table = typeLogicTable();
    if ((from | typeword::nullableBit) == (to | typeword::nullableBit)) return table.identityCast;
    uint8_t fromIndex = tableIndex(from), toIndex = tableIndex(to);
    for (const CastEntry& entry : logicForType(to).casts())
        if (entry.direction == 0 && entry.otherType == fromIndex && entry.operation->applies(from, to)) return entry.operation;
    for (const CastEntry& entry : logicForType(from).casts())
        if (entry.direction == 1 && entry.otherType == toIndex && entry.operation->applies(from, to)) return entry.operation;
    if (isStringTypeIndex(fromIndex)) return table.castFromText;
    if (isStringTypeIndex(toIndex)) return table.castToText;
    return nullptr;
}
//---------------------------------------------------------------------------
const ComparisonOperation* findBinaryOperation(TypeWord left, TypeWord right)
// The left's entries with the left side first, then the right's with the right side
{
    uint8_t leftIndex = tableIndex(left), rightIndex = tableIndex(right);
    for (const ComparisonEntry& entry : logicForType(left).comparisons())
        if (entry.direction == 0 && entry.otherType == rightIndex && entry.operation->applies(left, right)) return entry.operation;
    for (const ComparisonEntry& entry : logicForType(right).comparisons())
        if (entry.direction == 1 && entry.otherType == leftIndex && entry.operation->applies(left, right)) return entry.operation;
    return nullptr;
}
//---------------------------------------------------------------------------
const UnaryFunction* findFunction(uint32_t operation, TypeWord argument)
// The type's table, then the bool table
{
    if (const UnaryFunction* function = findFunctionIn(logicForType(argument).functions(), operation, argument)) return function;
    return findFunctionIn(logicForType(typeword::make(SqlTypeId::Bool)).functions(), operation, argument);
}
//---------------------------------------------------------------------------
const UnaryFunction* findFunctionWithPromotion(uint32_t operation, TypeWord argument, TypeWord& argumentOut)
// The promotions in order of preference
{
    argumentOut = argument;
    if (const UnaryFunction* function = findFunction(operation, argument)) return function;
    for (const PromotionEntry& entry : promotionsOf(argument)) {
        argumentOut = promotedType(argument, entry);
        if (const UnaryFunction* function = findFunction(operation, argumentOut)) return function;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
const BinaryFunction* findBinaryFunction(uint32_t operation, TypeWord left, TypeWord right)
// The left's table with the left side, then the right's with the right side
{
    if (const BinaryFunction* function = findBinaryFunctionIn(logicForType(left).binaryFunctions(), operation, 0, tableIndex(right), left, right)) return function;
    return findBinaryFunctionIn(logicForType(right).binaryFunctions(), operation, 1, tableIndex(left), left, right);
}
//---------------------------------------------------------------------------
const BinaryFunction* findBinaryFunction(uint32_t operation, TypeWord left, TypeWord right, TypeWord& leftOut, TypeWord& rightOut)
// Exact, right promoted, left promoted, the right's entries, right's type promoted
{
    leftOut = left;
    rightOut = right;
    if (const BinaryFunction* function = findBinaryFunction(operation, left, right)) return function;
    // The right operand promoted to an entry of the left type, then the same for each promotion of the left
    if (const BinaryFunction* function = findWithOtherPromoted(operation, 0, left, right, rightOut)) return function;
    for (const PromotionEntry& promotion : promotionsOf(left)) {
        leftOut = promotedType(left, promotion);
        if (const BinaryFunction* function = findWithOtherPromoted(operation, 0, leftOut, right, rightOut)) return function;
    }
    // The entries of the right type with the left promoted, then the same for each promotion of the right
    leftOut = left;
    rightOut = right;
    if (const BinaryFunction* function = findWithOtherPromoted(operation, 1, right, left, leftOut)) return function;
    for (const PromotionEntry& promotion : promotionsOf(right)) {
        rightOut = promotedType(right, promotion);
        if (const BinaryFunction* function = findWithOtherPromoted(operation, 1, rightOut, left, leftOut)) return function;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
int32_t storeRoundedInt64(Value& value, TypeWord target, int32_t rounding, int64_t candidate, int32_t sign)
// Within the signed 64-bit range
{
    return storeRounded(value, target, rounding, candidate, sign);
}
//---------------------------------------------------------------------------
int32_t storeRoundedUInt32(Value& value, TypeWord target, int32_t rounding, uint32_t candidate, int32_t sign)
// Within the unsigned 32-bit range
{
    return storeRounded(value, target, rounding, candidate, sign);
}
//---------------------------------------------------------------------------
int32_t storeRoundedUInt64(Value& value, TypeWord target, int32_t rounding, uint64_t candidate, int32_t sign)
// Within the unsigned 64-bit range
{
    return storeRounded(value, target, rounding, candidate, sign);
}
//---------------------------------------------------------------------------
const UnaryFunction& requireUnaryFunction(uint32_t code, TypeWord type, TypeWord& accepted)
// 0A000 names the operation and the type
{
    const UnaryFunction* function = findFunctionWithPromotion(code, type, accepted);
    if (!function) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(typeLookupsSource, "operation {0} on {1} not supported"), operationDisplayName(code), sqlTypeSpelling(type)));
    return *function;
}
//---------------------------------------------------------------------------
const BinaryFunction& requireBinaryFunction(uint32_t code, TypeWord left, TypeWord right, TypeWord& acceptedLeft, TypeWord& acceptedRight)
// 0A000 names the operation and both types
{
    const BinaryFunction* function = findBinaryFunction(code, left, right, acceptedLeft, acceptedRight);
    if (!function) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(typeLookupsSource, "operation {0} on {1} and {2} not supported"), operationDisplayName(code), sqlTypeSpelling(left), sqlTypeSpelling(right)));
    return *function;
}
//---------------------------------------------------------------------------
TypeWord unaryFunctionResultType(uint32_t code, TypeWord type)
// The function's type of the accepted operand type
{
    TypeWord accepted = 0;
    return requireUnaryFunction(code, type, accepted).resultType(accepted);
}
//---------------------------------------------------------------------------
TypeWord binaryFunctionResultType(uint32_t code, TypeWord left, TypeWord right)
// The function's type of the accepted operand types
{
    TypeWord acceptedLeft = 0, acceptedRight = 0;
    return requireBinaryFunction(code, left, right, acceptedLeft, acceptedRight).resultType(acceptedLeft, acceptedRight);
}
//---------------------------------------------------------------------------
const NaryFunction* findNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters)
// The cheapest match among the code's candidates; the first tried on equal cost
{
    if (operation > operation::Last) return nullptr;
    const NaryFunction* best = nullptr;
    uint32_t bestCost = 0;
    std::vector<TypeWord> candidate;
    for (const NaryFunction* function : naryIndex()[operation]) {
        uint32_t cost = 0;
        if (!function->matches(arguments, count, candidate, cost)) continue;
        if (!best || cost < bestCost) {
            best = function;
            bestCost = cost;
            parameters = candidate;
        }
    }
    return best;
}
//---------------------------------------------------------------------------
const NaryFunction& requireNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters)
// 0A000 names the operation and the argument types
{
    if (auto* function = findNaryFunction(operation, arguments, count, parameters)) return *function;
    const char* name = operationName(operation).name;
    std::string types;
    for (uint32_t i = 0; i < count; ++i) types += (i ? ", " : "") + sqlTypeSpelling(arguments[i]);
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(naryFunctionsSource, "operation {0} on ({1}) not supported"), name ? std::string(name) : std::to_string(operation), types));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

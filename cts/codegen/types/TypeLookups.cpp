#include "cts/codegen/types/TypeLookups.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/Value.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The id under which the tables know a type: 21 for every array
uint8_t tableIndex(TypeWord type)
// The array logic's id, else the type id
{
    return typeword::isArray(type) ? tableId(SqlTypeId::Array) : typeword::id(type);
}
//---------------------------------------------------------------------------
/// Is it char(1), char or text?
bool isStringTypeIndex(uint8_t index)
// Ids 9 to 11
{
    return index == tableId(SqlTypeId::Char1) || index == tableId(SqlTypeId::Char) || index == tableId(SqlTypeId::Text);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool promoteType(TypeWord from, uint8_t targetId, TypeWord& out)
// The first promotion entry with the target id
{
    if (tableIndex(from) == targetId) {
        out = from;
        return true;
    }
    for (const PromotionEntry& entry : logicForType(from).promotions()) {
        if (entry.targetType != targetId) continue;
        bool array = typeword::isArray(from);
        uint32_t modifier1 = (entry.modifier1 == -1) ? (array ? 0 : typeword::modifier1(from)) : static_cast<uint32_t>(entry.modifier1);
        uint16_t modifier2 = (entry.modifier2 == -1) ? (array ? 0 : typeword::modifier2(from)) : static_cast<uint16_t>(entry.modifier2);
        out = typeword::make(static_cast<SqlTypeId>(targetId), modifier1, modifier2, typeword::isNullable(from));
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
bool isPromotableToDouble(TypeWord type)
// Through the promotion table
{
    TypeWord promoted = 0;
    return promoteType(type, static_cast<uint8_t>(SqlTypeId::Double), promoted);
}
//---------------------------------------------------------------------------
const CastOperation* findCast(TypeWord from, TypeWord to)
// Search order: identity, target entries into it, source entries out of it, generic text casts
{
    if ((from | typeword::nullableBit) == (to | typeword::nullableBit)) return &identityCast();
    uint8_t fromIndex = tableIndex(from), toIndex = tableIndex(to);
    for (const CastEntry& entry : logicForType(to).casts())
        if (entry.direction == 0 && entry.otherType == fromIndex && entry.operation->applies(from, to)) return entry.operation;
    for (const CastEntry& entry : logicForType(from).casts())
        if (entry.direction == 1 && entry.otherType == toIndex && entry.operation->applies(from, to)) return entry.operation;
    if (isStringTypeIndex(fromIndex)) return &castFromText();
    if (isStringTypeIndex(toIndex)) return &castToText();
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
int32_t storeRoundedInt64(Value& value, TypeWord target, int32_t rounding, int64_t candidate, int32_t sign)
// Moves an inexact candidate to the neighbour of the rounding's direction within the 64-bit range
{
    if (sign != 0 && rounding == 0) return 5;
    int32_t code = 1;
    if (sign < 0) {
        code = 3;
        if (rounding != 1 && candidate != std::numeric_limits<int64_t>::max()) {
            ++candidate;
            code = 2;
        }
    } else if (sign > 0) {
        code = 2;
        if (rounding != 2 && candidate != std::numeric_limits<int64_t>::min()) {
            --candidate;
            code = 3;
        }
    }
    value = Value::makePayload(target, static_cast<uint64_t>(candidate));
    return code;
}
//---------------------------------------------------------------------------
int32_t Value::coerceTo(TypeWord target, int32_t rounding, uint32_t nullResult)
// NULL is answered here, a change of nullability relabels, anything else asks the target's logic
{
    if (isNull) {
        *this = makeNull(target);
        if (nullResult == 0) return 6;
        if (nullResult == 1) return 5;
        return 1;
    }
    if ((type | typeword::nullableBit) != (target | typeword::nullableBit)) return logicForType(target).coerceConstant(*this, target, rounding);
    type = target;
    return 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

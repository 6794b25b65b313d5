#include "cts/algebra/expressions/LiteralRestriction.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/storage/RestrictionFilter.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Stores a literal that is not NULL in a 16-byte constant slot: the native
/// value, or a string borrowing the literal's bytes
void storeLiteralConstant(const Value& literal, uint8_t* slot)
// The payload holds the native value of every class but strings
{
    if (!isStringRepresentation(literal.type)) {
        std::memcpy(slot, literal.payload, sizeof(literal.payload));
        return;
    }
    RuntimeString string = RuntimeString::create(literal.text.data(), static_cast<uint32_t>(literal.text.size()), RuntimeString::Borrowed);
    std::memcpy(slot, &string, sizeof(string));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
unsigned LiteralRestriction::constantCount(RestrictionMode mode)
// None below "=", two for the ranges
{
    if (mode < RestrictionMode::Equal) return 0;
    return (mode < RestrictionMode::ClosedRange) ? 1 : 2;
}
//---------------------------------------------------------------------------
LiteralRestriction::LiteralRestriction(uint32_t column, RestrictionMode mode, TypeWord type, ResolvedCollation collation, const Value* constants)
    : restriction{column, static_cast<uint32_t>(mode), type, {reinterpret_cast<uint64_t>(collation.locale), collation.mask}}, value{}
// The constant or lower bound in the first slot, the upper bound in the second
{
    uint8_t* nullFlags[2] = {&value.isNull, &value.upperIsNull};
    for (unsigned index = 0; index < constantCount(mode); ++index) {
        if (constants[index].isNull)
            *nullFlags[index] = 1;
        else
            storeLiteralConstant(constants[index], value.constants[index]);
    }
}
//---------------------------------------------------------------------------
uint32_t LiteralRestriction::apply(const RestrictedColumn& column, uint32_t count, uint32_t* positions) const
// Through the primitives of the column's type
{
    return applyRestriction(restriction, value, column, count, positions);
}
//---------------------------------------------------------------------------
int32_t compareLiteralsBySelection(TypeWord type, const Value& a, const Value& b, ResolvedCollation collation)
// a as a column of one value, tested with "<" and then "=" against b
{
    TypeWord valueType = typeword::withNullable(type, false);
    alignas(16) uint8_t column[16] = {};
    storeLiteralConstant(a, column);
    RestrictedColumn single{column, nullptr, nullptr, NullIndicator{1, 0, 1}};
    auto holds = [&](RestrictionMode mode) {
        uint32_t position = 0;
        return LiteralRestriction(0, mode, valueType, collation, &b).apply(single, 1, &position) == 1;
    };
    if (holds(RestrictionMode::Less)) return -1;
    return holds(RestrictionMode::Equal) ? 0 : 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

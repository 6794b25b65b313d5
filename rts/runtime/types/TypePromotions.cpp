#include "rts/runtime/types/TypePromotions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A type id as the byte of a promotion entry
constexpr uint8_t id(SqlTypeId type) { return static_cast<uint8_t>(type); }
//---------------------------------------------------------------------------
/// The implicit widenings of smallint, in order of preference
constexpr PromotionEntry smallIntPromotions[] = {
    {id(SqlTypeId::Integer), 0, 0},
    {id(SqlTypeId::BigInt), 0, 0},
    {id(SqlTypeId::Numeric), 5, 0},
    {id(SqlTypeId::BigNumeric), 5, 0},
    {id(SqlTypeId::Double), 0, 0}};
/// The implicit widenings of integer, in order of preference
constexpr PromotionEntry integerPromotions[] = {
    {id(SqlTypeId::BigInt), 0, 0},
    {id(SqlTypeId::Numeric), 10, 0},
    {id(SqlTypeId::BigNumeric), 10, 0},
    {id(SqlTypeId::Double), 0, 0}};
/// The implicit widenings of bigint, in order of preference; the numeric
/// holds all 19 digits, so every bigint value converts
constexpr PromotionEntry bigIntPromotions[] = {
    {id(SqlTypeId::Numeric), 19, 0},
    {id(SqlTypeId::BigNumeric), 19, 0},
    {id(SqlTypeId::Double), 0, 0}};
/// The implicit widenings of numeric, in order of preference
constexpr PromotionEntry numericPromotions[] = {{id(SqlTypeId::BigNumeric), -1, -1}, {id(SqlTypeId::Double), 0, 0}};
/// The implicit widening of bignumeric
constexpr PromotionEntry bigNumericPromotions[] = {{id(SqlTypeId::Double), 0, 0}};
/// Char(1) widens to char(1) and to text
constexpr PromotionEntry char1Promotions[] = {{id(SqlTypeId::Char), 1, 0}, {id(SqlTypeId::Text), 0, 0}};
/// Char widens to text without a bound
constexpr PromotionEntry charPromotions[] = {{id(SqlTypeId::Text), 0, 0}};
/// The implicit widening of date
constexpr PromotionEntry datePromotions[] = {{id(SqlTypeId::Timestamp), 0, 0}};
//---------------------------------------------------------------------------
/// The promotions by type id; the other types have none
constexpr std::span<const PromotionEntry> promotionsById(uint8_t typeId)
// One list per widening type
{
    switch (static_cast<SqlTypeId>(typeId)) {
        case SqlTypeId::SmallInt: return smallIntPromotions;
        case SqlTypeId::Integer: return integerPromotions;
        case SqlTypeId::BigInt: return bigIntPromotions;
        case SqlTypeId::Numeric: return numericPromotions;
        case SqlTypeId::BigNumeric: return bigNumericPromotions;
        case SqlTypeId::Char1: return char1Promotions;
        case SqlTypeId::Char: return charPromotions;
        case SqlTypeId::Date: return datePromotions;
        default: return {};
    }
}
//---------------------------------------------------------------------------
/// Is the type the type id itself (an array is only id 21)?
constexpr bool hasTableId(TypeWord type, uint8_t typeId)
// Every array type word stands for id 21
{
    return (typeword::isArray(type) ? id(SqlTypeId::Array) : typeword::id(type)) == typeId;
}
//---------------------------------------------------------------------------
/// The decimal digits of the integer types by id; 0 for the other types
constexpr uint32_t integerDigits(uint8_t typeId)
// The magnitude of the type's limits
{
    switch (static_cast<SqlTypeId>(typeId)) {
        case SqlTypeId::SmallInt: return 5;
        case SqlTypeId::Integer: return 10;
        case SqlTypeId::BigInt: return 19;
        default: return 0;
    }
}
//---------------------------------------------------------------------------
/// Is the type id numeric or bignumeric?
constexpr bool isDecimalId(uint8_t typeId)
// The two fixed-point types
{
    return typeId == id(SqlTypeId::Numeric) || typeId == id(SqlTypeId::BigNumeric);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::span<const PromotionEntry> promotionsOf(TypeWord type)
// Arrays promote to nothing
{
    if (typeword::isArray(type)) return {};
    return promotionsById(typeword::id(type));
}
//---------------------------------------------------------------------------
TypeWord promotedType(TypeWord from, const PromotionEntry& entry)
// Arrays have no modifiers of their own to keep
{
    bool array = typeword::isArray(from);
    uint32_t modifier1 = (entry.modifier1 == -1) ? (array ? 0 : typeword::modifier1(from)) : static_cast<uint32_t>(entry.modifier1);
    uint16_t modifier2 = (entry.modifier2 == -1) ? (array ? 0 : typeword::modifier2(from)) : static_cast<uint16_t>(entry.modifier2);
    return typeword::make(static_cast<SqlTypeId>(entry.targetType), modifier1, modifier2, typeword::isNullable(from));
}
//---------------------------------------------------------------------------
bool promoteType(TypeWord from, uint8_t targetId, TypeWord& out)
// The first promotion entry with the target id
{
    if (hasTableId(from, targetId)) {
        out = from;
        return true;
    }
    for (const PromotionEntry& entry : promotionsOf(from)) {
        if (entry.targetType != targetId) continue;
        out = promotedType(from, entry);
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
bool promotionRank(TypeWord from, TypeWord& out, uint8_t targetId, int32_t& cost)
// The entry's 1-based place is its rank
{
    if (hasTableId(from, targetId)) {
        out = from;
        return true;
    }
    auto promotions = promotionsOf(from);
    for (size_t i = 0; i < promotions.size(); ++i) {
        if (promotions[i].targetType != targetId) continue;
        out = promotedType(from, promotions[i]);
        cost += static_cast<int32_t>(i + 1);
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
bool widensExactly(TypeWord from, TypeWord to)
// A numeric's precision counts all its digits, the scale those after the point
{
    if (typeword::withNullable(from, false) == typeword::withNullable(to, false)) return true;
    if (typeword::isArray(from) || typeword::isArray(to)) return false;
    uint8_t fromId = typeword::id(from), toId = typeword::id(to);
    if (uint32_t digits = integerDigits(fromId)) {
        if (uint32_t wider = integerDigits(toId)) return wider >= digits;
        return isDecimalId(toId) && typeword::modifier1(to) >= digits + typeword::modifier2(to);
    }
    if (!isDecimalId(fromId) || !isDecimalId(toId)) return false;
    uint32_t fromScale = typeword::modifier2(from), toScale = typeword::modifier2(to);
    if (!typeword::modifier1(from) || typeword::modifier1(from) < fromScale || typeword::modifier1(to) < toScale) return false;
    return toScale >= fromScale && typeword::modifier1(to) - toScale >= typeword::modifier1(from) - fromScale;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

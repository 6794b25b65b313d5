#include "rts/runtime/TypeWord.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How a type id is spelled in SQL
enum class Spelling : uint8_t {
    /// The fixed text
    Fixed,
    /// The template with precision and scale
    PrecisionScale,
    /// The template with the length
    Length,
    /// The template with the length when it is given, else the fixed text
    OptionalLength
};
//---------------------------------------------------------------------------
/// What the system knows of one type id
struct TypeIdInfo {
    /// The kind name
    const char* name;
    /// The fixed spelling, or the spelling without a length
    const char* spelling;
    /// The template with "{0}" (and "{1}")
    const char* lengthTemplate;
    /// How to spell it
    Spelling rule;
    /// How its values are held
    PhysicalClass physicalClass;
};
//---------------------------------------------------------------------------
using enum Spelling;
using enum PhysicalClass;
//---------------------------------------------------------------------------
/// The type ids in id order. Array has no spelling of its own: array type
/// words carry their element's id.
constexpr TypeIdInfo typeIds[maxSqlTypeId + 1] = {
    {"Unknown", "unknown", nullptr, Fixed, PhysicalClass::Bool},
    {"Void", "void", nullptr, Fixed, PhysicalClass::Bool},
    {"Bool", "boolean", nullptr, Fixed, PhysicalClass::Bool},
    {"SmallInt", "smallint", nullptr, Fixed, Int16},
    {"Integer", "integer", nullptr, Fixed, Int32},
    {"BigInt", "bigint", nullptr, Fixed, Int64},
    {"Numeric", nullptr, "numeric({0},{1})", PrecisionScale, Int64},
    {"BigNumeric", nullptr, "bignumeric({0},{1})", PrecisionScale, Data128},
    {"Double", "double precision", nullptr, Fixed, PhysicalClass::Double},
    {"Char1", "char(1)", nullptr, Fixed, UInt32},
    {"Char", nullptr, "char({0})", Length, String},
    {"Text", "text", "varchar({0})", OptionalLength, String},
    {"Bit", nullptr, "bit({0})", Length, String},
    {"BitVar", "bit varying", "bit varying({0})", OptionalLength, String},
    {"Date", "date", nullptr, Fixed, UInt32},
    {"Time", "time", nullptr, Fixed, UInt64},
    {"Timestamp", "timestamp", nullptr, Fixed, UInt64},
    {"TimestampTZ", "timestamptz", nullptr, Fixed, UInt64},
    {"Interval", "interval", nullptr, Fixed, Data128},
    {"JSON", "json", nullptr, Fixed, String},
    {"JSONB", "jsonb", nullptr, Fixed, String},
    {"Array", "", nullptr, Fixed, String},
    {"ByteArray", "bytea", nullptr, Fixed, String},
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* sqlTypeIdName(uint8_t id)
// Looks the id up
{
    return (id <= maxSqlTypeId) ? typeIds[id].name : nullptr;
}
//---------------------------------------------------------------------------
std::string sqlTypeSpelling(TypeWord type)
// Arrays spell their element and append "[]"; the table spells the rest
{
    if (typeword::isArray(type)) return sqlTypeSpelling(typeword::elementOf(type)) + "[]";
    uint8_t id = typeword::id(type);
    if (id > maxSqlTypeId) return {};
    const TypeIdInfo& info = typeIds[id];
    uint32_t modifier1 = typeword::modifier1(type);
    switch (info.rule) {
        case Fixed: return info.spelling;
        case PrecisionScale: return formatText(info.lengthTemplate, static_cast<int32_t>(modifier1), typeword::modifier2(type));
        case Length: return formatText(info.lengthTemplate, modifier1);
        case OptionalLength: return modifier1 ? formatText(info.lengthTemplate, modifier1) : std::string(info.spelling);
    }
    return {};
}
//---------------------------------------------------------------------------
PhysicalClass physicalClassOf(TypeWord type)
// Arrays are strings; ids above 22 are held like unknown
{
    if (typeword::isArray(type)) return String;
    uint8_t id = typeword::id(type);
    return typeIds[(id <= maxSqlTypeId) ? id : 0].physicalClass;
}
//---------------------------------------------------------------------------
bool isStringRepresentation(TypeWord type)
// Class 8
{
    return physicalClassOf(type) == String;
}
//---------------------------------------------------------------------------
bool isTextType(TypeWord type)
// Char1, Char and Text scalars
{
    if (typeword::isArray(type)) return false;
    auto id = static_cast<SqlTypeId>(typeword::id(type));
    return id == SqlTypeId::Char1 || id == SqlTypeId::Char || id == SqlTypeId::Text;
}
//---------------------------------------------------------------------------
bool isFractionalType(TypeWord type)
// Double always, the scaled numbers with a scale
{
    if (typeword::isArray(type)) return false;
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Double: return true;
        case SqlTypeId::Numeric:
        case SqlTypeId::BigNumeric: return typeword::modifier2(type) != 0;
        default: return false;
    }
}
//---------------------------------------------------------------------------
bool isExactNumberType(TypeWord type)
// The integers and the scaled numbers
{
    if (typeword::isArray(type)) return false;
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::SmallInt:
        case SqlTypeId::Integer:
        case SqlTypeId::BigInt:
        case SqlTypeId::Numeric:
        case SqlTypeId::BigNumeric: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
void visitTypeJson(const JSONSerializer& serializer, TypeWord& type)
// Take the word apart, visit the members and, when reading, put it together again
{
    using enum JSONSerializer::Mode;
    // A read starts from nothing so that absent members read as 0 or false
    TypeWord start = serializer.value ? 0 : type;
    bool array = typeword::isArray(start);
    auto id = static_cast<SqlTypeId>(typeword::id(start));
    // An array keeps its elements' modifiers: a catalog column of numeric(10,2)[]
    // or bit(3)[] reads its stored elements by them
    uint32_t precision = typeword::modifier1(start);
    uint16_t scale = typeword::modifier2(start);
    bool nullable = typeword::isNullable(start);
    // A word with an id beyond the known ones has no name to write
    if (!serializer.value && !sqlTypeIdName(static_cast<uint8_t>(id))) throw RuntimeException(sqlstate::InternalError, sourceMessage("rts/runtime/TypeWord", "unknown enum value"));
    JSONSerializer::member(serializer, "type", &id, readJsonEnum<SqlTypeId, sqlTypeIdName>, writeJsonEnum<SqlTypeId, sqlTypeIdName>, Required);
    JSONSerializer::member(serializer, "precision", &precision, readJsonUInt32, writeJsonUInt32, precision ? Optional : Omit);
    JSONSerializer::member(serializer, "scale", &scale, readJsonUInt16, writeJsonUInt16, scale ? Optional : Omit);
    JSONSerializer::member(serializer, "nullable", &nullable, readJsonBool, writeJsonBool, nullable ? Optional : Omit);
    JSONSerializer::member(serializer, "array", &array, readJsonBool, writeJsonBool, array ? Optional : Omit);
    if (serializer.value) {
        type = typeword::make(id, precision, scale, nullable);
        if (array) type = typeword::arrayOf(type);
    }
}
//---------------------------------------------------------------------------
void writeTypeJson(JSONWriter& writer, TypeWord type)
// Write the object
{
    JSONWriter::Object object(writer);
    visitTypeJson({nullptr, nullptr, &object}, type);
}
//---------------------------------------------------------------------------
void readTypeJson(const JSONValue& value, TypeWord& type)
// Read the object
{
    visitTypeJson({nullptr, &value.asObject(), nullptr}, type);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

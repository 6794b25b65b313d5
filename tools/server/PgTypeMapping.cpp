/*
 * Translates between the server's type words and PostgreSQL type OIDs, and builds RowDescription
 * messages from the result. The two directions are not mirror images: several type ids share one
 * OID on the way out, and some OIDs come in as Unknown so that inference decides. Parameters get
 * an extra step that keeps the OID the client declared when the resolved type agrees with it. A
 * RowDescription is measured first and then written into a region of that size, so the sizing and
 * writing loops have to agree field by field.
 */
#include "tools/server/PgTypeMapping.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <algorithm>
#include <array>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The OID of each type id 0 to 22
constexpr std::array<int32_t, maxSqlTypeId + 1> pgTypeMappingOids = {
    pgoid::Unknown, pgoid::Void, pgoid::Bool, pgoid::Int2, pgoid::Int4, pgoid::Int8, pgoid::Numeric, pgoid::Numeric, pgoid::Float8, pgoid::Char, pgoid::Char, pgoid::Text,
    pgoid::Bit, pgoid::BitVar, pgoid::Date, pgoid::Time, pgoid::Timestamp, pgoid::TimestampTZ, pgoid::Interval, pgoid::JSON, pgoid::JSONB, pgoid::AnyArray, pgoid::ByteArray};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TypeWord pgTypeFromOid(int32_t oid)
// The fixed table; every other OID is left to inference
{
    // Stays Unknown for OID 0 and for OIDs without a case, among them Numeric, Name, BpChar,
    // VarChar and Float4.
    SqlTypeId id = SqlTypeId::Unknown;
    switch (oid) {
        case pgoid::Bool: id = SqlTypeId::Bool; break;
        // One-way: a Char parameter becomes Text, and typeOidOf would announce Text for it.
        // parameterOidOf restores the declared Char.
        case pgoid::Char: id = SqlTypeId::Text; break;
        case pgoid::Int8: id = SqlTypeId::BigInt; break;
        case pgoid::Int2: id = SqlTypeId::SmallInt; break;
        case pgoid::Int4: id = SqlTypeId::Integer; break;
        case pgoid::Text: id = SqlTypeId::Text; break;
        case pgoid::JSON: id = SqlTypeId::JSON; break;
        case pgoid::Float8: id = SqlTypeId::Double; break;
        case pgoid::Date: id = SqlTypeId::Date; break;
        case pgoid::Time: id = SqlTypeId::Time; break;
        case pgoid::Timestamp: id = SqlTypeId::Timestamp; break;
        case pgoid::TimestampTZ: id = SqlTypeId::TimestampTZ; break;
        case pgoid::Interval: id = SqlTypeId::Interval; break;
        // Returns at once because the result is an array word around an Unknown element, which the
        // common return below cannot build.
        case pgoid::AnyArray: return typeword::arrayOf(typeword::make(SqlTypeId::Unknown, 0, 0, true));
        case pgoid::Void: id = SqlTypeId::Void; break;
        case pgoid::JSONB: id = SqlTypeId::JSONB; break;
        case pgoid::ByteArray: id = SqlTypeId::ByteArray; break;
        default: break;
    }
    return typeword::make(id, 0, 0, true);
}
//---------------------------------------------------------------------------
TypeWord declaredNumericParameterType(TypeWord inferred)
// Precision 38 holds any value that fits the inferred type as well
{
    constexpr uint32_t precision = 38, defaultScale = 6;
    auto id = static_cast<SqlTypeId>(typeword::id(inferred));
    bool numeric = !typeword::isArray(inferred) && (id == SqlTypeId::Numeric || id == SqlTypeId::BigNumeric);
    // The scale never drops below 6: an inferred scale of 2 becomes 6, a scale of 10 stays 10, and
    // a non-numeric or array type gets 6.
    uint32_t scale = numeric ? std::max<uint32_t>(typeword::modifier2(inferred), defaultScale) : defaultScale;
    return typeword::make(SqlTypeId::BigNumeric, precision, static_cast<uint16_t>(scale), true);
}
//---------------------------------------------------------------------------
int32_t typeOidOf(TypeWord type)
// anyarray for arrays, else by type id; ids above 22 do not occur and are announced as unknown
{
    // Tested before the table lookup, so the element type has no influence on the announced OID.
    if (typeword::isArray(type)) return pgoid::AnyArray;
    uint8_t id = typeword::id(type);
    return id <= maxSqlTypeId ? pgTypeMappingOids[id] : pgoid::Unknown;
}
//---------------------------------------------------------------------------
int32_t parameterOidOf(TypeWord type, int32_t declaredOid)
// Clients check that the described OID is the one they declared; the
// string and float4 OIDs left to inference count as text and double
{
    // A declared OID of 0 means there is nothing to preserve; an array is announced as anyarray
    // whatever was declared.
    if (!declaredOid || typeword::isArray(type)) return typeOidOf(type);
    auto id = static_cast<SqlTypeId>(typeword::id(type));
    switch (declaredOid) {
        // These need their own cases because pgTypeFromOid turns them into Unknown, which the
        // comparison at the end never accepts. Declared VarChar with a Text type stays VarChar;
        // with an Integer type it becomes Int4.
        case pgoid::Name:
        case pgoid::BpChar:
        case pgoid::VarChar: return id == SqlTypeId::Text ? declaredOid : typeOidOf(type);
        case pgoid::Float4: return id == SqlTypeId::Double ? declaredOid : typeOidOf(type);
        default: break;
    }
    TypeWord declared = pgTypeFromOid(declaredOid);
    // Without the Unknown test, an unmapped declared OID and an unresolved type would compare as
    // equal and the declared OID would be echoed.
    return (!typeword::isArray(declared) && id != SqlTypeId::Unknown && static_cast<SqlTypeId>(typeword::id(declared)) == id) ? declaredOid : typeOidOf(type);
}
//---------------------------------------------------------------------------
uint64_t rowDescriptionSize(const QueryOutputColumn* columns, uint64_t count)
// Each field adds its name's text field and the fixed tail
{
    uint64_t size = RowDescriptionWriter::headerSize;
    for (uint64_t index = 0; index < count; ++index) size += textFieldSize(columns[index].name) + sizeof(FieldDescription);
    // Checked before the caller reserves room, so an oversized message takes no buffer space.
    checkBackendMessageSize("RowDescription", size);
    return size;
}
//---------------------------------------------------------------------------
void writeRowDescriptionMessage(const QueryOutputColumn* columns, uint64_t count, ChunkedBuffer& buffer, const TypeWord* binaryTypes)
// The whole message is reserved in one piece
{
    writeRowDescriptionMessage(columns, count, buffer.append(rowDescriptionSize(columns, count)), binaryTypes);
}
//---------------------------------------------------------------------------
void writeRowDescriptionMessage(const QueryOutputColumn* columns, uint64_t count, char* region, const TypeWord* binaryTypes)
// Written by the message layer's writer
{
    // The region carries no length, so it must hold rowDescriptionSize bytes for these same
    // columns.
    RowDescriptionWriter writer;
    writer.start(region);
    for (uint64_t index = 0; index < count; ++index) {
        FieldDescription field;
        // Column numbers start at 1, and the 16-bit field holds them up to 32767.
        field.columnNumber = static_cast<int16_t>(index + 1);
        field.typeOid = static_cast<uint32_t>(typeOidOf(columns[index].expression->getType()));
        // A null array or a zero entry leaves the default format; a nonzero entry announces
        // binary, the same test PgQueryResultCollector::prepare makes when it encodes values.
        if (binaryTypes && binaryTypes[index]) field.formatCode = 1;
        writer.addField(columns[index].name, field);
    }
    writer.finish();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

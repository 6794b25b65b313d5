#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ChunkedBuffer;
struct QueryOutputColumn;
//---------------------------------------------------------------------------
/// The PostgreSQL type OIDs of the protocol. The two directions are fixed
/// tables, not inverses: types without a counterpart of their own share
/// one, and OIDs without a mapping are left to type inference.
namespace pgoid {
inline constexpr int32_t Bool = 16, ByteArray = 17, Char = 18, Int8 = 20, Name = 19, Int2 = 21, Int4 = 23, Text = 25, JSON = 114, Float4 = 700, Float8 = 701, Unknown = 705, BpChar = 1042, VarChar = 1043, Date = 1082, Time = 1083, Timestamp = 1114, TimestampTZ = 1184, Interval = 1186, Bit = 1560, BitVar = 1562, Numeric = 1700, AnyArray = 2277, Void = 2278, JSONB = 3802;
}
//---------------------------------------------------------------------------
/// The type word of a parameter type OID of a Parse message: nullable,
/// without modifiers; Unknown for OIDs left to inference, an Unknown array for anyarray
TypeWord pgTypeFromOid(int32_t oid);
/// The type of a parameter declared numeric whose use inferred a type: a
/// nullable number of the largest precision, of the inferred numeric
/// type's scale where that exceeds the default numeric scale, else of the
/// default numeric type
TypeWord declaredNumericParameterType(TypeWord inferred);
/// The OID that announces a type in RowDescription and ParameterDescription:
/// anyarray for every array, by type id otherwise
int32_t typeOidOf(TypeWord type);
/// The OID that announces a parameter: the client's declared OID when it
/// maps to the parameter's type (varchar, bpchar and name to text, float4
/// to double), else typeOidOf
int32_t parameterOidOf(TypeWord type, int32_t declaredOid);
/// The size of the RowDescription message of the columns; 54000 when it
/// would be too large to send
uint64_t rowDescriptionSize(const QueryOutputColumn* columns, uint64_t count);
/// Writes the RowDescription message of the columns into a region of
/// rowDescriptionSize bytes: name, no table, the 1-based position, the
/// type's OID, size and modifier -1, the text format unless binaryTypes
/// (one per column, 0 for text) marks the column binary
void writeRowDescriptionMessage(const QueryOutputColumn* columns, uint64_t count, char* region, const TypeWord* binaryTypes = nullptr);
/// Appends the RowDescription message of the columns to a buffer
void writeRowDescriptionMessage(const QueryOutputColumn* columns, uint64_t count, ChunkedBuffer& buffer, const TypeWord* binaryTypes = nullptr);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

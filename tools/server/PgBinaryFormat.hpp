#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Value;
//---------------------------------------------------------------------------
/// Does the type have a binary wire format (format code 1)? Booleans,
/// integers, doubles, decimals, strings, bytea, dates and timestamps do.
bool hasPgBinaryFormat(TypeWord type);
/// Raises 0A000 naming the type when it has no binary wire format
void checkPgBinaryFormat(TypeWord type);
/// The value of a binary parameter of the type, big-endian as a client's
/// send functions write it; bytes of a wrong length or form raise 22P03
Value decodePgBinaryValue(std::string_view bytes, TypeWord type);
/// The value of a binary parameter of the type that the client declared
/// with an OID (0: none): bytes of another declared type are decoded as that
/// type and cast; a declared type without binary format raises 0A000
Value decodePgBinaryParameter(std::string_view bytes, TypeWord type, int32_t declaredOid);
/// Appends the binary wire form of a value of the type, given its output text
void encodePgBinaryValue(std::string_view text, TypeWord type, std::string& out);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Turns the start of a collation into one integer and maps an order entry to JSON, with one member
 * list for both directions: each call hands over the field's address with a reader and a writer.
 */
#include "cts/algebra/sort/OrderEntry.hpp"
#include "infra/util/JSONSerializer.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t collationPrefix(const Collation& collation)
// Unaligned read
{
    uint64_t word;
    // The collation must hold at least eight bytes. They are copied in memory order, so the number
    // depends on the machine's endianness; equal words do not prove equal collations.
    std::memcpy(&word, collation.data(), sizeof(word));
    return word;
}
//---------------------------------------------------------------------------
void OrderEntry::visit(const JSONSerializer& serializer)
// The two flags only when set
{
    JSONSerializer::member(serializer, "value", &value, readJsonUInt32, writeJsonUInt32, JSONSerializer::Required);
    JSONSerializer::member(serializer, "collate", &collate, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
    // The mode follows the flag's value before the call: with descending false and nullsFirst
    // true, "descending" gets Omit and "nullsFirst" Optional.
    JSONSerializer::member(serializer, "descending", &descending, readJsonBool, writeJsonBool, descending ? JSONSerializer::Optional : JSONSerializer::Omit);
    JSONSerializer::member(serializer, "nullsFirst", &nullsFirst, readJsonBool, writeJsonBool, nullsFirst ? JSONSerializer::Optional : JSONSerializer::Omit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

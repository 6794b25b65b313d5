/*
 * Emits the code that hashes a row of SQL values to one 64-bit word, and the code that derives a
 * tuple's partition from that hash. Types are examined while generating, so the emitted code holds
 * just the steps for the given value types. Fixed-size values are gathered into words and hashed
 * first; the result then seeds a chain in which each string or array takes the hash so far and
 * returns the next. NULL enters as a fixed sentinel, so rows with NULL in the same places agree
 * whatever bytes lie beneath. Partitioning calls the same generator and keeps the low bits.
 */
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/StringComparisons.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include "rts/runtime/types/RowHash.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The word arithmetic of the row hash in generated code
struct GeneratedWordOps {
    /// The code generator
    CodeGen* codegen;

    /// A constant word
    IRUInt64 constant(uint64_t value) const { return IRUInt64(*codegen, value); }
    /// The 128-bit product, halves XORed
    IRUInt64 fold(IRUInt64 a, IRUInt64 b) const { return IRUInt64::longMulFold(a, b); }
    /// CRC-32C of the word from the seed's low 32 bits
    IRUInt64 crc(uint64_t seed, IRUInt64 word) const { return IRUInt64::crc32(constant(seed), word); }
};
//---------------------------------------------------------------------------
/// The packed word: the sentinel where the value is NULL
IRUInt64 orSentinel(const SQLValue& value, IRUInt64 word, uint64_t sentinel)
// A select only when the value has an indicator
{
    // Without an indicator the value cannot be NULL, and the word passes through with no code
    // emitted.
    if (value.isNull == SQLValue::noValue) return word;
    CodeGen& codegen = *value.codegen;
    // Both operands exist before the select, so the word of a NULL is still computed and then
    // dropped.
    return IRUInt64(&codegen, IRBool(&codegen, value.isNull).select(IRUInt64(codegen, sentinel).id, word.id));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRValue generateValuePacking(CodeGen& codegen, const PackedValue* values, uint32_t count, bool crcForSingleWord)
// Packs the fixed-size values into words as packValues does, hashes them, then hashes the strings in order
{
    CodeGen* cg = &codegen;
    rowhash::WordPacker<IRUInt64> packer;
    // These point into the caller's array. For (text a, integer b, text c) the hash takes b first,
    // then a, then c.
    std::vector<const PackedValue*> strings;
    for (uint32_t index = 0; index < count; ++index) {
        const SQLValue& value = values[index].value;
        // There is no default: a physical class without a case would add nothing to the hash. A
        // NULL is put at the same width as a value, so the layout depends on the types alone.
        switch (static_cast<PhysicalClass>(logicForType(value.type).physicalClass())) {
            case PhysicalClass::Bool: packer.put8(orSentinel(value, IRUInt64(IRBool(cg, value.value)), rowhash::null8)); break;
            case PhysicalClass::Int16: packer.put16(orSentinel(value, IRUInt64(IRUInt16(cg, value.value)), rowhash::null16)); break;
            case PhysicalClass::Int32:
            case PhysicalClass::UInt32: packer.put32(orSentinel(value, IRUInt64(IRUInt32(cg, value.value)), rowhash::null32)); break;
            case PhysicalClass::Int64:
            case PhysicalClass::UInt64: packer.put64(orSentinel(value, IRUInt64(cg, value.value), rowhash::null64)); break;
            // Both halves get the sentinel, as a NULL's second half would otherwise leak into the
            // hash.
            case PhysicalClass::Data128: {
                IRData128 pair(cg, value.value);
                packer.put64(orSentinel(value, pair.extract(0), rowhash::null64));
                packer.put64(orSentinel(value, pair.extract(1), rowhash::null64));
                break;
            }
            case PhysicalClass::Double: {
                // One zero and one NaN, as equal doubles compare
                IRDouble x(cg, value.value);
                // -0.0 equals 0.0 but has its sign bit set, so its raw bits would hash
                // differently; both become word 0.
                IRUInt64 zeroOrBits(cg, (x == IRDouble(codegen, 0.0)).select(IRUInt64(codegen, uint64_t(0)).id, IRUInt64(x).id));
                // Only NaN differs from itself. It fails the zero test above and arrives here with
                // its raw bits, which this select replaces.
                IRUInt64 word(cg, (!(x == x)).select(IRUInt64(codegen, rowhash::nanWord).id, zeroOrBits.id));
                packer.put64(orSentinel(value, word, rowhash::null64));
                break;
            }
            case PhysicalClass::String: strings.push_back(&values[index]); break;
        }
    }
    // Must follow the last put. With strings alone, this call still supplies their first seed.
    IRUInt64 hash = rowhash::hashWords(packer.finish(), crcForSingleWord, GeneratedWordOps{cg});
    for (const PackedValue* entry : strings) {
        const SQLValue& value = entry->value;
        uint32_t string = value.value;
        // Done before any use of the string, so the branches below see a fixed pair instead of a
        // NULL's leftover contents.
        if (value.isNull != SQLValue::noValue) string = IRBool(cg, value.isNull).select(IRData128(codegen, rowhash::nullStringWord, 0).id, string);
        // Under a collation texts that compare equal hash equally
        if (isCollated(&entry->packing)) {
            hash = IRUInt64(cg, emitRuntimeCall(codegen, TextCollation::Descriptors::hashCollate, {string, hash.id, emitCollateSpec(codegen, entry->packing).id}).id);
            // Reads the hash just returned, not the seed: the placeholder of a NULL was hashed
            // like a text, and the XOR sets it apart.
            if (value.isNull != SQLValue::noValue) hash = IRUInt64(cg, IRBool(cg, value.isNull).select((hash ^ rowhash::collatedNullMix).id, hash.id));
        } else if (typeword::isArray(value.type)) {
            // Arrays that compare equal hash equally
            IRVariable element = IRVariable::temp(codegen, IRType(IRTypeKind::Int64));
            element.store(IRUInt64(codegen, typeword::elementOf(value.type)));
            hash = IRUInt64(cg, emitRuntimeCall(codegen, ArrayRuntime::Descriptors::hash, {string, hash.id, element.id}).id);
        } else {
            // A string of at most 12 bytes hashes its two words without a call
            IRData128 pair(cg, string);
            IRUInt64 word0 = pair.extract(0), word1 = pair.extract(1), seed = hash;
            // The low 32 bits hold the length, the rest of the word is masked off: length 12 stays
            // inline, 13 goes to the runtime call.
            IRBool isInline = (word0 & uint64_t(0xFFFFFFFF)) <= uint64_t(RuntimeString::inlineCapacity);
            hash = conditionalValue(
                codegen, isInline, [&] { return rowhash::hashInlineString(word0, word1, seed, GeneratedWordOps{cg}); },
                [&] { return IRUInt64(cg, emitRuntimeCall(codegen, TextRuntime::Descriptors::hash, {string, seed.id}).id); });
        }
    }
    return hash;
}
//---------------------------------------------------------------------------
IRUInt64 partitionOfKeys(CodeGen& codegen, const PartitionKey* keys, uint64_t count, const SQLValue* attributes)
// The packing's low 10 bits
{
    std::vector<PackedValue> values;
    values.reserve(count);
    // Attribute indexes are not checked against a bound here.
    for (uint64_t index = 0; index < count; ++index) values.push_back({attributes[keys[index].attribute], keys[index].packing});
    IRUInt64 packing(&codegen, generateValuePacking(codegen, values.data(), static_cast<uint32_t>(count), false).id);
    // A hash of 5000 gives partition 904, which is 5000 - 4 * 1024.
    return packing & uint64_t(1023);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

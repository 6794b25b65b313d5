/*
 * Hashes a tuple in two phases driven by a single pass over its entries. The pass sends every
 * fixed-size value to a WordPacker and sets strings aside, so hashWords sees the complete word
 * list first and its result seeds a chain that runs through the strings. Moving a string past a
 * number therefore leaves the hash unchanged, while swapping two strings or two values of one
 * width generally changes it. The arithmetic comes from the rowhash templates, instantiated here
 * with plain integers, so a change to packing or mixing belongs there, where generated code picks
 * it up too.
 */
#include "rts/runtime/types/PackValues.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/RowHash.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <nmmintrin.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The word arithmetic of the row hash at compile time
struct ConstantWordOps : rowhash::NativeFold {
    /// A constant word
    uint64_t constant(uint64_t value) const { return value; }
    /// CRC-32C of the word from the seed's low 32 bits
    uint64_t crc(uint64_t seed, uint64_t word) const { return static_cast<uint32_t>(_mm_crc32_u64(static_cast<uint32_t>(seed), word)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t packValues(const PackValueEntry* entries, uint32_t count, bool variant)
// Packs the fixed-size values into words, hashes them, then hashes the strings in order
{
    rowhash::WordPacker<uint64_t> packer;
    // Points into the caller's array, in entry order; nothing is copied.
    std::vector<const PackValueEntry*> strings;
    for (uint32_t index = 0; index < count; ++index) {
        const Value& value = entries[index].value;
        uint64_t words[2];
        std::memcpy(words, value.payload, sizeof(words));
        switch (physicalClassOf(value.type)) {
            // Generated code holds a truth value as 0 or 1 whatever the byte
            case PhysicalClass::Bool: packer.put8(value.isNull ? rowhash::null8 : value.payload[0] != 0); break;
            // The mask matters because the packer ORs neighbours together: -1 followed by 2 must
            // give 0xFFFF | 2 << 16 = 0x2FFFF, and sign bits above the lane would overwrite the 2.
            // NULL shares its pattern with -32768, so equal hashes do not prove equal tuples.
            case PhysicalClass::Int16: packer.put16(value.isNull ? rowhash::null16 : words[0] & 0xFFFF); break;
            case PhysicalClass::Int32:
            case PhysicalClass::UInt32: packer.put32(value.isNull ? rowhash::null32 : words[0] & 0xFFFFFFFF); break;
            case PhysicalClass::Int64:
            case PhysicalClass::UInt64: packer.put64(value.isNull ? rowhash::null64 : words[0]); break;
            case PhysicalClass::Data128:
                // A NULL still fills both words, so the word count depends on the types alone.
                packer.put64(value.isNull ? rowhash::null64 : words[0]);
                packer.put64(value.isNull ? rowhash::null64 : words[1]);
                break;
            case PhysicalClass::Double: {
                // Values that compare equal pack equally: one zero, one NaN
                double d = value.getDouble();
                // The NULL test comes first, so a NULL's payload has no influence. Negative zero
                // passes d == 0 and packs as 0; its own bits would be those of null64.
                packer.put64(value.isNull ? rowhash::null64 : std::isnan(d) ? rowhash::nanWord : (d == 0) ? 0 : std::bit_cast<uint64_t>(d));
                break;
            }
            case PhysicalClass::String: strings.push_back(&entries[index]); break;
        }
    }
    // Without fixed-size values there are no words and the hash is 0, with or without variant; the
    // first string then starts from seed 0.
    uint64_t hash = rowhash::hashWords(packer.finish(), variant, ConstantWordOps{});
    for (const PackValueEntry* entry : strings) {
        const Value& value = entry->value;
        RuntimeString string = value.isNull ? RuntimeString::nullMarker : RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Borrowed);
        if (isCollated(&entry->collation)) {
            // Under a collation texts that compare equal hash equally
            ResolvedCollation spec = resolveCollation(entry->collation);
            hash = TextCollation::hashCollate(string, hash, &spec);
            // Keeps a NULL apart from an empty string, which would otherwise hash alike here.
            if (value.isNull) hash ^= rowhash::collatedNullMix;
        } else if (typeword::isArray(value.type)) {
            // Arrays that compare equal hash equally
            TypeWord element = typeword::elementOf(value.type);
            hash = ArrayRuntime::hash(string, hash, &element);
        } else {
            hash = TextRuntime::hash(string, hash);
        }
    }
    return hash;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

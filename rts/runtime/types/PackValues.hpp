#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include "rts/runtime/Value.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One value of a tuple to pack, with the collation its text is hashed under
struct PackValueEntry {
    /// The value
    Value value;
    /// The collation; all zero for none
    Collation collation{};
};
static_assert(sizeof(PackValueEntry) == 80);
//---------------------------------------------------------------------------
/// The 64-bit hash of a tuple of literal values, computed at plan time and
/// equal to what generateValuePacking computes in generated code for the
/// same values. The fixed-size values are packed into 64-bit words by the
/// width of their physical class (NULL as the width's sign bit, doubles with
/// one zero and one NaN), the words are hashed (with variant set, a single
/// word by a CRC-based hash), and then every string in order through
/// TextRuntime::hash, seeded with the hash so far (a NULL string as
/// RuntimeString::nullMarker). Tuples that compare equal give equal hashes.
/// Under a collation (first 8 bytes not all zero) a string is hashed by its
/// collation elements (TextCollation::hashCollate), a NULL string as the
/// empty one mixed with rowhash::collatedNullMix.
uint64_t packValues(const PackValueEntry* entries, uint32_t count, bool variant);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

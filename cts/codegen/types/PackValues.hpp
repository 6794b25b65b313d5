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
/// The 64-bit hash of a tuple of literal values, computed at plan time. Each
/// value is packed into 64-bit words by the width of its physical class (NULL
/// as the smallest value of that width), a string contributes a hash of its
/// bytes, and the words are mixed into one hash; with variant set, a tuple of
/// exactly one word is mixed by a CRC32-based single-word function instead.
/// Tuples that compare equal give equal hashes.
///
/// Stand-in: collations are not interpreted yet (strings hash byte-wise), as
/// the text comparisons of the type code generation do.
uint64_t packValues(const PackValueEntry* entries, uint32_t count, bool variant);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

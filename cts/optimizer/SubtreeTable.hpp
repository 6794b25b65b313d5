#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/HashMultimap.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include <optional>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The working table of the search for repeated subtrees: the tree hash of
/// every operator and the operators recorded so far, by hash. Candidates of
/// one hash are compared in the multimap's chain order.
struct SubtreeTable {
    /// The tree hash of every operator, filled by hashing the root
    OperatorHashMap records;
    /// The recorded operators by tree hash
    HashMultimap recorded;

    /// A recorded operator equal to op with the mapping of op's IUs onto its
    /// IUs; when none is equal, op is recorded and nothing is returned
    std::optional<std::pair<Operator*, IUMapping>> findEqualOrInsert(Operator* op);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

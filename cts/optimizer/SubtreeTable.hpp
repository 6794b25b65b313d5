#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include <optional>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The working table of the search for repeated subtrees: the tree hash of
/// every operator and the operators recorded so far, by hash. Candidates of
/// one hash are compared in the index's order: the first recorded first,
/// then the others from the newest back.
struct SubtreeTable {
    /// The tree hash of every operator, filled by hashing the root
    OperatorHashMap records;
    /// The recorded operators by tree hash
    ChainedHashIndex<Operator*> recorded;

    /// A recorded operator equal to op with the mapping of op's IUs onto its
    /// IUs; when none is equal, op is recorded and nothing is returned
    std::optional<std::pair<Operator*, IUMapping>> findEqualOrInsert(Operator* op);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

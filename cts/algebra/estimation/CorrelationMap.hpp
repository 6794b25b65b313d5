#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include <cstdint>
#include <vector>
#include <tsl/hopscotch_map.h>
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
class Operator;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Per root of a separated subtree (a tree reached only through temp scans
/// that read its root), the operators through which correlated uses continue
/// below it: the users themselves or the roots of the next separated subtrees
using CorrelatedUsersByRoot = tsl::hopscotch_map<Operator*, std::vector<Operator*>>;
//---------------------------------------------------------------------------
/// The correlated uses below one operator, the lowest common ancestor of
/// the users and the producers of the IUs they use
struct CorrelationInfo {
    /// The IUs used from below the ancestor
    IUSet ius;
    /// The users in recording order, never twice in a row; a use from a
    /// separated subtree lists the last root on its path instead
    std::vector<Operator*> users;
    /// The continuation of uses from separated subtrees
    CorrelatedUsersByRoot usersByRoot;
};
//---------------------------------------------------------------------------
/// The correlated uses of one optimisation run, by common ancestor. Created
/// by the first record and owned by the optimizer options; an entry lives
/// until the join it belongs to takes it in UnnestDependentJoins. Every operator the
/// records name is watched: when one is destroyed (a map or filter dissolved
/// after its use was recorded), its entry and its places in the user lists
/// go, so that no record outlives its operator. An operator is watched by
/// one map at a time (it takes part in one optimisation run).
class CorrelationMap : public tsl::hopscotch_map<Operator*, CorrelationInfo> {
    /// The live operators watched by this map
    tsl::hopscotch_set<Operator*> watched;

    public:
    /// Constructor
    CorrelationMap() = default;
    /// Destructor; stops watching the operators that are still alive
    ~CorrelationMap();
    CorrelationMap(const CorrelationMap&) = delete;
    CorrelationMap& operator=(const CorrelationMap&) = delete;

    /// Has op's destruction forget it here (unless another map watches it)
    void watch(Operator* op);
    /// Removes every record of op, which is being destroyed
    void forget(Operator* op);
    /// newUser took over the uses of oldUser: it takes oldUser's places in
    /// every user list, those of separated subtrees included
    void replaceUser(Operator* oldUser, Operator* newUser);
};
//---------------------------------------------------------------------------
/// Under ancestor: add iu and append user unless it is the last user
void recordCorrelatedUse(OptimizerOptions* options, Operator* ancestor, IU* iu, Operator* user);
/// Under ancestor: add iu, append the path's last root unless it is the last
/// user, and list each path element under the root that follows it (path:
/// the user, then the roots of the separated subtrees passed; length >= 1)
void recordCorrelatedUseThroughTemps(OptimizerOptions* options, Operator* ancestor, IU* iu, Operator* const* path, uint32_t length);
/// Removes the entry of op and returns it with normalized user lists; requires an entry
CorrelationInfo takeCorrelations(OptimizerOptions& options, Operator* op);
/// Sorts users by address without repeats, for op to take them: a read
/// temp is replaced by those of its temp scans that lie below op
void normalizeCorrelatedUsers(Operator* op, std::vector<Operator*>& users);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

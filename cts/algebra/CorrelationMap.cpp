#include "cts/algebra/CorrelationMap.hpp"
#include "cts/algebra/Operator.hpp"
#include "cts/algebra/OptimizerOptions.hpp"
#include "cts/algebra/TempScan.hpp"
#include "infra/util/SmallVector.hpp"
#include <algorithm>
#include <memory>
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The entry of ancestor, created with the map when absent
CorrelationInfo& entryFor(OptimizerOptions* options, Operator* ancestor)
// Creates the map lazily
{
    if (!options->correlations) options->correlations = std::make_unique<CorrelationMap>();
    return (*options->correlations)[ancestor];
}
//---------------------------------------------------------------------------
/// Appends user unless it is already the last one
void appendUser(CorrelationInfo& info, Operator* user)
// No repetition in a row
{
    if (info.users.empty() || info.users.back() != user) info.users.push_back(user);
}
//---------------------------------------------------------------------------
/// The operators of op's plan: its tree and the trees its temp scans read
tsl::hopscotch_set<const Operator*> planOperators(Operator* op)
// Depth first over the input slots, entering a scanned tree at its root
{
    tsl::hopscotch_set<const Operator*> result;
    std::vector<Operator*> pending{op->findRoot()};
    while (!pending.empty()) {
        Operator* current = pending.back();
        pending.pop_back();
        if (!result.insert(current).second) continue;
        if (current->getKind() == OperatorKind::TempScan)
            if (Operator* scanned = static_cast<TempScan*>(current)->getScannedOperator()) pending.push_back(scanned->findRoot());
        for (unsigned index = 0; OperatorPtr* slot = current->getInputSlot(index); ++index)
            if (*slot) pending.push_back(slot->get());
    }
    return result;
}
//---------------------------------------------------------------------------
/// Drops the users that are no longer part of the plan: an operator
/// dissolved after its use was recorded (a map whose value moved into its
/// single use) is destroyed, and its address must not be followed
void dropDestroyedUsers(const tsl::hopscotch_set<const Operator*>& plan, std::vector<Operator*>& users)
// Keeps the order
{
    users.erase(std::remove_if(users.begin(), users.end(), [&](Operator* user) { return !plan.count(user); }), users.end());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void recordCorrelatedUse(OptimizerOptions* options, Operator* ancestor, IU* iu, Operator* user)
// Records iu and user under ancestor
{
    auto& info = entryFor(options, ancestor);
    info.ius.insert(iu);
    appendUser(info, user);
}
//---------------------------------------------------------------------------
void recordCorrelatedUseThroughTemps(OptimizerOptions* options, Operator* ancestor, IU* iu, Operator* const* path, uint32_t length)
// Records iu, the path's last root and each path element under its successor
{
    auto& info = entryFor(options, ancestor);
    info.ius.insert(iu);
    if (!length) return;
    appendUser(info, path[length - 1]);
    for (uint32_t index = 0; index + 1 < length; ++index) info.usersByRoot[path[index + 1]].push_back(path[index]);
}
//---------------------------------------------------------------------------
bool OptimizerOptions::hasCorrelations(Operator* op) const
// Looks the entry up
{
    return correlations && correlations->count(op);
}
//---------------------------------------------------------------------------
void OptimizerOptions::replaceCorrelatedUser(Operator* oldUser, Operator* newUser)
// Rewrites the users of every entry in place, unsorted; usersByRoot stays
{
    if (!correlations) return;
    for (auto iter = correlations->begin(); iter != correlations->end(); ++iter)
        std::replace(iter.value().users.begin(), iter.value().users.end(), oldUser, newUser);
}
//---------------------------------------------------------------------------
CorrelationInfo takeCorrelations(OptimizerOptions& options, Operator* op)
// Moves the entry out, with sorted user lists of the operators still in the plan
{
    auto iter = options.correlations->find(op);
    CorrelationInfo result = std::move(iter.value());
    options.correlations->erase(iter);
    auto plan = planOperators(op);
    dropDestroyedUsers(plan, result.users);
    for (auto iter2 = result.usersByRoot.begin(); iter2 != result.usersByRoot.end();) {
        if (!plan.count(iter2->first)) {
            iter2 = result.usersByRoot.erase(iter2);
            continue;
        }
        dropDestroyedUsers(plan, iter2.value());
        ++iter2;
    }
    normalizeCorrelatedUsers(op, result.users);
    for (auto iter2 = result.usersByRoot.begin(); iter2 != result.usersByRoot.end(); ++iter2) normalizeCorrelatedUsers(iter2->first, iter2.value());
    return result;
}
//---------------------------------------------------------------------------
void normalizeCorrelatedUsers(Operator* op, std::vector<Operator*>& users)
// Sorts, drops repeats and swaps each read temp for its scans below op
{
    std::sort(users.begin(), users.end());
    SmallVector<Operator*, 8> temps;
    size_t kept = 0;
    for (size_t index = 0; index < users.size(); ++index) {
        Operator* current = users[index];
        if (index && users[index - 1] == current) continue; // compaction never overwrites index - 1
        if (current->getKind() == OperatorKind::Temp && Operator::firstTempScan(current)) {
            temps.push_back(current);
            continue;
        }
        users[kept++] = current;
    }
    users.resize(kept);
    if (temps.empty()) return;
    Operator* root = op->findRoot();
    for (Operator* temp : temps)
        for (TempScan* scan = TempScan::firstTempScanOf(temp); scan; scan = scan->nextTempScan())
            if (scan->findRoot() == root && scan->lowestCommonAncestor(op) == op) users.push_back(scan);
    std::sort(users.begin(), users.end());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

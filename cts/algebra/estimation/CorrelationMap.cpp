#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "infra/util/SmallVector.hpp"
#include <algorithm>
#include <memory>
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
}
//---------------------------------------------------------------------------
CorrelationMap::~CorrelationMap()
// The destroyed ones were forgotten already
{
    for (Operator* op : watched) op->correlationRecord = nullptr;
}
//---------------------------------------------------------------------------
void CorrelationMap::watch(Operator* op)
// Marks the operator unless a map watches it
{
    if (op->correlationRecord) return;
    op->correlationRecord = this;
    watched.insert(op);
}
//---------------------------------------------------------------------------
void CorrelationMap::forget(Operator* op)
// Drops the entry of op and op from every user list; the order of the rest stays
{
    watched.erase(op);
    erase(op);
    auto drop = [op](std::vector<Operator*>& users) { users.erase(std::remove(users.begin(), users.end(), op), users.end()); };
    for (auto iter = begin(); iter != end(); ++iter) {
        CorrelationInfo& info = iter.value();
        drop(info.users);
        info.usersByRoot.erase(op);
        for (auto iter2 = info.usersByRoot.begin(); iter2 != info.usersByRoot.end(); ++iter2) drop(iter2.value());
    }
}
//---------------------------------------------------------------------------
void CorrelationMap::replaceUser(Operator* oldUser, Operator* newUser)
// In place, unsorted
{
    watch(newUser);
    for (auto iter = begin(); iter != end(); ++iter) {
        CorrelationInfo& info = iter.value();
        std::replace(info.users.begin(), info.users.end(), oldUser, newUser);
        for (auto iter2 = info.usersByRoot.begin(); iter2 != info.usersByRoot.end(); ++iter2) std::replace(iter2.value().begin(), iter2.value().end(), oldUser, newUser);
    }
}
//---------------------------------------------------------------------------
void recordCorrelatedUse(OptimizerOptions* options, Operator* ancestor, IU* iu, Operator* user)
// Records iu and user under ancestor
{
    auto& info = entryFor(options, ancestor);
    info.ius.insert(iu);
    appendUser(info, user);
    options->correlations->watch(ancestor);
    options->correlations->watch(user);
}
//---------------------------------------------------------------------------
void recordCorrelatedUseThroughTemps(OptimizerOptions* options, Operator* ancestor, IU* iu, Operator* const* path, uint32_t length)
// Records iu, the path's last root and each path element under its successor
{
    auto& info = entryFor(options, ancestor);
    info.ius.insert(iu);
    options->correlations->watch(ancestor);
    if (!length) return;
    appendUser(info, path[length - 1]);
    for (uint32_t index = 0; index + 1 < length; ++index) info.usersByRoot[path[index + 1]].push_back(path[index]);
    for (uint32_t index = 0; index < length; ++index) options->correlations->watch(path[index]);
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
    correlations->watch(newUser);
    for (auto iter = correlations->begin(); iter != correlations->end(); ++iter)
        std::replace(iter.value().users.begin(), iter.value().users.end(), oldUser, newUser);
}
//---------------------------------------------------------------------------
CorrelationInfo takeCorrelations(OptimizerOptions& options, Operator* op)
// Moves the entry out, with sorted user lists
{
    auto iter = options.correlations->find(op);
    CorrelationInfo result = std::move(iter.value());
    options.correlations->erase(iter);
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

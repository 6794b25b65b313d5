#include "cts/algebra/Operator.hpp"
#include "cts/algebra/OptimizerOptions.hpp"
#include "cts/algebra/OuterReferences.hpp"
#include "cts/algebra/TempScan.hpp"
#include "infra/util/SmallVector.hpp"
#include <algorithm>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The record under lca, created with the records when absent
OuterReferenceRecord& recordFor(OptimizerOptions* context, Operator* lca)
// Creates the records lazily
{
    if (!context->outerReferences) context->outerReferences = std::make_unique<OuterReferenceRecords>();
    return context->outerReferences->records[lca];
}
//---------------------------------------------------------------------------
/// Appends op unless it is already the last entry
void appendReferencing(OuterReferenceRecord& record, Operator* op)
// No repetition in a row
{
    if (record.referencing.empty() || record.referencing.back() != op) record.referencing.push_back(op);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void recordOuterReference(OptimizerOptions* context, Operator* lca, IU* iu, Operator* op)
// Records iu and op under lca
{
    auto& record = recordFor(context, lca);
    record.ius.insert(iu);
    appendReferencing(record, op);
}
//---------------------------------------------------------------------------
void recordOuterReferenceAcrossTrees(OptimizerOptions* context, Operator* lca, IU* iu, Operator* const* chain, uint32_t length)
// Records iu, the chain's last element and the links along the chain
{
    auto& record = recordFor(context, lca);
    record.ius.insert(iu);
    if (!length) return;
    appendReferencing(record, chain[length - 1]);
    for (uint32_t index = 1; index < length; ++index) record.links.emplace_back(chain[index], chain[index - 1]);
}
//---------------------------------------------------------------------------
bool hasDependentJoinInfo(const OptimizerOptions& context, Operator* op)
// Looks the record up
{
    return context.outerReferences && context.outerReferences->records.count(op);
}
//---------------------------------------------------------------------------
DependentJoinInfo takeDependentJoinInfo(OptimizerOptions& context, Operator* join)
// Moves the record out, with sorted operator lists
{
    auto& records = context.outerReferences->records;
    auto iter = records.find(join);
    DependentJoinInfo result;
    result.outerIUs = std::move(iter.value().ius);
    result.pinned = std::move(iter.value().referencing);
    normalizeDependentOperators(join, result.pinned);
    for (auto& [later, earlier] : iter.value().links) result.sharedAccessors[later].push_back(earlier);
    for (auto iter2 = result.sharedAccessors.begin(); iter2 != result.sharedAccessors.end(); ++iter2) normalizeDependentOperators(iter2->first, iter2.value());
    records.erase(iter);
    return result;
}
//---------------------------------------------------------------------------
void replaceDependentOperator(OptimizerOptions& context, Operator* oldOperator, Operator* newOperator)
// Rewrites the referencing operators of every record in place, unsorted; the links across trees stay
{
    if (!context.outerReferences) return;
    for (auto iter = context.outerReferences->records.begin(); iter != context.outerReferences->records.end(); ++iter)
        std::replace(iter.value().referencing.begin(), iter.value().referencing.end(), oldOperator, newOperator);
}
//---------------------------------------------------------------------------
void normalizeDependentOperators(Operator* op, std::vector<Operator*>& operators)
// Sorts, drops repeats and swaps each read temp for its scans below op
{
    std::sort(operators.begin(), operators.end());
    SmallVector<Operator*, 8> temps;
    size_t kept = 0;
    for (size_t index = 0; index < operators.size(); ++index) {
        Operator* current = operators[index];
        if (index && operators[index - 1] == current) continue; // compaction never overwrites index - 1
        if (current->getKind() == OperatorKind::Temp && Operator::firstTempScan(current)) {
            temps.push_back(current);
            continue;
        }
        operators[kept++] = current;
    }
    operators.resize(kept);
    if (temps.empty()) return;
    Operator* root = op->findRoot();
    for (Operator* temp : temps)
        for (TempScan* scan = TempScan::firstTempScanOf(temp); scan; scan = scan->nextTempScan())
            if (scan->findRoot() == root && scan->lowestCommonAncestor(op) == op) operators.push_back(scan);
    std::sort(operators.begin(), operators.end());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/optimizer/OuterReferences.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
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
/// Sorts by address and drops duplicates
void sortUnique(std::vector<Operator*>& operators)
// Membership is then a lower-bound search
{
    std::sort(operators.begin(), operators.end());
    operators.erase(std::unique(operators.begin(), operators.end()), operators.end());
}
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
    sortUnique(result.pinned);
    for (auto& [later, earlier] : iter.value().links) result.sharedAccessors[later].push_back(earlier);
    for (auto iter2 = result.sharedAccessors.begin(); iter2 != result.sharedAccessors.end(); ++iter2) sortUnique(iter2.value());
    records.erase(iter);
    return result;
}
//---------------------------------------------------------------------------
void replaceDependentOperator(OptimizerOptions& context, Operator* oldOperator, Operator* newOperator)
// Rewrites every record in place; a repetition in a row that this creates is harmless
{
    if (!context.outerReferences) return;
    auto replace = [&](Operator*& op) {
        if (op == oldOperator) op = newOperator;
    };
    for (auto iter = context.outerReferences->records.begin(); iter != context.outerReferences->records.end(); ++iter) {
        for (Operator*& op : iter.value().referencing) replace(op);
        for (auto& [later, earlier] : iter.value().links) {
            replace(later);
            replace(earlier);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

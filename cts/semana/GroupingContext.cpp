#include "cts/semana/GroupingContext.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/sqlparser/ParseNode.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
GroupingContext::GroupingContext()
// With an empty interning index
    : groupValueIndex(std::make_unique<GroupByInterningIndex>())
{
    columnKeys.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
GroupingContext::~GroupingContext()
// The members clean up
{
}
//---------------------------------------------------------------------------
void GroupingContext::createStaticGroupBy()
// The query analysis places the group input below the GroupBy later
{
    OperatorPtr* slot = groupParent->getInputSlot(0);
    groupInput = OperatorPtr(slot->release());
    groupBy = new GroupBy(OperatorPtr(), GroupingMode::Static);
    slot->assign(groupParent, groupBy);
}
//---------------------------------------------------------------------------
void GroupingContext::addGroupingExpression(const ParseNode& node, uint32_t value)
// Appends the entry and files its position under the node's hash
{
    groupingIndex.insert(writtenHashes.of(node), static_cast<uint32_t>(groupingExpressions.size()));
    groupingExpressions.push_back({&node, value});
}
//---------------------------------------------------------------------------
int64_t GroupingContext::findGroupingExpression(const ParseNode& written) const
// Compares the entries filed under the node's hash
{
    const ParseNode& node = withoutParentheses(written);
    for (auto entry = groupingIndex.find(writtenHashes.of(node)); entry; entry.next()) {
        const GroupingExpression& candidate = groupingExpressions[entry.value()];
        if (sameWrittenExpression(*candidate.node, node, writtenHashes.columns ? &writtenHashes.columns : nullptr)) return candidate.value;
    }
    return -1;
}
//---------------------------------------------------------------------------
const ParseNode& GroupingContext::withoutParentheses(const ParseNode& node)
// The written-expression rule for parentheses
{
    return *talvo::withoutParentheses(&node);
}
//---------------------------------------------------------------------------
uint32_t GroupingContext::addWindowValue(ExpressionPtr& slot)
// Looks for an equal value under the expression's hash; appends it otherwise
{
    uint64_t hash = slot->getHash();
    for (auto entry = registryIndex.find(hash); entry; entry.next()) {
        uint32_t number = entry.value();
        if (number < windowValues.size() && windowValues[number]->equalsGuarded(*slot)) return number;
    }
    auto number = static_cast<uint32_t>(windowValues.size());
    registryIndex.insert(hash, number);
    windowValues.push_back(std::move(slot));
    return number;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

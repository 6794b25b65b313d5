#include "rts/statement/CreateContinuousViewStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateContinuousViewStatement::CreateContinuousViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<uint32_t> relationIds, std::vector<TableColumn> columns, OperatorPtr tree, std::vector<std::unique_ptr<Expression>> outputExpressions)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), relationIds(std::move(relationIds)), columns(std::move(columns)), tree(std::move(tree))
// The expressions are owned by the statement, outside the plan
{
    this->outputExpressions.reserve(outputExpressions.size());
    for (auto& expression : outputExpressions) this->outputExpressions.emplace_back(ExpressionParent(), std::move(expression));
}
//---------------------------------------------------------------------------
CreateContinuousViewStatement::~CreateContinuousViewStatement() = default;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

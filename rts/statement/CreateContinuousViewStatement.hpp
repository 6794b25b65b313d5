#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/Operator.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// CREATE VIEW over streams: a continuous view whose optimised plan keeps
/// the view's state up to date as stream rows arrive. The plan's groupings
/// on the stream boundary are marked by the analysis.
class CreateContinuousViewStatement : public CatalogStatement {
    public:
    /// The role id of the view's owner
    uint32_t ownerId;
    /// The namespace the view goes into
    uint32_t namespaceId;
    /// The view's name
    std::string name;
    /// The stream table ids of the plan's stream scans, in check order; a
    /// stream read twice appears twice
    std::vector<uint32_t> relationIds;
    /// One column per output column of the query, with an empty default
    std::vector<TableColumn> columns;
    /// The optimised plan of the view's query
    OperatorPtr tree;
    /// The output expressions over the plan's IUs, one per column
    std::vector<ExpressionPtr> outputExpressions;

    /// Constructor; everything is moved in, the expressions lose their parent
    CreateContinuousViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<uint32_t> relationIds, std::vector<TableColumn> columns, OperatorPtr tree, std::vector<std::unique_ptr<Expression>> outputExpressions);
    /// Destructor
    ~CreateContinuousViewStatement() override;

    uint32_t getKind() const override { return statementkind::CreateContinuousView; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
//---------------------------------------------------------------------------
/// The catalog change of a continuous view: the catalog object with its
/// definition (plan and output expressions in plan JSON) and the slot of
/// its relation; after the catalog commit the view is built (relation,
/// compiled update, state, stream callbacks). Redo only applies it: the
/// database's opening builds the views it finds.
class CreateContinuousViewModification : public CatalogModification {
    public:
    /// The owner's role id
    uint32_t ownerId = 0;
    /// The namespace
    uint32_t namespaceId = 0;
    /// The view id (its slot among the continuous views)
    uint32_t viewId = 0;
    /// The name
    std::string name;
    /// The stream table ids the plan reads
    std::vector<uint32_t> relationIds;
    /// The view's columns
    std::vector<TableColumn> columns;
    /// The view's plan
    OperatorPtr tree;
    /// The output expressions over the plan's IUs, one per column
    std::vector<ExpressionPtr> required;

    /// Destructor
    ~CreateContinuousViewModification() override;

    /// The definition the catalog object keeps: {"tree", "required"} in plan JSON
    std::string definitionText();
    /// Reads tree and required from a definition text; the catalog binds
    /// the plan's streams and tables
    void readDefinition(const std::string& text, Catalog* catalog);

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void afterLogged() override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;

    private:
    /// Reads or writes "tree" and "required"; writing needs a PlanWriter,
    /// reading a PlanReader as the read context
    void visitDefinition(const JSONSerializer& serializer);
};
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
    /// The optimised plan of the view's query; moved into the first execution's record
    OperatorPtr tree;
    /// The output expressions over the plan's IUs, one per column; moved as the tree
    std::vector<ExpressionPtr> outputExpressions;

    /// Constructor; everything is moved in, the expressions lose their parent
    CreateContinuousViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<uint32_t> relationIds, std::vector<TableColumn> columns, OperatorPtr tree, std::vector<std::unique_ptr<Expression>> outputExpressions);
    /// Destructor
    ~CreateContinuousViewStatement() override;

    uint32_t getKind() const override { return statementkind::CreateContinuousView; }
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    /// Creates the view; a second execution of the same statement, whose
    /// plan went to the first one, raises 0A000 (a prepared statement is
    /// analysed again after any catalog change, the first run's included)
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

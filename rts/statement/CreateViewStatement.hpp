#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The catalog change of CREATE VIEW: the view's query and column names
class CreateViewModification : public CatalogModification {
    public:
    /// The namespace
    uint32_t namespaceId = 0;
    /// The owner's role id
    uint32_t ownerId = 0;
    /// The view id (its catalog slot)
    uint32_t viewId = 0;
    /// The name
    std::string name;
    /// The columns: names and types; type 0 (older catalogs) is not checked on use
    std::vector<TableColumn> columns;
    /// The query text
    std::string query;

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;
};
//---------------------------------------------------------------------------
/// CREATE VIEW: a view stored by its query text and its column names; it has
/// no storage of its own. The query text names every relation the analysis
/// found through the search path with its schema.
class CreateViewStatement : public CatalogStatement {
    public:
    /// The role id of the view's owner
    uint32_t ownerId;
    /// The namespace the view goes into
    uint32_t namespaceId;
    /// The view's name
    std::string name;
    /// The column names in output order
    std::vector<std::string> columnNames;
    /// The column types in output order; the view's query must keep returning them
    std::vector<TypeWord> columnTypes;
    /// The text of the view's query
    std::string query;

    /// Constructor; the texts are moved in
    CreateViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<std::string> columnNames, std::vector<TypeWord> columnTypes, std::string query);
    /// Destructor
    ~CreateViewStatement() override;

    uint32_t getKind() const override { return statementkind::CreateView; }
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

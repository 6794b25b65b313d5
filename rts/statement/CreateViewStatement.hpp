#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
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
    /// The text of the view's query
    std::string query;

    /// Constructor; the texts are moved in
    CreateViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<std::string> columnNames, std::string query);
    /// Destructor
    ~CreateViewStatement() override;

    uint32_t getKind() const override { return statementkind::CreateView; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// CREATE FOREIGN TABLE: a stream, the only kind of foreign table, with its
/// columns. Keys written in the definition do not reach the stream.
class CreateForeignTableStatement : public CatalogStatement {
    public:
    /// The role id of the new stream's owner
    uint32_t ownerId;
    /// The namespace the stream goes into
    uint32_t namespaceId;
    /// The stream's name
    std::string name;
    /// The columns in definition order
    std::vector<TableColumn> columns;
    /// Is an existing object of the name accepted (IF NOT EXISTS)?
    bool ifNotExists;
    /// The name written after SERVER ("stream")
    std::string serverName;

    /// Constructor; the texts and the columns are moved in
    CreateForeignTableStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<TableColumn> columns, bool ifNotExists, std::string serverName);
    /// Destructor
    ~CreateForeignTableStatement() override;

    uint32_t getKind() const override { return statementkind::CreateForeignTable; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

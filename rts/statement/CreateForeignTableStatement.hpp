#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include "rts/statement/CreateTableStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The catalog change of CREATE FOREIGN TABLE: a table of storage stream,
/// known by the kind stream, without keys; made as CREATE TABLE makes a
/// table, logged with a payload of its own
class CreateForeignTableModification : public CreateTableModification {
    public:
    /// Constructor; storage stream
    CreateForeignTableModification();

    uint16_t logKind() const override;
    void visitJson(const JSONSerializer& serializer) override;
};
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
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

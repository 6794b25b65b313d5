#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The catalog change of CREATE SCHEMA: a namespace of a database
class CreateSchemaModification : public CatalogModification {
    public:
    /// The database
    uint32_t databaseId = 0;
    /// The new namespace's id
    uint32_t namespaceId = 0;
    /// The owner's role id
    uint32_t ownerId = 0;
    /// The name
    std::string name;

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;
};
//---------------------------------------------------------------------------
/// CREATE SCHEMA [IF NOT EXISTS] name: a namespace of a database. Whether
/// the name is taken is decided when the statement runs.
class CreateSchemaStatement : public CatalogStatement {
    public:
    /// The database the schema belongs to
    uint32_t databaseId;
    /// The owner's role
    uint32_t ownerId;
    /// The schema name
    std::string name;
    /// IF NOT EXISTS
    bool ifNotExists;

    /// Constructor
    CreateSchemaStatement(uint32_t databaseId, uint32_t ownerId, std::string name, bool ifNotExists);

    uint32_t getKind() const override { return statementkind::CreateSchema; }
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

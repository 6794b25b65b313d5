#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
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
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

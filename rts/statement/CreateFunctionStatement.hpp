#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// CREATE FUNCTION: a user-defined function to add to a schema
class CreateFunctionStatement : public CatalogStatement {
    public:
    /// The owning role: the role of the creating session
    uint32_t ownerId;
    /// The schema
    uint32_t namespaceId;
    /// The function's name
    std::string name;
    /// The definition; its settings are those of the executing session
    FunctionProperties properties;
    /// CREATE OR REPLACE?
    bool orReplace;

    /// Constructor
    CreateFunctionStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, FunctionProperties properties, bool orReplace);

    uint32_t getKind() const override { return statementkind::CreateFunction; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The catalog change of CREATE FUNCTION: the function with its definition;
/// after the catalog commit its language prepares it
class CreateFunctionModification : public CatalogModification {
    public:
    /// The namespace
    uint32_t namespaceId = 0;
    /// The owner's role id
    uint32_t ownerId = 0;
    /// The function id (its catalog slot)
    uint32_t functionId = 0;
    /// The name
    std::string name;
    /// The definition with the creating session's settings
    FunctionProperties properties;

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void afterLogged() override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;
};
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
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

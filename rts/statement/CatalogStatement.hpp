#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The base of the statements that change the catalog (CREATE, DROP, ALTER
/// ROLE, VACUUM); it adds nothing to Statement. What they log is described
/// by a CatalogModification.
class CatalogStatement : public Statement {
    public:
    /// Constructor
    CatalogStatement() = default;
    /// Destructor
    ~CatalogStatement() override;

    /// The command tag: every catalog change is a write
    std::string_view writeCommandName() const override { return commandTag(getKind()); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

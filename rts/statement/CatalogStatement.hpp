#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/Statement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The base of the statements that change the catalog (CREATE, DROP, ALTER
/// ROLE, VACUUM); what they log is described by their catalog modification
class CatalogStatement : public Statement {
    public:
    /// Constructor
    CatalogStatement();
    /// Destructor
    ~CatalogStatement() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

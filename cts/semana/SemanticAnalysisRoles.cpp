/*
 * Walks the option list of a CREATE ROLE or ALTER ROLE statement and appends the value node of
 * each password option to the caller's vector, as plain pointers into the parse tree that must not
 * outlive it.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/RoleOptionCode.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void SemanticAnalysis::collectPasswordLiterals(std::vector<const ParseNode*>& out, const ParseNode& statement)
// The string constants of the PASSWORD options of a role statement
{
    // Child 1 is read as an option list only for these two kinds; other statements leave the
    // vector unchanged.
    if (statement.kind() != ParseNodeKind::CreateRole && statement.kind() != ParseNodeKind::AlterRole) return;
    for (const ParseNode* cell = parseListBegin(statement.child(1)); cell; parseListNext(cell)) {
        const ParseNode& option = *parseListValue(cell);
        // The kind is tested before the variant is cast, since variant numbers depend on the node
        // kind; an option without a value has nothing to collect.
        if (option.kind() != ParseNodeKind::AlterRoleOption || !option.child(0)) continue;
        auto code = static_cast<RoleOptionCode>(option.variant());
        // Repeated options are all kept, in list order.
        if (code == RoleOptionCode::Password || code == RoleOptionCode::EncryptedPassword || code == RoleOptionCode::UnencryptedPassword) out.push_back(option.child(0));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

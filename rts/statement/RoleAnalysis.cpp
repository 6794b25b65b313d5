#include "rts/statement/StatementAnalysis.hpp"
#include "cts/semana/RoleOptionCode.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/AlterRoleStatement.hpp"
#include "rts/statement/CreateRoleStatement.hpp"
#include "rts/statement/RoleOptions.hpp"
#include <optional>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* roleAnalysisSource = "rts/statement/RoleAnalysis";
//---------------------------------------------------------------------------
/// The RoleSpec codes of the grammar
enum class RoleSpecCode : uint32_t { CurrentUser = 0, Named = 1, SessionUser = 2 };
//---------------------------------------------------------------------------
/// An option word and the flag it sets; a word and its "no" form share the flag
struct RoleOptionWord {
    /// The word, lower case
    std::string_view word;
    /// The flag
    std::optional<bool> RoleOptions::* field;
    /// The value the word gives
    bool value;
};
//---------------------------------------------------------------------------
constexpr RoleOptionWord roleOptionWords[] = {
    {"login", &RoleOptions::login, true},
    {"nologin", &RoleOptions::login, false},
    {"createdb", &RoleOptions::createDb, true},
    {"nocreatedb", &RoleOptions::createDb, false},
    {"createrole", &RoleOptions::createRole, true},
    {"nocreaterole", &RoleOptions::createRole, false},
    {"superuser", &RoleOptions::superUser, true},
    {"nosuperuser", &RoleOptions::superUser, false},
    {"replication", &RoleOptions::replication, true},
    {"noreplication", &RoleOptions::replication, false},
    {"noinherit", &RoleOptions::inherit, false},
};
//---------------------------------------------------------------------------
/// Raises 42601 when an option was given before
template <typename T>
void requireFirstRoleOption(const std::optional<T>& field)
// The field's given flag
{
    if (field) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(roleAnalysisSource, "conflicting or redundant options"));
}
//---------------------------------------------------------------------------
/// The value of a signed integer constant: a token or a minus over one
int32_t roleOptionInteger(const ParseNode& node)
// The token's value, negated under a minus
{
    if (node.isToken()) return SemanticAnalysis::integerLiteralValue(node);
    if (node.kind() != ParseNodeKind::UnaryExpression || !node.child(0) || !node.child(0)->isToken()) SemanticAnalysis::invalidAstNode();
    return static_cast<int32_t>(-static_cast<int64_t>(SemanticAnalysis::integerLiteralValue(*node.child(0))));
}
//---------------------------------------------------------------------------
/// Does a password text look hashed ("md5" and 32 more characters)?
bool isHashedRolePassword(std::string_view password)
// Length and prefix only, as the catalog stores hashes
{
    return password.size() == 35 && password.starts_with("md5");
}
//---------------------------------------------------------------------------
/// The name of a RoleSpec: the decoded name, or the session's user for
/// CURRENT_USER and SESSION_USER
std::string roleSpecName(const SemanticAnalysis& analysis, const ParseNode& spec)
// The decoded name, or the session's user for CURRENT_USER and SESSION_USER
{
    if (spec.kind() != ParseNodeKind::RoleSpec) analysis.invalidAstNode();
    if (static_cast<RoleSpecCode>(spec.variant()) == RoleSpecCode::Named) {
        if (!spec.child(0)) analysis.invalidAstNode();
        return analysis.identifierText(*spec.child(0));
    }
    return analysis.settings->user;
}
//---------------------------------------------------------------------------
/// The options of CREATE ROLE or ALTER ROLE (an option List or null);
/// raises 42601 for an option given twice, 42704 for an unknown word
RoleOptions analyzeRoleOptions(SemanticAnalysis& analysis, const ParseNode* list)
// Element by element; each option at most once
{
    RoleOptions options;
    auto roleNames = [&analysis](std::optional<std::vector<std::string>>& field, const ParseNode* roles) {
        requireFirstRoleOption(field);
        field.emplace();
        for (const ParseNode* cell = parseListBegin(roles); cell; parseListNext(cell)) field->push_back(roleSpecName(analysis, *parseListValue(cell)));
    };
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
        const ParseNode& option = *parseListValue(cell);
        if (option.kind() != ParseNodeKind::AlterRoleOption) analysis.invalidAstNode();
        const ParseNode* value = option.child(0);
        switch (static_cast<RoleOptionCode>(option.variant())) {
            case RoleOptionCode::Word: {
                if (!value) analysis.invalidAstNode();
                std::string word = analysis.identifierText(*value);
                const RoleOptionWord* match = nullptr;
                for (auto& candidate : roleOptionWords)
                    if (candidate.word == word) match = &candidate;
                if (!match) throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(roleAnalysisSource, "unsupported role parameter \"{0}\""), word));
                requireFirstRoleOption(options.*(match->field));
                options.*(match->field) = match->value;
                break;
            }
            case RoleOptionCode::Inherit:
                requireFirstRoleOption(options.inherit);
                options.inherit = true;
                break;
            case RoleOptionCode::EncryptedPassword:
            case RoleOptionCode::Password:
            case RoleOptionCode::UnencryptedPassword:
                requireFirstRoleOption(options.passwordState);
                if (!value) {
                    options.passwordState = PasswordState::NoPassword;
                } else {
                    options.password = analysis.identifierText(*value);
                    options.passwordState = isHashedRolePassword(*options.password) ? PasswordState::Encrypted : PasswordState::PlainText;
                }
                break;
            case RoleOptionCode::ConnectionLimit:
                requireFirstRoleOption(options.connectionLimit);
                if (!value) analysis.invalidAstNode();
                options.connectionLimit = roleOptionInteger(*value);
                // -1 lifts a limit; anything lower is no number of connections
                if (*options.connectionLimit < -1) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(roleAnalysisSource, "invalid connection limit: {0}"), std::to_string(*options.connectionLimit)));
                break;
            case RoleOptionCode::ValidUntil:
                requireFirstRoleOption(options.passwordValidUntil);
                if (!value) analysis.invalidAstNode();
                options.passwordValidUntil = analysis.identifierText(*value);
                break;
            case RoleOptionCode::Admin: roleNames(options.adminMembers, value); break;
            case RoleOptionCode::InRole: roleNames(options.joinRoles, value); break;
            case RoleOptionCode::Role: roleNames(options.members, value); break;
            case RoleOptionCode::SysId: break;
            default: analysis.invalidAstNode();
        }
    }
    return options;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<CreateRoleStatement> analyzeCreateRole(SemanticAnalysis& analysis, const ParseNode& node)
// The role must be named; then the options
{
    const ParseNode* spec = node.child(0);
    if (!spec || spec->kind() != ParseNodeKind::RoleSpec) analysis.invalidAstNode();
    if (static_cast<RoleSpecCode>(spec->variant()) != RoleSpecCode::Named)
        throw RuntimeException(sqlstate::ReservedName, formatText(sourceMessage(roleAnalysisSource, "{0} cannot be used as a role name here"), std::string(spec->text, spec->length)));
    std::string name = roleSpecName(analysis, *spec);
    // PUBLIC and NONE stand for no role in privilege lists; pg_ names are the system's own
    if (name == "public" || name == "none" || name.starts_with("pg_"))
        throw RuntimeException(sqlstate::ReservedName, formatText(sourceMessage(roleAnalysisSource, "role name \"{0}\" is reserved"), name));
    RoleOptions options = analyzeRoleOptions(analysis, node.child(1));
    return std::make_unique<CreateRoleStatement>(analysis.resolved.roleId, std::move(name), std::move(options), analysis.settings);
}
//---------------------------------------------------------------------------
std::unique_ptr<AlterRoleStatement> analyzeAlterRole(SemanticAnalysis& analysis, const ParseNode& node)
// The options first, so that their errors win; then the role or its designator
{
    RoleOptions options = analyzeRoleOptions(analysis, node.child(1));
    const ParseNode* spec = node.child(0);
    if (!spec || spec->kind() != ParseNodeKind::RoleSpec) analysis.invalidAstNode();
    switch (static_cast<RoleSpecCode>(spec->variant())) {
        case RoleSpecCode::Named: return std::make_unique<AlterRoleStatement>(analysis.resolved.roleId, AlterRoleStatement::ByName, roleSpecName(analysis, *spec), std::move(options));
        case RoleSpecCode::CurrentUser: return std::make_unique<AlterRoleStatement>(analysis.resolved.roleId, AlterRoleStatement::CurrentUser, std::string(), std::move(options));
        case RoleSpecCode::SessionUser: return std::make_unique<AlterRoleStatement>(analysis.resolved.roleId, AlterRoleStatement::SessionUser, std::string(), std::move(options));
        default: analysis.invalidAstNode();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

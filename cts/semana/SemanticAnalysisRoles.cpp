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
constexpr const char* roleAnalysisSource = "cts/semana/SemanticAnalysisRoles";
//---------------------------------------------------------------------------
/// The role-option codes of the grammar
enum RoleOptionCode : uint32_t {
    AdminOption = 0,
    ConnectionLimitOption = 1,
    EncryptedPasswordOption = 2,
    WordOption = 3,
    InRoleOption = 4,
    InheritOption = 5,
    RoleOption = 6,
    PasswordOption = 7,
    SysIdOption = 8,
    UnencryptedPasswordOption = 9,
    ValidUntilOption = 10
};
//---------------------------------------------------------------------------
/// The RoleSpec codes of the grammar
enum RoleSpecCode : uint32_t { CurrentUserSpec = 0, NamedSpec = 1, SessionUserSpec = 2 };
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
    if (field) throw RuntimeException(packSqlState("42601"), sourceMessage(roleAnalysisSource, "conflicting or redundant options"));
}
//---------------------------------------------------------------------------
/// The value of a signed integer constant: a token or a minus over one
int32_t signedIntegerConstant(const ParseNode& node)
// The token's value, negated under a minus
{
    if (node.isToken()) return SemanticAnalysis::integerLiteralValue(node);
    if (node.kind() != ParseNodeKind::UnaryExpression || !node.child(0) || !node.child(0)->isToken()) SemanticAnalysis::invalidAstNode();
    return static_cast<int32_t>(-static_cast<int64_t>(SemanticAnalysis::integerLiteralValue(*node.child(0))));
}
//---------------------------------------------------------------------------
/// Does a password text look hashed ("md5" and 32 more characters)?
bool isHashedPassword(std::string_view password)
// Length and prefix only, as the catalog stores hashes
{
    return password.size() == 35 && password.starts_with("md5");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::roleSpecName(const ParseNode& spec) const
// The decoded name, or the session's user for CURRENT_USER and SESSION_USER
{
    if (spec.kind() != ParseNodeKind::RoleSpec) invalidAstNode();
    if (spec.variant() == NamedSpec) {
        if (!spec.child(0)) invalidAstNode();
        return identifierText(*spec.child(0));
    }
    return settings->user;
}
//---------------------------------------------------------------------------
RoleOptions SemanticAnalysis::analyzeRoleOptions(const ParseNode* list)
// Element by element; each option at most once
{
    RoleOptions options;
    auto roleNames = [this](std::optional<std::vector<std::string>>& field, const ParseNode* roles) {
        requireFirstRoleOption(field);
        field.emplace();
        for (const ParseNode* cell = parseListBegin(roles); cell; parseListNext(cell)) field->push_back(roleSpecName(*parseListValue(cell)));
    };
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
        const ParseNode& option = *parseListValue(cell);
        if (option.kind() != ParseNodeKind::AlterRoleOption) invalidAstNode();
        const ParseNode* value = option.child(0);
        switch (option.variant()) {
            case WordOption: {
                if (!value) invalidAstNode();
                std::string word = identifierText(*value);
                const RoleOptionWord* match = nullptr;
                for (auto& candidate : roleOptionWords)
                    if (candidate.word == word) match = &candidate;
                if (!match) throw RuntimeException(packSqlState("42704"), formatText(sourceMessage(roleAnalysisSource, "unsupported role parameter \"{0}\""), word));
                requireFirstRoleOption(options.*(match->field));
                options.*(match->field) = match->value;
                break;
            }
            case InheritOption:
                requireFirstRoleOption(options.inherit);
                options.inherit = true;
                break;
            case EncryptedPasswordOption:
            case PasswordOption:
            case UnencryptedPasswordOption:
                requireFirstRoleOption(options.passwordState);
                if (!value) {
                    options.passwordState = PasswordState::NoPassword;
                } else {
                    options.password = identifierText(*value);
                    options.passwordState = isHashedPassword(*options.password) ? PasswordState::Encrypted : PasswordState::PlainText;
                }
                break;
            case ConnectionLimitOption:
                requireFirstRoleOption(options.connectionLimit);
                if (!value) invalidAstNode();
                options.connectionLimit = signedIntegerConstant(*value);
                break;
            case ValidUntilOption:
                requireFirstRoleOption(options.passwordValidUntil);
                if (!value) invalidAstNode();
                options.passwordValidUntil = identifierText(*value);
                break;
            case AdminOption: roleNames(options.adminMembers, value); break;
            case InRoleOption: roleNames(options.joinRoles, value); break;
            case RoleOption: roleNames(options.members, value); break;
            case SysIdOption: break;
            default: invalidAstNode();
        }
    }
    return options;
}
//---------------------------------------------------------------------------
std::unique_ptr<CreateRoleStatement> SemanticAnalysis::analyzeCreateRole(const ParseNode& node)
// The role must be named; then the options
{
    const ParseNode* spec = node.child(0);
    if (!spec || spec->kind() != ParseNodeKind::RoleSpec) invalidAstNode();
    if (spec->variant() != NamedSpec)
        throw RuntimeException(packSqlState("42939"), formatText(sourceMessage(roleAnalysisSource, "{0} cannot be used as a role name here"), std::string(spec->text, spec->length)));
    std::string name = roleSpecName(*spec);
    RoleOptions options = analyzeRoleOptions(node.child(1));
    return std::make_unique<CreateRoleStatement>(resolved.roleId, std::move(name), std::move(options), settings);
}
//---------------------------------------------------------------------------
std::unique_ptr<AlterRoleStatement> SemanticAnalysis::analyzeAlterRole(const ParseNode& node)
// The options first, so that their errors win; then the role or its designator
{
    RoleOptions options = analyzeRoleOptions(node.child(1));
    const ParseNode* spec = node.child(0);
    if (!spec || spec->kind() != ParseNodeKind::RoleSpec) invalidAstNode();
    switch (spec->variant()) {
        case NamedSpec: return std::make_unique<AlterRoleStatement>(resolved.roleId, AlterRoleStatement::ByName, roleSpecName(*spec), std::move(options));
        case CurrentUserSpec: return std::make_unique<AlterRoleStatement>(resolved.roleId, AlterRoleStatement::CurrentUser, std::string(), std::move(options));
        case SessionUserSpec: return std::make_unique<AlterRoleStatement>(resolved.roleId, AlterRoleStatement::SessionUser, std::string(), std::move(options));
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::collectPasswordLiterals(std::vector<const ParseNode*>& out, const ParseNode& statement)
// The string constants of the PASSWORD options of a role statement
{
    if (statement.kind() != ParseNodeKind::CreateRole && statement.kind() != ParseNodeKind::AlterRole) return;
    for (const ParseNode* cell = parseListBegin(statement.child(1)); cell; parseListNext(cell)) {
        const ParseNode& option = *parseListValue(cell);
        if (option.kind() != ParseNodeKind::AlterRoleOption || !option.child(0)) continue;
        uint32_t code = option.variant();
        if (code == PasswordOption || code == EncryptedPasswordOption || code == UnencryptedPasswordOption) out.push_back(option.child(0));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

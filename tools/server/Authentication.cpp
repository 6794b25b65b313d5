#include "tools/server/Authentication.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/MD5.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/SecureRandom.hpp"
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char authenticationSource[] = "tools/server/Authentication";
//---------------------------------------------------------------------------
[[noreturn]] void refuseLogin()
// The one answer to every failed password check
{
    throw RuntimeException(sqlstate::InvalidAuthorizationSpecification, sourceMessage(authenticationSource, "invalid user name or password"));
}
//---------------------------------------------------------------------------
bool sameBytes(std::string_view a, std::string_view b)
// Compares without stopping at the first difference
{
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t index = 0; index < a.size(); ++index) difference |= static_cast<unsigned char>(a[index] ^ b[index]);
    return !difference;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t osUserId(const std::string& name)
// getpwnam_r with a 256-byte buffer; any failure gives noUserId
{
    passwd entry;
    passwd* result = nullptr;
    char buffer[256];
    if (getpwnam_r(name.c_str(), &entry, buffer, sizeof(buffer), &result) != 0 || !result) return Authentication::noUserId;
    return static_cast<uint32_t>(result->pw_uid);
}
//---------------------------------------------------------------------------
bool peerUidMatches(uint32_t peerId, uint32_t accountId, uint32_t ownId)
// The account's user or the server's own user
{
    if (peerId == Authentication::noUserId) return false;
    return (peerId == accountId) || (peerId == ownId);
}
//---------------------------------------------------------------------------
bool Authentication::onDomainSocket() const
// The family of the socket's own address
{
    sockaddr_storage address{};
    socklen_t addressLength = sizeof(address);
    return socket >= 0 && getsockname(socket, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 && address.ss_family == AF_UNIX;
}
//---------------------------------------------------------------------------
uint32_t Authentication::chooseMethod()
// Trust a peer on the domain socket whose user matches, else challenge
{
    if (!onDomainSocket()) return md5Password;
    ucred credentials{};
    socklen_t credentialsLength = sizeof(credentials);
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsLength) != 0) return md5Password;
    // The account's lookup reads the system's user database on every
    // connection: a peer of the server's own user needs none
    uint32_t peer = static_cast<uint32_t>(credentials.uid), own = static_cast<uint32_t>(getuid());
    if (peerUidMatches(peer, noUserId, own) || peerUidMatches(peer, osUserId(std::string(userName)), own)) return acceptPeer();
    return md5Password;
}
//---------------------------------------------------------------------------
uint32_t Authentication::acceptPeer()
// The role must exist; the empty name of the public pseudo-role is no user
{
    if (userName.empty() || !lookupRole(userName)) throw RuntimeException(sqlstate::InvalidRoleSpecification, sourceMessage(authenticationSource, "no such user"));
    return noPassword;
}
//---------------------------------------------------------------------------
void Authentication::checkPassword(uint64_t length, const char* text)
// A role with login right and password, and the exact expected answer
{
    auto role = lookupRole(userName);
    if (!role || !role->login || !role->hasPassword) refuseLogin();
    std::string_view answer(text, length);
    if (answer.size() != 35 || answer.substr(0, 3) != "md5") refuseLogin();
    if (!sameBytes(answer, expectedAnswer(*role, salt))) refuseLogin();
}
//---------------------------------------------------------------------------
void Authentication::drawSalt()
// Four bytes from the secure random source
{
    secureRandomBytes(salt, sizeof(salt));
}
//---------------------------------------------------------------------------
std::optional<LoginRole> Authentication::lookupRole(std::string_view name)
// Copy the fields under the shared lock, which is released before any hashing
{
    Transaction* transaction = currentTransaction();
    if (!transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(authenticationSource, "no transaction for the role lookup"));
    auto access = transaction->getDatabase()->readSchemaOnEventLoop();
    const Catalog& catalog = *access.getCatalog();
    uint32_t id;
    if (!catalog.lookupRole(name, id)) return std::nullopt;
    auto& role = catalog.roles.at(id);
    LoginRole result;
    result.name = role.name;
    result.password = role.password;
    result.connectionLimit = role.connectionLimit;
    result.hasPassword = role.passwordState != PasswordState::NoPassword;
    result.plainText = role.passwordState == PasswordState::PlainText;
    result.login = role.login;
    result.superUser = role.superUser;
    return result;
}
//---------------------------------------------------------------------------
std::string Authentication::expectedAnswer(const LoginRole& role, const unsigned char salt[4])
// md5(md5(password + name) + salt); the stored hash already is the inner part
{
    std::string inner;
    if (role.plainText) {
        MD5 context;
        context.update(role.password.data(), role.password.size());
        context.update(role.name.data(), role.name.size());
        inner = md5Hex(context);
    } else {
        inner = role.password.size() > 3 ? role.password.substr(3) : std::string();
    }
    MD5 context;
    context.update(inner.data(), inner.size());
    context.update(salt, 4);
    return "md5" + md5Hex(context);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

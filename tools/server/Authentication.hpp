#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// What a log-in needs to know of a role, copied out of the catalog
struct LoginRole {
    /// The role's name
    std::string name;
    /// The stored password: empty, or "md5" and 32 hex digits (or clear text with plainText)
    std::string password;
    /// The connection limit; 0 means none
    uint32_t connectionLimit = 0;
    /// Does the role have a password?
    bool hasPassword = false;
    /// Is the stored password clear text?
    bool plainText = false;
    /// May the role log in?
    bool login = false;
    /// Is the role a superuser?
    bool superUser = false;
};
//---------------------------------------------------------------------------
/// The identity check of one connection: a client on the Unix domain socket
/// running as a trusted operating-system user logs in without a password,
/// every other client answers the MD5 challenge. Roles come from the catalog
/// of the current transaction's database; the caller runs inside the
/// transaction block of the start-up. Neither check logs the password.
class Authentication {
    public:
    /// The method code of a log-in without password
    static constexpr uint32_t noPassword = 0;
    /// The method code of the MD5 challenge
    static constexpr uint32_t md5Password = 5;
    /// The user ID that stands for no account
    static constexpr uint32_t noUserId = 65535;

    /// The requested role name; set by the state machine before chooseMethod
    std::string_view userName;
    /// The connection's socket, -1 for none; set by the connection
    int socket = -1;
    /// The four salt bytes of the MD5 challenge, in the order they are sent
    unsigned char salt[4] = {};

    /// The method: noPassword for a trusted local peer (when its role
    /// exists), else md5Password; raises "no such user" (0P000) for a
    /// trusted peer asking for a role that does not exist
    uint32_t chooseMethod();
    /// Is the connection's socket a Unix domain socket?
    bool onDomainSocket() const;
    /// Accepts a trusted peer: noPassword when the role exists, else raises
    /// "no such user" (0P000); so does an empty name, which only the
    /// public pseudo-role has
    uint32_t acceptPeer();
    /// Checks the answer to the MD5 challenge, the PasswordMessage text
    /// without its NUL; raises "invalid user name or password" (28000)
    /// unless it is right
    void checkPassword(uint64_t length, const char* text);
    /// Draws a new salt from the secure random source
    void drawSalt();

    /// The role of a name in the current transaction's catalog, read under
    /// the shared schema lock
    static std::optional<LoginRole> lookupRole(std::string_view name);
    /// The expected answer to a challenge: "md5" and the hex digest of the
    /// inner hash and the salt bytes
    static std::string expectedAnswer(const LoginRole& role, const unsigned char salt[4]);
};
//---------------------------------------------------------------------------
/// The user ID of the operating-system account of a name, or Authentication::noUserId
uint32_t osUserId(const std::string& name);
/// Is a peer trusted: not noUserId, and equal to the account's or the server's own user ID?
bool peerUidMatches(uint32_t peerId, uint32_t accountId, uint32_t ownId);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

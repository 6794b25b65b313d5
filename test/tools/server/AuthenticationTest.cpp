/*
 * Checks how the server authenticates a client: which method it picks for a socket and a user, and
 * whether it accepts an MD5 answer to its salt. The fixture keeps a small set of roles, an open
 * transaction and one Authentication object, which the tests steer by setting its user name,
 * socket and salt directly before each call. Password cases compute the client's side
 * independently and compare the error text, while the method cases run on real sockets. The
 * comparison of user ids is tested apart from the fixture, with plain numbers.
 */
#include "tools/server/Authentication.hpp"
#include "tools/server/ServerTestSupport.hpp"
#include "tools/server/pgMessages/MessageTestSupport.hpp"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace authenticationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The client's answer to a challenge: md5(md5(password + user) + salt)
string clientAnswer(const string& password, const string& user, const unsigned char salt[4]) {
    // The length 4 is passed explicitly because a salt is raw bytes and may hold a zero, as the
    // third byte of the fixture's salt does; a string built from the pointer alone would end there
    // and hash too little.
    return "md5" + md5Of(md5Of(password + user) + string(reinterpret_cast<const char*>(salt), 4));
}
//---------------------------------------------------------------------------
/// A database with roles and a transaction current on the test's thread
class AuthenticationTest : public ::testing::Test {
    protected:
    // Declared before the transaction, which holds a pointer to its database: members are
    // destroyed in reverse order, so the database goes last.
    servertest::RoleDatabase roles;
    unique_ptr<Transaction> transaction;
    unique_ptr<TransactionContextScope> scope;
    Authentication authentication;

    void SetUp() override {
        roles.addRole("alice", "secret");
        roles.addRole("plain", "secret", true, false, true);
        roles.addRole("nologin", "secret", false);
        roles.addRole("nopass", "");
        transaction = make_unique<Transaction>(&roles.database);
        scope = make_unique<TransactionContextScope>(transaction.get());
        transaction->beginBlock();
        // A fixed salt makes the answers repeatable. It includes a zero byte and one above 0x7F,
        // so cutting the salt at a zero changes the hash.
        const unsigned char salt[4] = {0x01, 0xFE, 0x00, 0x7F};
        memcpy(authentication.salt, salt, 4);
    }
    void TearDown() override {
        transaction->commitBlock();
        // The scope was given a bare pointer to the transaction, so it ends while that object
        // still exists; the transaction is freed with the fixture.
        scope.reset();
    }
    /// The outcome of a password check for a user and an answer
    string check(const string& user, const string& answer) {
        // The name stays set after the call, but the salt is untouched, so many answers can be
        // checked against one challenge.
        authentication.userName = user;
        return errorOf([&] { authentication.checkPassword(answer.size(), answer.data()); });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(AuthenticationTest, CheckPassword)
{
    auto& salt = authentication.salt;
    string refused = "28000 invalid user name or password";
    string right = clientAnswer("secret", "alice", salt);
    string upper = right;
    // Starts behind the three characters "md5", so that an upper-case answer differs from the
    // right one only in its hash digits.
    for (size_t index = 3; index < upper.size(); ++index) upper[index] = static_cast<char>(toupper(upper[index]));
    struct Case {
        string user;
        string answer;
        string error;
    };
    // Each refused answer breaks one thing: the password, the letter case, the prefix, the length
    // or the role. All expect the same text, so a client cannot tell an unknown user from a wrong
    // password.
    Case cases[] = {
        {"alice", right, ""},
        // Clear-text and hashed storage accept the same answer
        {"plain", clientAnswer("secret", "plain", salt), ""},
        {"alice", clientAnswer("wrong", "alice", salt), refused},
        {"alice", upper, refused},
        {"alice", right.substr(3), refused},
        {"alice", right + "0", refused},
        {"alice", "xyz" + right.substr(3), refused},
        {"alice", "", refused},
        {"nobody", clientAnswer("secret", "nobody", salt), refused},
        {"nologin", clientAnswer("secret", "nologin", salt), refused},
        {"nopass", clientAnswer("", "nopass", salt), refused},
    };
    for (auto& c : cases) EXPECT_EQ(check(c.user, c.answer), c.error) << c.user << " " << c.answer;

    // The answer depends on the salt
    authentication.drawSalt();
    unsigned char other[4];
    memcpy(other, authentication.salt, 4);
    if (memcmp(other, salt, 4) == 0) authentication.drawSalt();
    // The old answer was hashed with the salt from SetUp, so replaying it after a new draw must
    // fail.
    EXPECT_EQ(check("alice", right), refused);
    EXPECT_EQ(check("alice", clientAnswer("secret", "alice", authentication.salt)), "");
}
//---------------------------------------------------------------------------
TEST_F(AuthenticationTest, SaltsAreFreshPerDraw)
{
    // Two connections never share a derivable salt: 16 draws are all distinct
    vector<uint32_t> seen;
    // With 120 pairs among 16 uniform 32-bit values, a chance collision comes about once in 36
    // million runs.
    for (int index = 0; index < 16; ++index) {
        Authentication next;
        next.drawSalt();
        uint32_t value;
        memcpy(&value, next.salt, 4);
        seen.push_back(value);
    }
    sort(seen.begin(), seen.end());
    // unique drops only adjacent duplicates, hence the sort before it; it returns the old end
    // exactly when nothing was dropped.
    EXPECT_EQ(unique(seen.begin(), seen.end()), seen.end());
}
//---------------------------------------------------------------------------
TEST_F(AuthenticationTest, TrustedPeerOnTheDomainSocket)
{
    // A socket pair is a domain socket whose peer runs as this process's user
    int pair[2];
    // Both ends belong to this process, so the peer's user id equals the process's own and no
    // machine account called alice is needed.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    authentication.socket = pair[0];
    authentication.userName = "alice";
    EXPECT_EQ(authentication.chooseMethod(), Authentication::noPassword);
    authentication.userName = "nologin";
    // Choosing the method does not look at the right to log in: the same role is refused only by
    // checkPassword.
    EXPECT_EQ(authentication.chooseMethod(), Authentication::noPassword);
    // A missing role, and the empty name of the public pseudo-role
    for (const char* user : {"missing", ""}) {
        authentication.userName = user;
        // On this path an unknown role fails at the choice itself, whereas a TCP client with an
        // unknown name is still sent the challenge.
        EXPECT_EQ(errorOf([&] { authentication.chooseMethod(); }), "0P000 no such user") << user;
    }
    close(pair[0]);
    close(pair[1]);
}
//---------------------------------------------------------------------------
TEST_F(AuthenticationTest, TcpClientsAnswerTheChallenge)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the initialisation, so the system picks a free one; getsockname
    // then writes it into the address that connect uses.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    // Connecting before accept does not block this single thread, since the kernel completes the
    // connection in the listener's queue.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);

    authentication.socket = server;
    // The method is the same for a usable role, one without a password and a missing one, so it
    // reveals nothing about the name.
    for (const char* user : {"alice", "nopass", "missing"}) {
        authentication.userName = user;
        EXPECT_EQ(authentication.chooseMethod(), Authentication::md5Password) << user;
    }
    // No socket at all is no local peer either
    authentication.socket = -1;
    EXPECT_EQ(authentication.chooseMethod(), Authentication::md5Password);
    close(server);
    close(client);
    close(listener);
}
//---------------------------------------------------------------------------
TEST(AuthenticationPeerTest, PeerUidMatches)
{
    struct Case {
        uint32_t peer, account, own;
        bool expected;
    };
    // A peer matches through the account's id or through the process's own: 0 against account 1000
    // passes because own is 0, while 1001 equals neither. Unknown ids never match each other,
    // though all three values are equal in the fourth case.
    Case cases[] = {
        {1000, 1000, 0, true},
        {0, 1000, 0, true},
        {1001, 1000, 0, false},
        {Authentication::noUserId, Authentication::noUserId, Authentication::noUserId, false},
        {1000, Authentication::noUserId, 1000, true},
    };
    for (auto& c : cases) EXPECT_EQ(peerUidMatches(c.peer, c.account, c.own), c.expected) << c.peer << " " << c.account << " " << c.own;
    EXPECT_EQ(osUserId("root"), 0u);
    // An unknown account needs a value of its own, because 0 is a real id, that of root.
    EXPECT_EQ(osUserId("no-such-account-here"), Authentication::noUserId);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

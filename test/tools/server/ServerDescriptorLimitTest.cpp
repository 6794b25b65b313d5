#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>
//---------------------------------------------------------------------------
// A server whose clients take all its descriptors: new clients are refused
// while the sessions it has go on, and transactions whose rollback reads
// the log back from its files still roll back.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverdescriptorlimittest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The descriptors a process has open
unsigned openDescriptors(pid_t pid)
// The entries of its descriptor directory
{
    unsigned count = 0;
    for ([[maybe_unused]] auto& entry : filesystem::directory_iterator("/proc/" + to_string(pid) + "/fd")) ++count;
    return count;
}
//---------------------------------------------------------------------------
/// Connects with a time limit; the connection, whatever its status
ClientConnection connectBounded(const PrivateServer& server)
// A client that the server never answers fails after the timeout
{
    return ClientConnection(PQconnectdb((server.conninfo() + " connect_timeout=5").c_str()), PQfinish);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerDescriptorLimit, CrowdedServerRefusesClientsAndStillRollsBack) {
    PrivateServer server("descriptors.db", 8);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto setup = connectTo(server);
    run(setup.get(), "CREATE TABLE t (a integer) WITH (storage = paged)");

    // Inserts large enough that their records leave the log rings: the
    // rollbacks read them back from the log files
    vector<ClientConnection> writers;
    for (int index = 0; index < 4; ++index) {
        writers.push_back(connectTo(server));
        run(writers.back().get(), "BEGIN");
        run(writers.back().get(), "INSERT INTO t SELECT * FROM generate_series(1, 300000)");
    }

    // The soft limit a few descriptors above those in use
    rlimit current{};
    ASSERT_EQ(::prlimit(server.process->pid, RLIMIT_NOFILE, nullptr, &current), 0);
    rlimit lowered{openDescriptors(server.process->pid) + 24, current.rlim_max};
    ASSERT_EQ(::prlimit(server.process->pid, RLIMIT_NOFILE, &lowered, nullptr), 0);

    // Clients until one is refused, with a clear error
    vector<ClientConnection> crowd;
    string refusal;
    for (int index = 0; index < 60 && refusal.empty(); ++index) {
        auto connection = connectBounded(server);
        if (PQstatus(connection.get()) == CONNECTION_OK) crowd.push_back(std::move(connection));
        else refusal = PQerrorMessage(connection.get());
    }
    EXPECT_NE(refusal.find("sorry, too many clients already"), string::npos) << refusal;
    EXPECT_FALSE(crowd.empty());

    // The sessions go on: every rollback undoes its rows
    for (auto& writer : writers) run(writer.get(), "ROLLBACK");
    ASSERT_TRUE(server.alive()) << server.log();
    EXPECT_EQ(rowsOf(writers.front().get(), "SELECT count(*) FROM t"), vector<string>{"0"});
    for (auto& member : crowd) EXPECT_EQ(rowsOf(member.get(), "SELECT 1"), vector<string>{"1"});

    // Descriptors given back: clients are served again
    crowd.clear();
    auto later = connectBounded(server);
    ASSERT_EQ(PQstatus(later.get()), CONNECTION_OK) << PQerrorMessage(later.get());
    EXPECT_EQ(rowsOf(later.get(), "SELECT count(*) FROM t"), vector<string>{"0"});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "infra/util/DependencyTestSupport.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo::typetest {
//---------------------------------------------------------------------------
/// The directory of the reference server's programs
inline const std::string referenceBinaryDirectory = "/usr/lib/postgresql/15/bin/";
//---------------------------------------------------------------------------
/// Quotes a word for the shell
inline std::string shellQuote(const std::string& word) {
    std::string result = "'";
    for (char c : word) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}
//---------------------------------------------------------------------------
/// A text as an SQL string literal: single quotes doubled, backslashes kept
/// (the server reads standard-conforming strings)
inline std::string sqlLiteral(std::string_view text) {
    std::string result = "'";
    for (char c : text) {
        if (c == '\'') result += '\'';
        result += c;
    }
    return result + "'";
}
//---------------------------------------------------------------------------
/// The outcome of one query at the reference server
struct ReferenceResult {
    /// The SQLSTATE of the error; empty on success
    std::string sqlState;
    /// The error message; empty on success
    std::string message;
    /// The rows' texts; nullopt for SQL NULL
    std::vector<std::vector<std::optional<std::string>>> rows;

    /// Did the query succeed?
    bool ok() const { return sqlState.empty(); }
};
//---------------------------------------------------------------------------
/// A reference server in a temporary directory, listening only on a Unix
/// socket there; stopped and removed on destruction
class ReferenceServer {
    public:
    /// Why the server could not start; empty once it runs
    std::string failure;
    /// The connection, or null
    PGconn* connection = nullptr;

    /// Constructor; creates the cluster, starts the server and connects
    ReferenceServer() {
        const std::string& binaries = referenceBinaryDirectory;
        if (access((binaries + "initdb").c_str(), X_OK) != 0) {
            failure = "no reference server installed in " + binaries;
            return;
        }
        char pattern[] = "/tmp/talvo-pgdiff-XXXXXX";
        if (!mkdtemp(pattern)) {
            failure = "cannot create a temporary directory";
            return;
        }
        directory = pattern;
        if (geteuid() == 0) {
            // The server refuses to run as root: run it as the postgres user
            if (system("id -u postgres >/dev/null 2>&1") != 0 || system(("chown postgres " + shellQuote(directory)).c_str()) != 0) {
                failure = "running as root and no postgres user to run the server as";
                return;
            }
            runAs = "runuser -u postgres -- ";
        }
        std::string data = directory + "/data", log = directory + "/log";
        if (!run(binaries + "initdb -A trust -U talvo -E UTF8 --no-locale -D " + shellQuote(data) + " >" + shellQuote(log) + " 2>&1")) {
            failure = "initdb failed, see " + log;
            return;
        }
        port = 20000 + static_cast<int>(getpid() % 20000);
        std::string options = "-k " + directory + " -p " + std::to_string(port) + " -c listen_addresses='' -c fsync=off";
        // pg_ctl -w waits, bounded, until the server accepts connections
        if (!run(binaries + "pg_ctl -w -t 60 -D " + shellQuote(data) + " -l " + shellQuote(log + ".server") + " -o " + shellQuote(options) + " start >>" + shellQuote(log) + " 2>&1")) {
            failure = "the server did not start, see " + log + ".server";
            return;
        }
        started = true;
        std::string conninfo = "host=" + directory + " port=" + std::to_string(port) + " user=talvo dbname=postgres";
        for (int attempt = 0; attempt < 50 && !connection; ++attempt) {
            connection = PQconnectdb(conninfo.c_str());
            if (PQstatus(connection) != CONNECTION_OK) {
                failure = PQerrorMessage(connection);
                PQfinish(connection);
                connection = nullptr;
            }
        }
        if (connection) failure.clear();
    }
    /// Destructor; stops the server and removes its directory
    ~ReferenceServer() {
        if (connection) PQfinish(connection);
        if (started) run(referenceBinaryDirectory + "pg_ctl -w -m immediate -D " + shellQuote(directory + "/data") + " stop >/dev/null 2>&1");
        if (!directory.empty() && failure.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        }
    }
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    /// The server of this test program, started at the first call and
    /// stopped when the program ends
    static ReferenceServer& shared() {
        static ReferenceServer server;
        return server;
    }

    /// Runs a statement; fails the test on an error
    void execute(const std::string& sql) {
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection, sql.c_str()), PQclear);
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(connection);
    }
    /// Runs a query; an error is reported in the result, not as a failure
    ReferenceResult query(const std::string& sql) {
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection, sql.c_str()), PQclear);
        ReferenceResult outcome;
        ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            outcome.sqlState = state ? state : "?????";
            outcome.message = PQresultErrorMessage(result.get());
            return outcome;
        }
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            outcome.rows.emplace_back();
            for (int column = 0; column < PQnfields(result.get()); ++column) {
                if (PQgetisnull(result.get(), row, column))
                    outcome.rows.back().emplace_back(std::nullopt);
                else
                    outcome.rows.back().emplace_back(std::string(PQgetvalue(result.get(), row, column), PQgetlength(result.get(), row, column)));
            }
        }
        return outcome;
    }
    /// The text of each literal cast to a type, in one query
    std::vector<std::string> castAll(const std::vector<std::string>& literals, const std::string& type) {
        std::vector<std::string> texts;
        for (auto& row : select(literals, type, {"v::text"})) texts.push_back(row[0]);
        return texts;
    }
    /// The texts of expressions over each literal v cast to a type, in one query
    std::vector<std::vector<std::string>> select(const std::vector<std::string>& literals, const std::string& type, const std::vector<std::string>& expressions) {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < expressions.size(); ++i)
            sql += (i ? ", (" : "(") + expressions[i] + ")::text";
        sql += " FROM (SELECT v::" + type + " AS v, i FROM (VALUES ";
        for (size_t i = 0; i < literals.size(); ++i)
            sql += (i ? ", (" : "(") + sqlLiteral(literals[i]) + ", " + std::to_string(i) + ")";
        sql += ") AS t(v, i)) AS c ORDER BY i";
        ReferenceResult result = query(sql);
        std::vector<std::vector<std::string>> rows;
        if (!result.ok()) {
            ADD_FAILURE() << result.message;
            return rows;
        }
        for (auto& row : result.rows) {
            rows.emplace_back();
            for (auto& field : row) rows.back().push_back(field.value_or("NULL"));
        }
        return rows;
    }

    private:
    /// The temporary directory: the socket, the cluster and the logs
    std::string directory;
    /// The prefix that runs a command as the server's user, or empty
    std::string runAs;
    /// The socket's port number
    int port = 0;
    /// Did the server start?
    bool started = false;

    /// Runs a shell command as the server's user; did it succeed?
    bool run(const std::string& command) { return system((runAs + "sh -c " + shellQuote(command)).c_str()) == 0; }
};
//---------------------------------------------------------------------------
/// The output text of a function that writes to a target once
template <typename Write>
std::string writtenText(Write write) {
    RecordingTarget target;
    write(&target);
    std::string text;
    for (size_t i = 1; i < target.calls.size(); ++i) text += target.calls[i].substr(std::strlen("write "));
    if (target.calls.empty() || target.calls[0] != "prepare " + std::to_string(text.size())) ADD_FAILURE() << "expected one prepare of the written length";
    return text;
}
//---------------------------------------------------------------------------
/// Tests against the reference server, skipped when it cannot start
struct ReferenceServerTest : ::testing::Test {
    /// The shared server
    ReferenceServer* server = &ReferenceServer::shared();

    /// Skips the test without a server
    void SetUp() override {
        if (!server->connection) TALVO_SKIP_WITHOUT_DEPENDENCY("no reference server: " << server->failure);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
extern char** environ;
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A child process of the test binary that runs one test of it, for tests
/// that kill a process at a chosen point. The child finds its setting in an
/// environment variable: the caller's text, then "|" and the descriptor of
/// the pipe it writes its reports to, then "|" and the descriptor of its
/// lifeline, which reads end of file once the parent has gone.
class ChildProcess {
    /// The process id
    pid_t pid = -1;
    /// The read end of the reports
    int reports = -1;
    /// The write end of the lifeline; the child ends when it closes
    int lifeline = -1;

    public:
    /// Constructor; spawns the child running childTest with variable set
    ChildProcess(const char* variable, const char* childTest, const std::string& setting) {
        int reportPipe[2], lifelinePipe[2];
        if (pipe2(reportPipe, O_CLOEXEC) || pipe2(lifelinePipe, O_CLOEXEC)) {
            ADD_FAILURE() << "pipe2 failed";
            return;
        }
        reports = reportPipe[0];
        lifeline = lifelinePipe[1];
        // The child's ends stay open across exec; nothing else does
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, reportPipe[1], reportPipe[1]);
        posix_spawn_file_actions_adddup2(&actions, lifelinePipe[0], lifelinePipe[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Sharding variables would filter the child test away
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "GTEST_", 6) && std::strncmp(*entry, variable, std::strlen(variable))) variables.push_back(*entry);
        variables.push_back(std::string(variable) + "=" + setting + "|" + std::to_string(reportPipe[1]) + "|" + std::to_string(lifelinePipe[0]));
        std::vector<char*> environment;
        for (auto& entry : variables) environment.push_back(entry.data());
        environment.push_back(nullptr);
        std::string filter = std::string("--gtest_filter=") + childTest;
        char program[] = "/proc/self/exe";
        char* arguments[] = {program, filter.data(), nullptr};
        if (posix_spawn(&pid, program, &actions, nullptr, arguments, environment.data())) {
            ADD_FAILURE() << "posix_spawn failed";
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(reportPipe[1]);
        close(lifelinePipe[0]);
    }
    /// Destructor; kills a child that still runs
    ~ChildProcess() {
        kill();
        if (reports >= 0) close(reports);
        if (lifeline >= 0) close(lifeline);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The next report, a record the child wrote whole; false when the child has ended
    template <typename Report>
    bool next(Report& report) {
        size_t got = 0;
        while (got < sizeof(report)) {
            auto length = read(reports, reinterpret_cast<char*>(&report) + got, sizeof(report) - got);
            if (length <= 0) return false;
            got += static_cast<size_t>(length);
        }
        return true;
    }
    /// Kills the child with SIGKILL and reaps it; expects it to die by the signal
    void kill() {
        if (pid < 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with status " << status;
        pid = -1;
    }
};
//---------------------------------------------------------------------------
/// In the child: the '|'-separated fields of its setting (the caller's
/// fields, then the report and the lifeline descriptors)
inline std::vector<std::string> childSettingFields(std::string_view setting) {
    std::vector<std::string> fields;
    for (;;) {
        auto bar = setting.find('|');
        fields.emplace_back(setting.substr(0, bar));
        if (bar == std::string_view::npos) return fields;
        setting.remove_prefix(bar + 1);
    }
}
//---------------------------------------------------------------------------
/// In the child: waits until the parent has gone (or kills the child), then ends the process
[[noreturn]] inline void awaitLifelineAndExit(int lifelineFd) {
    char byte;
    while (read(lifelineFd, &byte, 1) != 0) {
    }
    _exit(0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

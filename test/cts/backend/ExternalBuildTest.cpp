#include "cts/backend/ExternalBuild.hpp"
#include "infra/util/DependencyTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace externalbuildtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A global function returning 42
const char answerAssembly[] = ".intel_syntax noprefix\n"
                              ".text\n"
                              ".globl answer\n"
                              ".type answer, @function\n"
                              "answer:\n"
                              "    mov eax, 42\n"
                              "    ret\n"
                              // Without the note the loader makes every thread's stack executable
                              ".section .note.GNU-stack,\"\",@progbits\n";
//---------------------------------------------------------------------------
/// The path of the assembly file or the shared object of build number n
string buildPath(bool object, uint32_t n) {
    return getExternalBuildDirectory() + (object ? "/libjitAssembly" : "/jitAssembly") + to_string(n) + (object ? ".so" : ".s");
}
//---------------------------------------------------------------------------
/// Does a name exist (a link counts, whatever it points to)?
bool exists(const string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}
//---------------------------------------------------------------------------
/// The contents of a file
string readFile(const string& path) {
    ifstream in(path);
    stringstream text;
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
/// The message of the RuntimeException that f raises; fails the test when it raises none or another SQLSTATE
template <class F>
string errorOf(F&& f, const char* state = "XX000") {
    try {
        f();
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), state) << error.what();
        return error.what();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}
//---------------------------------------------------------------------------
/// Skips builds when the toolchain is missing; puts the setting back
struct ExternalBuildTest : ::testing::Test {
    void SetUp() override {
        if (::access("/usr/bin/g++", X_OK) != 0) TALVO_SKIP_WITHOUT_DEPENDENCY("/usr/bin/g++ is not installed");
    }
    void TearDown() override { findSetting("keepbuildfiles")->reset(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ExternalBuildDirectoryTest, PrivateToTheUserUnderTmpdir) {
    const string& directory = getExternalBuildDirectory();
    struct stat status;
    ASSERT_EQ(::lstat(directory.c_str(), &status), 0) << directory;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::getuid());
    const char* base = getenv("TMPDIR");
    char* expected = ::realpath(base && *base ? base : "/tmp", nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(directory.rfind(string(expected) + "/", 0), 0u) << directory;
    free(expected);
}
//---------------------------------------------------------------------------
TEST(ExternalBuildRunnerTest, FailuresCarryTheReasonAndTheDiagnostics) {
    struct Case {
        const char* name;
        string program;
        vector<string> arguments;
        vector<string> expected;
        const char* state = "XX000";
    };
    const Case cases[] = {
        {"missing program", "/nonexistent/compiler", {}, {"unable to start /nonexistent/compiler", "No such file"}},
        {"no search path", "sh", {"-c", "exit 0"}, {"unable to start sh"}},
        {"non-zero exit", "/bin/sh", {"-c", "echo first line >&2; echo second line; exit 3"}, {"/bin/sh exited with status 3:\nfirst line\nsecond line"}},
        {"non-zero exit without output", "/bin/sh", {"-c", "exit 1"}, {"/bin/sh exited with status 1 without diagnostics"}},
        // SIGKILL is what the kernel sends when memory runs out
        {"killed", "/bin/sh", {"-c", "kill -KILL $$"}, {"/bin/sh was killed by signal 9"}, "53200"},
        {"crashed", "/bin/sh", {"-c", "kill -SEGV $$"}, {"/bin/sh was killed by signal 11"}},
        // Far more output than the pipe holds: the runner drains it and reports
        // only the first lines (the time limit ends a writer left blocked)
        {"flood of diagnostics", "/usr/bin/timeout", {"60", "/bin/sh", "-c", "i=0; while [ $i -lt 6000 ]; do echo diagnostic line $i >&2; i=$((i+1)); done; exit 1"}, {"/usr/bin/timeout exited with status 1:\ndiagnostic line 0\ndiagnostic line 1\n"}},
    };
    for (auto& c : cases) {
        string message = errorOf([&] { runExternalCompiler(c.program, c.arguments); }, c.state);
        EXPECT_EQ(message.rfind("static compilation failed: ", 0), 0u) << c.name << ": " << message;
        for (auto& part : c.expected) EXPECT_NE(message.find(part), string::npos) << c.name << ": " << message;
        EXPECT_LT(message.size(), 2500u) << c.name;
    }
    EXPECT_NO_THROW(runExternalCompiler("/bin/sh", {"-c", "echo fine; exit 0"}));
    // The compiler keeps its temporary files in a scratch directory inside the
    // private directory, which is removed with what it left there
    string scratch = getExternalBuildDirectory() + "/scratch-";
    EXPECT_NO_THROW(runExternalCompiler("/bin/sh", {"-c", "case \"$TMPDIR\" in \"" + scratch + "\"??????) touch \"$TMPDIR/left\";; *) exit 1;; esac"}));
    for (auto& entry : filesystem::directory_iterator(getExternalBuildDirectory())) EXPECT_NE(entry.path().filename().string().rfind("scratch-", 0), 0u) << entry.path();
}
//---------------------------------------------------------------------------
TEST(ExternalBuildRunnerTest, ShortagesThatTheCompilerReportsFailForWantOfResources) {
    // What the compiler driver and its tools print when the machine runs
    // short; the whole message reaches the client with the state
    struct Case {
        const char* name;
        const char* output;
        const char* state;
    };
    const Case cases[] = {
        {"a tool killed when memory ran out", "gcc: fatal error: Killed signal terminated program cc1\ncompilation terminated.", "53200"},
        {"no address space left", "virtual memory exhausted: Cannot allocate memory", "53200"},
        {"an allocation refused", "cc1: out of memory allocating 65536 bytes after a total of 1048576 bytes", "53200"},
        {"a full disk at link time", "/usr/bin/ld: final link failed: No space left on device\ncollect2: error: ld returned 1 exit status", "53100"},
        {"no process for a tool", "gcc: fatal error: cannot execute 'cc1': vfork: Resource temporarily unavailable\ncompilation terminated.", "53000"},
        {"no descriptor left", "cc1: fatal error: /tmp/x.c: Too many open files\ncompilation terminated.", "53000"},
        // The source that a diagnostic quotes is indented and may say anything
        {"an error in source that mentions a shortage", "/tmp/x.c:3:5: error: expected ';' before '}' token\n    3 |     fail(\"out of memory\")\n      |     ^~~~", "XX000"},
    };
    for (auto& c : cases) {
        string message = errorOf([&] { runExternalCompiler("/bin/sh", {"-c", "printf '%s\\n' \"$1\" >&2; exit 1", "compiler", c.output}); }, c.state);
        EXPECT_NE(message.find(string("/bin/sh exited with status 1:\n") + c.output), string::npos) << c.name << ": " << message;
    }
}
//---------------------------------------------------------------------------
TEST(ExternalBuildRunnerTest, CompilerDoesNotInheritBlockedSignals) {
    // The server's threads block the termination signals; a compiler that
    // inherited the mask could not be stopped by them
    sigset_t terminate, previous;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &terminate, &previous), 0);
    string message = errorOf([] { runExternalCompiler("/bin/sh", {"-c", "kill -TERM $$; exit 0"}); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_NE(message.find("killed by signal " + to_string(SIGTERM)), string::npos) << message;
}
//---------------------------------------------------------------------------
TEST(ExternalBuildRunnerTest, CompilerInheritsNoDescriptorOfTheServer) {
    // A socket as the server's network layer opens it, without close-on-exec
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    string path = "/proc/self/fd/" + to_string(socket);
    EXPECT_NO_THROW(runExternalCompiler("/bin/sh", {"-c", "test ! -e " + path})) << "the compiler holds descriptor " << socket;
    // Its own output still reaches the diagnostics
    string message = errorOf([] { runExternalCompiler("/bin/sh", {"-c", "echo to-out; echo to-err >&2; exit 3"}); });
    EXPECT_NE(message.find("to-out"), string::npos) << message;
    EXPECT_NE(message.find("to-err"), string::npos) << message;
    ::close(socket);
}
//---------------------------------------------------------------------------
TEST_F(ExternalBuildTest, BuildsLoadsAndRemovesItsFiles) {
    uint32_t first = peekExternalBuildNumber(ExternalBuildKind::Assembly);
    SharedObject object = buildSharedObject(ExternalBuildKind::Assembly, answerAssembly);
    ASSERT_TRUE(object.isLoaded());
    auto answer = reinterpret_cast<int (*)()>(object.lookupSymbol("answer"));
    EXPECT_EQ(answer(), 42);
    uint32_t last = peekExternalBuildNumber(ExternalBuildKind::Assembly);
    EXPECT_GT(last, first);
    for (uint32_t n = first; n < last; ++n)
        for (bool isObject : {false, true}) EXPECT_FALSE(exists(buildPath(isObject, n))) << buildPath(isObject, n);

    // A missing symbol names itself in the error; findSymbol answers null instead
    string message = errorOf([&] { object.lookupSymbol("noSuchFunction"); });
    EXPECT_EQ(message.rfind("Retrieving function entry failed.", 0), 0u) << message;
    EXPECT_NE(message.find("noSuchFunction"), string::npos) << message;
    EXPECT_EQ(object.findSymbol("noSuchFunction"), nullptr);

    // Moving hands the object on; the code stays loaded
    SharedObject moved = std::move(object);
    EXPECT_FALSE(object.isLoaded());
    EXPECT_EQ(reinterpret_cast<int (*)()>(moved.lookupSymbol("answer"))(), 42);
}
//---------------------------------------------------------------------------
TEST_F(ExternalBuildTest, FailuresCarryTheirCauseAndLeaveNoFiles) {
    struct Case {
        const char* name;
        const char* text;
        const char* prefix;
        const char* detail;
    };
    const Case cases[] = {
        {"bad source", ".intel_syntax noprefix\nanswer:\n    notaninstruction eax\n", "static compilation failed: /usr/bin/g++ exited with status", "no such instruction: `notaninstruction eax'"},
        {"unresolved symbol", ".intel_syntax noprefix\n.text\n.globl caller\ncaller:\n    jmp talvoNoSuchFunction@PLT\n.section .note.GNU-stack,\"\",@progbits\n", "linking static code failed: ", "talvoNoSuchFunction"},
    };
    for (auto& c : cases) {
        uint32_t first = peekExternalBuildNumber(ExternalBuildKind::Assembly);
        string message = errorOf([&] { buildSharedObject(ExternalBuildKind::Assembly, c.text); });
        EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << c.name << ": " << message;
        EXPECT_NE(message.find(c.detail), string::npos) << c.name << ": " << message;
        uint32_t last = peekExternalBuildNumber(ExternalBuildKind::Assembly);
        for (uint32_t n = first; n < last; ++n)
            for (bool isObject : {false, true}) EXPECT_FALSE(exists(buildPath(isObject, n))) << c.name << ": " << buildPath(isObject, n);
    }
}
//---------------------------------------------------------------------------
TEST_F(ExternalBuildTest, KeepsFilesOnRequestAndNeverFollowsPreparedNames) {
    ASSERT_TRUE(findSetting("keepbuildfiles")->set("true"));
    // A file outside the build directory that prepared links point to
    string outside = getExternalBuildDirectory() + "-target";
    { ofstream(outside) << "untouched"; }
    // Links at the next source name and at the object name of the one after:
    // the build has to skip both numbers
    uint32_t n = peekExternalBuildNumber(ExternalBuildKind::Assembly);
    vector<string> links = {buildPath(false, n), buildPath(true, n + 1)};
    for (auto& link : links) ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0) << link;

    testing::internal::CaptureStderr();
    {
        SharedObject object = buildSharedObject(ExternalBuildKind::Assembly, answerAssembly);
        EXPECT_EQ(reinterpret_cast<int (*)()>(object.lookupSymbol("answer"))(), 42);
    }
    string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(readFile(outside), "untouched");
    for (auto& link : links) {
        struct stat status;
        EXPECT_TRUE(::lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) << link;
    }
    EXPECT_FALSE(exists(buildPath(true, n))) << "the object name of a skipped number stays free";
    EXPECT_FALSE(exists(buildPath(false, n + 1))) << "the source name of a skipped number is given back";
    string source = buildPath(false, n + 2), object = buildPath(true, n + 2);
    EXPECT_EQ(readFile(source), answerAssembly);
    EXPECT_TRUE(exists(object));
    EXPECT_NE(log.find("keeping the build files " + source + " and " + object), string::npos) << log;
    EXPECT_TRUE(exists(getExternalBuildDirectory() + "/kept")) << "a sweep after a kill must keep them too";

    for (auto& path : {source, object, outside, links[0], links[1]}) ::unlink(path.c_str());
}
//---------------------------------------------------------------------------
TEST(ExternalBuildStepsTest, LLVMIRBuildKeepsListingSourceAndObjectUnderOneNumber) {
    if (::access("/usr/bin/clang-13", X_OK) != 0) TALVO_SKIP_WITHOUT_DEPENDENCY("/usr/bin/clang-13 is not installed");
    auto path = [](uint32_t n, const char* suffix) { return getExternalBuildDirectory() + "/dump" + to_string(n) + suffix; };
    // A link prepared at the listing name of the next number skips that number
    uint32_t n = peekExternalBuildNumber(ExternalBuildKind::LLVMIR);
    string outside = getExternalBuildDirectory() + "-listing-target";
    { ofstream(outside) << "untouched"; }
    ASSERT_EQ(::symlink(outside.c_str(), path(n, ".tir").c_str()), 0);
    {
        ExternalBuild build(ExternalBuildKind::LLVMIR);
        EXPECT_EQ(build.getNumber(), n + 1);
        EXPECT_EQ(build.getListingPath(), path(n + 1, ".tir"));
        EXPECT_FALSE(exists(path(n, "d.ll"))) << "the names of a skipped number are given back";
        build.writeListing("listing text\n");
        EXPECT_EQ(readFile(path(n + 1, ".tir")), "listing text\n");
        SharedObject object = build.build("define i32 @answer() {\n  ret i32 42\n}\n");
        EXPECT_EQ(reinterpret_cast<int (*)()>(object.lookupSymbol("answer"))(), 42);
        EXPECT_EQ(readFile(path(n + 1, "d.ll")).rfind("define i32 @answer()", 0), 0u);
        EXPECT_TRUE(exists(path(n + 1, ".so")));
    }
    for (const char* suffix : {".tir", "d.ll", ".so"}) EXPECT_FALSE(exists(path(n + 1, suffix))) << suffix;
    EXPECT_EQ(readFile(outside), "untouched");
    for (auto& name : {outside, path(n, ".tir")}) ::unlink(name.c_str());

    // Bad text fails with clang's diagnostics and leaves nothing behind
    uint32_t failing = peekExternalBuildNumber(ExternalBuildKind::LLVMIR);
    string message = errorOf([] { ExternalBuild(ExternalBuildKind::LLVMIR).build("this is not LLVM IR\n"); });
    EXPECT_EQ(message.rfind("static compilation failed: /usr/bin/clang-13 exited with status", 0), 0u) << message;
    EXPECT_NE(message.find("error"), string::npos) << message;
    for (const char* suffix : {".tir", "d.ll", ".so"}) EXPECT_FALSE(exists(path(failing, suffix))) << suffix;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace externalbuildsweeptest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
TEST(ExternalBuildSweepTest, RemovesWhatEndedProcessesLeftUnlessKept) {
    // A process that has ended, for its id
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    string base = filesystem::temp_directory_path() / ("talvo-sweep-test-" + to_string(getpid()));
    filesystem::remove_all(base);
    filesystem::create_directories(base);
    auto make = [&](const string& name, const vector<string>& files) {
        string path = base + "/" + name;
        filesystem::create_directories(path);
        for (auto& file : files) {
            filesystem::create_directories(filesystem::path(path + "/" + file).parent_path());
            ofstream(path + "/" + file) << "x";
        }
        return path;
    };
    string ended = make("talvo-build-" + to_string(child) + "-aaaaaa", {"scratch-bbbbbb/ccX.s"});
    string endedEmpty = make("talvo-build-" + to_string(child) + "-dddddd", {});
    string kept = make("talvo-build-" + to_string(child) + "-eeeeee", {"dump-c1.c", "kept"});
    string interrupted = make("talvo-build-" + to_string(child) + "-hhhhhh", {"dump-c2.c", "dump-c2.so", "scratch-iiiiii/ccY.s"});
    string running = make("talvo-build-" + to_string(getpid()) + "-ffffff", {});
    string other = make("talvo-build-1-gggggg", {});
    string unrelated = make("talvo-buildings", {});
    sweepEndedExternalBuildDirectories(base);
    EXPECT_FALSE(filesystem::exists(ended)) << "an interrupted compile's scratch goes";
    EXPECT_FALSE(filesystem::exists(endedEmpty));
    EXPECT_TRUE(filesystem::exists(kept + "/dump-c1.c")) << "files kept for debugging stay";
    EXPECT_FALSE(filesystem::exists(interrupted)) << "the files of a compile that a kill interrupted go";
    EXPECT_TRUE(filesystem::exists(running)) << "this process's own";
    EXPECT_TRUE(filesystem::exists(other)) << "a process that runs";
    EXPECT_TRUE(filesystem::exists(unrelated));
    filesystem::remove_all(base);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/backend/llvm/LLVMBackend.hpp"
#include "HeldCodeGeneration.hpp"
#include "cts/backend/ExternalBuild.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/DependencyTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace llvmbackendtest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sets a setting for a scope
struct SettingScope {
    Setting& setting;
    SettingScope(const char* name, const char* value) : setting(*findSetting(name)) { EXPECT_TRUE(setting.set(value)); }
    ~SettingScope() { setting.reset(); }
};
//---------------------------------------------------------------------------
/// The native type of the entries
using Unary = CallSignatureType<CallSignature::Unary64>::type;
//---------------------------------------------------------------------------
/// f(handle, a) = g(a) + 1 and h(handle, a) = a - 1, with g(a) = 2a an internal
/// helper (no entry flag) that only f calls; optionally f also calls a function that is declared but
/// defined nowhere
struct Functions {
    std::shared_ptr<IRProgram> program = std::make_shared<IRProgram>(true);
    uint32_t f, g, h, missing = 0;

    explicit Functions(const char* missingName = nullptr) {
        const IRType int64(IRTypeKind::Int64), pointer(IRTypeKind::Int8, 1);
        const IRFunction::Parameter entryParameters[2] = {{pointer, "handle"}, {int64, "a"}};
        const IRFunction::Parameter plainParameters[1] = {{int64, "a"}};
        g = program->createFunction("g", int64, plainParameters, 1, 0, nullptr, nullptr, 0);
        program->setInsertBlock(program->createBlock(g, "entry"));
        uint32_t a = program->function(g).arguments[0];
        program->createReturn(program->createAdd(a, a));
        if (missingName) missing = program->createFunction(missingName, int64, plainParameters, 1, 1, nullptr, nullptr, 0);

        f = program->createFunction("f", int64, entryParameters, 2, 1, nullptr, nullptr, 0);
        program->setInsertBlock(program->createBlock(f, "entry"));
        uint32_t argument = program->function(f).arguments[1];
        uint32_t result = program->createCall(g, &argument, 1);
        if (missingName) result = program->createAdd(result, program->createCall(missing, &argument, 1));
        program->createReturn(program->createAdd(result, program->constInt(IRTypeCode::Int64, 1)));

        h = program->createFunction("h", int64, entryParameters, 2, 1, nullptr, nullptr, 0);
        program->setInsertBlock(program->createBlock(h, "entry"));
        program->createReturn(program->createSub(program->function(h).arguments[1], program->constInt(IRTypeCode::Int64, 1)));
    }
};
//---------------------------------------------------------------------------
/// The entry of a function, or null
void* entryOf(Backend& backend, uint32_t id, CallSignature signature = CallSignature::Unary64) {
    FunctionHandle handle{reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};
    backend.lookup(signature, id, handle);
    EXPECT_EQ(handle.context, nullptr);
    return handle.entry;
}
//---------------------------------------------------------------------------
/// Calls a Unary64 entry
uint64_t callEntry(void* entry, uint64_t argument) {
    FunctionHandle handle{entry, nullptr};
    return reinterpret_cast<Unary>(entry)(&handle, argument);
}
//---------------------------------------------------------------------------
/// Is the page of an address mapped?
bool isMapped(const void* address) {
    auto page = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(4095);
    unsigned char state;
    return mincore(reinterpret_cast<void*>(page), 1, &state) == 0 || errno != ENOMEM;
}
//---------------------------------------------------------------------------
/// The number of lines of a /proc listing or entries of a /proc directory
size_t countOf(const char* path, bool directory) {
    size_t count = 0;
    if (directory) {
        DIR* dir = ::opendir(path);
        while (dir && ::readdir(dir)) ++count;
        if (dir) ::closedir(dir);
    } else {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) ++count;
    }
    return count;
}
//---------------------------------------------------------------------------
/// Does a name exist?
bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}
//---------------------------------------------------------------------------
/// The contents of a file
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
/// The code and message of the RuntimeException a call raises
struct Error {
    int32_t code = 0;
    std::string message = "no error";
};
template <typename F>
Error errorOf(F call) {
    try {
        call();
    } catch (const RuntimeException& e) {
        return {e.getCode(), e.what()};
    }
    ADD_FAILURE() << "no error";
    return {};
}
//---------------------------------------------------------------------------
/// Both modes
const bool modes[] = {true, false};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, RequestedFunctionsGetOneEntryForEverySignature) {
    for (bool cheap : modes) {
        SCOPED_TRACE(cheap ? "cheap" : "optimised");
        Functions p;
        LLVMBackend backend(cheap);
        EXPECT_EQ(entryOf(backend, p.f), nullptr) << "nothing compiled yet";

        // f twice, h once: g is compiled as f's callee but gets no entry
        const uint32_t ids[] = {p.f, p.h, p.f};
        backend.compile(std::shared_ptr<IRProgram>(p.program), ids, 3);
        void* f = entryOf(backend, p.f);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(callEntry(f, 5), 11u);
        EXPECT_EQ(callEntry(entryOf(backend, p.h), 5), 4u);
        EXPECT_EQ(entryOf(backend, p.g), nullptr) << "a callee that was not requested";
        // g, requested too, is internal (no entry flag): compiled and called, but never entered from outside
        const uint32_t withHelper[] = {p.f, p.g};
        backend.compile(std::shared_ptr<IRProgram>(p.program), withHelper, 2);
        EXPECT_EQ(callEntry(entryOf(backend, p.f), 5), 11u);
        EXPECT_EQ(entryOf(backend, p.g), nullptr) << "an internal helper";
        backend.compile(std::shared_ptr<IRProgram>(p.program), ids, 3);
        f = entryOf(backend, p.f);
        EXPECT_EQ(entryOf(backend, 12345), nullptr) << "no such function";
        for (unsigned signature = 0; signature < callSignatureCount; ++signature) EXPECT_EQ(entryOf(backend, p.f, static_cast<CallSignature>(signature)), f) << signature;
    }
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, EmptyCompileSucceedsWithoutEntries) {
    Functions p;
    LLVMBackend backend(true);
    EXPECT_TRUE(backend.tryCompile(p.program, nullptr, 0));
    EXPECT_EQ(entryOf(backend, p.f), nullptr);
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, CompilingAgainFreesTheFirstCode) {
    Functions p;
    LLVMBackend backend(false);
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    void* first = entryOf(backend, p.f);
    ASSERT_TRUE(first && isMapped(first));

    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.h, 1);
    EXPECT_FALSE(isMapped(first)) << "the first compile's code is gone";
    EXPECT_EQ(entryOf(backend, p.f), nullptr) << "f belonged to the first compile";
    EXPECT_EQ(callEntry(entryOf(backend, p.h), 10), 9u);
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, StopFlagAbandonsTheCompileAndKeepsThePreviousCode) {
    Functions p;
    LLVMBackend backend(true);
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    void* first = entryOf(backend, p.f);

    uint8_t stop = 1;
    backend.stopFlag = &stop;
    EXPECT_FALSE(backend.tryCompile(p.program, &p.h, 1));
    Error error = errorOf([&] { backend.compile(std::shared_ptr<IRProgram>(p.program), &p.h, 1); });
    EXPECT_EQ(error.code, sqlstate::InternalError);
    EXPECT_EQ(error.message, "compilation failed");
    backend.stopFlag = nullptr;

    EXPECT_EQ(entryOf(backend, p.h), nullptr) << "nothing installed";
    EXPECT_EQ(entryOf(backend, p.f), first);
    EXPECT_EQ(callEntry(first, 1), 3u);
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, StoppedCodeGenerationNeverReadsTheCallersFlagAgain) {
    // The caller's flag lives in a page that is made unreadable once the
    // stopped compile returned: the generation, left to finish alone,
    // faults if it still looks at it
    for (bool cheap : modes) {
        SCOPED_TRACE(cheap ? "cheap" : "optimised");
        Functions p;
        long pageSize = ::sysconf(_SC_PAGESIZE);
        void* page = ::mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        auto* flag = static_cast<uint8_t*>(page);
        {
            llvmtest::HeldCodeGeneration hold;
            bool compiled = true;
            std::thread compiler([&] {
                LLVMBackend backend(cheap);
                backend.stopFlag = flag;
                compiled = backend.tryCompile(p.program, &p.f, 1);
            });
            hold.waitForEntry();
            __atomic_store_n(flag, 1, __ATOMIC_RELAXED);
            compiler.join();
            EXPECT_FALSE(compiled);
            ASSERT_EQ(::mprotect(page, pageSize, PROT_NONE), 0);
            // The generation runs its remaining passes and ends
        }
        ::munmap(page, pageSize);
    }
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, StoppedCodeGenerationsStillRunningAreBounded) {
    // Each stopped compile leaves its generation running alone; once the
    // limit of them still runs, a compile that could be stopped fails with
    // a clear error instead of adding another
    Functions p;
    llvmtest::HeldCodeGeneration hold;
    hold.holdOnly(LLVMBackend::maxStoppedCodeGenerations);
    for (size_t index = 0; index < LLVMBackend::maxStoppedCodeGenerations; ++index) {
        uint8_t flag = 0;
        bool compiled = true;
        std::thread compiler([&] {
            LLVMBackend backend(true);
            backend.stopFlag = &flag;
            compiled = backend.tryCompile(p.program, &p.f, 1);
        });
        hold.waitForEntries(index + 1);
        __atomic_store_n(&flag, 1, __ATOMIC_RELAXED);
        compiler.join();
        EXPECT_FALSE(compiled) << index;
    }
    uint8_t flag = 0;
    LLVMBackend backend(true);
    backend.stopFlag = &flag;
    Error error = errorOf([&] { backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1); });
    EXPECT_EQ(error.code, sqlstate::InsufficientResources);
    EXPECT_EQ(error.message, "too many stopped code generations still running");
    EXPECT_EQ(entryOf(backend, p.f), nullptr);

    // Once they ended, compiles go on
    hold.release();
    LLVMBackend::finishAbandonedRuns();
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    EXPECT_EQ(callEntry(entryOf(backend, p.f), 1), 3u);
}
//---------------------------------------------------------------------------
TEST(LLVMBackendDeathTest, ExitDoesNotWaitForAStoppedCodeGeneration) {
    // The stopped compile's generation is held for ever, as one of a large
    // module runs for minutes; the process still ends at once with its status
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Functions p;
            auto* hold = new llvmtest::HeldCodeGeneration;
            uint8_t flag = 0;
            std::thread compiler([&] {
                LLVMBackend backend(true);
                backend.stopFlag = &flag;
                backend.tryCompile(p.program, &p.f, 1);
            });
            hold->waitForEntry();
            __atomic_store_n(&flag, 1, __ATOMIC_RELAXED);
            compiler.join();
            LLVMBackend::exitProcess(3);
        },
        ::testing::ExitedWithCode(3), "");
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, CanceledQueryRaisesTheCancellation) {
    // The code generator points the stop flag at the transaction's cancellation flag
    Database database(nullptr);
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.canceled = 1;
    Functions p;
    LLVMBackend backend(false);
    backend.stopFlag = reinterpret_cast<const volatile uint8_t*>(&transaction.canceled);
    Error error = errorOf([&] { backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1); });
    EXPECT_EQ(error.code, sqlstate::QueryCanceled) << error.message;
    EXPECT_EQ(entryOf(backend, p.f), nullptr);
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, UnresolvableSymbolFailsTheCompileNamingIt) {
    for (bool cheap : modes) {
        SCOPED_TRACE(cheap ? "cheap" : "optimised");
        Functions good, bad("talvoNoSuchFunctionAnywhere");
        LLVMBackend backend(cheap);
        backend.compile(std::shared_ptr<IRProgram>(good.program), &good.f, 1);
        void* previous = entryOf(backend, good.f);

        Error error = errorOf([&] { backend.compile(std::shared_ptr<IRProgram>(bad.program), &bad.f, 1); });
        EXPECT_EQ(error.code, sqlstate::InternalError);
        EXPECT_NE(error.message.find("unresolved symbol \"talvoNoSuchFunctionAnywhere\""), std::string::npos) << error.message;
        // Never an entry of 0 that would crash when called: the previous code stays
        EXPECT_EQ(entryOf(backend, bad.f), nullptr);
        EXPECT_EQ(entryOf(backend, good.f), previous);
        EXPECT_EQ(callEntry(previous, 2), 5u);
    }
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, DestroyedBackendsReleaseCodeMemoryAndThreads) {
    // Every compilation has its own context, session and code memory; after
    // warming up, compiling and destroying backends must not grow the
    // process's mappings or threads (a leak would add mappings per round)
    Functions p;
    auto round = [&] {
        for (bool cheap : modes) {
            LLVMBackend backend(cheap);
            backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
            EXPECT_EQ(callEntry(entryOf(backend, p.f), 1), 3u);
        }
    };
    for (unsigned warmUp = 0; warmUp < 3; ++warmUp) round();
    size_t mappings = countOf("/proc/self/maps", false), threads = countOf("/proc/self/task", true);
    for (unsigned index = 0; index < 30; ++index) round();
    EXPECT_LE(countOf("/proc/self/maps", false), mappings + 8);
    EXPECT_EQ(countOf("/proc/self/task", true), threads);
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, ObjectTypesThatPointAtThemselvesCompile) {
    // A list node of the run-time records: {node* next, i64 value}. Mapping
    // its members must find the object being mapped instead of recursing
    IRType node = IRType::makeObject("talvoTestListNode", 16, 8);
    node.setMembers({{node.pointerTo(), "next", 0}, {IRType(IRTypeKind::Int64), "value", 8}});
    auto program = std::make_shared<IRProgram>(true);
    const IRFunction::Parameter parameters[2] = {{IRType(IRTypeKind::Int8, 1), "handle"}, {node.pointerTo(), "list"}};
    uint32_t f = program->createFunction("f", IRType(IRTypeKind::Int64), parameters, 2, 1, nullptr, nullptr, 0);
    program->setInsertBlock(program->createBlock(f, "entry"));
    program->createReturn(program->constInt(IRTypeCode::Int64, 7));
    LLVMBackend backend(true);
    backend.compile(std::move(program), &f, 1);
    EXPECT_EQ(callEntry(entryOf(backend, f), 0), 7u);
    // The member list holds the type itself: its owner breaks the cycle
    node.setMembers({});
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, StaticModeBuildsWithClangInThePrivateDirectory) {
    if (::access("/usr/bin/clang-13", X_OK) != 0) TALVO_SKIP_WITHOUT_DEPENDENCY("/usr/bin/clang-13 is not installed");
    SettingScope compileStatic("compilestatic", "1");
    auto path = [](uint32_t n, const char* suffix) { return getExternalBuildDirectory() + "/dump" + std::to_string(n) + suffix; };
    Functions p;
    LLVMBackend backend(true);

    // Without keepbuildfiles nothing stays behind
    uint32_t n = peekExternalBuildNumber(ExternalBuildKind::LLVMIR);
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    EXPECT_EQ(callEntry(entryOf(backend, p.f), 20), 41u);
    EXPECT_EQ(entryOf(backend, p.g), nullptr);
    EXPECT_EQ(peekExternalBuildNumber(ExternalBuildKind::LLVMIR), n + 1);
    for (const char* suffix : {".tir", "d.ll", ".so"}) EXPECT_FALSE(exists(path(n, suffix))) << suffix;

    // With it the listing, the LLVM IR and the object stay under the next number
    {
        SettingScope keep("keepbuildfiles", "1");
        testing::internal::CaptureStderr();
        backend.compile(std::shared_ptr<IRProgram>(p.program), &p.h, 1);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(callEntry(entryOf(backend, p.h), 20), 19u);
    std::string listing = readFile(path(n + 1, ".tir")), llvmIR = readFile(path(n + 1, "d.ll"));
    EXPECT_NE(listing.find("h"), std::string::npos) << listing;
    EXPECT_NE(llvmIR.find("dump" + std::to_string(n + 1) + ".tir"), std::string::npos) << "the debug information names the listing";
    EXPECT_TRUE(exists(path(n + 1, ".so")));
    for (const char* suffix : {".tir", "d.ll", ".so"}) ::unlink(path(n + 1, suffix).c_str());
}
//---------------------------------------------------------------------------
TEST(LLVMBackend, StopDuringTheStaticBuildKillsTheCompiler) {
    // The flag goes up once the compiler runs (its scratch directory exists):
    // the compile is abandoned at once instead of waiting for the compiler
    if (::access("/usr/bin/clang-13", X_OK) != 0) TALVO_SKIP_WITHOUT_DEPENDENCY("/usr/bin/clang-13 is not installed");
    SettingScope compileStatic("compilestatic", "1");
    Functions p;
    LLVMBackend backend(false);
    uint8_t stop = 0;
    backend.stopFlag = &stop;
    std::atomic<bool> done{false}, raised{false};
    std::thread watcher([&] {
        const std::string& directory = getExternalBuildDirectory();
        while (!done.load()) {
            DIR* dir = ::opendir(directory.c_str());
            for (dirent* entry; dir && (entry = ::readdir(dir));)
                if (std::string_view(entry->d_name).starts_with("scratch-")) {
                    __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
                    raised = true;
                }
            if (dir) ::closedir(dir);
            if (raised) break;
        }
    });
    bool compiled = backend.tryCompile(p.program, &p.f, 1);
    done = true;
    watcher.join();
    ASSERT_TRUE(raised) << "the compiler was never seen running";
    EXPECT_FALSE(compiled);
    EXPECT_EQ(entryOf(backend, p.f), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

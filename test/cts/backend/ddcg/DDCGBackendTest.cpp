/*
 * Drives the backend from outside: a small program is compiled, functions are looked up by their
 * number, and the entry, the module behind it and the process's memory mappings are checked. A
 * successful compile installs a new module that answers the lookups from then on, while a failed
 * one must leave the old module in place. Most of the functions end in an unreachable instruction,
 * so their entries are inspected but not called; the arithmetic test is the one that runs its
 * code. Settings held for a scope switch to the base level or to the build through an external
 * compiler.
 */
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/ddcg/DDCGModule.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRTestSupport.hpp"
#include "infra/util/DependencyTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgbackendtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sets a setting for a scope
struct SettingScope {
    // Kept so that the destructor can reset the same setting. That also happens when a failed
    // ASSERT leaves the test early.
    Setting& setting;
    // The name must belong to an existing setting, since the result of the search is dereferenced
    // at once.
    SettingScope(const char* name, const char* value) : setting(*findSetting(name)) { EXPECT_TRUE(setting.set(value)); }
    ~SettingScope() { setting.reset(); }
};
//---------------------------------------------------------------------------
/// A program of functions that end at once; "g" calls nothing and is never compiled
struct TwoFunctions {
    // Shared so that a test can hand a copy of the pointer to a compile and still use the program
    // for the next one.
    std::shared_ptr<IRProgram> program = std::make_shared<IRProgram>(true);
    uint32_t f, g;

    TwoFunctions() {
        // Fills both numbers in order, f first. Each function needs a block that is properly
        // ended; the unreachable instruction does that without a return value, but it also means
        // the code must not be called.
        for (uint32_t* function : {&f, &g}) {
            *function = program->createFunction(function == &f ? "f" : "g", IRType(), nullptr, 0, 1, nullptr, nullptr, 0);
            program->setInsertBlock(program->createBlock(*function, "entry"));
            program->createUnreachable();
        }
    }
};
//---------------------------------------------------------------------------
/// Is the page of an address mapped?
bool isMapped(const void* address) {
    // mincore insists on an address at a page boundary, so the low twelve bits are cleared, for
    // pages of 4096 bytes: 0x12345 becomes 0x12000.
    auto page = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(4095);
    unsigned char state;
    // mincore fails with ENOMEM when the page is not mapped. Another error says nothing of the
    // kind and counts as mapped. errno is consulted just after a failure, when it is meaningful.
    return mincore(reinterpret_cast<void*>(page), 1, &state) == 0 || errno != ENOMEM;
}
//---------------------------------------------------------------------------
/// The rights ("r-xp" and the like) of every mapping of the process, by address range
std::vector<std::pair<std::pair<uintptr_t, uintptr_t>, std::string>> processMappings() {
    std::vector<std::pair<std::pair<uintptr_t, uintptr_t>, std::string>> result;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    EXPECT_NE(maps, nullptr);
    // EXPECT_NE records the failure but carries on, so the null stream has to be caught here.
    if (!maps) return result;
    char line[512];
    while (std::fgets(line, sizeof(line), maps)) {
        unsigned long from, to;
        // Four characters of rights and the terminating zero, matching the width in the %4s below.
        char perms[5];
        // A line starts like "1000-3000 r-xp", with hexadecimal bounds and an exclusive end. Lines
        // that do not yield all three parts are skipped.
        if (std::sscanf(line, "%lx-%lx %4s", &from, &to, perms) == 3) result.push_back({{from, to}, perms});
    }
    std::fclose(maps);
    return result;
}
//---------------------------------------------------------------------------
/// The message of a RuntimeException a call raises
template <typename F>
std::string errorOf(F call, const char* sqlState) {
    // The state is checked if the call throws. If it returns normally, the text "no error" comes
    // back and fails the caller's comparison. Exceptions of other types pass through.
    try {
        call();
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), sqlState);
        return e.what();
    }
    return "no error";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, BaseLevelKeepsEveryValueForAllItsUses) {
    // Without liveness no use is known to be the last: parameters are stored
    // and an operand's register is never handed to a result
    SettingScope base("optlevel", "0");
    auto program = std::make_shared<IRProgram>(true);
    const IRType int64(IRTypeKind::Int64);
    const IRFunction::Parameter parameters[2] = {{IRType(IRTypeKind::Int8, 1), "handle"}, {int64, "a"}};
    uint32_t f = program->createFunction("f", int64, parameters, 2, 1, nullptr, nullptr, 0);
    program->setInsertBlock(program->createBlock(f, "entry"));
    uint32_t a = program->function(f).arguments[1];
    // The argument is read again after the multiplication, by the subtraction and by the addition.
    // If the square or the difference took over its register, those later reads would see a wrong
    // value.
    uint32_t square = program->createMul(a, a);
    program->createReturn(program->createAdd(program->createSub(square, a), a));
    DDCGBackend backend;
    backend.compile(std::shared_ptr<IRProgram>(program), &f, 1);
    FunctionHandle handle{};
    // The entry is an untyped address, so it is cast to the function type of the signature: a
    // pointer to the handle, then one 64-bit value.
    auto entry = reinterpret_cast<CallSignatureType<CallSignature::Unary64>::type>(backend.lookup(CallSignature::Unary64, f, handle).entry);
    ASSERT_NE(entry, nullptr);
    // 7 * 7 - 7 + 7 is 49.
    EXPECT_EQ(entry(&handle, 7), 49u);
    // Unsigned wraparound gives the signed result: 9 - (-3) is 12, and adding -3 gives 9 again.
    EXPECT_EQ(entry(&handle, uint64_t(-3)), 9u);
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, LooksUpCompiledFunctionsOnly) {
    TwoFunctions p;
    DDCGBackend backend;
    // Starts with invalid non-null pointers, so the check for a null context proves that a lookup
    // overwrites it even when it finds nothing.
    FunctionHandle handle{reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};
    EXPECT_EQ(backend.lookup(CallSignature::PlanStep, p.f, handle).entry, nullptr) << "nothing compiled yet";
    EXPECT_EQ(handle.context, nullptr);

    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    const DDCGModule* module = backend.getModule();
    ASSERT_NE(module, nullptr);
    void* entry = backend.lookup(CallSignature::Void, p.f, handle).entry;
    // The end of the mapping is exclusive.
    EXPECT_TRUE(entry >= module->mappingStart && entry < module->mappingEnd);
    EXPECT_EQ(*static_cast<const uint8_t*>(entry), 0x55) << "push rbp";
    // The signature must not influence which entry is found. The loop checks the caller's own
    // handle, not the returned one, to show that the lookup fills it in.
    for (unsigned signature = 0; signature < callSignatureCount; ++signature) {
        FunctionHandle other{nullptr, reinterpret_cast<void*>(2)};
        backend.lookup(static_cast<CallSignature>(signature), p.f, other);
        EXPECT_EQ(other.entry, entry) << "signature " << signature;
        EXPECT_EQ(other.context, nullptr);
    }
    // g exists in the program but was not in the list given to compile, so it must be as unknown
    // as the made-up number below.
    EXPECT_EQ(backend.lookup(CallSignature::Void, p.g, handle).entry, nullptr) << "not compiled";
    EXPECT_EQ(backend.lookup(CallSignature::Void, 12345, handle).entry, nullptr) << "no such function";
    EXPECT_TRUE(module->unwind.isRegistered());
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, CodeIsMappedReadExecuteOnly) {
    TwoFunctions p;
    DDCGBackend backend;
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    const DDCGModule& module = *backend.getModule();
    // A writable mapping accepts mprotect to its own rights; find the rights through /proc
    std::string rights;
    auto start = reinterpret_cast<uintptr_t>(module.mappingStart);
    // Finds the range that contains the start of the code. If there is none, the rights stay empty
    // and the comparison fails. Just three characters are compared, as the fourth tells private
    // from shared mappings.
    for (auto& [range, perms] : processMappings())
        if (range.first <= start && start < range.second) rights = perms;
    EXPECT_EQ(rights.substr(0, 3), "r-x");
    // The mapping may be larger than the code, since memory is mapped in whole pages.
    EXPECT_GE(module.mappingEnd - module.mappingStart, static_cast<std::ptrdiff_t>(module.code.offset()));
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, CompilingAgainReplacesTheModule) {
    TwoFunctions p;
    DDCGBackend backend;
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    const DDCGModule* first = backend.getModule();
    // Read now because the module is replaced below. After that the old module pointer is compared
    // but no longer followed.
    void* firstCode = first->mappingStart;
    FunctionHandle handle;
    void* firstEntry = backend.lookup(CallSignature::Void, p.f, handle).entry;
    ASSERT_TRUE(isMapped(firstCode));

    // Compiles g alone. Modules do not add up: f is not carried over and its lookup must fail from
    // here on.
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.g, 1);
    EXPECT_NE(backend.getModule(), first);
    EXPECT_EQ(backend.lookup(CallSignature::Void, p.f, handle).entry, nullptr) << "f belonged to the first module";
    EXPECT_NE(backend.lookup(CallSignature::Void, p.g, handle).entry, nullptr);
    EXPECT_NE(handle.entry, firstEntry);
    // The first module's code memory was given back: the next compile takes it
    DDCGBackend other;
    // Two live mappings cannot start at the same address, so getting the old one again shows that
    // it was released. The first backend still holds the code of g meanwhile.
    other.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    EXPECT_EQ(other.getModule()->mappingStart, firstCode);
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, FailedCompileKeepsThePreviousModuleAndLeavesNothingBehind) {
    TwoFunctions p;
    DDCGBackend backend;
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    const DDCGModule* first = backend.getModule();
    FunctionHandle handle;
    void* entry = backend.lookup(CallSignature::Void, p.f, handle).entry;

    // A stop flag that is set ends the compile early: "compilation failed"
    uint8_t stop = 1;
    // The backend reads the flag through this pointer, so the byte must exist for as long as the
    // pointer is set.
    backend.stopFlag = &stop;
    EXPECT_EQ(errorOf([&] { backend.compile(std::shared_ptr<IRProgram>(p.program), &p.g, 1); }, "XX000"), "compilation failed");
    // Cleared before the next use, and because the backend was declared earlier and so outlives
    // the byte it points to.
    backend.stopFlag = nullptr;
    // The same module object, not an equal new one: the replacement may happen only after a
    // compile has succeeded.
    EXPECT_EQ(backend.getModule(), first);
    EXPECT_EQ(backend.lookup(CallSignature::Void, p.f, handle).entry, entry);
    // Nothing of the failed compile may be visible, while f above keeps its old entry.
    EXPECT_EQ(backend.lookup(CallSignature::Void, p.g, handle).entry, nullptr);
    EXPECT_TRUE(isMapped(entry));
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, EmptyCompileMapsAndRegistersNothing) {
    TwoFunctions p;
    DDCGBackend backend;
    // A null list is fine with a count of zero. The compile still installs a module, just one
    // without code, unwind registration or functions.
    backend.compile(std::shared_ptr<IRProgram>(p.program), nullptr, 0);
    const DDCGModule* module = backend.getModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->mappingStart, nullptr);
    EXPECT_FALSE(module->unwind.isRegistered());
    EXPECT_EQ(module->functionMap.size(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, CoroutineGetsEntriesForItselfAndItsBody) {
    auto program = std::make_shared<IRProgram>(true);
    const IRType pointer(IRTypeKind::Int8, 1);
    const IRFunction::Parameter parameters[2] = {{pointer, "trampoline"}, {pointer, "state"}};
    // The flag makes this a coroutine, for which one compiled function yields two entries.
    uint32_t task = program->createFunction("task", IRType(), parameters, 2, 1, nullptr, nullptr, IRFunction::coroutineFlag);
    program->setInsertBlock(program->createBlock(task, "entry"));
    program->createUnreachable();
    DDCGBackend backend;
    // The program is given away here, as the test needs nothing but the function's number
    // afterwards.
    backend.compile(std::move(program), &task, 1);
    FunctionHandle launcher, body;
    backend.lookup(CallSignature::Update, task, launcher);
    // The body is found under the number just below that of the coroutine, although only the
    // coroutine's own number was passed to compile.
    backend.lookup(CallSignature::Update, task - 1, body);
    ASSERT_NE(launcher.entry, nullptr);
    ASSERT_NE(body.entry, nullptr);
    EXPECT_LT(launcher.entry, body.entry) << "the launcher comes first and jumps to the body";
    EXPECT_EQ(*static_cast<const uint8_t*>(body.entry), 0x55);
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, DebugModeBuildsWithTheExternalCompiler) {
    if (::access("/usr/bin/g++", X_OK) != 0) TALVO_SKIP_WITHOUT_DEPENDENCY("/usr/bin/g++ is not installed");
    // Switches the backend to the external compiler until the end of the test.
    SettingScope compileStatic("compilestatic", "1");
    TwoFunctions p;
    DDCGBackend backend;
    uint32_t both[2] = {p.f, p.g};
    // The second round compiles while the shared object of the first is still loaded, so it also
    // covers the replacement of such a module.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The sum below works out only if peeking takes no number itself and no other assembly
        // build runs in the process meanwhile.
        uint32_t before = peekExternalBuildNumber(ExternalBuildKind::Assembly);
        backend.compile(std::shared_ptr<IRProgram>(p.program), both, 2);
        EXPECT_EQ(peekExternalBuildNumber(ExternalBuildKind::Assembly), before + 1) << "each compile takes the next number";
        const DDCGModule* module = backend.getModule();
        EXPECT_TRUE(module->sharedObject.isLoaded());
        EXPECT_EQ(module->mappingStart, nullptr) << "the code comes from the shared object";
        EXPECT_NE(module->sharedObject.findSymbol("f__0"), nullptr);
        EXPECT_NE(module->sharedObject.findSymbol("g__1"), nullptr);
        FunctionHandle handle;
        // The lookup must lead into the loaded object, to the same address as its symbol.
        EXPECT_EQ(backend.lookup(CallSignature::Void, p.f, handle).entry, module->sharedObject.findSymbol("f__0"));
        EXPECT_EQ(*static_cast<const uint8_t*>(handle.entry), 0x55);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGBackend, DebugModeLeavesNoMappingWritableAndExecutable) {
    if (::access("/usr/bin/g++", X_OK) != 0) TALVO_SKIP_WITHOUT_DEPENDENCY("/usr/bin/g++ is not installed");
    SettingScope compileStatic("compilestatic", "1");
    TwoFunctions p;
    DDCGBackend backend;
    backend.compile(std::shared_ptr<IRProgram>(p.program), &p.f, 1);
    // Without a loaded object the scan below would prove nothing, so the test stops here. The scan
    // covers the whole process, thread stacks included, and not just the new code.
    ASSERT_TRUE(backend.getModule()->sharedObject.isLoaded());
    // Loading an object that asks for an executable stack turns every thread's stack rwx
    for (auto& [range, perms] : processMappings()) EXPECT_NE(perms.substr(0, 3), "rwx") << std::hex << range.first << "-" << range.second;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/c/CBackend.hpp"
#include "cts/backend/c/CEmitter.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace cbackendtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int8Type(IRTypeKind::Int8), int16Type(IRTypeKind::Int16), int32Type(IRTypeKind::Int32), int64Type(IRTypeKind::Int64), data128Type(IRTypeKind::Data128), doubleType(IRTypeKind::Double),
    boolType(IRTypeKind::Bool), pointerType(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// Sets a setting for the scope
struct SettingScope {
    Setting* setting;
    SettingScope(const char* name, const char* value) : setting(findSetting(name)) { EXPECT_TRUE(setting && setting->set(value)) << name; }
    ~SettingScope() {
        if (setting) setting->reset();
    }
};
//---------------------------------------------------------------------------
/// A program with one function at a time and an emitter over it
struct Fixture {
    shared_ptr<IRProgram> program = make_shared<IRProgram>(true);
    uint32_t function = 0;
    vector<uint32_t> args;

    /// Defines a function whose first parameter is the handle; blocks go to its entry block
    uint32_t define(string_view name, const IRType& result, vector<IRType> parameters, uint32_t flags = 0, uint8_t exported = 1) {
        vector<IRFunction::Parameter> list{{pointerType, "trampoline"}};
        for (auto& type : parameters) list.push_back({type, {}});
        function = program->createFunction(name, result, list.data(), static_cast<uint32_t>(list.size()), exported, nullptr, nullptr, flags);
        auto& arguments = program->function(function).arguments;
        args.assign(arguments.begin() + 1, arguments.end());
        program->setInsertBlock(program->createBlock(function, "entry"));
        return function;
    }
    /// A new block of the current function
    uint32_t newBlock(string_view name = {}) { return program->createBlock(function, name); }
    /// Continues in a block
    void at(uint32_t block) { program->setInsertBlock(block); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CBackendNames, EscapedNamesAndLabels) {
    EXPECT_EQ(escapedName("b", "loop.exit"), "b_loop_2eexit");
    EXPECT_EQ(escapedName("v", "x_y"), "v_x__y");
    EXPECT_EQ(escapedName("s", "a::b"), "s_a_3a_3ab");
    EXPECT_EQ(escapedName("v", "\xff"), "v__ff");

    Fixture f;
    f.define("f", int64Type, {int64Type});
    uint32_t named = f.program->createAdd(f.args[0], f.program->constInt64(1), "a.b");
    uint32_t unnamed = f.program->createAdd(named, f.args[0]);
    uint32_t loop = f.newBlock("loop");
    f.program->createReturn(unnamed);
    CModuleContext context(*f.program, nullptr);
    CFunctionEmitter emitter(context);
    EXPECT_EQ(emitter.localName(named), "v_a_2eb");
    EXPECT_EQ(emitter.localName(unnamed), "v" + to_string(unnamed));
    EXPECT_EQ(context.blockLabel(loop), "b_loop");
    uint32_t unnamedBlock = f.newBlock();
    EXPECT_EQ(context.blockLabel(unnamedBlock), "b" + to_string(unnamedBlock));
}
//---------------------------------------------------------------------------
TEST(CBackendNames, OperandTextOfConstants) {
    Fixture f;
    f.define("f", int64Type, {});
    IRProgram& p = *f.program;
    CModuleContext context(p, nullptr);
    CFunctionEmitter emitter(context);
    struct Case {
        uint32_t id;
        const char* plain;
        const char* signedView;
    };
    const Case cases[] = {
        {p.constInt32(5), "5u", "5"},
        {p.constInt32(-1), "4294967295u", "-1"},
        {p.constInt64(-1), "18446744073709551615ull", "-1ll"},
        {p.constInt64(numeric_limits<int64_t>::min()), "9223372036854775808ull", "(-9223372036854775807ll-1)"},
        {p.constInt8(-1), "255", "-1"},
        {p.constInt16(-2), "65534", "-2"},
        {p.constBool(true), "true", "true"},
        {p.constData128(1, 2), "((struct data128_t){1ull,2ull})", "((struct data128_t){1ull,2ull})"},
        {p.constPointer(0), "((void*)0)", "((void*)0)"},
        {p.constPointer(0xabc), "((void*)0xabc)", "((void*)0xabc)"},
        {p.constDouble(2.5), "2.500000", "2.500000"},
        {p.constDouble(0.1), "0.100000", "0.100000"},
        // Values that "%f" would change are written exactly
        {p.constDouble(1e-20), "0x1.79ca10c924223p-67", "0x1.79ca10c924223p-67"},
        {p.constDouble(numeric_limits<double>::infinity()), "__builtin_inf()", "__builtin_inf()"},
        {p.constDouble(-numeric_limits<double>::infinity()), "(-__builtin_inf())", "(-__builtin_inf())"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.plain);
        EXPECT_EQ(emitter.operandText(test.id, false), test.plain);
        EXPECT_EQ(emitter.operandText(test.id, true), test.signedView);
    }
    // A NaN keeps its bits
    EXPECT_NE(emitter.operandText(p.constDouble(numeric_limits<double>::quiet_NaN())).find(".u = 0x7ff8000000000000ull"), string::npos);
    // Locals in the signed view are cast, others not
    uint32_t sum = p.createAdd(p.createLoad(int32Type, p.constPointer(8), nullptr, 0), p.constInt32(1), "n");
    EXPECT_EQ(emitter.operandText(sum, true), "((int32_t)v_n)");
    EXPECT_EQ(emitter.operandText(sum, false), "v_n");
}
//---------------------------------------------------------------------------
TEST(CBackendNames, GlobalDataIsDefinedOnce) {
    Fixture f;
    f.define("f", int64Type, {});
    IRProgram& p = *f.program;
    const char bytes[] = {'a', '"', '\n', '\\', 0};
    uint32_t global = p.createGlobal("text", bytes, 5);
    uint32_t pair = p.createHeaderPtrPair(2, global);
    CModuleContext context(p, nullptr);
    CFunctionEmitter emitter(context);
    EXPECT_EQ(emitter.operandText(pair), "((struct data128_t){2ull, ((uint64_t)&g_text)})");
    EXPECT_EQ(emitter.operandText(global), "g_text");
    EXPECT_EQ(context.sourceStream, "static char g_text[] __attribute__((aligned(" + to_string(alignof(max_align_t)) + "))) = \"a\\\"\\012\\\\\\000\";\n") << "one definition of all bytes for both references";
}
//---------------------------------------------------------------------------
TEST(CBackendNames, GlobalDataHoldsNoTrigraph) {
    // Every trigraph, a run of question marks, and one at each end
    const string bytes = "??=a??/b??'c??(d??)e??!f??<g??>h??-i???=j?\n??k?";
    Fixture f;
    f.define("f", int64Type, {});
    uint32_t global = f.program->createGlobal("q", bytes.data(), bytes.size());
    CModuleContext context(*f.program, nullptr);
    CFunctionEmitter emitter(context);
    EXPECT_EQ(emitter.operandText(global), "g_q");
    EXPECT_EQ(context.sourceStream.find("??"), string::npos) << context.sourceStream;

    // The compiler reads the bytes back unchanged
    SharedObject object = buildSharedObject(ExternalBuildKind::CSource, context.sourceStream + "const char* bytesOfQ(void) { return g_q; }\n");
    auto bytesOfQ = reinterpret_cast<const char* (*)()>(object.lookupSymbol("bytesOfQ"));
    EXPECT_EQ(string(bytesOfQ(), bytes.size()), bytes);
}
//---------------------------------------------------------------------------
TEST(CBackendNames, StructTypes) {
    Fixture f;
    f.define("f", int64Type, {});
    CModuleContext context(*f.program, nullptr);
    // A type pointing to itself is declared forward
    IRType node = IRType::makeObject("Node", 16, 8);
    node.setMembers({{node.pointerTo(), "next", 0}, {int32Type, "value", 8}});
    EXPECT_EQ(context.cTypeText(node), "struct s_Node");
    EXPECT_EQ(context.cTypeText(node.pointerTo()), "struct s_Node*");
    EXPECT_NE(context.sourceStream.find("struct s_Node;\nstruct s_Node {\n   struct s_Node* m0;\n   uint32_t m1;\n};\n"), string::npos) << context.sourceStream;
    // The member list holds the type itself: its owner breaks the cycle
    node.setMembers({});

    // Packed, and an array member
    IRType packedMembers[] = {int8Type, int64Type, IRType::makeArray(int32Type, 10)};
    IRType packed = IRType::makeStruct(packedMembers, 3, true);
    EXPECT_EQ(context.cTypeText(packed), "struct s1");
    EXPECT_NE(context.sourceStream.find("struct s1 {\n   uint8_t m0;\n   uint64_t m1;\n   uint32_t m2[10];\n} __attribute__((packed));\n"), string::npos) << context.sourceStream;

    // An object whose members C would place elsewhere gets explicit padding
    IRType object = IRType::makeObject("talvo::Thing", 32, 16);
    object.setMembers({{int8Type, "a", 0}, {int64Type, "b", 16}});
    EXPECT_EQ(context.cTypeText(object), "struct s_talvo_3a_3aThing");
    EXPECT_NE(context.sourceStream.find("struct s_talvo_3a_3aThing {\n   uint8_t m0;\n   uint8_t pad1[15];\n   uint64_t m1;\n   uint8_t pad24[8];\n} __attribute__((packed, aligned(16)));\n"), string::npos)
        << context.sourceStream;
    EXPECT_EQ(context.cAlignment(object), 16u);
}
//---------------------------------------------------------------------------
TEST(CBackendTemplates, PhiSwapUsesOneTemporary) {
    Fixture f;
    f.define("f", int64Type, {int64Type, int64Type});
    IRProgram& p = *f.program;
    uint32_t entry = p.insertBlock();
    uint32_t loop = f.newBlock("loop"), exit = f.newBlock("exit");
    p.createBr(loop);
    f.at(loop);
    uint32_t a = p.createPhi(IRTypeCode::Int64, 2, "a");
    uint32_t b = p.createPhi(IRTypeCode::Int64, 2, "b");
    p.setPhiIncoming(a, 0, f.args[0], entry);
    p.setPhiIncoming(b, 0, f.args[1], entry);
    p.setPhiIncoming(a, 1, b, loop);
    p.setPhiIncoming(b, 1, a, loop);
    p.createCondBr(p.createCmpULt(a, b), loop, exit);
    f.at(exit);
    p.createReturn(a);

    CModuleContext context(p, nullptr);
    CFunctionEmitter emitter(context);
    emitter.emitPhiAssignments(loop, loop);
    EXPECT_EQ(emitter.bodyStream, " temp_1 = v_b; v_b = v_a; v_a = temp_1;");
    emitter.bodyStream.clear();
    // The temporary is free again for the next edge
    emitter.emitPhiAssignments(loop, loop);
    EXPECT_EQ(emitter.bodyStream, " temp_1 = v_b; v_b = v_a; v_a = temp_1;");
    emitter.bodyStream.clear();
    // No cycle: no temporary
    emitter.emitPhiAssignments(entry, loop);
    EXPECT_EQ(emitter.bodyStream.find("temp_"), string::npos) << emitter.bodyStream;
}
//---------------------------------------------------------------------------
TEST(CBackendSource, GoldenSmallProgram) {
    // sum(n) = 1*1 + 2*2 + ... + n*n through a helper, with a checked
    // addition and a switch on the result's low bits
    Fixture f;
    IRProgram& p = *f.program;
    uint32_t square = f.define("square", int64Type, {int64Type}, 0, 0);
    p.createReturn(p.createMul(f.args[0], f.args[0], "product"));

    uint32_t sum = f.define("sum", int64Type, {int64Type});
    uint32_t entry = p.insertBlock();
    uint32_t loop = f.newBlock("loop"), body = f.newBlock("body"), next = f.newBlock("next"), overflow = f.newBlock("overflow"), done = f.newBlock("done");
    uint32_t odd = f.newBlock("odd"), even = f.newBlock("even");
    p.createBr(loop);
    f.at(loop);
    uint32_t i = p.createPhi(IRTypeCode::Int64, 2, "i");
    uint32_t total = p.createPhi(IRTypeCode::Int64, 2, "total");
    p.createCondBr(p.createCmpULe(i, f.args[0], "more"), body, done);
    f.at(body);
    uint32_t arguments[] = {p.function(sum).arguments[0], i};
    uint32_t squared = p.createCall(square, arguments, 2, "squared");
    uint32_t added = p.createCheckedSAdd(total, squared, next, overflow, "added");
    f.at(next);
    uint32_t following = p.createAdd(i, p.constInt64(1), "following");
    p.createBr(loop);
    p.setPhiIncoming(i, 0, p.constInt64(1), entry);
    p.setPhiIncoming(total, 0, p.constInt64(0), entry);
    p.setPhiIncoming(i, 1, following, next);
    p.setPhiIncoming(total, 1, added, next);
    f.at(overflow);
    p.createReturn(p.constInt64(-1));
    f.at(done);
    IRProgram::SwitchCase cases[] = {{p.constInt64(1), odd}};
    p.createSwitch(p.createAnd(total, p.constInt64(1), "low"), cases, 1, even);
    f.at(odd);
    p.createReturn(total);
    f.at(even);
    p.createReturn(p.createNeg(total, "negated"));

    string source = CBackend::translate(p, &sum, 1);
    auto golden = filesystem::path(__FILE__).parent_path() / "golden" / "sum_of_squares.c";
    ifstream in(golden);
    stringstream expected;
    expected << in.rdbuf();
    if (source != expected.str()) {
        ofstream(golden.string() + ".actual") << source;
        FAIL() << "the source differs from " << golden << " (written to .actual):\n" << source;
    }

    // And it runs
    CBackend backend;
    backend.compile(std::move(f.program), &sum, 1);
    auto entryPoint = backend.lookupTyped<CallSignature::Unary64>(sum);
    ASSERT_TRUE(entryPoint);
    EXPECT_EQ(static_cast<int64_t>(entryPoint(3)), -14) << "1 + 4 + 9 is even";
    EXPECT_EQ(static_cast<int64_t>(entryPoint(5)), 55) << "1 + 4 + 9 + 16 + 25 is odd";
    EXPECT_EQ(static_cast<int64_t>(entryPoint(3037000500)), -1) << "the sum overflows";
    FunctionHandle handle;
    EXPECT_EQ(backend.lookup(CallSignature::Unary64, square, handle).entry, nullptr) << "square is not exported";
}
//---------------------------------------------------------------------------
TEST(CBackendDriver, FailuresAndReplacement) {
    auto build = [](int64_t constant, uint32_t& function) {
        Fixture f;
        function = f.define("answer", int64Type, {});
        f.program->createReturn(f.program->constInt64(constant));
        return f.program;
    };
    CBackend backend;
    uint32_t first, second;
    backend.compile(build(42, first), &first, 1);
    EXPECT_EQ(backend.lookupTyped<CallSignature::Unary64>(first)(0), 42u);
    backend.compile(build(43, second), &second, 1);
    EXPECT_EQ(backend.lookupTyped<CallSignature::Unary64>(second)(0), 43u) << "the new module replaces the old";

    // Text gcc rejects: the error names the compiler and its diagnostics, the previous module stays
    Fixture bad;
    uint32_t broken = bad.define("broken", int64Type, {});
    IRType opaque = IRType::makeObject("talvo::Opaque", 0, 1);
    bad.program->createReturn(bad.program->createLoad(opaque, bad.program->constPointer(0), nullptr, 0));
    try {
        backend.compile(std::move(bad.program), &broken, 1);
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::InternalError);
        EXPECT_NE(string(e.what()).find("static compilation failed: /usr/bin/gcc exited with status"), string::npos) << e.what();
    }
    EXPECT_EQ(backend.lookupTyped<CallSignature::Unary64>(second)(0), 43u);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The names in the private build directory
set<string> buildFiles() {
    set<string> names;
    if (DIR* directory = opendir(getExternalBuildDirectory().c_str())) {
        while (dirent* entry = readdir(directory))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(directory);
    }
    return names;
}
//---------------------------------------------------------------------------
/// A program large enough that gcc takes a while: many functions with long bodies
shared_ptr<IRProgram> slowProgram(vector<uint32_t>& functions) {
    Fixture f;
    for (unsigned index = 0; index < 400; ++index) {
        functions.push_back(f.define("slow" + to_string(index), int64Type, {int64Type}));
        uint32_t value = f.args[0];
        for (unsigned step = 0; step < 200; ++step) value = f.program->createMul(f.program->createAdd(value, f.program->constInt64(step + 3)), f.args[0]);
        f.program->createReturn(value);
    }
    return f.program;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CBackendDriver, StopFlagKillsTheCompilerAndRemovesItsFiles) {
    set<string> before = buildFiles();
    vector<uint32_t> functions;
    auto program = slowProgram(functions);
    CBackend backend;
    uint8_t stop = 0;
    backend.stopFlag = &stop;
    thread stopper([&] {
        this_thread::sleep_for(chrono::milliseconds(300));
        __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
    });
    auto started = chrono::steady_clock::now();
    EXPECT_THROW(backend.compile(std::move(program), functions.data(), static_cast<uint32_t>(functions.size())), RuntimeException);
    stopper.join();
    EXPECT_LT(chrono::steady_clock::now() - started, chrono::seconds(20)) << "gcc was not stopped";
    EXPECT_EQ(buildFiles(), before) << "the files of the stopped build are gone";
    FunctionHandle handle;
    EXPECT_EQ(backend.lookup(CallSignature::Unary64, functions[0], handle).entry, nullptr);
}
//---------------------------------------------------------------------------
TEST(CBackendDriver, ConcurrentCompilesKeepApart) {
    set<string> before = buildFiles();
    constexpr unsigned threads = 6;
    vector<uint64_t> results(threads);
    vector<thread> workers;
    for (unsigned index = 0; index < threads; ++index)
        workers.emplace_back([&, index] {
            Fixture f;
            uint32_t function = f.define("same_name", int64Type, {int64Type});
            f.program->createReturn(f.program->createAdd(f.args[0], f.program->constInt64(index)));
            CBackend backend;
            backend.compile(std::move(f.program), &function, 1);
            results[index] = backend.lookupTyped<CallSignature::Unary64>(function)(100);
        });
    for (auto& worker : workers) worker.join();
    for (unsigned index = 0; index < threads; ++index) EXPECT_EQ(results[index], 100u + index);
    EXPECT_EQ(buildFiles(), before) << "the files are removed after loading";
}
//---------------------------------------------------------------------------
TEST(CBackendDriver, KeepBuildFilesKeepsTheSource) {
    SettingScope keep("keepbuildfiles", "1");
    uint32_t number = peekExternalBuildNumber(ExternalBuildKind::CSource);
    Fixture f;
    uint32_t function = f.define("kept", int64Type, {});
    f.program->createReturn(f.program->constInt64(7));
    CBackend backend;
    backend.compile(std::move(f.program), &function, 1);
    string source = getExternalBuildDirectory() + "/dump-c" + to_string(number) + ".c";
    ifstream in(source);
    ASSERT_TRUE(in.good()) << source;
    string firstLine;
    getline(in, firstLine);
    EXPECT_EQ(firstLine, "#include <stdint.h>");
    filesystem::remove(source);
    filesystem::remove(getExternalBuildDirectory() + "/dump-c" + to_string(number) + ".so");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Makes the backend under test
using MakeBackend = unique_ptr<Backend> (*)();
unique_ptr<Backend> makeVM() { return make_unique<VMBackend>(); }
unique_ptr<Backend> makeC() { return make_unique<CBackend>(); }
//---------------------------------------------------------------------------
/// What a coroutine run observed
struct CoroutineRun {
    uint64_t yielded = 0;
    uint64_t finished = 0;
    uint64_t result = 0;
    uint64_t out[10] = {};
    bool operator==(const CoroutineRun&) const = default;
};
//---------------------------------------------------------------------------
/// The inputs the coroutine reads before it suspends, and where it writes after
alignas(16) uint64_t coroutineInput[10];
alignas(16) uint64_t coroutineOutput[10];
//---------------------------------------------------------------------------
/// A coroutine that reads a value of every type code, suspends, and writes
/// them all after it is resumed: every value lives in the state across the suspension
CoroutineRun runSavedValues(MakeBackend make) {
    Fixture f;
    IRProgram& p = *f.program;
    uint32_t coroutine = f.define("saved", int64Type, {pointerType}, IRFunction::coroutineFlag);
    uint32_t variable = p.createFunctionVar(coroutine, int64Type);
    p.createStore(int64Type, p.constInt64(5), variable, nullptr, 0);
    uint32_t in = p.constPointer(reinterpret_cast<uint64_t>(coroutineInput)), out = p.constPointer(reinterpret_cast<uint64_t>(coroutineOutput));
    const IRType types[] = {boolType, int8Type, int16Type, int32Type, int64Type, data128Type, doubleType, pointerType};
    vector<uint32_t> values;
    for (unsigned index = 0; index < 8; ++index) {
        uint32_t word = p.constInt64(index < 6 ? index : index + 1);
        uint32_t loaded = p.createLoad(types[index], p.createGetElementPtr(int64Type, in, &word, 1), nullptr, 0);
        // Computed, so that the value is an instruction result of its own
        if (types[index].kind() == IRTypeKind::Bool) loaded = p.createNot(loaded);
        if (types[index].kind() == IRTypeKind::Double) loaded = p.createMul(loaded, p.constDouble(2.0));
        values.push_back(loaded);
    }
    p.createResume(p.constInt64(100));
    for (unsigned index = 0; index < 8; ++index) {
        uint32_t word = p.constInt64(index < 6 ? index : index + 1);
        p.createStore(types[index], values[index], p.createGetElementPtr(int64Type, out, &word, 1), nullptr, 0);
    }
    p.createReturn(p.createAdd(values[4], p.createLoad(int64Type, variable, nullptr, 0)));

    unique_ptr<Backend> backend = make();
    backend->compile(std::move(f.program), &coroutine, 1);
    const uint64_t inputs[10] = {1, 0x81, 0x8002, 0x80000003, 0x123456789, 0xAAAA, 0xBBBB, 0x3ff8000000000000, 0xCAFE};
    memcpy(coroutineInput, inputs, sizeof(inputs));
    memset(coroutineOutput, 0, sizeof(coroutineOutput));
    alignas(16) uint64_t state[32] = {};
    CoroutineRun run;
    auto starter = backend->lookupTyped<CallSignature::Unary64>(coroutine);
    EXPECT_TRUE(starter);
    if (!starter) return run;
    run.yielded = starter(reinterpret_cast<uint64_t>(state));
    // The inputs change: what comes out must have been saved
    memset(coroutineInput, 0, sizeof(coroutineInput));
    state[3] = 0xABC;
    auto* header = reinterpret_cast<Backend::CoroutineState*>(state);
    run.finished = reinterpret_cast<uint64_t>(Backend::CoroutineState::callResumeFunc(header, nullptr, header));
    run.result = state[4];
    memcpy(run.out, coroutineOutput, sizeof(run.out));
    return run;
}
//---------------------------------------------------------------------------
/// A coroutine calling a coroutine that finishes at once or suspends first
CoroutineRun runNestedCall(MakeBackend make, bool calleeSuspends) {
    Fixture f;
    IRProgram& p = *f.program;
    uint32_t callee = f.define("callee", int64Type, {pointerType}, IRFunction::coroutineFlag);
    uint32_t kept = p.createAdd(p.createLoad(int64Type, p.constPointer(reinterpret_cast<uint64_t>(coroutineInput)), nullptr, 0), p.constInt64(7));
    if (calleeSuspends) p.createResume(p.constInt64(55));
    p.createReturn(kept);
    uint32_t caller = f.define("caller", int64Type, {pointerType}, IRFunction::coroutineFlag);
    uint32_t calleeState = p.createFunctionVar(caller, IRType::makeArray(int64Type, 8));
    uint32_t before = p.createAdd(p.createLoad(int64Type, p.constPointer(reinterpret_cast<uint64_t>(coroutineInput + 1)), nullptr, 0), p.constInt64(1000));
    uint32_t address = p.createGetElementPtr(int8Type, calleeState, nullptr, 0);
    uint32_t arguments[] = {address, address};
    uint32_t result = p.createCall(callee, arguments, 2);
    p.createReturn(p.createAdd(result, before));

    unique_ptr<Backend> backend = make();
    uint32_t both[] = {caller, callee};
    backend->compile(std::move(f.program), both, 2);
    coroutineInput[0] = 10;
    coroutineInput[1] = 20;
    alignas(16) uint64_t state[32] = {};
    state[3] = 0xABC;
    CoroutineRun run;
    auto starter = backend->lookupTyped<CallSignature::Unary64>(caller);
    EXPECT_TRUE(starter);
    if (!starter) return run;
    run.yielded = starter(reinterpret_cast<uint64_t>(state));
    coroutineInput[0] = coroutineInput[1] = 0;
    if (calleeSuspends) {
        // Resuming the callee hands back the caller's state, whose resumption finishes
        auto* inner = reinterpret_cast<Backend::CoroutineState*>(state[4]);
        run.out[0] = reinterpret_cast<uint64_t>(Backend::CoroutineState::callResumeFunc(inner, nullptr, inner)) == reinterpret_cast<uint64_t>(state);
        auto* header = reinterpret_cast<Backend::CoroutineState*>(state);
        run.finished = reinterpret_cast<uint64_t>(Backend::CoroutineState::callResumeFunc(header, nullptr, header));
    }
    run.result = state[4];
    return run;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CBackendCoroutines, SavedValuesOfEveryTypeAgreeWithTheVM) {
    CoroutineRun vm = runSavedValues(makeVM), c = runSavedValues(makeC);
    EXPECT_EQ(c.yielded, 100u);
    EXPECT_EQ(c.finished, 0xABCu);
    EXPECT_EQ(c.result, 0x123456789u + 5);
    const uint64_t expected[10] = {0, 0x81, 0x8002, 0x80000003, 0x123456789, 0xAAAA, 0xBBBB, 0x4008000000000000, 0xCAFE};
    for (unsigned index = 0; index < 10; ++index) EXPECT_EQ(c.out[index], expected[index]) << "word " << index;
    EXPECT_TRUE(vm == c) << "the VM gives the same";
}
//---------------------------------------------------------------------------
TEST(CBackendCoroutines, CallsWaitForTheirCalleeLikeTheVM) {
    for (bool suspends : {false, true}) {
        SCOPED_TRACE(suspends ? "callee suspends" : "callee finishes");
        CoroutineRun vm = runNestedCall(makeVM, suspends), c = runNestedCall(makeC, suspends);
        EXPECT_EQ(c.result, 17u + 1020u);
        if (suspends) {
            EXPECT_EQ(c.yielded, 55u);
            EXPECT_EQ(c.out[0], 1u);
            EXPECT_EQ(c.finished, 0xABCu);
        } else {
            EXPECT_EQ(c.yielded, 0xABCu);
        }
        EXPECT_TRUE(vm == c);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

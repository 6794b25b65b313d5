#include "cts/backend/BackendCorpus.hpp"
#include "cts/backend/BackendCorpusBuilders.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <exception>
#include <ostream>
#include <sstream>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The argument count and the result type of each signature
struct SignatureShape {
    /// The argument types after the handle pointer
    std::vector<IRTypeCode> arguments;
    /// The result type; void for none
    IRTypeCode result;
};
//---------------------------------------------------------------------------
/// The shape of a signature
SignatureShape shapeOf(CallSignature signature)
// The table of Backend.hpp
{
    constexpr IRTypeCode i32 = IRTypeCode::Int32, i64 = IRTypeCode::Int64, none = IRTypeCode::Void;
    switch (signature) {
        case CallSignature::Void: return {{}, none};
        case CallSignature::Unary64: return {{i64}, i64};
        case CallSignature::Update: return {{i64}, none};
        case CallSignature::Sort: return {{i64, i64, i64, i64}, none};
        case CallSignature::HashTrie: return {{i64, i32}, i64};
        case CallSignature::PlanStep: return {{i64, i64}, i32};
        case CallSignature::ContinuousView: return {{i64, i64, i64}, i32};
        case CallSignature::Comparator: return {{i64, i64}, i32};
        case CallSignature::KdTree: return {{i64, i64, i64, i64, i64, i64}, i32};
        case CallSignature::IndexLogic3: return {{i32, i64, i64}, i32};
        case CallSignature::IndexLogic5: return {{i32, i64, i64, i64, i64}, i32};
        case CallSignature::IndexLogic7: return {{i32, i64, i64, i64, i64, i64, i64}, i32};
    }
    return {{}, none};
}
//---------------------------------------------------------------------------
/// The parameter types of an entry function: the signature's, replaced by
/// the non-void entries of the case's list
std::vector<IRType> entryParameters(CallSignature signature, const std::vector<IRType>& chosen)
// Defaults from the shape
{
    std::vector<IRType> result;
    auto shape = shapeOf(signature);
    for (size_t index = 0; index < shape.arguments.size(); ++index) {
        if (index < chosen.size() && chosen[index].kind() != IRTypeKind::Void)
            result.push_back(chosen[index]);
        else
            result.push_back(scalarType(shape.arguments[index]));
    }
    return result;
}
//---------------------------------------------------------------------------
/// The builder parameters binding the types to the values
std::vector<FunctionBuilder::Parameter> bindParameters(const std::vector<IRType>& types, IRValue* values)
// Named a, b, c, ...
{
    static const char* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    std::vector<FunctionBuilder::Parameter> result;
    for (size_t index = 0; index < types.size(); ++index) result.push_back({names[index], types[index], &values[index]});
    return result;
}
//---------------------------------------------------------------------------
/// The entry of a compiled function, called through its handle as generated code's callers do
class CorpusEntry {
    /// The handle; its address is the first argument of every call
    FunctionHandle handle;
    /// The signature
    CallSignature signature;

    /// The entry as the function type of a signature
    template <CallSignature S>
    typename CallSignatureType<S>::type as() const {
        return reinterpret_cast<typename CallSignatureType<S>::type>(handle.entry);
    }

    public:
    /// Constructor; looks the function up
    CorpusEntry(Backend& backend, CallSignature signature, uint32_t functionId) : signature(signature) { backend.lookup(signature, functionId, handle); }

    /// Is there something to call?
    bool valid() const { return handle.entry; }
    /// Calls with seven arguments (the unused ones ignored); returns the
    /// result as CorpusRun::expected describes it
    uint64_t call(const uint64_t* a, const uint64_t& resultCell);
};
//---------------------------------------------------------------------------
uint64_t CorpusEntry::call(const uint64_t* a, const uint64_t& resultCell)
// One call per signature shape
{
    using S = CallSignature;
    // A 32-bit argument goes in a 64-bit register whose upper half the
    // calling convention leaves undefined: the callee must ignore it
    auto u32 = [](uint64_t value) { return (value & 0xFFFFFFFF) | 0xBAD0BAD000000000; };
    switch (signature) {
        case S::Void: as<S::Void>()(&handle); return resultCell;
        case S::Unary64: return as<S::Unary64>()(&handle, a[0]);
        case S::Update: as<S::Update>()(&handle, a[0]); return resultCell;
        case S::Sort: as<S::Sort>()(&handle, a[0], a[1], a[2], a[3]); return resultCell;
        case S::HashTrie: return reinterpret_cast<uint64_t (*)(FunctionHandle*, uint64_t, uint64_t)>(handle.entry)(&handle, a[0], u32(a[1]));
        case S::PlanStep: return as<S::PlanStep>()(&handle, a[0], a[1]);
        case S::ContinuousView: return as<S::ContinuousView>()(&handle, a[0], a[1], a[2]);
        case S::Comparator: return static_cast<uint64_t>(static_cast<int64_t>(as<S::Comparator>()(&handle, a[0], a[1])));
        case S::KdTree: return as<S::KdTree>()(&handle, a[0], a[1], a[2], a[3], a[4], a[5]);
        case S::IndexLogic3: return reinterpret_cast<uint32_t (*)(FunctionHandle*, uint64_t, uint64_t, uint64_t)>(handle.entry)(&handle, u32(a[0]), a[1], a[2]);
        case S::IndexLogic5: return reinterpret_cast<uint32_t (*)(FunctionHandle*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t)>(handle.entry)(&handle, u32(a[0]), a[1], a[2], a[3], a[4]);
        case S::IndexLogic7:
            return reinterpret_cast<uint32_t (*)(FunctionHandle*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t)>(handle.entry)(&handle, u32(a[0]), a[1], a[2], a[3], a[4], a[5], a[6]);
    }
    return 0;
}
//---------------------------------------------------------------------------
/// The scratch buffer and the arguments of one call
struct RunFrame {
    /// The scratch buffer
    alignas(16) uint64_t scratch[scratchWords] = {};
    /// The arguments with the scratch address filled in
    uint64_t arguments[7] = {};

    /// Constructor; prepares the scratch buffer and the arguments of a run
    explicit RunFrame(const CorpusRun& run) {
        std::copy_n(run.scratchBefore.begin(), std::min<size_t>(run.scratchBefore.size(), scratchWords), scratch);
        for (size_t index = 0; index < run.arguments.size() && index < 7; ++index) arguments[index] = run.arguments[index] == scratchArgument ? reinterpret_cast<uint64_t>(scratch) : run.arguments[index];
    }
};
//---------------------------------------------------------------------------
/// A run in words: its arguments and expected outcome
std::string describeRun(size_t index, const CorpusRun& run)
// For the failure messages
{
    std::ostringstream out;
    out << "run " << index << " (";
    for (size_t argument = 0; argument < run.arguments.size(); ++argument) {
        if (argument) out << ", ";
        if (run.arguments[argument] == scratchArgument)
            out << "scratch";
        else
            out << "0x" << std::hex << run.arguments[argument] << std::dec;
    }
    out << ")";
    return out.str();
}
//---------------------------------------------------------------------------
/// The outcome of one call in words; empty when it is the expected one
std::string checkCall(CorpusEntry& entry, const CorpusRun& run, uint64_t& resultCell)
// Calls, then compares result, error and scratch words
{
    RunFrame frame(run);
    std::ostringstream out;
    try {
        uint64_t result = entry.call(frame.arguments, resultCell);
        if (run.sqlState)
            out << "returned 0x" << std::hex << result << " instead of raising " << run.sqlState << "; ";
        else if (result != run.expected)
            out << "result 0x" << std::hex << result << " (" << std::dec << static_cast<int64_t>(result) << "), expected 0x" << std::hex << run.expected << " (" << std::dec << static_cast<int64_t>(run.expected) << "); ";
    } catch (const RuntimeException& error) {
        if (!run.sqlState)
            out << "raised " << error.sqlState() << " \"" << error.what() << "\"; ";
        else if (error.sqlState() != run.sqlState)
            out << "raised " << error.sqlState() << " \"" << error.what() << "\" instead of " << run.sqlState << "; ";
    } catch (const std::exception& error) {
        out << "raised a foreign exception \"" << error.what() << "\"; ";
    }
    for (size_t index = 0; index < run.scratchAfter.size() && index < scratchWords; ++index)
        if (frame.scratch[index] != run.scratchAfter[index]) out << "scratch word " << index << " is 0x" << std::hex << frame.scratch[index] << ", expected 0x" << run.scratchAfter[index] << std::dec << "; ";
    return out.str();
}
//---------------------------------------------------------------------------
/// The number of calls of every run per thread of a threaded case
constexpr uint32_t threadedIterations = 50;
//---------------------------------------------------------------------------
/// Runs a threaded case: every thread performs all runs repeatedly; each call adds 1 to the result cell
void runThreaded(const CorpusCase& corpusCase, CorpusEntry& entry, uint64_t& resultCell)
// Counts mismatches per thread and reports them once all threads ended
{
    struct ThreadOutcome {
        uint64_t failures = 0;
        std::string first;
    };
    std::vector<ThreadOutcome> outcomes(corpusCase.threads);
    std::vector<std::thread> threads;
    for (uint32_t thread = 0; thread < corpusCase.threads; ++thread) {
        threads.emplace_back([&, thread] {
            // The cell is only changed by generated code, atomically
            uint64_t unusedCell = 0;
            for (uint32_t iteration = 0; iteration < threadedIterations; ++iteration) {
                for (size_t index = 0; index < corpusCase.runs.size(); ++index) {
                    std::string failure = checkCall(entry, corpusCase.runs[index], unusedCell);
                    if (failure.empty()) continue;
                    if (!outcomes[thread].failures++) outcomes[thread].first = describeRun(index, corpusCase.runs[index]) + ": " + failure;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (auto& outcome : outcomes) EXPECT_EQ(outcome.failures, 0u) << outcome.first;
    EXPECT_EQ(resultCell, uint64_t(corpusCase.threads) * threadedIterations * corpusCase.runs.size()) << "calls counted in the result cell";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const IntegerWidth integerWidths[4] = {{IRTypeCode::Int8, 8, "i8"}, {IRTypeCode::Int16, 16, "i16"}, {IRTypeCode::Int32, 32, "i32"}, {IRTypeCode::Int64, 64, "i64"}};
//---------------------------------------------------------------------------
IRType scalarType(IRTypeCode code)
// Pointers point to int8
{
    if (code == IRTypeCode::Ptr) return pointerType();
    return IRType(static_cast<IRTypeKind>(code));
}
//---------------------------------------------------------------------------
uint32_t convertValue(IRProgram& program, uint32_t value, IRTypeCode target)
// Doubles and pointers become i64 first, then the integer is fitted
{
    IRTypeCode source = program.typeCodeOf(value);
    if (source == IRTypeCode::Double) {
        value = program.createFPToBit(value, IRTypeCode::Int64);
        source = IRTypeCode::Int64;
    } else if (source == IRTypeCode::Ptr) {
        value = program.createPtrToInt(value, IRTypeCode::Int64);
        source = IRTypeCode::Int64;
    }
    if (source < target) return program.createZExt(value, target);
    if (source > target) return program.createTrunc(value, target);
    return value;
}
//---------------------------------------------------------------------------
CorpusFunction::CorpusFunction(CodeGen& codegen, const char* name, const IRType& resultType, const std::vector<IRType>& parameterTypes, FunctionKind kind)
    : generator(&codegen), builder(codegen, FunctionName(name, 1), resultType, bindParameters(parameterTypes, values).data(), parameterTypes.size(), kind)
// The builder binds the values
{
}
//---------------------------------------------------------------------------
EntryFunction::EntryFunction(CorpusBuild& build, CallSignature signature, const std::vector<IRType>& parameterTypes)
    : CorpusFunction(build.codegen, "corpus", scalarType(shapeOf(signature).result), entryParameters(signature, parameterTypes), FunctionKind::Trampoline), signature(signature), resultCell(build.resultCell)
// The handle pointer comes first
{
}
//---------------------------------------------------------------------------
void EntryFunction::returnResult(IRValue value)
// Fitted to the signature's result, or stored in the result cell
{
    IRTypeCode result = shapeOf(signature).result;
    IRProgram& program = this->program();
    if (result == IRTypeCode::Void) {
        IRPtr(codegen(), resultCell).store(IRType(IRTypeKind::Int64), IRValue(&codegen(), convertValue(program, value.id, IRTypeCode::Int64)));
        codegen().returnVoid();
    } else {
        codegen().returnValue(IRValue(&codegen(), convertValue(program, value.id, result)));
    }
}
//---------------------------------------------------------------------------
std::vector<uint32_t> emitCountingLoop(CorpusFunction& f, uint32_t n, const std::vector<uint32_t>& initial, const CountingLoopBody& body)
// Head with the phis and the test, body, back edge, exit
{
    CodeGen& codegen = f.codegen();
    IRProgram& program = f.program();
    uint32_t entry = codegen.currentBlock(), head = codegen.createBlock("head"), loopBody = codegen.createBlock("body"), done = codegen.createBlock("done");
    codegen.branch(head);
    codegen.setInsertBlock(head);
    uint32_t counter = program.createPhi(IRTypeCode::Int64, 2);
    std::vector<uint32_t> phis;
    for (uint32_t value : initial) phis.push_back(program.createPhi(program.typeCodeOf(value), 2));
    program.createCondBr(program.createCmpULt(counter, n), loopBody, done);
    codegen.setInsertBlock(loopBody);
    std::vector<uint32_t> next = body(counter, phis);
    uint32_t nextCounter = program.createAdd(counter, program.constInt64(1));
    uint32_t latch = codegen.currentBlock();
    codegen.branch(head);
    program.setPhiIncoming(counter, 0, program.constInt64(0), entry);
    program.setPhiIncoming(counter, 1, nextCounter, latch);
    for (size_t index = 0; index < phis.size(); ++index) {
        program.setPhiIncoming(phis[index], 0, initial[index], entry);
        program.setPhiIncoming(phis[index], 1, next[index], latch);
    }
    codegen.setInsertBlock(done);
    return phis;
}
//---------------------------------------------------------------------------
void storeWords(CorpusFunction& f, uint32_t argument, std::initializer_list<uint32_t> values)
// Word k receives value k
{
    const IRType wordType(IRTypeKind::Int64);
    int32_t index = 0;
    for (uint32_t value : values) f.pointer(argument).storeAt(index++, wordType, IRValue(&f.codegen(), convertValue(f.program(), value, IRTypeCode::Int64)));
}
//---------------------------------------------------------------------------
uint32_t emitFlagMask(CorpusFunction& f, uint32_t count, const FlagSource& flag)
// Each flag zero-extended and shifted to its bit
{
    IRProgram& program = f.program();
    uint32_t mask = program.constInt32(0);
    for (uint32_t bit = 0; bit < count; ++bit) mask = program.createOr(mask, program.createShl(program.createZExt(flag(bit), IRTypeCode::Int32), program.constInt32(static_cast<int32_t>(bit))));
    return mask;
}
//---------------------------------------------------------------------------
uint32_t emitBranchedFlagMask(CorpusFunction& f, uint32_t count, const FlagSource& flag)
// One diamond per bit: the flag, a branch, the bit set on one side, a phi
{
    CodeGen& codegen = f.codegen();
    IRProgram& program = f.program();
    uint32_t mask = program.constInt32(0);
    for (uint32_t bit = 0; bit < count; ++bit) {
        uint32_t condition = flag(bit);
        uint32_t from = codegen.currentBlock(), set = codegen.createBlock("set"), join = codegen.createBlock("join");
        program.createCondBr(condition, set, join);
        codegen.setInsertBlock(set);
        uint32_t withBit = program.createOr(mask, program.constInt32(int32_t(1) << bit));
        codegen.branch(join);
        codegen.setInsertBlock(join);
        uint32_t merged = program.createPhi(IRTypeCode::Int32, 2);
        program.setPhiIncoming(merged, 0, withBit, set);
        program.setPhiIncoming(merged, 1, mask, from);
        mask = merged;
    }
    return mask;
}
//---------------------------------------------------------------------------
uint64_t flagMask(const std::vector<bool>& flags)
// Bit k for flags[k]
{
    uint64_t mask = 0;
    for (size_t bit = 0; bit < flags.size(); ++bit) mask |= uint64_t(flags[bit]) << bit;
    return mask;
}
//---------------------------------------------------------------------------
const std::vector<CorpusCase>& backendCorpus()
// Built on first use
{
    static const std::vector<CorpusCase> cases = [] {
        std::vector<CorpusCase> result;
        addIntegerCases(result);
        addDoubleCases(result);
        addControlFlowCases(result);
        addMemoryCases(result);
        addCallCases(result);
        return result;
    }();
    return cases;
}
//---------------------------------------------------------------------------
void runCorpusCase(const CorpusCase& corpusCase, Backend& backend)
// Builds, compiles, looks up and calls
{
    uint64_t resultCell = 0;
    CodeGen codegen(true);
    CorpusBuild build{codegen, &resultCell};
    uint32_t functionId = corpusCase.build(build);
    backend.compileOne(codegen.finish(), functionId);
    CorpusEntry entry(backend, corpusCase.signature, functionId);
    ASSERT_TRUE(entry.valid()) << "lookup gave no entry";
    if (corpusCase.threads > 1) {
        runThreaded(corpusCase, entry, resultCell);
        return;
    }
    for (size_t index = 0; index < corpusCase.runs.size(); ++index) {
        resultCell = 0;
        std::string failure = checkCall(entry, corpusCase.runs[index], resultCell);
        EXPECT_TRUE(failure.empty()) << describeRun(index, corpusCase.runs[index]) << ": " << failure;
    }
}
//---------------------------------------------------------------------------
std::vector<CorpusParameter> corpusParameters(BackendFactory makeBackend)
// One per case
{
    std::vector<CorpusParameter> result;
    for (auto& corpusCase : backendCorpus()) result.push_back({makeBackend, &corpusCase});
    return result;
}
//---------------------------------------------------------------------------
std::string corpusParameterName(const ::testing::TestParamInfo<CorpusParameter>& info)
// The case's name
{
    return info.param.corpusCase->name;
}
//---------------------------------------------------------------------------
void PrintTo(const CorpusParameter& parameter, std::ostream* out)
// The case's name
{
    *out << parameter.corpusCase->name;
}
//---------------------------------------------------------------------------
TEST_P(BackendCorpusTest, Runs) {
    std::unique_ptr<Backend> backend = GetParam().makeBackend();
    runCorpusCase(*GetParam().corpusCase, *backend);
}
//---------------------------------------------------------------------------
TEST(BackendCorpus, EveryCaseBuildsAFinalizedProgram) {
    std::vector<std::string> names;
    for (auto& corpusCase : backendCorpus()) {
        SCOPED_TRACE(corpusCase.name);
        names.push_back(corpusCase.name);
        uint64_t resultCell = 0;
        CodeGen codegen(true);
        CorpusBuild build{codegen, &resultCell};
        uint32_t functionId = corpusCase.build(build);
        auto program = codegen.finish();
        ASSERT_TRUE(program->isFinalized());
        const IRFunction& entry = program->function(functionId);
        EXPECT_TRUE(entry.isDefined());
        EXPECT_EQ(entry.arguments.size(), shapeOf(corpusCase.signature).arguments.size() + 1);
        EXPECT_FALSE(corpusCase.runs.empty());
        StringOutputStream text;
        program->print(text, false);
        EXPECT_NE(text.str().find(entry.name), std::string::npos);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "case names must be unique";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

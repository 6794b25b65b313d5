#include "LLVMTranslationTestSupport.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
#include <gtest/gtest.h>
#include <llvm/IR/Instructions.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace llvmfunctiontranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int8Type(IRTypeKind::Int8);
const IRType int64Type(IRTypeKind::Int64);
const IRType pointerType(IRTypeKind::Int8, 1);
const IRType data128Type(IRTypeKind::Data128);
//---------------------------------------------------------------------------
/// Builds functions in a fresh program
class LLVMFunctionTranslatorTest : public ::testing::Test {
    protected:
    std::shared_ptr<IRProgram> program = std::make_shared<IRProgram>(true);
    uint32_t function = 0;
    std::vector<uint32_t> args;

    /// Creates a function (handle pointer first) and makes its entry block the insertion block
    uint32_t define(std::string_view name, const IRType& result, std::vector<IRType> parameters, uint32_t flags = 0, uint8_t entry = 1) {
        std::vector<IRFunction::Parameter> list{{pointerType, "trampoline"}};
        for (auto& type : parameters) list.push_back({type, {}});
        function = program->createFunction(name, result, list.data(), static_cast<uint32_t>(list.size()), entry, nullptr, nullptr, flags);
        auto& arguments = program->function(function).arguments;
        args.assign(arguments.begin() + 1, arguments.end());
        program->setInsertBlock(program->createBlock(function, "entry"));
        return function;
    }
    /// A new block of the current function
    uint32_t newBlock(const char* name = "") { return program->createBlock(function, name); }
    /// Continues in a block
    void at(uint32_t block) { program->setInsertBlock(block); }
    /// The finalised program translated from a function
    std::unique_ptr<LLVMModuleTranslator> translated(uint32_t id, bool debug = false) {
        program->finalize();
        auto translator = llvmtest::translate(*program, id, debug);
        EXPECT_EQ(llvmtest::verifierErrors(*translator->module), "");
        return translator;
    }
    /// The finalised program compiled on a backend, which keeps the code
    std::unique_ptr<Backend> compiled(std::vector<uint32_t> ids, const llvmtest::NamedBackend& maker) {
        std::unique_ptr<Backend> backend = maker.make();
        std::shared_ptr<IRProgram> handedOver = program;
        EXPECT_TRUE(backend->tryCompile(handedOver, ids.data(), static_cast<uint32_t>(ids.size())));
        return backend;
    }
};
//---------------------------------------------------------------------------
/// The native forms of a coroutine's launch and of a resume function
using CoroutineEntry = uint64_t (*)(void* input, void* state);
//---------------------------------------------------------------------------
/// The entry of a compiled function
CoroutineEntry entryOf(Backend& backend, uint32_t id) {
    FunctionHandle handle;
    backend.lookup(CallSignature::Unary64, id, handle);
    return reinterpret_cast<CoroutineEntry>(handle.entry);
}
//---------------------------------------------------------------------------
/// Resumes a state through its resumeFunc with its resumeFuncArg
uint64_t resume(uint64_t* state) {
    return reinterpret_cast<CoroutineEntry>(state[0])(state, reinterpret_cast<void*>(state[1]));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(LLVMFunctionTranslatorTest, VariablesAreNamedAllocasAtTheStartOfTheEntryBlock) {
    define("f", int64Type, {int64Type});
    uint32_t named = program->createFunctionVar(function, int64Type, "total");
    program->createFunctionVar(function, IRType::makeArray(int64Type, 4));
    uint32_t loop = newBlock("loop"), exit = newBlock("exit");
    program->createStore(int64Type, args[0], named, nullptr, 0);
    program->createBr(loop);
    at(loop);
    uint32_t value = program->createLoad(int64Type, named, nullptr, 0);
    program->createStore(int64Type, program->createSub(value, program->constInt64(1)), named, nullptr, 0);
    program->createCondBr(program->createIsNull(value), exit, loop);
    at(exit);
    program->createReturn(program->createLoad(int64Type, named, nullptr, 0));
    auto translator = translated(function);
    llvm::Function* f = translator->module->getFunction("f");
    ASSERT_TRUE(f);
    auto instruction = f->getEntryBlock().begin();
    auto* first = llvm::dyn_cast<llvm::AllocaInst>(&*instruction);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getName(), "total");
    EXPECT_EQ(llvmtest::textOf(*first->getAllocatedType()), "i64");
    auto* second = llvm::dyn_cast<llvm::AllocaInst>(&*++instruction);
    ASSERT_TRUE(second);
    EXPECT_EQ(llvmtest::textOf(*second->getAllocatedType()), "[4 x i64]");
    EXPECT_FALSE(llvm::isa<llvm::AllocaInst>(&*++instruction));

    program = std::make_shared<IRProgram>(true);
    define("g", int64Type, {int64Type});
    program->createReturn(program->createAdd(args[0], args[0]));
    auto plain = translated(function);
    EXPECT_EQ(llvmtest::textOf(*plain->module->getFunction("g")).find("alloca"), std::string::npos);
}
//---------------------------------------------------------------------------
TEST_F(LLVMFunctionTranslatorTest, AValueUsedBeforeItsBlockIsTranslatedReplacesItsPlaceholder) {
    // The loop body comes first in the block order and uses the header's value
    define("f", int64Type, {int64Type});
    uint32_t body = newBlock("body"), header = newBlock("header"), exit = newBlock("exit");
    program->placeBlockAfter(body, program->function(function).firstBlock);
    program->createBr(header);
    at(header);
    uint32_t counter = program->createPhi(IRTypeCode::Int64, 2);
    uint32_t next = program->createSub(counter, program->constInt64(1));
    program->createCondBr(program->createIsNull(counter), exit, body);
    at(body);
    uint32_t halved = program->createLShr(program->createAdd(next, next), program->constInt64(1));
    program->createBr(header);
    program->setPhiIncoming(counter, 0, args[0], program->function(function).firstBlock);
    program->setPhiIncoming(counter, 1, halved, body);
    at(exit);
    program->createReturn(counter);
    auto translator = translated(function);
    std::string text = llvmtest::textOf(*translator->module);
    EXPECT_EQ(text.find("_pending_"), std::string::npos) << text;
    for (auto& maker : llvmtest::translatingBackends()) {
        SCOPED_TRACE(maker.name);
        auto backend = compiled({function}, maker);
        FunctionHandle handle;
        backend->lookup(CallSignature::Unary64, function, handle);
        ASSERT_TRUE(handle.entry);
        EXPECT_EQ(reinterpret_cast<uint64_t (*)(FunctionHandle*, uint64_t)>(handle.entry)(&handle, 5), 0u);
    }
}
//---------------------------------------------------------------------------
TEST_F(LLVMFunctionTranslatorTest, BranchesThatNameOneTargetTwiceGiveEveryEdgeItsPhiEntry) {
    // condbr c, join, join and a switch whose default and two cases reach join
    define("f", int64Type, {int64Type});
    uint32_t viaCondBr = newBlock("viaCondBr"), viaSwitch = newBlock("viaSwitch"), join = newBlock("join");
    program->createCondBr(program->createCmpULt(args[0], program->constInt64(10)), viaCondBr, viaSwitch);
    at(viaCondBr);
    uint32_t small = program->createAdd(args[0], program->constInt64(100));
    program->createCondBr(program->createIsNull(args[0]), join, join);
    at(viaSwitch);
    uint32_t large = program->createAdd(args[0], program->constInt64(200));
    const IRProgram::SwitchCase cases[] = {{program->constInt64(10), join}, {program->constInt64(11), join}, {program->constInt64(10), viaCondBr}};
    program->createSwitch(args[0], cases, 3, join);
    at(join);
    uint32_t result = program->createPhi(IRTypeCode::Int64, 2);
    program->setPhiIncoming(result, 0, small, viaCondBr);
    program->setPhiIncoming(result, 1, large, viaSwitch);
    program->createReturn(result);
    program->finalize();
    VMBackend vm;
    std::shared_ptr<IRProgram> forVM = program;
    vm.compileOne(std::move(forVM), function);
    auto expected = vm.lookupTyped<CallSignature::Unary64>(function);
    for (auto& maker : llvmtest::translatingBackends()) {
        SCOPED_TRACE(maker.name);
        auto backend = compiled({function}, maker);
        FunctionHandle handle;
        backend->lookup(CallSignature::Unary64, function, handle);
        ASSERT_TRUE(handle.entry);
        for (uint64_t argument : {0u, 3u, 10u, 11u, 12u}) {
            SCOPED_TRACE(argument);
            EXPECT_EQ(reinterpret_cast<uint64_t (*)(FunctionHandle*, uint64_t)>(handle.entry)(&handle, argument), expected(argument));
        }
    }
    // Of the repeated case constants 10 the last decides
    EXPECT_EQ(expected(10), 110u);
}
//---------------------------------------------------------------------------
TEST_F(LLVMFunctionTranslatorTest, AConditionalEdgeThatCastsAPointerGoesThroughAPrephiBlock) {
    IRType objectPointer = IRType(IRTypeKind::Int64, 1);
    define("f", pointerType, {objectPointer});
    uint32_t join = newBlock("join"), other = newBlock("other");
    program->createCondBr(program->createIsNull(args[0]), other, join);
    at(other);
    program->createBr(join);
    at(join);
    uint32_t merged = program->createPhi(IRTypeCode::Ptr, 2);
    program->setPhiIncoming(merged, 0, args[0], program->function(function).firstBlock);
    program->setPhiIncoming(merged, 1, program->constPointer(0), other);
    program->createReturn(merged);
    auto translator = translated(function);
    llvm::Function* f = translator->module->getFunction("f");
    llvm::BasicBlock* prephi = nullptr;
    for (llvm::BasicBlock& block : *f)
        if (block.getName().startswith("prephi")) prephi = &block;
    ASSERT_TRUE(prephi) << llvmtest::textOf(*f);
    EXPECT_TRUE(llvm::isa<llvm::BitCastInst>(prephi->front()));
    llvm::BasicBlock* joinBlock = nullptr;
    for (llvm::BasicBlock& block : *f)
        if (block.getName() == "join") joinBlock = &block;
    ASSERT_TRUE(joinBlock);
    auto* phi = llvm::cast<llvm::PHINode>(&joinBlock->front());
    EXPECT_GE(phi->getBasicBlockIndex(prephi), 0) << llvmtest::textOf(*f);
    EXPECT_LT(phi->getBasicBlockIndex(&f->getEntryBlock()), 0);
}
//---------------------------------------------------------------------------
TEST_F(LLVMFunctionTranslatorTest, CoroutineSuspendsAndResumesWithItsSavedValues) {
    uint32_t coroutine = define("generate", int64Type, {pointerType}, IRFunction::coroutineFlag);
    uint32_t variable = program->createFunctionVar(coroutine, int64Type);
    program->createStore(int64Type, program->constInt64(1), variable, nullptr, 0);
    uint32_t saved = program->createMul(program->createLoad(int64Type, variable, nullptr, 0), program->constInt64(7));
    program->createResume(program->constInt64(100));
    program->createStore(int64Type, program->constInt64(5), variable, nullptr, 0);
    uint32_t second = program->createLoad(int64Type, variable, nullptr, 0);
    program->createResume(program->constInt64(200));
    program->createReturn(program->createAdd(saved, second));
    auto translator = translated(coroutine);
    llvm::Function* body = translator->module->getFunction("coro_generate");
    ASSERT_TRUE(body);
    auto* dispatch = llvm::dyn_cast<llvm::SwitchInst>(body->getEntryBlock().getTerminator());
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(dispatch->getNumCases(), 3u);
    EXPECT_EQ(dispatch->getDefaultDest()->getName(), "unreachable");
    // Every field of the state record sits at the frame's offset
    const CoroutineFrame& frame = *program->function(coroutine).coroutineFrame;
    llvm::StructType* stateType = llvm::StructType::getTypeByName(*translator->context, "corostate_generate");
    ASSERT_TRUE(stateType);
    EXPECT_EQ(translator->dataLayout->getTypeAllocSize(stateType) % 16, 0u);
    EXPECT_GE(translator->dataLayout->getTypeAllocSize(stateType), frame.frameSize);

    for (auto& maker : llvmtest::translatingBackends()) {
        SCOPED_TRACE(maker.name);
        auto backend = compiled({coroutine}, maker);
        alignas(16) uint64_t state[16] = {};
        EXPECT_EQ(entryOf(*backend, coroutine)(state, state), 100u);
        EXPECT_EQ(state[2], 1u);
        EXPECT_EQ(state[1], reinterpret_cast<uint64_t>(state));
        EXPECT_EQ(resume(state), 200u);
        EXPECT_EQ(state[2], 2u);
        state[3] = 0xABC;
        EXPECT_EQ(resume(state), 0xABCu);
        EXPECT_EQ(state[4], 12u);
    }
}
//---------------------------------------------------------------------------
TEST_F(LLVMFunctionTranslatorTest, CoroutineCallsWaitForTheirCallee) {
    struct Case {
        const char* name;
        bool calleeSuspends;
    };
    const Case cases[] = {{"callee finishes", false}, {"callee suspends", true}};
    for (auto& test : cases) {
        for (auto& maker : llvmtest::translatingBackends()) {
            SCOPED_TRACE(std::string(test.name) + " on " + maker.name);
            program = std::make_shared<IRProgram>(true);
            uint32_t callee = define("callee", data128Type, {pointerType}, IRFunction::coroutineFlag);
            if (test.calleeSuspends) program->createResume(program->constInt64(55));
            program->createReturn(program->constData128(77, 88));
            uint32_t caller = define("caller", int64Type, {pointerType}, IRFunction::coroutineFlag);
            uint32_t calleeState = program->createFunctionVar(caller, IRType::makeArray(int64Type, 6));
            uint32_t address = program->createGetElementPtr(int8Type, calleeState, nullptr, 0);
            uint32_t arguments[] = {address, address};
            uint32_t result = program->createCall(callee, arguments, 2);
            uint32_t sum = program->createAdd(program->createExtractData128(result, 0), program->createExtractData128(result, 1));
            program->createReturn(program->createAdd(sum, program->constInt64(1)));
            program->finalize();
            auto backend = compiled({caller, callee}, maker);

            alignas(16) uint64_t state[32] = {};
            state[3] = 0xABC;
            uint64_t handedUp = entryOf(*backend, caller)(state, state);
            if (test.calleeSuspends) {
                // The callee's value goes up; resuming the callee hands back the caller's state, which then finishes
                EXPECT_EQ(handedUp, 55u);
                EXPECT_EQ(state[2], 1u);
                auto* inner = reinterpret_cast<uint64_t*>(state[4]);
                EXPECT_EQ(inner[3], reinterpret_cast<uint64_t>(state));
                EXPECT_EQ(resume(inner), reinterpret_cast<uint64_t>(state));
                EXPECT_EQ(resume(state), 0xABCu);
            } else {
                EXPECT_EQ(handedUp, 0xABCu);
            }
            EXPECT_EQ(state[4], 166u);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(LLVMFunctionTranslatorTest, CoroutineKeepsACheckedResultAcrossASuspension) {
    uint32_t coroutine = define("generate", int64Type, {pointerType}, IRFunction::coroutineFlag);
    uint32_t variable = program->createFunctionVar(coroutine, int64Type);
    program->createStore(int64Type, program->constInt64(20), variable, nullptr, 0);
    uint32_t loaded = program->createLoad(int64Type, variable, nullptr, 0);
    uint32_t success = newBlock(), failure = newBlock();
    uint32_t sum = program->createCheckedSAdd(loaded, loaded, success, failure);
    at(success);
    program->createResume(program->constInt64(100));
    program->createReturn(program->createAdd(sum, program->constInt64(1)));
    at(failure);
    program->createUnreachable();
    program->finalize();
    for (auto& maker : llvmtest::translatingBackends()) {
        SCOPED_TRACE(maker.name);
        auto backend = compiled({coroutine}, maker);
        alignas(16) uint64_t state[16] = {};
        EXPECT_EQ(entryOf(*backend, coroutine)(state, state), 100u);
        resume(state);
        EXPECT_EQ(state[4], 41u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Builds small IR programs, translates them to LLVM modules and inspects the result in memory or
 * as text, without running any of the generated code. The checks cover the mapping of types, the
 * declarations and calls of run-time functions, linkage and debug metadata. CallingProgram carries
 * the tests of run-time calls: its constructor opens the function f, the test then declares
 * callees and appends calls to f's entry block, and translate closes f and hands back the
 * translator. So translate comes last and once per program. The other tests drive the program and
 * the translator directly.
 */
#include "LLVMTranslationTestSupport.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include <gtest/gtest.h>
#include <llvm/IR/DebugInfoMetadata.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/IntrinsicInst.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace llvmmoduletranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using llvmtest::textOf;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int32Type(IRTypeKind::Int32);
const IRType int64Type(IRTypeKind::Int64);
const IRType pointerType(IRTypeKind::Int8, 1);
const IRType data128Type(IRTypeKind::Data128);
//---------------------------------------------------------------------------
/// Stands for a run-time function; never called
int64_t runtimeStandIn(int64_t value) { return value; }
/// Its address
const void* const standIn = reinterpret_cast<const void*>(&runtimeStandIn);
//---------------------------------------------------------------------------
/// A program with a function "f" (handle first) that calls run-time functions
struct CallingProgram {
    IRProgram program{true};
    uint32_t function;
    // The arguments of f without the handle: args[0] is the first of the parameters given to the
    // constructor.
    std::vector<uint32_t> args;

    explicit CallingProgram(std::vector<IRType> parameters = {int64Type, int64Type, int64Type}) {
        // The handle goes first, so f has one parameter more than the caller lists.
        std::vector<IRFunction::Parameter> list{{pointerType, "trampoline"}};
        for (auto& type : parameters) list.push_back({type, {}});
        function = program.createFunction("f", IRType(), list.data(), static_cast<uint32_t>(list.size()), 1, nullptr, nullptr, 0);
        auto& arguments = program.function(function).arguments;
        // Skips the handle, in step with the list above.
        args.assign(arguments.begin() + 1, arguments.end());
        // The insert block stays on entry, so whatever a test creates afterwards lands in f, in
        // the order of its calls.
        program.setInsertBlock(program.createBlock(function, "entry"));
    }
    /// Declares a run-time function
    uint32_t declare(const char* name, const IRType& result, std::vector<IRFunction::Parameter> parameters, const char* code, uint32_t flags = 0) {
        // The first letter of code belongs to the result and the following ones to the parameters
        // in order: in " d  " the d is for the first of three parameters. All declarations share
        // one address, which is what the tests later look for as the callee's address.
        return program.createFunction(name, result, parameters.data(), static_cast<uint32_t>(parameters.size()), 0, standIn, code, flags);
    }
    /// Calls a function with the given arguments
    uint32_t call(uint32_t callee, std::vector<uint32_t> arguments) { return program.createCall(callee, arguments.data(), static_cast<uint32_t>(arguments.size())); }
    /// Ends f and translates it
    std::unique_ptr<LLVMModuleTranslator> translate(bool staticMode = false) {
        // The block needs its terminator before the program is finalised, and the program is
        // finalised before it is translated.
        program.createReturnVoid();
        program.finalize();
        auto translator = llvmtest::translate(program, function, false, staticMode);
        // An empty string means that the verifier has no complaint. A failure is recorded here,
        // but the test goes on with the module.
        EXPECT_EQ(llvmtest::verifierErrors(*translator->module), "");
        // The LLVM module is reached through the translator, so the caller keeps this object while
        // it looks at functions and instructions.
        return translator;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(LLVMModuleTranslator, MapsIRTypesOnceAndReusesNamedObjects) {
    IRProgram program(true);
    LLVMModuleTranslator translator(program, false);
    llvm::LLVMContext& context = *translator.context;

    // The second argument of IRType is the pointer depth, so 2 gives i64** below.
    uint32_t pointerToPointer = program.internType(IRType(IRTypeKind::Int64, 2));
    llvm::Type* first = translator.llvmTypeForIndex(pointerToPointer);
    // The cache is keyed by the index of the interned type; the second request with that index
    // must return the same LLVM type.
    EXPECT_EQ(translator.typeCache.count(pointerToPointer), 1u);
    EXPECT_EQ(translator.llvmTypeForIndex(pointerToPointer), first);
    EXPECT_EQ(textOf(*first), "i64**");

    // Structs are literal: equal members give one type; a packed IR struct stays packed
    const IRType members[] = {IRType(IRTypeKind::Int8), int64Type};
    llvm::Type* natural = translator.llvmTypeFor(IRType::makeStruct(members, 2, false));
    EXPECT_EQ(translator.llvmTypeFor(IRType::makeStruct(members, 2, false)), natural);
    EXPECT_EQ(textOf(*natural), "{ i8, i64 }");
    // Same members, but the angle brackets in the text mark the packed layout, in which the i64
    // follows the i8 without padding.
    EXPECT_EQ(textOf(*translator.llvmTypeFor(IRType::makeStruct(members, 2, true))), "<{ i8, i64 }>");
    EXPECT_EQ(textOf(*translator.llvmTypeFor(IRType::makeArray(int64Type, 4))), "[4 x i64]");
    EXPECT_EQ(translator.llvmTypeFor(data128Type), translator.data128Type());
    EXPECT_EQ(textOf(*translator.data128Type()), "{ i64, i64 }");

    // A named object already in the context is the result, its body untouched
    llvm::StructType* existing = llvm::StructType::create(context, {llvm::Type::getInt32Ty(context)}, "Cursor");
    // The name alone decides: the IR object claims 64 bytes while the struct already there holds a
    // single i32, and the existing one is still returned.
    EXPECT_EQ(translator.llvmTypeFor(IRType::makeObject("Cursor", 64, 8)), existing);
    EXPECT_EQ(existing->getNumElements(), 1u);
    // An opaque object keeps its size for address steps
    llvm::Type* opaque = translator.llvmTypeFor(IRType::makeObject("Opaque", 24, 8));
    // The object has no members, so its 24 bytes can only come from the declared size.
    EXPECT_EQ(translator.dataLayout->getTypeAllocSize(opaque), 24u);

    // An object with a member that points back to it
    IRType node = IRType::makeObject("ListNode", 16, 8);
    // The members are set in a second step because one of them is a pointer to node, which must
    // exist first.
    node.setMembers({{int64Type, "value", 0}, {node.pointerTo(), "next", 8}});
    llvm::Type* listNode = translator.llvmTypeFor(node.pointerTo());
    EXPECT_EQ(textOf(*listNode), "%ListNode*");
    // Follows the pointer into the struct and looks at member 1, next, which must lead back to the
    // same named type.
    EXPECT_EQ(textOf(*llvm::cast<llvm::PointerType>(listNode)->getElementType()->getStructElementType(1)), "%ListNode*");
    node.setMembers({}); // the cycle of references would keep the type alive

    llvm::StructType* header = translator.coroutineStateBaseType();
    EXPECT_EQ(header->getName(), "CoroutineStateBase");
    // Asking again returns the existing struct; a second one created under that name would get a
    // changed name from LLVM.
    EXPECT_EQ(translator.coroutineStateBaseType(), header);
    EXPECT_EQ(translator.dataLayout->getTypeAllocSize(header), 48u);
    EXPECT_EQ(translator.module->getName(), "prog");
    // Sizes such as those checked above follow from this layout, so a change of it can alter every
    // address computed from a type.
    EXPECT_EQ(translator.module->getDataLayoutStr(), "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128");
}
//---------------------------------------------------------------------------
TEST(LLVMModuleTranslator, DeclaresRunTimeFunctionsByTheirConventionLetters) {
    CallingProgram p;
    uint32_t pair = p.program.createBuildData128(p.args[0], p.args[1]);
    // An i32 operand, needed where a callee takes an int32 parameter.
    uint32_t narrow = p.program.createTrunc(p.args[2], IRTypeCode::Int32);
    uint32_t split = p.declare("rt_split", int64Type, {{data128Type, "pair"}, {int32Type, {}}, {int64Type, {}}}, " d  ", RuntimeFunctionDescriptor::ReadNone);
    // The z stands in the fourth place, after the result and two i64 parameters, so it concerns
    // parameter 2.
    uint32_t extended = p.declare("rt_extended", int64Type, {{int64Type, {}}, {int64Type, {}}, {int32Type, {}}}, "   z");
    // Asks for ReadNone although the letter i makes the argument travel through memory; the checks
    // below show which flags survive that.
    uint32_t byAddress = p.declare("rt_byaddress", IRType(), {{data128Type, {}}}, " i", RuntimeFunctionDescriptor::ReadNone | RuntimeFunctionDescriptor::NoReturn);
    uint32_t hidden = p.declare("rt_hidden", data128Type, {{int64Type, {}}}, "s ", RuntimeFunctionDescriptor::ReadOnly);
    p.call(split, {pair, narrow, p.args[2]});
    p.call(extended, {p.args[0], p.args[1], narrow});
    uint32_t first = p.call(hidden, {p.args[0]});
    // The second call takes its argument from the result of the first, so the first result must be
    // a value of its own before the shared temporary is written again.
    uint32_t second = p.call(hidden, {p.program.createExtractData128(first, 1)});
    p.call(split, {second, narrow, p.args[0]});
    p.call(byAddress, {pair});
    auto translator = p.translate();
    llvm::Module& module = *translator->module;

    // The module may know the function by another name than the IR, so the lookup goes through
    // runtimeSymbolName.
    llvm::Function* splitFunction = module.getFunction(LLVMModuleTranslator::runtimeSymbolName("rt_split"));
    ASSERT_TRUE(splitFunction);
    // Three IR parameters become four: the pair takes two i64, then come the i32 and the i64.
    EXPECT_EQ(textOf(*splitFunction->getFunctionType()), "i64 (i64, i64, i32, i64)");
    // The first half of the split pair keeps the parameter's name.
    EXPECT_EQ(splitFunction->getArg(0)->getName(), "pair");
    // The pair is passed as plain values here, so ReadNone can be kept.
    EXPECT_TRUE(splitFunction->doesNotAccessMemory());
    EXPECT_EQ(translator->runtimeSymbols.at(LLVMModuleTranslator::runtimeSymbolName("rt_split")), reinterpret_cast<uint64_t>(standIn));

    llvm::Function* extendedFunction = module.getFunction(LLVMModuleTranslator::runtimeSymbolName("rt_extended"));
    ASSERT_TRUE(extendedFunction);
    // Nothing is split or hidden in this signature, so the LLVM index equals the IR index.
    EXPECT_TRUE(extendedFunction->hasParamAttribute(2, llvm::Attribute::ZExt));
    EXPECT_FALSE(extendedFunction->hasParamAttribute(0, llvm::Attribute::ZExt));
    EXPECT_FALSE(extendedFunction->hasParamAttribute(1, llvm::Attribute::ZExt));

    llvm::Function* byAddressFunction = module.getFunction(LLVMModuleTranslator::runtimeSymbolName("rt_byaddress"));
    ASSERT_TRUE(byAddressFunction);
    EXPECT_EQ(textOf(*byAddressFunction->getFunctionType()), "void ({ i64, i64 }*)");
    EXPECT_TRUE(byAddressFunction->hasParamAttribute(0, llvm::Attribute::ByVal));
    // The callee reads its argument from memory. If ReadNone were kept, the optimiser could drop
    // the store that fills the temporary before the call.
    EXPECT_FALSE(byAddressFunction->doesNotAccessMemory());
    // NoReturn says nothing about memory and is kept.
    EXPECT_TRUE(byAddressFunction->doesNotReturn());

    llvm::Function* hiddenFunction = module.getFunction(LLVMModuleTranslator::runtimeSymbolName("rt_hidden"));
    ASSERT_TRUE(hiddenFunction);
    // The result moves to a pointer in front of the other parameters, and the function itself
    // returns void.
    EXPECT_EQ(textOf(*hiddenFunction->getFunctionType()), "void ({ i64, i64 }*, i64)");
    EXPECT_EQ(hiddenFunction->getArg(0)->getName(), "sret");
    EXPECT_TRUE(hiddenFunction->hasParamAttribute(0, llvm::Attribute::StructRet));
    // The callee writes its result through the pointer. Marked as read-only, the call would let
    // the optimiser assume that the temporary still holds its old contents.
    EXPECT_FALSE(hiddenFunction->onlyReadsMemory());

    // The hidden results and the by-address argument, all d128, go through one
    // temporary; a hidden result is read back right after its call
    llvm::Function* f = module.getFunction("f");
    std::vector<llvm::AllocaInst*> temporaries;
    for (llvm::Instruction& instruction : f->getEntryBlock())
        if (auto* alloca = llvm::dyn_cast<llvm::AllocaInst>(&instruction)) temporaries.push_back(alloca);
    // An assertion that stops the test, since the lines below index the vector.
    ASSERT_EQ(temporaries.size(), 1u) << textOf(*f);
    EXPECT_EQ(textOf(*temporaries[0]->getAllocatedType()), "{ i64, i64 }");
    // The counts make sure that the checks inside the loop have really run; without them, a module
    // lacking these calls would pass.
    unsigned hiddenCalls = 0, byAddressCalls = 0;
    for (llvm::Instruction& instruction : f->getEntryBlock()) {
        auto* call = llvm::dyn_cast<llvm::CallInst>(&instruction);
        if (call && call->getCalledFunction() == hiddenFunction) {
            ++hiddenCalls;
            EXPECT_EQ(call->getArgOperand(0), temporaries[0]);
            // The load has to be the very next instruction, so that no later use of the temporary
            // can overwrite the result first.
            auto* load = llvm::dyn_cast<llvm::LoadInst>(call->getNextNode());
            ASSERT_TRUE(load);
            EXPECT_EQ(load->getPointerOperand(), temporaries[0]);
        }
        if (call && call->getCalledFunction() == byAddressFunction) {
            ++byAddressCalls;
            EXPECT_EQ(call->getArgOperand(0), temporaries[0]);
        }
    }
    // Matches the two calls of rt_hidden built above, one feeding the other.
    EXPECT_EQ(hiddenCalls, 2u);
    EXPECT_EQ(byAddressCalls, 1u);
}
//---------------------------------------------------------------------------
TEST(LLVMModuleTranslator, StaticModeCallsRunTimeFunctionsByAddress) {
    CallingProgram p;
    uint32_t callee = p.declare("rt_plain", int64Type, {{int64Type, {}}}, "  ");
    p.call(callee, {p.args[0]});
    // With static mode on, the call target is the address itself as a constant, so neither a
    // declaration nor an entry in the symbol table is left.
    auto translator = p.translate(true);
    EXPECT_FALSE(translator->module->getFunction(LLVMModuleTranslator::runtimeSymbolName("rt_plain")));
    EXPECT_TRUE(translator->runtimeSymbols.empty());
    std::string text = textOf(*translator->module);
    // The address appears in the module text as a decimal number, hence the comparison with
    // to_string of the same pointer.
    EXPECT_NE(text.find("inttoptr (i64 " + std::to_string(reinterpret_cast<uint64_t>(standIn))), std::string::npos) << text;
}
//---------------------------------------------------------------------------
TEST(LLVMModuleTranslator, UnreferencedInternalFunctionsAreRemoved) {
    IRProgram program(true);
    const IRFunction::Parameter parameters[] = {{pointerType, "trampoline"}};
    // The fifth argument is 0 for helper and unused but 1 for entry; the linkage checked at the
    // end follows it.
    uint32_t helper = program.createFunction("helper", IRType(), parameters, 1, 0, nullptr, nullptr, 0);
    program.setInsertBlock(program.createBlock(helper, "entry"));
    program.createReturnVoid();
    uint32_t unused = program.createFunction("unused", IRType(), parameters, 1, 0, nullptr, nullptr, 0);
    program.setInsertBlock(program.createBlock(unused, "entry"));
    program.createReturnVoid();
    uint32_t entry = program.createFunction("entry", IRType(), parameters, 1, 1, nullptr, nullptr, 0);
    program.setInsertBlock(program.createBlock(entry, "entry"));
    uint32_t handle = program.function(entry).arguments[0];
    // This call is the only reference to helper, and what keeps it in the module.
    program.createCall(helper, &handle, 1);
    program.createReturnVoid();
    program.finalize();
    LLVMModuleTranslator translator(program, false);
    // The list names unused but not helper. The test thus shows both directions: a called function
    // is brought in without being asked for, and an internal one without callers goes although it
    // was asked for.
    const uint32_t functions[] = {entry, unused};
    translator.translateFunctions(functions, 2, false);
    EXPECT_EQ(llvmtest::verifierErrors(*translator.module), "");
    ASSERT_TRUE(translator.module->getFunction("entry"));
    EXPECT_TRUE(translator.module->getFunction("entry")->hasExternalLinkage());
    ASSERT_TRUE(translator.module->getFunction("helper"));
    EXPECT_TRUE(translator.module->getFunction("helper")->hasInternalLinkage());
    EXPECT_FALSE(translator.module->getFunction("unused"));
}
//---------------------------------------------------------------------------
TEST(LLVMModuleTranslator, DebugInformationOnlyWhenAskedFor) {
    // Builds the same two functions for both halves of the test, so the only difference is whether
    // debug information is wanted.
    auto build = [](IRProgram& program) {
        const IRFunction::Parameter parameters[] = {{pointerType, "trampoline"}, {int64Type, "a"}};
        uint32_t f = program.createFunction("f", int64Type, parameters, 2, 1, nullptr, nullptr, 0);
        uint32_t entry = program.createBlock(f, "entry"), loop = program.createBlock(f, "loop"), exit = program.createBlock(f, "exit");
        uint32_t a = program.function(f).arguments[1];
        program.setInsertBlock(entry);
        program.createBr(loop);
        program.setInsertBlock(loop);
        uint32_t phis[3];
        for (uint32_t& phi : phis) phi = program.createPhi(IRTypeCode::Int64, 2);
        // The one named value in the loop; its debug variable is looked for below as "irsum".
        uint32_t sum = program.createAdd(phis[0], phis[1], "sum");
        // Counts down from a. With a = 3, next is 2, 1 and 0, so the loop runs three times, and
        // sum goes 6, 12, 24.
        uint32_t next = program.createSub(phis[2], program.constInt64(1));
        program.createCondBr(program.createIsNull(next), exit, loop);
        // The incoming values are set only now, because sum and next did not exist when the phis
        // were created. From the loop, the third phi takes next and the other two take sum.
        for (uint32_t& phi : phis) {
            program.setPhiIncoming(phi, 0, a, entry);
            program.setPhiIncoming(phi, 1, phi == phis[2] ? next : sum, loop);
        }
        program.setInsertBlock(exit);
        program.createReturn(sum);
        // g has f's LLVM type
        uint32_t g = program.createFunction("g", int64Type, parameters, 2, 1, nullptr, nullptr, 0);
        program.setInsertBlock(program.createBlock(g, "entry"));
        program.createReturn(program.function(g).arguments[1]);
        program.finalize();
        return std::pair{f, g};
    };
    {
        IRProgram program(true);
        auto [f, g] = build(program);
        auto translator = llvmtest::translate(program, f, false);
        std::string text = textOf(*translator->module);
        EXPECT_EQ(text.find("!dbg"), std::string::npos);
        EXPECT_EQ(text.find("llvm.dbg"), std::string::npos);
        // Catches named metadata as well, such as module flags, which would stay even without any
        // attached location.
        EXPECT_EQ(text.find("!llvm"), std::string::npos);
    }
    IRProgram program(true);
    auto [f, g] = build(program);
    LLVMModuleTranslator translator(program, true);
    // File, compile unit and version flag are set up by the test itself, before the translation
    // creates the functions' debug entries.
    translator.diFile = translator.diBuilder->createFile("dump0.tir", "/tmp");
    translator.compileUnit = translator.diBuilder->createCompileUnit(llvm::dwarf::DW_LANG_C, translator.diFile, "talvo", true, "", 0);
    translator.module->addModuleFlag(llvm::Module::Warning, "Debug Info Version", llvm::DEBUG_METADATA_VERSION);
    uint32_t firstOfF = *program.block(program.function(f).firstBlock).instructions.begin();
    translator.lineMap.record(firstOfF, 7);
    const uint32_t functions[] = {f, g};
    translator.translateFunctions(functions, 2, false);
    ASSERT_EQ(llvmtest::verifierErrors(*translator.module), "");
    llvm::Function* llvmF = translator.module->getFunction("f");
    llvm::Function* llvmG = translator.module->getFunction("g");
    ASSERT_TRUE(llvmF->getSubprogram());
    EXPECT_EQ(llvmF->getSubprogram()->getLine(), 7u);
    EXPECT_EQ(llvmG->getSubprogram()->getLine(), 0u);
    // Both functions have the same signature, so they must share one debug type object.
    EXPECT_EQ(llvmF->getSubprogram()->getType(), llvmG->getSubprogram()->getType());

    // The loop block: three phis, their three debug values, then the rest
    llvm::BasicBlock* loop = nullptr;
    for (llvm::BasicBlock& block : *llvmF)
        if (block.getName() == "loop") loop = &block;
    ASSERT_TRUE(loop);
    auto instruction = loop->begin();
    // LLVM requires the phis of a block to stand together at its start, so no debug value may come
    // between them. The iterator runs on into the next loop.
    for (int index = 0; index < 3; ++index, ++instruction) EXPECT_TRUE(llvm::isa<llvm::PHINode>(&*instruction)) << textOf(*llvmF);
    std::vector<std::string> names;
    for (int index = 0; index < 3; ++index, ++instruction) {
        auto* value = llvm::dyn_cast<llvm::DbgValueInst>(&*instruction);
        ASSERT_TRUE(value) << textOf(*llvmF);
        names.push_back(value->getVariable()->getName().str());
    }
    // Variables are named with the prefix "ir", also for values that have no name in the IR.
    EXPECT_EQ(names[0].substr(0, 2), "ir");
    bool namedSum = false, hasBranchVariable = false;
    for (llvm::Instruction& each : *loop)
        if (auto* value = llvm::dyn_cast<llvm::DbgValueInst>(&each)) {
            namedSum |= value->getVariable()->getName() == "irsum";
            // A branch yields no value, so it must not get a variable.
            hasBranchVariable |= llvm::isa<llvm::BranchInst>(value->getValue());
        }
    EXPECT_TRUE(namedSum);
    EXPECT_FALSE(hasBranchVariable);

    // A struct that points to itself maps without endless recursion
    llvm::StructType* node = llvm::StructType::create(*translator.context, "Node");
    // The struct is created without a body first, since its second member is a pointer to the
    // struct itself.
    node->setBody({llvm::Type::getInt64Ty(*translator.context), llvm::PointerType::get(node, 0)});
    EXPECT_TRUE(translator.debugTypeFor(llvm::PointerType::get(node, 0)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

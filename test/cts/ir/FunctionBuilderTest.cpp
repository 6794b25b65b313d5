/*
 * Checks how FunctionBuilder creates functions: their names, the leading arguments each kind adds,
 * the binding of parameters to IRValues, and the blocks that call a raiser and end in unreachable.
 * A builder makes itself current in its CodeGen when constructed and gives the previous builder
 * and insertion block back when it ends, so builders can nest. Trap blocks are made at the first
 * request, remembered in a slot of the builder and moved to the end of the function when the
 * builder ends. CodeGenWithFunction holds a CodeGen and a resettable builder, so tests call reset
 * to look at the finished function.
 */
#include "cts/ir/FunctionBuilder.hpp"
#include "CodeGenTestSupport.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace functionbuildertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int32(IRTypeKind::Int32), int64(IRTypeKind::Int64), bytePointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// The names of a function's arguments
vector<string> argumentNames(CodeGenWithFunction& f, uint32_t function) {
    vector<string> names;
    for (uint32_t argument : f.program().function(function).arguments) names.push_back(f.nameOf(argument));
    return names;
}
//---------------------------------------------------------------------------
/// The address of the run-time function a trap block calls
const void* trapCallee(CodeGenWithFunction& f, uint32_t block) {
    auto instructions = f.instructions(block);
    // The size is tested first, so that both elements exist when their opcodes are read. A block
    // of another shape gives nullptr, which equals no raiser's address.
    if (instructions.size() != 2 || f.program().opcodeOf(instructions[1]) != IROpcode::Unreachable || f.program().opcodeOf(instructions[0]) != IROpcode::Call) return nullptr;
    return f.program().function(f.callee(instructions[0])).runtimeAddress;
}
//---------------------------------------------------------------------------
/// The address of a descriptor's function
const void* addressOf(const RuntimeFunctionDescriptor& descriptor) { return reinterpret_cast<const void*>(descriptor.function); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, CreatesBindsAndEnters) {
    CodeGen codegen(true);
    IRValue a, b;
    FunctionBuilder::Parameter parameters[] = {{"a", int32, &a}, {"b", int64, &b}};
    // The builder fills a and b through the pointers in parameters. The 1 in the name sets the
    // function's entry mark, which a name with 0 leaves at 0.
    FunctionBuilder builder(codegen, FunctionName("step", 1), int64, parameters, 2, FunctionKind::Trampoline);
    IRProgram& program = codegen.getProgram();
    const IRFunction& function = program.function(builder.getFunctionIndex());

    // The id of the codegen becomes part of the name: with id 3, step turns into _3_step.
    EXPECT_EQ(function.name, "_" + to_string(codegen.getId()) + "_step");
    EXPECT_EQ(function.entry, 1);
    EXPECT_EQ(function.flags, 0u);
    EXPECT_EQ(program.type(function.returnType), int64);
    // The trampoline kind puts its own argument first, so a and b are arguments 1 and 2.
    ASSERT_EQ(function.arguments.size(), 3u);
    EXPECT_EQ(instructionName(program.record(function.arguments[0])), "trampoline");
    EXPECT_EQ(instructionName(program.record(function.arguments[1])), "a");
    EXPECT_EQ(instructionName(program.record(function.arguments[2])), "b");
    EXPECT_EQ(program.typeCodeOf(function.arguments[0]), IRTypeCode::Ptr);
    EXPECT_EQ(a.codegen, &codegen);
    EXPECT_EQ(a.id, function.arguments[1]);
    EXPECT_EQ(b.id, function.arguments[2]);

    // The entry block is the only block and the insertion block; the builder is current
    EXPECT_EQ(codegen.getFunctionBuilder(), &builder);
    EXPECT_EQ(codegen.currentFunction(), builder.getFunctionIndex());
    EXPECT_NE(function.firstBlock, 0u);
    EXPECT_EQ(function.firstBlock, function.lastBlock);
    EXPECT_EQ(codegen.currentBlock(), function.firstBlock);
    EXPECT_TRUE(builder.temporaries().empty());
    EXPECT_FALSE(builder.cancellationCheckValue().isPresent());
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, FunctionNames) {
    CodeGen codegen(false);
    string prefix = "_" + to_string(codegen.getId()) + "_";
    // The builder ends with each call, and the name is returned as a copy, so it outlives both the
    // builder and later changes to the program.
    auto build = [&](FunctionName name) {
        FunctionBuilder builder(codegen, name, IRType(), nullptr, 0, FunctionKind::Plain);
        return codegen.getProgram().function(builder.getFunctionIndex()).name;
    };
    EXPECT_EQ(build(FunctionName("step", 1)), prefix + "step");
    // The name table makes a taken name unique
    string second = build(FunctionName("step", 1));
    EXPECT_NE(second, prefix + "step");
    // rfind from position 0 is a test for a prefix: the unique name still begins with the wanted
    // one.
    EXPECT_EQ(second.rfind(prefix + "step", 0), 0u);
    // Exact names are used as they are; the text need not be terminated
    EXPECT_EQ(build(FunctionName(4, "mainXYZ", 1, 1)), "main");
    // The length 3 cuts auxiliary to aux. Without the fourth argument the name is not exact and
    // gets the prefix.
    EXPECT_EQ(build(FunctionName(3, "auxiliary", 0)), prefix + "aux");
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, KindsAddLeadingParameters) {
    struct Case {
        const char* name;
        FunctionKind kind;
        // The expected argument names, including the leading ones that the kind adds.
        vector<string> arguments;
        uint32_t flags;
    };
    Case cases[] = {
        {"plain", FunctionKind::Plain, {"x"}, 0},
        {"trampoline", FunctionKind::Trampoline, {"trampoline", "x"}, 0},
        {"coroutine", FunctionKind::Coroutine, {"coroutinestate", "trampoline", "x"}, IRFunction::coroutineFlag},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeGenWithFunction f(FunctionKind::Plain);
        // Built through a builder
        IRValue x;
        FunctionBuilder::Parameter parameter{"x", int32, &x};
        uint32_t built;
        {
            FunctionBuilder builder(f.codegen, FunctionName("built", 1), IRType(), &parameter, 1, c.kind);
            built = builder.getFunctionIndex();
        }
        EXPECT_EQ(argumentNames(f, built), c.arguments);
        EXPECT_EQ(f.program().function(built).flags, c.flags);
        // The own parameter comes last in each kind, so x is bound to argument 0, 1 or 2.
        EXPECT_EQ(x.id, f.program().function(built).arguments.back());
        // Declared with the same order
        FunctionDeclaration declaration(f.codegen, FunctionName("declared", 0), IRType(), {{"x", int32}}, c.kind);
        EXPECT_EQ(argumentNames(f, declaration.getFunctionIndex()), c.arguments);
        EXPECT_EQ(f.program().function(declaration.getFunctionIndex()).flags, c.flags);
        ASSERT_EQ(declaration.getParameters().size(), c.arguments.size());
        // The declaration lists the leading parameters too, so it shows the full argument order of
        // a call.
        for (size_t index = 0; index < c.arguments.size(); ++index) EXPECT_EQ(declaration.getParameters()[index].name, c.arguments[index]);
        // A coroutine has its companion just before it
        if (c.kind == FunctionKind::Coroutine) {
            // A coroutine thus takes up two function indexes, the companion's first.
            EXPECT_EQ(f.program().function(built - 1).name, "coro_" + f.program().function(built).name);
        }
    }
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, BuildsDeclaredFunction) {
    CodeGenWithFunction f;
    uint32_t outerBlock = f.codegen.currentBlock();
    FunctionDeclaration declaration(f.codegen, FunctionName("helper", 0), int64, {{"p", bytePointer}, {"n", int32}}, FunctionKind::Trampoline);
    uint32_t index = declaration.getFunctionIndex();
    EXPECT_EQ(f.program().function(index).entry, 0);
    // A first block of 0 means that the function has no body yet.
    EXPECT_EQ(f.program().function(index).firstBlock, 0u);
    EXPECT_EQ(f.program().type(f.program().function(index).returnType), int64);
    // Declaring changes neither the builder nor the insertion block
    EXPECT_EQ(f.codegen.currentBlock(), outerBlock);
    EXPECT_EQ(f.codegen.getFunctionBuilder(), &*f.builder);

    IRValue p, n;
    // Bindings cover the declared parameters p and n alone. The leading trampoline argument gets
    // none, so p and n meet arguments 1 and 2.
    IRValue* bindings[] = {&p, &n};
    {
        FunctionBuilder builder(f.codegen, declaration, bindings, 2);
        // The builder opens a body in the declared function instead of creating another one, so
        // whatever was generated against its index still refers to it.
        EXPECT_EQ(builder.getFunctionIndex(), index);
        EXPECT_EQ(p.id, f.program().function(index).arguments[1]);
        EXPECT_EQ(n.id, f.program().function(index).arguments[2]);
        EXPECT_EQ(f.codegen.currentBlock(), f.program().function(index).firstBlock);
        f.codegen.returnValue(IRValue(&f.codegen, f.program().constInt64(1)));
    }
    // The end of the scope gives block and builder back, so a helper can be generated in the
    // middle of an outer body.
    EXPECT_EQ(f.codegen.currentBlock(), outerBlock);
    EXPECT_EQ(f.codegen.getFunctionBuilder(), &*f.builder);
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, NoTrapBlocksUnlessAsked) {
    CodeGenWithFunction f;
    f.codegen.returnVoid();
    // Ending the builder is when trap blocks get their final place, so counting afterwards shows
    // that none were made.
    f.builder.reset();
    EXPECT_EQ(f.blockOrder().size(), 1u);
    EXPECT_EQ(f.program().functionCount(), 1u);
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, TrapBlocksCallTheirRaisers) {
    struct Case {
        const char* name;
        // Each accessor returns a reference to the builder's slot for its block, so a single loop
        // can test the three of them.
        uint32_t& (FunctionBuilder::*accessor)();
        const RuntimeFunctionDescriptor& raiser;
    };
    Case cases[] = {
        {"overflow", &FunctionBuilder::overflowBlock, RuntimeFunctions::Descriptors::throwOverflow},
        {"div0", &FunctionBuilder::div0Block, RuntimeFunctions::Descriptors::throwDiv0},
        {"cancellation", &FunctionBuilder::cancellationBlock, RuntimeFunctions::Descriptors::checkForCancellation},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeGenWithFunction f;
        uint32_t body = f.codegen.currentBlock();
        uint32_t trap = ((*f.builder).*c.accessor)();
        // A slot of 0 marks a block that has not been made yet.
        ASSERT_NE(trap, 0u);
        // The generation goes on in the body, untouched; the trap block follows it
        EXPECT_EQ(f.codegen.currentBlock(), body);
        EXPECT_TRUE(f.instructions(body).empty());
        EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{body, trap}));
        EXPECT_EQ(trapCallee(f, trap), addressOf(c.raiser));
        EXPECT_EQ(f.program().block(trap).name, "");
        // Asking again gives the same block and nothing more
        EXPECT_EQ(&((*f.builder).*c.accessor)(), &((*f.builder).*c.accessor)());
        EXPECT_EQ(((*f.builder).*c.accessor)(), trap);
        EXPECT_EQ(f.instructions(trap).size(), 2u);
        // The two functions are that of f and the declaration of the raiser.
        EXPECT_EQ(f.program().functionCount(), 2u);
    }
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, TrapBlocksEndUpLastInFixedOrder) {
    CodeGenWithFunction f;
    uint32_t body = f.codegen.currentBlock();
    uint32_t div0 = f.builder->div0Block();
    uint32_t next = f.codegen.createBlock("next");
    f.codegen.branch(next);
    f.codegen.setInsertBlock(next);
    uint32_t overflow = f.builder->overflowBlock();
    uint32_t cancellation = f.builder->cancellationBlock();
    uint32_t last = f.codegen.createBlock("last");
    f.codegen.branch(last);
    f.codegen.setInsertBlock(last);
    f.codegen.returnVoid();
    // While building, each trap block sits behind the block it was asked from
    EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{body, next, last, cancellation, overflow, div0}));
    f.builder.reset();
    // The order of the requests no longer counts: the end of the builder moves the trap blocks
    // behind the ordinary ones, as overflow, div0, cancellation.
    EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{body, next, last, overflow, div0, cancellation}));
    // Every trap block called its raiser once: one declaration each
    EXPECT_EQ(f.program().functionCount(), 4u);
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, LazyBlockWithOwnContent) {
    CodeGenWithFunction f;
    // 0 means that the block does not exist yet; lazyBlock writes the new id here and returns a
    // reference to this variable.
    uint32_t slot = 0;
    unsigned calls = 0;
    // lazyBlock runs this with the new block as insertion block, so the return lands there and not
    // in the body of f.
    auto content = [&calls](CodeGen& codegen) {
        ++calls;
        codegen.returnVoid();
    };
    uint32_t& block = FunctionBuilder::lazyBlock(f.codegen, slot, "exit", content);
    EXPECT_EQ(&block, &slot);
    EXPECT_NE(slot, 0u);
    // The slot is set by now, so its block is returned at once and content does not run again.
    EXPECT_EQ(FunctionBuilder::lazyBlock(f.codegen, slot, "exit", content), slot);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(f.opcodes(slot), (vector<IROpcode>{IROpcode::ReturnVoid}));
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, NestedBuilderRestoresOuter) {
    CodeGenWithFunction f;
    uint32_t outerBody = f.codegen.currentBlock();
    // A second block, so that the restored insertion block can be told from the function's first
    // one.
    uint32_t outerNext = f.codegen.createBlock("next");
    f.codegen.branch(outerNext);
    f.codegen.setInsertBlock(outerNext);
    uint32_t inner;
    {
        FunctionBuilder nested(f.codegen, FunctionName("aux", 0), IRType(), nullptr, 0, FunctionKind::Plain);
        inner = nested.getFunctionIndex();
        EXPECT_EQ(f.codegen.getFunctionBuilder(), &nested);
        EXPECT_EQ(f.program().block(f.codegen.currentBlock()).function, inner);
        // A trap block belongs to the function of the builder it is asked from: it counts as the
        // second block of inner and must not turn up in the outer function.
        nested.overflowBlock();
        f.codegen.returnVoid();
    }
    EXPECT_EQ(f.codegen.getFunctionBuilder(), &*f.builder);
    EXPECT_EQ(f.codegen.currentBlock(), outerNext);
    EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{outerBody, outerNext}));
    EXPECT_EQ(f.blockOrder(inner).size(), 2u);
    // Generation of the outer function goes on where it stopped
    f.codegen.returnVoid();
    EXPECT_EQ(f.opcodes(outerNext), (vector<IROpcode>{IROpcode::ReturnVoid}));
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, RestartOpensNewBody) {
    CodeGenWithFunction f;
    uint32_t first = f.codegen.currentBlock();
    f.codegen.returnVoid();
    FunctionBuilder nested(f.codegen, FunctionName("aux", 0), IRType(), nullptr, 0, FunctionKind::Plain);
    uint32_t auxBody = f.codegen.currentBlock();
    // The builder of f is not the current one here. restart makes it current again and opens a
    // block behind its last one, since the first body has already ended in a return.
    f.builder->restart();
    // f is current again in a fresh block
    EXPECT_EQ(f.codegen.getFunctionBuilder(), &*f.builder);
    uint32_t second = f.codegen.currentBlock();
    EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{first, second}));
    // Restarting the current builder only opens another block
    f.builder->restart();
    EXPECT_EQ(f.blockOrder().size(), 3u);
    f.codegen.returnVoid();
    // Ending f gives the nested builder and its block back
    f.builder.reset();
    // The second restart must not have replaced the remembered builder with f itself, or nested
    // and its block would be lost at this point.
    EXPECT_EQ(f.codegen.getFunctionBuilder(), &nested);
    EXPECT_EQ(f.codegen.currentBlock(), auxBody);
    EXPECT_TRUE(f.instructions(auxBody).empty());
    f.codegen.returnVoid();
    EXPECT_EQ(f.blockOrder(nested.getFunctionIndex()), vector<uint32_t>{auxBody});
}
//---------------------------------------------------------------------------
TEST(FunctionBuilder, NullParameterNameIsLogicError) {
    CodeGenWithFunction f;
    uint32_t functions = f.program().functionCount();
    IRValue x;
    FunctionBuilder::Parameter parameter{nullptr, int32, &x};
    // The name must be checked before anything is created: a function left behind would raise the
    // count, and a builder left current would replace that of f.
    EXPECT_THROW(FunctionBuilder(f.codegen, FunctionName("bad", 1), IRType(), &parameter, 1, FunctionKind::Plain), std::logic_error);
    // Nothing was created and f stays current
    EXPECT_EQ(f.program().functionCount(), functions);
    EXPECT_EQ(f.codegen.getFunctionBuilder(), &*f.builder);
    // An empty name is fine
    parameter.name = "";
    FunctionBuilder builder(f.codegen, FunctionName("good", 1), IRType(), &parameter, 1, FunctionKind::Plain);
    // A plain function has no leading argument, so the parameter is argument 0.
    EXPECT_EQ(x.id, f.program().function(builder.getFunctionIndex()).arguments[0]);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

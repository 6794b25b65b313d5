/*
 * Compares the printed forms of IR records, text and JSON, with literal strings, and then checks
 * masked pointers, unnamed values, colours and demangling. A PrinterFixture supplies a function
 * with parameters and blocks, a global and a callee; a case builds a record in it and returns its
 * id, and textOf, coloredTextOf or jsonOf print that record into a string. The expected strings
 * include blanks and separators, so a change of the printer's spacing must be matched here.
 * Operands show up by name when the program keeps names and by id when it does not.
 */
#include "cts/ir/IRPrinter.hpp"
#include "IRTestSupport.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include <functional>
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irprintertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int32(IRTypeKind::Int32), int64(IRTypeKind::Int64), bytePointer(IRTypeKind::Int8, 1), doubleType(IRTypeKind::Double), boolType(IRTypeKind::Bool), data128(IRTypeKind::Data128);
//---------------------------------------------------------------------------
/// A function f(int32 a, int64 b, int8* c, double d, bool e, data128 f)
/// with the blocks entry, then and else, a global g and a function
/// g(int32, int64) returning int32
struct PrinterFixture : ProgramWithFunction {
    uint32_t a, b, c, d, e, f;
    uint32_t global;
    uint32_t thenBlock, elseBlock;
    uint32_t callee;

    // The base class gets only the types, in the order that argument(0) to argument(5) then
    // follow. It is constructed first, so the body can add the global, the blocks and the callee
    // to its program. With keepNames false the same records exist but are printed by number.
    explicit PrinterFixture(bool keepNames = true) : ProgramWithFunction({int32, int64, bytePointer, doubleType, boolType, data128}, keepNames) {
        a = argument(0), b = argument(1), c = argument(2), d = argument(3), e = argument(4), f = argument(5);
        global = program.createGlobal("g", "hi", 2);
        thenBlock = program.createBlock(function, "then");
        elseBlock = program.createBlock(function, "else");
        // The callee shares the name g with the global. The expected forms tell them apart, as the
        // global prints as "global %g" and the function as a plain "g". The parameter types, int32
        // and int64, fit the arguments that the call cases pass.
        IRFunction::Parameter parameters[] = {{int32, "x"}, {int64, "y"}};
        callee = program.createFunction("g", int32, parameters, 2, 0, nullptr, nullptr, 0);
    }
    /// The i32 constant value
    uint32_t i32(int32_t value) { return program.constInt32(value); }
    /// The i64 constant value
    uint32_t i64(int64_t value) { return program.constInt64(value); }
};
//---------------------------------------------------------------------------
/// The uncoloured text form of a record
std::string textOf(const IRProgram& program, uint32_t id, bool maskPointers = false) {
    StringOutputStream out;
    printInstructionText(program.record(id), program, out, maskPointers);
    return out.take();
}
//---------------------------------------------------------------------------
/// The coloured text form of a record
std::string coloredTextOf(const IRProgram& program, uint32_t id) {
    StringOutputStream out;
    // The true switches colours on, the false leaves pointers unmasked.
    IRPrinter(out, true).printInstruction(program.record(id), program, false);
    return out.take();
}
//---------------------------------------------------------------------------
/// The JSON members of a record inside a one-line object
std::string jsonOf(const IRProgram& program, uint32_t id, bool maskPointers = false) {
    StringOutputStream out;
    JSONWriter writer(out);
    {
        // The inner scope ends the object before out is read, as its destructor writes the closing
        // brace. writeInstructionJson adds members to an object that the caller has opened, so the
        // outer braces in the expected strings come from here.
        JSONWriter::Object object(writer);
        writeInstructionJson(program.record(id), program, object, maskPointers);
    }
    return out.take();
}
//---------------------------------------------------------------------------
/// The escape sequence of a colour, and the reset
const std::string green = "\x1b[32m", red = "\x1b[31m", yellow = "\x1b[33m", blue = "\x1b[34m", magenta = "\x1b[35m", reset = "\x1b[0m";
//---------------------------------------------------------------------------
/// One record and its two forms
struct FormCase {
    const char* name;
    // Gets a fresh fixture and returns the id of the record to print; it may create other records
    // first, such as operands.
    std::function<uint32_t(PrinterFixture&)> build;
    const char* text;
    const char* json;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRPrinter, EveryFormat) {
    // A constant operand prints bare where the type in front covers it, as in "add i32 %a, 5", and
    // with its own type elsewhere, as in "builddata128 d128 %b i64 7". JSON gives the type of the
    // constant in both cases. The record's own name is in neither form: the add named x prints
    // without it. The type shown is not always that of the result: isnull shows the i64 of its
    // operand, while zext shows the type it converts to.
    const FormCase cases[] = {
        {"const", [](PrinterFixture& x) { return x.i32(5); }, "i32 5", R"j({"type":"i32", "const":5})j"},
        {"globalref", [](PrinterFixture& x) { return x.global; }, "globalref 2 1", R"j({"opcode":"globalref", "size":2, "isConst":true})j"},
        {"headerptrpair", [](PrinterFixture& x) { return x.program.createHeaderPtrPair(7, x.global); }, "headerptrpair 7 global %g",
         R"j({"opcode":"headerptrpair", "header":7, "globalRef":{"globalRef":true, "var":"g"}})j"},
        {"add", [](PrinterFixture& x) { return x.program.createAdd(x.a, x.i32(5), "x"); }, "add i32 %a, 5",
         R"j({"opcode":"add", "type":"i32", "src":[{"global":false, "var":"a"}, {"type":"i32", "const":5}]})j"},
        {"cmpslt types by the left operand", [](PrinterFixture& x) { return x.program.createCmpSLt(x.b, x.i64(-1)); }, "cmpslt i64 %b, -1",
         R"j({"opcode":"cmpslt", "type":"i64", "src":[{"global":false, "var":"b"}, {"type":"i64", "const":-1}]})j"},
        {"saddoverflow",
         [](PrinterFixture& x) {
             // The call below returns the id of the sum and writes that of the overflow flag
             // through the pointer. The variable is needed for the call, but the sum is what gets
             // printed.
             uint32_t overflow;
             return x.program.createSAddOverflow(x.a, x.i32(5), &overflow, "s");
         },
         "saddoverflow i32 %a, 5", R"j({"opcode":"saddoverflow", "type":"i32", "src":[{"global":false, "var":"a"}, {"type":"i32", "const":5}]})j"},
        {"overflowresult",
         [](PrinterFixture& x) {
             uint32_t overflow;
             // Here the flag is printed and not the product. It refers to the product as its
             // operand, so the s in the expected strings comes from the name given here.
             x.program.createUMulOverflow(x.b, x.b, &overflow, "s");
             return overflow;
         },
         "overflowresult %s", R"j({"opcode":"overflowresult", "src":[{"global":false, "var":"s"}]})j"},
        {"not", [](PrinterFixture& x) { return x.program.createNot(x.a, "n"); }, "not i32 %a", R"j({"opcode":"not", "type":"i32", "src":[{"global":false, "var":"a"}]})j"},
        {"isnull types by the operand", [](PrinterFixture& x) { return x.program.createIsNull(x.b); }, "isnull i64 %b",
         R"j({"opcode":"isnull", "type":"i64", "src":[{"global":false, "var":"b"}]})j"},
        {"zext", [](PrinterFixture& x) { return x.program.createZExt(x.a, IRTypeCode::Int64); }, "zext i64 %a", R"j({"opcode":"zext", "type":"i64", "src":[{"global":false, "var":"a"}]})j"},
        {"SExt", [](PrinterFixture& x) { return x.program.createSExt(x.a, IRTypeCode::Int64); }, "SExt i64 %a", R"j({"opcode":"SExt", "type":"i64", "src":[{"global":false, "var":"a"}]})j"},
        {"builddata128", [](PrinterFixture& x) { return x.program.createBuildData128(x.b, x.i64(7)); }, "builddata128 d128 %b i64 7",
         R"j({"opcode":"builddata128", "type":"d128", "src":[{"global":false, "var":"b"}, {"type":"i64", "const":7}]})j"},
        {"extractdata128 without its half in JSON", [](PrinterFixture& x) { return x.program.createExtractData128(x.f, 1); }, "extractdata128 i64 %f 1",
         R"j({"opcode":"extractdata128", "type":"i64", "src":[{"global":false, "var":"f"}]})j"},
        {"select", [](PrinterFixture& x) { return x.program.createSelect(x.e, x.a, x.i32(5)); }, "select i32 %e, %a, 5",
         R"j({"opcode":"select", "type":"i32", "condition":{"var":"e"}, "src":[{"global":false, "var":"a"}, {"type":"i32", "const":5}]})j"},
        {"load",
         [](PrinterFixture& x) {
             // Indices are passed as an array with a count, so a single one needs a variable whose
             // address can be taken. In the text they follow the pointer, each with its type; in
             // JSON they become "offsets", which stays as an empty list when there are none.
             uint32_t index = x.i32(5);
             return x.program.createLoad(int32, x.c, &index, 1);
         },
         "load int32 %c, i32 5", R"j({"opcode":"load", "type":"int32", "pointer":{"var":"c"}, "offsets":[{"type":"i32", "const":5}]})j"},
        {"getelementptr",
         [](PrinterFixture& x) {
             IRType members[] = {IRType(IRTypeKind::Int8), int64};
             uint32_t indices[] = {x.i32(0), x.i32(1)};
             // The type is printed as it was passed in, here the pointer to the struct, and not
             // the member that the indices lead to. Struct members are separated by blanks only.
             return x.program.createGetElementPtr(IRType::makeStruct(members, 2, false).pointerTo(), x.c, indices, 2);
         },
         "getelementptr { int8 int64 }* %c, i32 0, i32 1",
         R"j({"opcode":"getelementptr", "type":"{ int8 int64 }*", "pointer":{"var":"c"}, "offsets":[{"type":"i32", "const":0}, {"type":"i32", "const":1}]})j"},
        {"store", [](PrinterFixture& x) { return x.program.createStore(int32, x.a, x.c, nullptr, 0); }, "store int32 %a, %c",
         R"j({"opcode":"store", "type":"int32", "value":{"var":"a"}, "pointer":{"var":"c"}, "offsets":[]})j"},
        {"atomicstore with an index",
         [](PrinterFixture& x) {
             uint32_t index = x.i64(2);
             // The value comes before the pointer and the index. As a constant it prints with its
             // own type, "i32 5", although the int32 of the access already stands in front.
             return x.program.createAtomicStore(int32, x.i32(5), x.c, &index, 1);
         },
         "atomicstore int32 i32 5, %c, i64 2",
         R"j({"opcode":"atomicstore", "type":"int32", "value":{"type":"i32", "const":5}, "pointer":{"var":"c"}, "offsets":[{"type":"i64", "const":2}]})j"},
        {"atomicrmwadd", [](PrinterFixture& x) { return x.program.createAtomicRmwAdd(int64, x.b, x.c); }, "atomicrmwadd int64 %b, %c",
         R"j({"opcode":"atomicrmwadd", "type":"int64", "value":{"var":"b"}, "pointer":{"var":"c"}, "offsets":[]})j"},
        {"atomiccmpxchg",
         [](PrinterFixture& x) {
             uint32_t old;
             // The call returns the flag, which is named ok, while the record with all three
             // operands is the one handed out through old. Returning the flag would print a
             // different record.
             x.program.createAtomicCmpXchg(int64, x.b, x.i64(3), x.c, &old, "ok");
             return old;
         },
         "atomiccmpxchg int64 %b, i64 3, %c",
         R"j({"opcode":"atomiccmpxchg", "type":"int64", "expectedValue":{"var":"b"}, "newValue":{"type":"i64", "const":3}, "pointer":{"var":"c"}})j"},
        {"functionargument", [](PrinterFixture& x) { return x.b; }, "functionargument int64 1", R"j({"opcode":"functionargument", "type":"int64", "slot":1})j"},
        {"functionvar", [](PrinterFixture& x) { return x.program.createFunctionVar(x.function, IRType::makeArray(IRType(IRTypeKind::Int8), 16), "v"); }, "functionvar int8[16]",
         R"j({"opcode":"functionvar", "type":"int8[16]"})j"},
        {"phi",
         [](PrinterFixture& x) {
             // A phi is created with its number of pairs and filled afterwards by index. In the
             // text a comma separates value and block within a pair, and just a blank separates
             // the pairs.
             uint32_t phi = x.program.createPhi(IRTypeCode::Int32, 2, "p");
             x.program.setPhiIncoming(phi, 0, x.a, x.thenBlock);
             x.program.setPhiIncoming(phi, 1, x.i32(5), x.elseBlock);
             return phi;
         },
         "phi i32 [%a, %then i32 5, %else]",
         R"j({"opcode":"phi", "type":"i32", "incoming":[{"value":{"var":"a"}, "block":"then"}, {"value":{"type":"i32", "const":5}, "block":"else"}]})j"},
        {"phi without incoming pairs", [](PrinterFixture& x) { return x.program.createPhi(IRTypeCode::Double, 0); }, "phi double []",
         R"j({"opcode":"phi", "type":"double", "incoming":[]})j"},
        {"br", [](PrinterFixture& x) { return x.program.createBr(x.thenBlock); }, "br %then", R"j({"opcode":"br", "target":"then"})j"},
        {"condbr", [](PrinterFixture& x) { return x.program.createCondBr(x.e, x.thenBlock, x.elseBlock); }, "condbr %e %then %else",
         R"j({"opcode":"condbr", "condition":{"var":"e"}, "targetTrue":"then", "targetFalse":"else"})j"},
        {"checkedsadd", [](PrinterFixture& x) { return x.program.createCheckedSAdd(x.a, x.i32(5), x.thenBlock, x.elseBlock); }, "checkedsadd i32 %a, 5 %then %else",
         R"j({"opcode":"checkedsadd", "type":"i32", "src":[{"global":false, "var":"a"}, {"type":"i32", "const":5}], "targetSuccess":"then", "targetFailure":"else"})j"},
        {"switch",
         [](PrinterFixture& x) {
             IRProgram::SwitchCase cases[] = {{x.i32(1), x.thenBlock}, {x.i32(2), x.elseBlock}};
             // The default target is passed last but printed right after the value, as %entry,
             // ahead of the cases.
             return x.program.createSwitch(x.a, cases, 2, x.entry);
         },
         "switch %a, %entry [i32 1, %then i32 2, %else]",
         R"j({"opcode":"switch", "value":{"var":"a"}, "targetElse":"entry", "cases":[{"case":{"type":"i32", "const":1}, "target":"then"}, {"case":{"type":"i32", "const":2}, "target":"else"}]})j"},
        {"return of a constant", [](PrinterFixture& x) { return x.program.createReturn(x.i32(5)); }, "return 5", R"j({"opcode":"return", "value":{"type":"i32", "const":5}})j"},
        {"return of a header-pointer pair", [](PrinterFixture& x) { return x.program.createReturn(x.program.createHeaderPtrPair(7, x.global)); }, "return {7,global %g}",
         R"j({"opcode":"return", "value":{"header":7, "globalRef":{"globalRef":true, "var":"g"}}})j"},
        {"resume", [](PrinterFixture& x) { return x.program.createResume(x.c); }, "resume %c", R"j({"opcode":"resume", "value":{"var":"c"}})j"},
        {"return void", [](PrinterFixture& x) { return x.program.createReturnVoid(); }, "return void", R"j({"opcode":"return void"})j"},
        {"unreachable", [](PrinterFixture& x) { return x.program.createUnreachable(); }, "unreachable", R"j({"opcode":"unreachable"})j"},
        {"call",
         [](PrinterFixture& x) {
             uint32_t arguments[] = {x.a, x.i64(7)};
             // The constant argument prints with its own type, as the i32 after the opcode is the
             // result type of the callee.
             return x.program.createCall(x.callee, arguments, 2);
         },
         "call i32 g (%a, i64 7)", R"j({"opcode":"call", "type":"i32", "fun":"g", "args":[{"global":false, "var":"a"}, {"type":"i64", "const":7}]})j"},
        {"call of a mangled name",
         [](PrinterFixture& x) {
             // The name demangles to talvo::foo(), which brings its own parentheses; the second
             // pair in the expected text is the empty argument list. A default IRType prints as
             // void.
             uint32_t function = x.program.createFunction("_ZN5talvo3fooEv", IRType(), nullptr, 0, 1, nullptr, nullptr, 0);
             return x.program.createCall(function, nullptr, 0);
         },
         "call void talvo::foo() ()", R"j({"opcode":"call", "type":"void", "fun":"talvo::foo()", "args":[]})j"},
        {"call builtin memcpy",
         [](PrinterFixture& x) {
             // A global among the arguments is marked in both forms, by "global %g" and by
             // "global":true. Builtin number 2, in the last case, has no name to print: the text
             // then has two blanks in a row, and the JSON has no "fun" member.
             uint32_t arguments[] = {x.c, x.global, x.i64(2)};
             return x.program.createCallBuiltin(IRProgram::Memcpy, arguments, 3);
         },
         "call builtin void memcpy (%c, global %g, i64 2)",
         R"j({"opcode":"call builtin", "type":"void", "fun":"memcpy", "args":[{"global":false, "var":"c"}, {"global":true, "var":"g"}, {"type":"i64", "const":2}]})j"},
        {"call builtin memset", [](PrinterFixture& x) { return x.program.createCallBuiltin(IRProgram::Memset, &x.c, 1); }, "call builtin void memset (%c)",
         R"j({"opcode":"call builtin", "type":"void", "fun":"memset", "args":[{"global":false, "var":"c"}]})j"},
        {"call builtin of an unknown number", [](PrinterFixture& x) { return x.program.createCallBuiltin(2, nullptr, 0); }, "call builtin void  ()",
         R"j({"opcode":"call builtin", "type":"void", "args":[]})j"},
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh fixture per case keeps the names and ids of one case from affecting the next, as
        // some cases ask for the same name, such as s.
        PrinterFixture x;
        uint32_t id = testCase.build(x);
        EXPECT_EQ(textOf(x.program, id), testCase.text);
        EXPECT_EQ(jsonOf(x.program, id), testCase.json);
    }
}
//---------------------------------------------------------------------------
TEST(IRPrinter, Constants) {
    struct Case {
        const char* name;
        std::function<uint32_t(IRProgram&)> build;
        const char* text;
        const char* json;
    };
    // Integers print signed after sign extension from their width, but the halves of a d128 print
    // unsigned, so ~0 gives 18446744073709551615. Pointers are hex in the text, apart from a plain
    // 0, and decimal in JSON, which has no hex numbers. The smallest i32 is written as -2147483647
    // - 1, since the literal 2147483648 does not fit an int and the minus applies only afterwards.
    const Case cases[] = {
        {"true", [](IRProgram& p) { return p.constBool(true); }, "bool true", R"j({"type":"bool", "const":true})j"},
        {"false", [](IRProgram& p) { return p.constBool(false); }, "bool false", R"j({"type":"bool", "const":false})j"},
        {"i8 sign-extended", [](IRProgram& p) { return p.constInt8(-1); }, "i8 -1", R"j({"type":"i8", "const":-1})j"},
        {"i16 sign-extended", [](IRProgram& p) { return p.constInt16(-300); }, "i16 -300", R"j({"type":"i16", "const":-300})j"},
        {"i32", [](IRProgram& p) { return p.constInt32(-2147483647 - 1); }, "i32 -2147483648", R"j({"type":"i32", "const":-2147483648})j"},
        {"i64", [](IRProgram& p) { return p.constInt64(-9000000000); }, "i64 -9000000000", R"j({"type":"i64", "const":-9000000000})j"},
        {"d128 low half first", [](IRProgram& p) { return p.constData128(1, 2); }, "d128 {1,2}", R"j({"type":"d128", "const":[1, 2]})j"},
        {"d128 halves unsigned", [](IRProgram& p) { return p.constData128(~uint64_t(0), 0); }, "d128 {18446744073709551615,0}",
         R"j({"type":"d128", "const":[18446744073709551615, 0]})j"},
        {"double", [](IRProgram& p) { return p.constDouble(1.5); }, "double 1.5", R"j({"type":"double", "const":1.5})j"},
        {"null pointer", [](IRProgram& p) { return p.constPointer(0); }, "ptr 0", R"j({"type":"ptr", "const":0})j"},
        {"pointer", [](IRProgram& p) { return p.constPointer(255); }, "ptr 0xff", R"j({"type":"ptr", "const":255})j"},
        {"void",
         [](IRProgram& p) {
             // These six bytes are the whole fixed part of the record, and a void constant has no
             // payload after it, hence the null pointer and the length 0. The text still has the
             // blank after the type, while JSON writes null.
             const uint8_t header[6] = {};
             return p.internConstant(header, nullptr, 0);
         },
         "void ", R"j({"type":"void", "const":null})j"},
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        IRProgram program(true);
        uint32_t id = testCase.build(program);
        EXPECT_EQ(textOf(program, id), testCase.text);
        EXPECT_EQ(jsonOf(program, id), testCase.json);
    }
}
//---------------------------------------------------------------------------
TEST(IRPrinter, MaskedPointers) {
    PrinterFixture x;
    IRProgram& program = x.program;
    // Masking replaces the address by 1 whatever it was, null included. Masked output thus does
    // not depend on where objects lie in memory, but it does not show either whether a pointer was
    // null.
    for (uint64_t address : {uint64_t(0), uint64_t(255)}) {
        SCOPED_TRACE(address);
        uint32_t pointer = program.constPointer(address);
        EXPECT_EQ(textOf(program, pointer, true), "ptr 0x1");
        EXPECT_EQ(jsonOf(program, pointer, true), R"j({"type":"ptr", "const":1})j");
        // Operands are masked as well; other constants are not affected
        uint32_t store = program.createStore(int64, program.constInt64(255), pointer, nullptr, 0);
        // The int64 255 stays although it equals the second address, since masking goes by the
        // type of the constant and not by its value.
        EXPECT_EQ(textOf(program, store, true), "store int64 i64 255, ptr 0x1");
        EXPECT_EQ(jsonOf(program, store, true), R"j({"opcode":"store", "type":"int64", "value":{"type":"i64", "const":255}, "pointer":{"type":"ptr", "const":1}, "offsets":[]})j");
    }
    uint32_t store = program.createStore(int64, program.constInt64(1), program.constPointer(255), nullptr, 0);
    EXPECT_EQ(textOf(program, store, false), "store int64 i64 1, ptr 0xff");
}
//---------------------------------------------------------------------------
TEST(IRPrinter, UnnamedValuesAndBlocksByNumber) {
    // With names off, the names passed by the fixture and to createAdd below do not show up, and
    // the ids take their place.
    PrinterFixture x(false);
    IRProgram& program = x.program;
    uint32_t sum = program.createAdd(x.a, x.a, "sum");
    uint32_t branch = program.createCondBr(program.createCmpEq(sum, x.a), x.thenBlock, x.elseBlock);
    uint32_t store = program.createStore(bytePointer, x.global, x.c, nullptr, 0);
    // Ids depend on what was created before, so the expected strings are put together from the
    // actual ones. In JSON they are numbers without quotes, unlike names.
    std::string a = std::to_string(x.a), g = std::to_string(x.global);
    EXPECT_EQ(textOf(program, sum), "add i32 %" + a + ", %" + a);
    EXPECT_EQ(jsonOf(program, sum), R"j({"opcode":"add", "type":"i32", "src":[{"global":false, "var":)j" + a + R"j(}, {"global":false, "var":)j" + a + "}]}");
    // The comparison was created inside the call to createCondBr, so its id is read back from the
    // branch record, where the condition is the word at byte 6.
    uint32_t compare = IRInstruction::word(program.record(branch), 6);
    EXPECT_EQ(textOf(program, branch), "condbr %" + std::to_string(compare) + " %" + std::to_string(x.thenBlock) + " %" + std::to_string(x.elseBlock));
    EXPECT_EQ(jsonOf(program, branch), R"j({"opcode":"condbr", "condition":{"var":)j" + std::to_string(compare) + R"j(}, "targetTrue":)j" + std::to_string(x.thenBlock) +
                                            R"j(, "targetFalse":)j" + std::to_string(x.elseBlock) + "}");
    // The global keeps the word "global" in front of its number in the text, and "globalRef" in
    // JSON, so it remains distinct from a local value.
    EXPECT_EQ(textOf(program, store), "store int8* global %" + g + ", %" + std::to_string(x.c));
    EXPECT_EQ(jsonOf(program, store), R"j({"opcode":"store", "type":"int8*", "value":{"globalRef":true, "var":)j" + g + R"j(}, "pointer":{"var":)j" + std::to_string(x.c) +
                                          R"j(}, "offsets":[]})j");
}
//---------------------------------------------------------------------------
TEST(IRPrinter, Colors) {
    PrinterFixture x;
    IRProgram& program = x.program;
    uint32_t five = x.i32(5);
    // Each coloured piece is followed by a reset, while blanks and commas stay outside. Value
    // names use the reset sequence as their colour, so it stands on both sides of %a.
    EXPECT_EQ(coloredTextOf(program, program.createAdd(x.a, five)), green + "add" + reset + " " + yellow + "i32" + reset + " " + reset + "%a" + reset + ", " + magenta + "5" + reset);
    EXPECT_EQ(coloredTextOf(program, five), yellow + "i32" + reset + " " + magenta + "5" + reset);
    EXPECT_EQ(coloredTextOf(program, program.createBr(x.thenBlock)), red + "br" + reset + " " + blue + "%then" + reset);
    // Checked arithmetic has the colour of computing opcodes, calls that of control flow
    EXPECT_EQ(coloredTextOf(program, program.createCheckedSMul(x.a, x.a, x.thenBlock, x.elseBlock)),
              green + "checkedsmul" + reset + " " + yellow + "i32" + reset + " " + reset + "%a" + reset + ", " + reset + "%a" + reset + " " + blue + "%then" + reset + " " + blue +
                  "%else" + reset);
    uint32_t arguments[] = {x.a, x.b};
    EXPECT_EQ(coloredTextOf(program, program.createCall(x.callee, arguments, 2)),
              red + "call" + reset + " " + yellow + "i32" + reset + " " + blue + "g" + reset + " (" + reset + "%a" + reset + ", " + reset + "%b" + reset + ")");
    EXPECT_EQ(coloredTextOf(program, program.createLoad(int32, x.c, nullptr, 0)), green + "load" + reset + " " + yellow + "int32" + reset + " " + reset + "%c" + reset);
    // The word "global" belongs to the same piece as the name, so no sequence comes between them.
    EXPECT_EQ(coloredTextOf(program, program.createStore(bytePointer, x.global, x.c, nullptr, 0)),
              green + "store" + reset + " " + yellow + "int8*" + reset + " " + reset + "global %g" + reset + ", " + reset + "%c" + reset);
}
//---------------------------------------------------------------------------
TEST(IRPrinter, UnknownOpcodeWritesNothing) {
    IRProgram program(true);
    uint32_t id = program.constInt32(1);
    // Overwrites the opcode byte of a valid constant with 81, the first number past the opcode
    // table; the rest of the record stays intact.
    program.record(id)[0] = 81;
    EXPECT_EQ(textOf(program, id), "");
    // The braces come from jsonOf itself, so {} means that no member was written.
    EXPECT_EQ(jsonOf(program, id), "{}");
}
//---------------------------------------------------------------------------
TEST(IRPrinter, DemangleOnlySymbolNames) {
    EXPECT_EQ(demangleFunctionName("_ZN5talvo3fooEv"), "talvo::foo()");
    // A plain name stays, even where the demangler would read it as a type
    EXPECT_EQ(demangleFunctionName("f"), "f");
    // In the mangling scheme "i" stands for int and "f" for float, so a function called i would
    // turn into int if it were demangled. The missing _Z prefix marks it as a plain name.
    EXPECT_EQ(demangleFunctionName("i"), "i");
    // The prefix alone is not enough: a name that fails to demangle comes back unchanged.
    EXPECT_EQ(demangleFunctionName("_Zbroken"), "_Zbroken");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Adds corpus cases in which generated code calls plain C++ functions, to check that arguments,
 * results and exceptions cross that border unchanged. A descriptor pairs a C++ function with the
 * IR types that generated code sees, and callRuntime emits a call through it. Each builder creates
 * an EntryFunction, emits its calls, ends with returnResult and returns the function id; the runs
 * then give the inputs and the expected result, mostly through the scratch buffer. Several
 * expected values come from calling the same C++ functions directly, so changing such a function
 * moves both sides together, while the literal ones must be adapted by hand. The marker is the one
 * mutable global, and the threaded case counts its calls in the runner's result cell.
 */
#include "cts/backend/BackendCorpusBuilders.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "infra/util/RuntimeException.hpp"
#include <cstdint>
#include <string>
#include <tuple>
//---------------------------------------------------------------------------
// Calls of run-time functions of many C signatures (register and stack
// arguments, 8- and 16-bit and bool arguments, 16-byte values), exceptions
// that leave generated code, and one function run by several threads at once
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A 16-byte value as C passes it: two integer words
struct Words {
    // This must stay the first word: the cases treat half 0 of an IR 16-byte value as low and half
    // 1 as high.
    uint64_t low;
    uint64_t high;
};
//---------------------------------------------------------------------------
// The run-time functions of the cases. Some take 32-bit parameters where the
// IR declares 8, 16 or 1 bits, to observe the extension of the caller.

int64_t readPlusOne(const int64_t* p) { return *p + 1; }
void subtractInto(int64_t* target, const int64_t* a, const int64_t* b) { *target = *a - *b; }
// Not symmetric, so exchanged arguments show: (5, 20) gives -5, but (20, 5) would give 55. The
// arithmetic is 32-bit signed, so inputs must keep a * 3 - b within that range.
int32_t tripleMinus(int32_t a, int32_t b) { return a * 3 - b; }
double scaleAdd(double x, double y) { return x * y + 0.5; }
// The halves use different operations, so a mix-up of low and high words changes the result.
Words combine(Words a, Words b) { return {a.low + b.low, a.high ^ b.high}; }
bool sameWord(const uint64_t* a, const uint64_t* b) { return *a == *b; }
void weigh(int64_t* target, int64_t a, int64_t b, int64_t c) { *target = a - 2 * b + 3 * c; }
// Wider parameters than the declared int8 make a wrong extension visible: the byte 0x80 must
// arrive as -128, and a zero-extending caller would store 128.
void observeBytes(int64_t* target, int32_t a, int32_t b) {
    target[0] = a;
    target[1] = b;
}
void observeShort(int64_t* target, int32_t a) { *target = a; }
// Stores the full 32 bits received, so anything the caller leaves above bit 0 of the bool ends up
// in the target word.
void observeFlag(uint64_t* target, uint32_t flag) { *target = flag; }
int8_t lowByte(const int64_t* p) { return static_cast<int8_t>(*p); }
// The high half of a is ignored. Since a.low is unsigned, the sum wraps in 64 bits before the cast
// keeps its low 16 bits.
int16_t mixShort(Words a, int64_t b, const int64_t* c) { return static_cast<int16_t>(a.low + b + *c); }
// Every term has its own weight, so a lost or exchanged argument changes the sum. With the six
// integer argument registers of the x86-64 System V convention, f, g and h travel on the stack.
void manyArguments(int64_t* target, const int64_t* a, int64_t b, const int64_t* c, const int64_t* d, int64_t e, const int64_t* f, int32_t g, bool h) { *target = *a + b * 2 + *c * 3 + *d * 5 + e * 7 + *f * 11 + g * 13 + (h ? 17 : 0); }
// The 16-byte value takes two registers, so under x86-64 System V b, c, d and e fill the other
// four and f goes to the stack. The flags add 1 and 2 and can thus be told apart in the low word.
Words stackPair(Words a, bool b, bool c, int64_t d, const int64_t* e, const int64_t* f) { return {a.low + (b ? 1 : 0) + (c ? 2 : 0) + d + *e, a.high ^ static_cast<uint64_t>(*f)}; }
/// The marker of setMarker and takeMarker; only the case's single thread uses it
int64_t marker = 0;
void setMarker() { marker = 42; }
// Clears the marker while reading it, so a later run cannot pass on the value an earlier one left
// behind.
int64_t takeMarker() {
    int64_t result = marker;
    marker = 0;
    return result;
}
// Code 0 returns normally, which lets one generated function serve both the failing and the
// succeeding runs.
void raiseState(int32_t code) {
    if (code) throw RuntimeException(code, "corpus error");
}
// The cast truncates towards zero after the scaling by 10, so x = -2.25 contributes -22. The
// integer part is summed in 32 bits and needs small inputs.
int64_t mixIntegersAndDouble(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, double x) { return a + 2 * b + 3 * c + 4 * d + 5 * e + static_cast<int64_t>(x * 10); }
// Results wider than the IR result type: the bits above it are undefined for the caller
uint64_t dirtyBool(const uint64_t* p) { return 0xABCDEF0012345600 | (*p & 1); }
// For an input byte 0x81 this returns 0xABCDEF0012345681. A caller that extends from more than 8
// bits picks up part of the pattern instead of getting -127.
uint64_t dirtyByte(const uint64_t* p) { return 0xABCDEF0012345600 | (*p & 0xFF); }
uint64_t dirtyShort(Words, int64_t, const uint64_t* p) { return 0xABCDEF0012340000 | (*p & 0xFFFF); }
// The cast to unsigned matters for negative x: a signed value would be sign-extended to 64 bits,
// and the OR would turn the upper half into ones, which looks exactly like a correct extension.
uint64_t dirtyInt(int32_t x) { return 0xABCDEF0000000000 | static_cast<uint32_t>(x); }
// Run-time functions under the names of C library functions, with other
// results: a backend must call them, never treat them as the library's
double libSqrt(double x) { return x - 1; }
// Keeps the sign, so -2.0 gives -6.0 where the library's fabs gives 2.0.
double libFabs(double x) { return x * 3; }
double libFloor(double x) { return x + 0.25; }
double libCeil(double x) { return x - 0.25; }
double libExp(double x) { return x * 10; }
double libLog(double x) { return -x; }
double libPow(double x, double y) { return x - y; }
double libFmod(double x, double y) { return x + y; }
// Defined for INT32_MIN too, where it gives -2147483641; the library's abs has no representable
// result there.
int32_t libAbs(int32_t x) { return x + 7; }
//---------------------------------------------------------------------------
const IRType pointer = pointerType();
// Both types must stay above the descriptors, which use them in their initialisers:
// namespace-scope objects of one file are initialised from top to bottom.
const IRType data128 = data128Type();
//---------------------------------------------------------------------------
/// The descriptors; a letter per signature entry, result first ("d": two words, "s": sign-extended, "z": zero-extended)
const RuntimeFunctionDescriptor readPlusOneDescriptor = RuntimeFunctionDescriptor::describe("readPlusOne", "  ", &readPlusOne, 0, {int64Type, pointer});
// The string and the type list have the same length, one entry for the result and one per
// parameter. IRType() in first place declares that there is no result.
const RuntimeFunctionDescriptor subtractIntoDescriptor = RuntimeFunctionDescriptor::describe("subtractInto", "    ", &subtractInto, 0, {IRType(), pointer, pointer, pointer});
const RuntimeFunctionDescriptor tripleMinusDescriptor = RuntimeFunctionDescriptor::describe("tripleMinus", "   ", &tripleMinus, 0, {int32Type, int32Type, int32Type});
const RuntimeFunctionDescriptor scaleAddDescriptor = RuntimeFunctionDescriptor::describe("scaleAdd", "   ", &scaleAdd, 0, {doubleType, doubleType, doubleType});
// The letter d marks the 16-byte arguments; the 16-byte result has a blank and is described by its
// IR type alone.
const RuntimeFunctionDescriptor combineDescriptor = RuntimeFunctionDescriptor::describe("combine", " dd", &combine, 0, {data128, data128, data128});
const RuntimeFunctionDescriptor sameWordDescriptor = RuntimeFunctionDescriptor::describe("sameWord", "   ", &sameWord, 0, {boolType, pointer, pointer});
const RuntimeFunctionDescriptor weighDescriptor = RuntimeFunctionDescriptor::describe("weigh", "     ", &weigh, 0, {IRType(), pointer, int64Type, int64Type, int64Type});
const RuntimeFunctionDescriptor observeBytesDescriptor = RuntimeFunctionDescriptor::describe("observeBytes", "  ss", &observeBytes, 0, {IRType(), pointer, int8Type, int8Type});
const RuntimeFunctionDescriptor observeShortDescriptor = RuntimeFunctionDescriptor::describe("observeShort", "  s", &observeShort, 0, {IRType(), pointer, int16Type});
const RuntimeFunctionDescriptor observeFlagDescriptor = RuntimeFunctionDescriptor::describe("observeFlag", "  z", &observeFlag, 0, {IRType(), pointer, boolType});
// The small result carries no extension letter, so generated code must extend it itself before
// using it in wider arithmetic.
const RuntimeFunctionDescriptor lowByteDescriptor = RuntimeFunctionDescriptor::describe("lowByte", "  ", &lowByte, 0, {int8Type, pointer});
const RuntimeFunctionDescriptor mixShortDescriptor = RuntimeFunctionDescriptor::describe("mixShort", " d  ", &mixShort, 0, {int16Type, data128, int64Type, pointer});
const RuntimeFunctionDescriptor manyArgumentsDescriptor = RuntimeFunctionDescriptor::describe("manyArguments", "         z", &manyArguments, 0, {IRType(), pointer, pointer, int64Type, pointer, pointer, int64Type, pointer, int32Type, boolType});
const RuntimeFunctionDescriptor stackPairDescriptor = RuntimeFunctionDescriptor::describe("stackPair", " dzz   ", &stackPair, 0, {data128, data128, boolType, boolType, int64Type, pointer, pointer});
const RuntimeFunctionDescriptor setMarkerDescriptor = RuntimeFunctionDescriptor::describe("setMarker", " ", &setMarker, 0, {IRType()});
const RuntimeFunctionDescriptor takeMarkerDescriptor = RuntimeFunctionDescriptor::describe("takeMarker", " ", &takeMarker, 0, {int64Type});
const RuntimeFunctionDescriptor raiseStateDescriptor = RuntimeFunctionDescriptor::describe("raiseState", "  ", &raiseState, 0, {IRType(), int32Type});
const RuntimeFunctionDescriptor mixIntegersAndDoubleDescriptor = RuntimeFunctionDescriptor::describe("mixIntegersAndDouble", "       ", &mixIntegersAndDouble, 0, {int64Type, int32Type, int32Type, int32Type, int32Type, int32Type, doubleType});
const RuntimeFunctionDescriptor dirtyBoolDescriptor = RuntimeFunctionDescriptor::describe("dirtyBool", "  ", &dirtyBool, 0, {boolType, pointer});
const RuntimeFunctionDescriptor dirtyByteDescriptor = RuntimeFunctionDescriptor::describe("dirtyByte", "  ", &dirtyByte, 0, {int8Type, pointer});
const RuntimeFunctionDescriptor dirtyShortDescriptor = RuntimeFunctionDescriptor::describe("dirtyShort", " d  ", &dirtyShort, 0, {int16Type, data128, int64Type, pointer});
const RuntimeFunctionDescriptor dirtyIntDescriptor = RuntimeFunctionDescriptor::describe("dirtyInt", "  ", &dirtyInt, 0, {int32Type, int32Type});
// The descriptor has the library's name but the address of the function above, and a backend has
// to go by the address. ReadNone holds because these functions compute from their arguments alone
// and touch no memory.
const RuntimeFunctionDescriptor libSqrtDescriptor = RuntimeFunctionDescriptor::describe("sqrt", "  ", &libSqrt, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType});
const RuntimeFunctionDescriptor libFabsDescriptor = RuntimeFunctionDescriptor::describe("fabs", "  ", &libFabs, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType});
const RuntimeFunctionDescriptor libFloorDescriptor = RuntimeFunctionDescriptor::describe("floor", "  ", &libFloor, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType});
const RuntimeFunctionDescriptor libCeilDescriptor = RuntimeFunctionDescriptor::describe("ceil", "  ", &libCeil, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType});
const RuntimeFunctionDescriptor libExpDescriptor = RuntimeFunctionDescriptor::describe("exp", "  ", &libExp, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType});
const RuntimeFunctionDescriptor libLogDescriptor = RuntimeFunctionDescriptor::describe("log", "  ", &libLog, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType});
const RuntimeFunctionDescriptor libPowDescriptor = RuntimeFunctionDescriptor::describe("pow", "   ", &libPow, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType, doubleType});
const RuntimeFunctionDescriptor libFmodDescriptor = RuntimeFunctionDescriptor::describe("fmod", "   ", &libFmod, RuntimeFunctionDescriptor::ReadNone, {doubleType, doubleType, doubleType});
const RuntimeFunctionDescriptor libAbsDescriptor = RuntimeFunctionDescriptor::describe("abs", "  ", &libAbs, RuntimeFunctionDescriptor::ReadNone, {int32Type, int32Type});
//---------------------------------------------------------------------------
/// Calls a run-time function through its descriptor
uint32_t callRuntime(CorpusFunction& f, const RuntimeFunctionDescriptor& descriptor, std::initializer_list<uint32_t> arguments)
// As generated code calls the server's functions
{
    // The ids must follow the order of the C parameters, with the IR types the descriptor lists
    // after the result. For functions without result the callers ignore the returned id.
    return f.codegen().callRuntime(descriptor, arguments.begin(), static_cast<uint32_t>(arguments.size()));
}
//---------------------------------------------------------------------------
/// The address of word index of the scratch buffer given as argument
uint32_t wordAddress(CorpusFunction& f, uint32_t argument, int32_t index)
// A constant element index
{
    // Counts in 64-bit elements, so index 2 is byte offset 16. It yields the address without
    // reading memory.
    return f.pointer(argument).elementAt(index, int64Type).id;
}
//---------------------------------------------------------------------------
/// Loads word index of the scratch buffer given as argument
uint32_t loadWord(CorpusFunction& f, uint32_t argument, int32_t index)
// A constant element index
{
    // The load is emitted at the current insertion point, so a word that a run-time function
    // writes has to be loaded after that call.
    return f.pointer(argument).loadAt(index, int64Type);
}
//---------------------------------------------------------------------------
/// Calls with pointer, integer, double and 16-byte arguments and results, all in registers
void addRegisterCalls(std::vector<CorpusCase>& cases)
// One case per C signature
{
    // The case starts without builder and runs, which are filled in below. It is moved into the
    // corpus at the end and must not be used after that.
    CorpusCase readCase{"native_i64_p", nullptr, CallSignature::Unary64, {}};
    readCase.build = [](CorpusBuild& build) {
        // Naming the parameter type replaces the default i64, so the argument can be passed where
        // a descriptor expects a pointer.
        EntryFunction f(build, CallSignature::Unary64, {pointer});
        f.returnResult(callRuntime(f, readPlusOneDescriptor, {f.argument(0).id}));
        return f.id();
    };
    // The second run reads all ones, which is -1, and expects 0. The nullptr says that no
    // exception is expected, and without a last list the buffer is not checked afterwards.
    readCase.runs = {{{scratchArgument}, 42, nullptr, {41}}, {{scratchArgument}, 0, nullptr, {~uint64_t(0)}}};
    cases.push_back(std::move(readCase));

    CorpusCase subtractCase{"native_v_ppp", nullptr, CallSignature::Update, {}};
    subtractCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Update, {pointer});
        // The target comes first, as in the C signature: word 2 receives word 0 minus word 1, so
        // 50 and 8 leave 42 there.
        callRuntime(f, subtractIntoDescriptor, {wordAddress(f, 0, 2), f.argument(0).id, wordAddress(f, 0, 1)});
        // Reads back what the callee wrote, so the load must follow the call; before it, word 2
        // still holds 0.
        f.returnResult(loadWord(f, 0, 2));
        return f.id();
    };
    subtractCase.runs = {{{scratchArgument}, 42, nullptr, {50, 8}, {50, 8, 42}}, {{scratchArgument}, uint64_t(-3), nullptr, {0, 3}, {0, 3, uint64_t(-3)}}};
    cases.push_back(std::move(subtractCase));

    CorpusCase tripleCase{"native_i32_i32i32", nullptr, CallSignature::Comparator, {}};
    tripleCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Comparator);
        f.returnResult(callRuntime(f, tripleMinusDescriptor, {f.argumentAs(0, IRTypeCode::Int32), f.argumentAs(1, IRTypeCode::Int32)}));
        return f.id();
    };
    // The results are sign-extended to 64 bits for this signature: -4 * 3 - 3 is expected as the
    // 64-bit pattern of -15, not as a zero-extended 32-bit value.
    tripleCase.runs = {{{5, 20}, signedResult32(-5)}, {{uint64_t(-4), 3}, signedResult32(-15)}, {{100, 1}, 299}};
    cases.push_back(std::move(tripleCase));

    CorpusCase doubleCase{"native_d_dd", nullptr, CallSignature::Unary64, {}};
    doubleCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64, {pointer});
        // The doubles come from the scratch buffer as raw bits, so they reach the call as
        // floating-point values although the entry function itself gets just a pointer.
        f.returnResult(callRuntime(f, scaleAddDescriptor, {f.pointer(0).loadAt(0, doubleType), f.pointer(0).loadAt(1, doubleType)}));
        return f.id();
    };
    // The products are 6.0, -0.5 and an overflow, so the results are 6.5, 0.0 and infinity. They
    // are compared as bit patterns, which infinity passes like any other value.
    for (auto [x, y] : {std::pair{1.5, 4.0}, {-2.0, 0.25}, {1e200, 1e200}}) doubleCase.runs.push_back({{scratchArgument}, doubleBits(scaleAdd(x, y)), nullptr, {doubleBits(x), doubleBits(y)}});
    cases.push_back(std::move(doubleCase));

    CorpusCase pairCase{"native_d128_d128d128", nullptr, CallSignature::Update, {}};
    pairCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Update, {pointer});
        IRPtr p = f.pointer(0);
        // The operands are words 0 and 1 and words 2 and 3; the element index counts words even
        // though the load then takes 16 bytes.
        uint32_t result = callRuntime(f, combineDescriptor, {p.load(data128), p.elementAt(2, int64Type).load(data128)});
        p.elementAt(4, int64Type).store(data128, IRValue(&f.codegen(), result));
        // Returns the low half, 10 + 20 = 30. The high half, 0xF0 ^ 0x0F = 0xFF, is checked
        // through word 5 of the buffer.
        f.returnResult(f.program().createExtractData128(result, 0));
        return f.id();
    };
    pairCase.runs = {{{scratchArgument}, 30, nullptr, {10, 0xF0, 20, 0x0F}, {10, 0xF0, 20, 0x0F, 30, 0xFF}}};
    cases.push_back(std::move(pairCase));

    CorpusCase compareCase{"native_i1_pp", nullptr, CallSignature::PlanStep, {}};
    compareCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::PlanStep, {pointer});
        f.returnResult(callRuntime(f, sameWordDescriptor, {f.argument(0).id, wordAddress(f, 0, 1)}));
        return f.id();
    };
    compareCase.runs = {{{scratchArgument, 0}, 1, nullptr, {7, 7}}, {{scratchArgument, 0}, 0, nullptr, {7, 8}}};
    cases.push_back(std::move(compareCase));

    CorpusCase weighCase{"native_v_pi64i64i64", nullptr, CallSignature::Sort, {}};
    weighCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointer});
        callRuntime(f, weighDescriptor, {f.argument(0).id, f.argument(1).id, f.argument(2).id, f.argument(3).id});
        f.returnResult(loadWord(f, 0, 0));
        return f.id();
    };
    // 10 - 2 * 20 + 3 * 30 is 60. The second run isolates b and goes negative, so the weight and
    // the sign are both checked.
    weighCase.runs = {{{scratchArgument, 10, 20, 30}, 60}, {{scratchArgument, 0, 1, 0}, uint64_t(-2)}};
    cases.push_back(std::move(weighCase));

    CorpusCase markerCase{"native_no_arguments", nullptr, CallSignature::Void, {}};
    markerCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Void);
        // The two calls share the marker and take no arguments, so nothing in the IR links them: a
        // backend that drops or reorders them makes the second return 0.
        callRuntime(f, setMarkerDescriptor, {});
        f.returnResult(callRuntime(f, takeMarkerDescriptor, {}));
        return f.id();
    };
    markerCase.runs = {{{}, 42}, {{}, 42}};
    cases.push_back(std::move(markerCase));
}
//---------------------------------------------------------------------------
/// Arguments and results of 8, 16 and 1 bits, which the caller extends
void addSmallIntegerCalls(std::vector<CorpusCase>& cases)
// The run-time functions see 32-bit values
{
    // (scratch, x): bytes 0 and 1 of x as signed 8 bits, bytes 2 and 3 as signed 16 bits, bit 0 as bool
    CorpusCase arguments{"native_small_arguments", nullptr, CallSignature::HashTrie, {}};
    arguments.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::HashTrie, {pointer});
        IRProgram& program = f.program();
        uint32_t x = f.argument(1).id;
        // Shifts the wanted bits down and truncates to the small type. The extension is left to
        // the call, since that is what the case tests.
        auto byteAt = [&](int32_t shift, IRTypeCode code) { return program.createTrunc(program.createLShr(x, program.constInt32(shift)), code); };
        callRuntime(f, observeBytesDescriptor, {f.argument(0).id, byteAt(0, IRTypeCode::Int8), byteAt(8, IRTypeCode::Int8)});
        callRuntime(f, observeShortDescriptor, {wordAddress(f, 0, 2), byteAt(16, IRTypeCode::Int16)});
        // Takes bit 0 of x instead of testing for nonzero: 0x7F7F7F7E is nonzero but must give the
        // flag 0.
        callRuntime(f, observeFlagDescriptor, {wordAddress(f, 0, 3), f.argumentAs(1, IRTypeCode::Bool)});
        // The return value is fixed; what the callees saw is checked through the buffer image
        // after the call.
        f.returnResult(program.constInt64(0));
        return f.id();
    };
    // In 0x800080FF the bytes 0xFF and 0x80 are -1 and -128, the upper half 0x8000 is -32768 and
    // bit 0 is 1. The second input has the sign bits clear and gives 126, 127, 32639 and 0.
    arguments.runs = {{{scratchArgument, 0x800080FF}, 0, nullptr, {}, {uint64_t(-1), uint64_t(-128), uint64_t(-32768), 1}},
                      {{scratchArgument, 0x7F7F7F7E}, 0, nullptr, {}, {126, 127, 32639, 0}}};
    cases.push_back(std::move(arguments));

    // (scratch, -) -> lowByte(word 0) * 100000 + mixShort({word 1, word 2}, 5, &word 3), both sign-extended
    CorpusCase results{"native_small_results", nullptr, CallSignature::Comparator, {}};
    results.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Comparator, {pointer});
        IRProgram& program = f.program();
        uint32_t low = program.createSExt(callRuntime(f, lowByteDescriptor, {f.argument(0).id}), IRTypeCode::Int32);
        // Word 2 becomes the high half, which the callee ignores. It still has to be passed, or
        // the arguments after it would shift by one register.
        uint32_t pair = program.createBuildData128(loadWord(f, 0, 1), loadWord(f, 0, 2));
        uint32_t mixed = program.createSExt(callRuntime(f, mixShortDescriptor, {pair, program.constInt64(5), wordAddress(f, 0, 3)}), IRTypeCode::Int32);
        f.returnResult(program.createAdd(program.createMul(low, program.constInt32(100000)), mixed));
        return f.id();
    };
    // 0x12FD has the low byte 0xFD, which is -3, and 1000 + 5 + 40000 = 41005 wraps to -24531 in
    // 16 bits, so the sum is -324531. The second run stays positive: 127 * 100000 + 10.
    results.runs = {{{scratchArgument, 0}, signedResult32(-3 * 100000 + (41005 - 65536)), nullptr, {0x12FD, 1000, 0xDEAD, 40000}}, {{scratchArgument, 0}, signedResult32(127 * 100000 + 10), nullptr, {0x7F, 2, 0, 3}}};
    cases.push_back(std::move(results));

    // (scratch {-, -, -, -, x}, -, -, -): results of 1, 8, 16 and 32 bits returned with garbage above them, extended into words 0 to 3
    CorpusCase dirty{"native_result_upper_bits", nullptr, CallSignature::Sort, {}};
    dirty.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointer});
        IRProgram& program = f.program();
        uint32_t x = wordAddress(f, 0, 4);
        // The bool gets no explicit extension here. storeWords zero-extends it, so word 0 must be
        // exactly 0 or 1 despite the bits returned above it.
        uint32_t flag = callRuntime(f, dirtyBoolDescriptor, {x});
        uint32_t byte = program.createSExt(callRuntime(f, dirtyByteDescriptor, {x}), IRTypeCode::Int64);
        uint32_t half = program.createSExt(callRuntime(f, dirtyShortDescriptor, {program.constData128(0, 0), program.constInt64(0), x}), IRTypeCode::Int64);
        uint32_t word = program.createSExt(callRuntime(f, dirtyIntDescriptor, {program.createTrunc(loadWord(f, 0, 4), IRTypeCode::Int32)}), IRTypeCode::Int64);
        // Writes words 0 to 3 and leaves the input in word 4, which the expected image checks as
        // unchanged.
        storeWords(f, 0, {flag, byte, half, word});
        f.returnResult(program.constInt64(0));
        return f.id();
    };
    // The first input has bits 7, 15 and 31 set, so each of the three signed widths is negative;
    // the second has them clear. Bit 0 differs too, so the flag is seen as 1 and as 0.
    for (uint64_t x : {uint64_t(0x80FF8081), uint64_t(0x7FFE7F7E)}) {
        std::vector<uint64_t> after = {x & 1, static_cast<uint64_t>(signExtend(x, 8)), static_cast<uint64_t>(signExtend(x, 16)), static_cast<uint64_t>(signExtend(x, 32)), x};
        dirty.runs.push_back({{scratchArgument}, 0, nullptr, {0, 0, 0, 0, x}, after});
    }
    cases.push_back(std::move(dirty));
}
//---------------------------------------------------------------------------
/// Calls whose arguments do not all fit the argument registers
void addStackCalls(std::vector<CorpusCase>& cases)
// Nine arguments, and a 16-byte value with five more
{
    // (k, scratch, b, e, h, -, -) -> manyArguments(&w0, &w1, b, &w2, &w3, e, &w4, k, h) and then w0
    CorpusCase many{"native_stack_arguments", nullptr, CallSignature::IndexLogic7, {}};
    many.build = [](CorpusBuild& build) {
        // IRType() keeps the default type of the first parameter and so allows just the second to
        // be named.
        EntryFunction f(build, CallSignature::IndexLogic7, {IRType(), pointer});
        // The order of the entry's arguments is deliberately not the order of the call: k comes
        // first but is passed eighth, so values have to be moved between registers and the stack.
        callRuntime(f, manyArgumentsDescriptor, {f.argument(1).id, wordAddress(f, 1, 1), f.argument(2).id, wordAddress(f, 1, 2), wordAddress(f, 1, 3), f.argument(3).id, wordAddress(f, 1, 4), f.argument(0).id, f.argumentAs(4, IRTypeCode::Bool)});
        f.returnResult(loadWord(f, 1, 0));
        return f.id();
    };
    // The first run sums 10 + 4 + 60 + 150 + 21 + 440 + 13 + 17 = 715. The second uses negative k
    // and b and a false flag.
    for (auto [k, b, e, h] : {std::tuple<int64_t, int64_t, int64_t, uint64_t>{1, 2, 3, 1}, {-1000, -7, 1000000, 0}}) {
        const int64_t words[] = {0, 10, 20, 30, 40};
        int64_t expected = words[1] + b * 2 + words[2] * 3 + words[3] * 5 + e * 7 + words[4] * 11 + k * 13 + (h ? 17 : 0);
        std::vector<uint64_t> before(std::begin(words), std::end(words)), after = before;
        after[0] = static_cast<uint64_t>(expected);
        // k is cut to its low 32 bits because that parameter is 32 bits wide; the callee reads
        // 0xFFFFFC18 as -1000 again. The returned value is compared in 32 bits, while word 0 holds
        // the full 64-bit sum.
        many.runs.push_back({{static_cast<uint64_t>(k) & 0xFFFFFFFF, scratchArgument, static_cast<uint64_t>(b), static_cast<uint64_t>(e), h}, result32(static_cast<uint64_t>(expected)), nullptr, before, after});
    }
    cases.push_back(std::move(many));

    // (k, scratch, low, high, d) -> stackPair({low, high}, k bit 0, k bit 1, d, &w0, &w1) stored in words 2 and 3
    CorpusCase pair{"native_stack_data128", nullptr, CallSignature::IndexLogic5, {}};
    pair.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::IndexLogic5, {IRType(), pointer});
        IRProgram& program = f.program();
        uint32_t k = f.argument(0).id;
        // The shift brings bit 1 down to bit 0 before the truncation, so k = 2 passes false and
        // then true.
        uint32_t second = program.createTrunc(program.createLShr(k, program.constInt32(1)), IRTypeCode::Bool);
        uint32_t result = callRuntime(f, stackPairDescriptor, {program.createBuildData128(f.argument(2).id, f.argument(3).id), f.argumentAs(0, IRTypeCode::Bool), second, f.argument(4).id, wordAddress(f, 1, 0), wordAddress(f, 1, 1)});
        f.pointer(1).elementAt(2, int64Type).store(data128, IRValue(&f.codegen(), result));
        // Combines both halves so that the 32-bit result depends on each; the complete words are
        // checked in the buffer.
        f.returnResult(program.createXor(program.createExtractData128(result, 0), program.createExtractData128(result, 1)));
        return f.id();
    };
    // Runs through the four combinations of the two flags. For k = 3 the low word is 1000 + 1 + 2
    // + 7 + 500 = 1510 and the high word is 0xF0F0.
    for (uint64_t k : {0, 1, 2, 3}) {
        uint64_t low = 1000 + (k & 1) + (k & 2) + 7 + 500, high = 0xFF00 ^ 0x0FF0;
        pair.runs.push_back({{k, scratchArgument, 1000, 0xFF00, 7}, result32(low ^ high), nullptr, {500, 0x0FF0}, {500, 0x0FF0, low, high}});
    }
    cases.push_back(std::move(pair));
}
//---------------------------------------------------------------------------
/// Five integer arguments and a double: (a, b, c, d, e, f) -> mixIntegersAndDouble(a, b, c, d, e, f / 4.0)
void addMixedClassCall(std::vector<CorpusCase>& cases)
// Integer and floating-point argument registers are counted separately
{
    CorpusCase corpusCase{"native_i64_i32i32i32i32i32d", nullptr, CallSignature::KdTree, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::KdTree);
        IRProgram& program = f.program();
        // createSDiv divides doubles here, since its operands are doubles. The divisor 4 keeps the
        // quotient exact, so the expected value can be computed the same way in C++.
        uint32_t x = program.createSDiv(program.createSIToFP(f.argument(5).id, IRTypeCode::Double), program.constDouble(4.0));
        f.returnResult(callRuntime(f, mixIntegersAndDoubleDescriptor, {f.argumentAs(0, IRTypeCode::Int32), f.argumentAs(1, IRTypeCode::Int32), f.argumentAs(2, IRTypeCode::Int32), f.argumentAs(3, IRTypeCode::Int32), f.argumentAs(4, IRTypeCode::Int32), x}));
        return f.id();
    };
    // The first run gives 1 + 4 + 9 + 16 + 25 = 55 plus 15 from 1.5 * 10, so 70. The second has
    // negative integers and a negative double and gives -66 - 22 = -88.
    for (auto args : {std::vector<uint64_t>{1, 2, 3, 4, 5, 6}, {uint64_t(-1), 100, uint64_t(-100), 0, 7, uint64_t(-9)}}) {
        auto i32 = [](uint64_t value) { return static_cast<int32_t>(value); };
        int64_t expected = mixIntegersAndDouble(i32(args[0]), i32(args[1]), i32(args[2]), i32(args[3]), i32(args[4]), static_cast<double>(static_cast<int64_t>(args[5])) / 4.0);
        corpusCase.runs.push_back({args, result32(static_cast<uint64_t>(expected))});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (a, b, c) -> integers, doubles and a 16-byte value computed before two run-time calls and one internal call and used after them
void addLiveAcrossCalls(std::vector<CorpusCase>& cases)
// Values in caller-saved registers must survive calls
{
    CorpusCase corpusCase{"values_live_across_calls", nullptr, CallSignature::ContinuousView, {}};
    corpusCase.build = [](CorpusBuild& build) {
        uint32_t twice;
        {
            // The inner scope ends this builder before the entry function's is created, because a
            // builder is current for as long as its object lives. The id is saved first, as it is
            // needed for the call later.
            CorpusFunction g(build.codegen, "twice", int64Type, {int64Type});
            g.codegen().returnValue(IRValue(&g.codegen(), g.program().createAdd(g.argument(0).id, g.argument(0).id)));
            twice = g.id();
        }
        EntryFunction f(build, CallSignature::ContinuousView);
        IRProgram& program = f.program();
        uint32_t a = f.argument(0).id, b = f.argument(1).id, c = f.argument(2).id;
        uint32_t values[8];
        // Eight integers, together with the doubles and the pair below, are computed before the
        // first call and used after the last one, so they have to be kept in stack slots or in
        // registers that the callees preserve.
        for (unsigned k = 0; k < 8; ++k) values[k] = program.createAdd(program.createMul(a, program.constInt64(k + 1)), c);
        uint32_t d1 = program.createMul(program.createSIToFP(a, IRTypeCode::Double), program.constDouble(0.5));
        uint32_t d2 = program.createAdd(program.createSIToFP(b, IRTypeCode::Double), program.constDouble(0.25));
        uint32_t d3 = program.createMul(d1, d2);
        uint32_t pair = program.createBuildData128(a, b);
        // From here on three calls follow each other. Computing one of the values above after them
        // would take it out of the test.
        uint32_t triple = callRuntime(f, tripleMinusDescriptor, {program.createTrunc(a, IRTypeCode::Int32), program.createTrunc(b, IRTypeCode::Int32)});
        uint32_t scaled = callRuntime(f, scaleAddDescriptor, {d1, d2});
        uint32_t doubled = callFunction(program, twice, {c});
        uint32_t result = program.createSExt(triple, IRTypeCode::Int64);
        // The weight k + 1 differs per value, so a clobbered or exchanged one changes the sum.
        for (unsigned k = 0; k < 8; ++k) result = program.createAdd(result, program.createMul(values[k], program.constInt64(k + 1)));
        // The factors are powers of two, so these multiplications are exact and a difference in
        // the result points to a lost value, not to rounding.
        uint32_t reals = program.createAdd(program.createAdd(program.createMul(d1, program.constDouble(4.0)), program.createMul(d2, program.constDouble(8.0))), program.createAdd(program.createMul(d3, program.constDouble(16.0)), program.createMul(scaled, program.constDouble(2.0))));
        result = program.createAdd(result, program.createFPToSI(reals, IRTypeCode::Int64));
        result = program.createAdd(result, program.createSub(program.createExtractData128(pair, 0), program.createExtractData128(pair, 1)));
        f.returnResult(program.createAdd(result, doubled));
        return f.id();
    };
    // For (3, 5, 7) the parts are 4 from tripleMinus, 864 from the eight values, 190 from the
    // doubles (190.75 truncated), -2 from the pair and 14 from the internal call, in total 1070.
    for (auto [a, b, c] : {std::tuple<int64_t, int64_t, int64_t>{3, 5, 7}, {-20, 11, 1000}}) {
        int64_t result = tripleMinus(static_cast<int32_t>(a), static_cast<int32_t>(b));
        for (int64_t k = 0; k < 8; ++k) result += (a * (k + 1) + c) * (k + 1);
        double d1 = static_cast<double>(a) * 0.5, d2 = static_cast<double>(b) + 0.25, d3 = d1 * d2;
        // Uses the same grouping as the generated code and truncates once at the end; truncating
        // the terms one by one could give another integer.
        result += static_cast<int64_t>((d1 * 4.0 + d2 * 8.0) + (d3 * 16.0 + scaleAdd(d1, d2) * 2.0));
        result += (a - b) + 2 * c;
        corpusCase.runs.push_back({{static_cast<uint64_t>(a), static_cast<uint64_t>(b), static_cast<uint64_t>(c)}, result32(static_cast<uint64_t>(result))});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// A run-time function raising a RuntimeException below an internal call:
/// (code, a, b) -> a + b, or the error of that SQLSTATE
void addExceptionCase(std::vector<CorpusCase>& cases)
// The exception leaves two generated frames; later calls work as before
{
    CorpusCase corpusCase{"native_exception", nullptr, CallSignature::IndexLogic3, {}};
    corpusCase.build = [](CorpusBuild& build) {
        uint32_t inner;
        {
            CorpusFunction g(build.codegen, "inner", int64Type, {int32Type, int64Type, int64Type});
            // Runs before the addition, so with a nonzero code the exception leaves this frame and
            // then the entry's, and no sum is returned.
            callRuntime(g, raiseStateDescriptor, {g.argument(0).id});
            g.codegen().returnValue(IRValue(&g.codegen(), g.program().createAdd(g.argument(1).id, g.argument(2).id)));
            inner = g.id();
        }
        EntryFunction f(build, CallSignature::IndexLogic3);
        // The arguments are passed on without conversion, so the entry's default parameter types
        // have to match those of the inner function: one i32 and two i64.
        f.returnResult(callFunction(f.program(), inner, {f.argument(0).id, f.argument(1).id, f.argument(2).id}));
        return f.id();
    };
    // Failing and succeeding runs alternate, so a state that the unwinding damaged would show in
    // the next call: 1 + 2 = 3 and 5 + 6 = 11 must still come out.
    corpusCase.runs = {{{uint64_t(sqlstate::InvalidTextRepresentation), 1, 2}, 0, "22P02"}, {{0, 1, 2}, 3}, {{uint64_t(sqlstate::ProgramLimitExceeded), 1, 2}, 0, "54000"}, {{0, 5, 6}, 11}};
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// (n, k) -> 1 + ... + n + tripleMinus(n, k), called by eight threads at
/// once; k = 0 raises 22P02; every call counts itself in the result cell
void addThreadedCase(std::vector<CorpusCase>& cases)
// A loop, a run-time call, an exception and an atomic add per call
{
    CorpusCase corpusCase{"threads_shared_function", nullptr, CallSignature::PlanStep, {}};
    corpusCase.threads = 8;
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::PlanStep);
        CodeGen& codegen = f.codegen();
        IRProgram& program = f.program();
        // The address of the cell is built into the generated code. The addition comes before the
        // possible exception, so failing calls are counted too. The signature must have a result,
        // or returnResult would overwrite the counter.
        IRPtr(codegen, build.resultCell).atomicAdd(int64Type, IRValue(&codegen, program.constInt64(1)));
        uint32_t n = f.argument(0).id, k = f.argument(1).id;
        // Turns k = 0 into the error code and any other k into 0 without a branch, so the same
        // raiseState call is executed either way.
        uint32_t code = program.createSelect(program.createIsNull(k), program.constInt32(sqlstate::InvalidTextRepresentation), program.constInt32(0));
        callRuntime(f, raiseStateDescriptor, {code});
        uint32_t sum = emitSumLoop(f, n);
        uint32_t triple = callRuntime(f, tripleMinusDescriptor, {program.createTrunc(n, IRTypeCode::Int32), program.createTrunc(k, IRTypeCode::Int32)});
        f.returnResult(program.createAdd(program.createTrunc(sum, IRTypeCode::Int32), triple));
        return f.id();
    };
    // For (100, 1) the loop gives 5050 and tripleMinus 299. With n = 0 the loop body does not run,
    // and 0 - 7 is expected as the zero-extended 32-bit pattern of -7.
    corpusCase.runs = {{{100, 1}, 5050 + 299}, {{10, 50}, 55 - 20}, {{5, 0}, 0, "22P02"}, {{0, 7}, result32(uint64_t(-7))}};
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// Run-time functions named like C library functions, on loaded and on
/// constant arguments: (scratch {a, b, c}) -> bits of the sum of their results
void addLibraryNameCase(std::vector<CorpusCase>& cases)
// Each stand-in differs from the library function of its name
{
    // Adds the terms in pairs just like the generated code below; both must keep the same
    // grouping, since the sums are compared bit by bit.
    auto oracle = [](double a, double b, double c) {
        double sum = libSqrt(a) + libSqrt(-4.0);
        sum += libFabs(b) + libFabs(-2.0);
        sum += libFloor(c) + libCeil(c);
        sum += libExp(c) + libLog(a);
        sum += libPow(a, b) + libFmod(a, b);
        sum += libAbs(static_cast<int32_t>(b)) + libAbs(INT32_MIN);
        return sum;
    };
    CorpusCase corpusCase{"native_library_names", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64, {pointer});
        IRProgram& program = f.program();
        uint32_t a = f.pointer(0).loadAt(0, doubleType), b = f.pointer(0).loadAt(1, doubleType), c = f.pointer(0).loadAt(2, doubleType);
        auto add = [&](uint32_t sum, uint32_t x, uint32_t y) { return program.createAdd(sum, program.createAdd(x, y)); };
        // Each function with a constant argument invites evaluation at compile time. Here the
        // function must give -4 - 1 = -5, whereas a square root of -4 would be NaN and spoil the
        // whole sum. C++ leaves open which of the two calls is emitted first, which does not
        // matter for functions without side effects.
        uint32_t sum = program.createAdd(callRuntime(f, libSqrtDescriptor, {a}), callRuntime(f, libSqrtDescriptor, {program.constDouble(-4.0)}));
        sum = add(sum, callRuntime(f, libFabsDescriptor, {b}), callRuntime(f, libFabsDescriptor, {program.constDouble(-2.0)}));
        sum = add(sum, callRuntime(f, libFloorDescriptor, {c}), callRuntime(f, libCeilDescriptor, {c}));
        sum = add(sum, callRuntime(f, libExpDescriptor, {c}), callRuntime(f, libLogDescriptor, {a}));
        sum = add(sum, callRuntime(f, libPowDescriptor, {a, b}), callRuntime(f, libFmodDescriptor, {a, b}));
        uint32_t absolute = callRuntime(f, libAbsDescriptor, {program.createFPToSI(b, IRTypeCode::Int32)});
        uint32_t absoluteMinimum = callRuntime(f, libAbsDescriptor, {program.constInt32(INT32_MIN)});
        // Each integer is converted to double on its own, while the oracle adds the two as
        // integers first. Both ways agree because these values are exact in a double and their
        // 32-bit sum does not overflow.
        sum = add(sum, program.createSIToFP(absolute, IRTypeCode::Double), program.createSIToFP(absoluteMinimum, IRTypeCode::Double));
        f.returnResult(sum);
        return f.id();
    };
    for (auto [a, b, c] : {std::tuple{-4.0, -2.0, 1.5}, {9.0, 0.0, 700.0}}) corpusCase.runs.push_back({{scratchArgument}, doubleBits(oracle(a, b, c)), nullptr, {doubleBits(a), doubleBits(b), doubleBits(c)}});
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void addCallCases(std::vector<CorpusCase>& cases)
// Run-time calls, exceptions and threads
{
    // The order here is the order of these cases in the corpus. Case names become test names, so a
    // new case needs a name that no other group uses.
    addRegisterCalls(cases);
    addSmallIntegerCalls(cases);
    addStackCalls(cases);
    addMixedClassCall(cases);
    addLiveAcrossCalls(cases);
    addLibraryNameCase(cases);
    addExceptionCase(cases);
    addThreadedCase(cases);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

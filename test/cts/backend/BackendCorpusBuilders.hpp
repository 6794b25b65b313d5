#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/BackendCorpus.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>
//---------------------------------------------------------------------------
// Helpers of the corpus's case files
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
/// The scalar IR type of a type code (a pointer is a pointer to int8)
IRType scalarType(IRTypeCode code);
/// The type of 16-byte values
inline IRType data128Type() { return IRType(IRTypeKind::Data128); }
/// The untyped pointer
inline IRType pointerType() { return IRType(IRTypeKind::Int8, 1); }
/// The scalar types the case files build with
inline const IRType int8Type(IRTypeKind::Int8), int16Type(IRTypeKind::Int16), int32Type(IRTypeKind::Int32), int64Type(IRTypeKind::Int64);
inline const IRType boolType(IRTypeKind::Bool), doubleType(IRTypeKind::Double);
/// Converts an integer, bool, pointer or double value to an integer type
/// code: zero extension, truncation, the address, or the bits of the double
uint32_t convertValue(IRProgram& program, uint32_t value, IRTypeCode target);
//---------------------------------------------------------------------------
/// A generated function being built. Its parameters are bound to argument();
/// the builder is current while the object lives.
class CorpusFunction {
    /// The code generator
    CodeGen* generator;
    /// The argument values
    IRValue values[9];
    /// The builder
    FunctionBuilder builder;

    public:
    /// Constructor; kind Trampoline puts the handle pointer first
    CorpusFunction(CodeGen& codegen, const char* name, const IRType& resultType, const std::vector<IRType>& parameterTypes, FunctionKind kind = FunctionKind::Plain);

    /// The function id
    uint32_t id() const { return builder.getFunctionIndex(); }
    /// The code generator
    CodeGen& codegen() const { return *generator; }
    /// The program
    IRProgram& program() const { return codegen().getProgram(); }
    /// Argument index (after the handle pointer)
    IRValue argument(uint32_t index) const { return values[index]; }
    /// Argument index as a pointer handle
    IRPtr pointer(uint32_t index) const { return IRPtr(generator, values[index].id); }
    /// Argument index converted to a type code
    uint32_t argumentAs(uint32_t index, IRTypeCode code) const { return convertValue(program(), values[index].id, code); }
};
//---------------------------------------------------------------------------
/// The entry function of a case: the handle pointer, then one parameter per
/// argument of the signature, i64 for 64-bit and i32 for 32-bit arguments
/// unless the case names another type (a void entry keeps the default)
class EntryFunction : public CorpusFunction {
    /// The signature
    CallSignature signature;
    /// The result cell of the runner
    uint64_t* resultCell;

    public:
    /// Constructor
    EntryFunction(CorpusBuild& build, CallSignature signature, const std::vector<IRType>& parameterTypes = {});

    /// Ends the function with the value: converted to the result type of the
    /// signature, or (without result) zero-extended into the result cell
    void returnResult(IRValue value);
    /// As returnResult of a value id
    void returnResult(uint32_t value) { returnResult(IRValue(&codegen(), value)); }
};
//---------------------------------------------------------------------------
/// The body of a counting loop: gets the counter and the carried values, returns their next values
using CountingLoopBody = std::function<std::vector<uint32_t>(uint32_t counter, const std::vector<uint32_t>& values)>;
/// Emits a loop running the body for the i64 counter from 0 while it is
/// below n (unsigned), carrying values in phis of the loop head; returns the
/// phis, valid in the exit block, which becomes the insertion block
std::vector<uint32_t> emitCountingLoop(CorpusFunction& f, uint32_t n, const std::vector<uint32_t>& initial, const CountingLoopBody& body);
/// Emits the loop summing 1 to n (an i64 value); returns the sum
uint32_t emitSumLoop(CorpusFunction& f, uint32_t n);
/// Stores the values, zero-extended to 64 bits, into consecutive words from
/// word 0 of the buffer that argument index points to
void storeWords(CorpusFunction& f, uint32_t argument, std::initializer_list<uint32_t> values);
/// Makes truth value k (a bool value id) of a mask in the insertion block
using FlagSource = std::function<uint32_t(uint32_t k)>;
/// The i32 with bit k set when truth value k holds, combined without branches
uint32_t emitFlagMask(CorpusFunction& f, uint32_t count, const FlagSource& flag);
/// The same mask, each truth value made right before the conditional branch
/// that sets its bit, the bits merged by phis
uint32_t emitBranchedFlagMask(CorpusFunction& f, uint32_t count, const FlagSource& flag);
/// The expected mask: bit k set when flags[k] holds
uint64_t flagMask(const std::vector<bool>& flags);
/// Calls a generated or run-time function by id
inline uint32_t callFunction(IRProgram& program, uint32_t function, std::initializer_list<uint32_t> arguments) { return program.createCall(function, arguments.begin(), static_cast<uint32_t>(arguments.size())); }
//---------------------------------------------------------------------------
/// An integer width of the IR
struct IntegerWidth {
    /// The type code
    IRTypeCode code;
    /// The bits
    unsigned bits;
    /// The name in case names
    const char* name;
};
/// i8, i16, i32 and i64
extern const IntegerWidth integerWidths[4];
//---------------------------------------------------------------------------
/// The low bits of a width
constexpr uint64_t widthMask(unsigned bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }
/// The value of the low bits read as signed
constexpr int64_t signExtend(uint64_t value, unsigned bits) { return bits >= 64 ? static_cast<int64_t>(value) : static_cast<int64_t>(value << (64 - bits)) >> (64 - bits); }
/// The bits of a double
inline uint64_t doubleBits(double value) { return std::bit_cast<uint64_t>(value); }
/// A 32-bit result as the runner reports it
constexpr uint64_t result32(uint64_t value) { return value & 0xFFFFFFFF; }
/// A signed 32-bit result as the runner reports it for signature 7
constexpr uint64_t signedResult32(int64_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); }
//---------------------------------------------------------------------------
/// A scratch buffer image that the oracles change like the generated code
struct ScratchImage {
    /// The words
    uint64_t words[scratchWords] = {};

    /// Constructor from leading words
    explicit ScratchImage(std::initializer_list<uint64_t> leading) { std::copy(leading.begin(), leading.end(), words); }
    /// The bytes
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(words); }
    /// Writes the low size bytes of a value at a byte offset
    void put(size_t offset, uint64_t value, size_t size) { std::memcpy(bytes() + offset, &value, size); }
    /// Reads size bytes at a byte offset, zero-extended
    uint64_t get(size_t offset, size_t size) {
        uint64_t value = 0;
        std::memcpy(&value, bytes() + offset, size);
        return value;
    }
    /// The leading words
    std::vector<uint64_t> leading(size_t count) const { return std::vector<uint64_t>(words, words + count); }
};
//---------------------------------------------------------------------------
/// The case groups
void addIntegerCases(std::vector<CorpusCase>& cases);
void addDoubleCases(std::vector<CorpusCase>& cases);
void addControlFlowCases(std::vector<CorpusCase>& cases);
void addMemoryCases(std::vector<CorpusCase>& cases);
void addCallCases(std::vector<CorpusCase>& cases);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

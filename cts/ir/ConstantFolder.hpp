#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
enum class IROpcode : uint8_t;
//---------------------------------------------------------------------------
/// Computes a two-operand operation on two constants at build time. One
/// stateless class per operation overrides the slots of the types it folds;
/// the others refuse. Integer slots get the operands as signed values of the
/// width and produce the result in two's complement of the width.
class ConstantFolder {
    public:
    /// Destructor
    virtual ~ConstantFolder();

    /// The type code of the operation's result: the left operand's
    virtual IRTypeCode resultType(const uint8_t* left, const uint8_t* right) const;
    /// Folds two constant records of the same type code into an interned
    /// constant; returns false when the operation does not fold them
    virtual bool fold(IRProgram& program, const uint8_t* left, const uint8_t* right, uint32_t* out) const;
    /// The operation on two bools
    virtual bool foldBool(bool a, bool b, bool* out) const;
    /// The operation on two i8
    virtual bool foldInt8(int8_t a, int8_t b, int8_t* out) const;
    /// The operation on two i16
    virtual bool foldInt16(int16_t a, int16_t b, int16_t* out) const;
    /// The operation on two i32
    virtual bool foldInt32(int32_t a, int32_t b, int32_t* out) const;
    /// The operation on two i64
    virtual bool foldInt64(int64_t a, int64_t b, int64_t* out) const;
    /// The operation on two d128 values (low word first)
    virtual bool foldData128(const uint64_t* a, const uint64_t* b, uint64_t* out) const;
    /// The operation on two doubles
    virtual bool foldDouble(double a, double b, double* out) const;

    /// The folder of an operation: "add" to "testbit", "longmulfold", "crc32",
    /// and the overflow-testing classes under "saddoverflow" to "umuloverflow"
    static const ConstantFolder& forOpcode(IROpcode opcode);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

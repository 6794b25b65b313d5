#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The families of binary functions (BinaryFunction of rts/runtime/types)
//---------------------------------------------------------------------------
/// A binary function on whole values, run only where neither operand is
/// NULL, in every mode
class GuardedBinary : public BinaryFunction {
    public:
    SQLValue emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const override;
    /// The computation on values that are not NULL; its null indicator is absent
    virtual SQLValue emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
/// A binary function on payloads that is guarded in Strict mode (where it
/// may trap) and computed unconditionally in the other modes
class ModeBinary : public BinaryFunction {
    public:
    SQLValue emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const override;
    /// The computation on the payloads
    virtual IRValue emitRaw(IRValue left, IRValue right, TypeWord resultType, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
/// A binary function that cannot fail: computed on the payloads whether
/// NULL or not, the result NULL where either operand is
class MaskingBinary : public BinaryFunction {
    public:
    SQLValue emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const override;
    /// The computation on the payloads
    virtual IRValue emitRaw(IRValue left, IRValue right, TypeWord resultType, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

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
// The families of unary functions (UnaryFunction of rts/runtime/types)
//---------------------------------------------------------------------------
/// A unary function whose computation may fail: in Strict mode it runs only
/// on a value that is not NULL (NULL gives the result type's zero value with
/// the indicator); in the other modes it runs unconditionally
class GuardedUnary : public UnaryFunction {
    public:
    SQLValue emit(const SQLValue& argument, uint32_t mode) const override;
    /// The computation on the payload of a value that is not NULL
    virtual IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
/// A unary function on the whole value, run only on a value that is not NULL
/// in every mode; the computation may give its own null indicator
class ValueUnary : public UnaryFunction {
    public:
    SQLValue emit(const SQLValue& argument, uint32_t mode) const override;
    /// The computation on a value that is not NULL
    virtual SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
/// A unary function that cannot fail: computed on the payload whether NULL
/// or not, the operand's indicator passing to the result
class MaskingUnary : public UnaryFunction {
    public:
    SQLValue emit(const SQLValue& argument, uint32_t mode) const override;
    /// The computation on the payload
    virtual IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

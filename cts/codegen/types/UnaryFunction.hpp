#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
//---------------------------------------------------------------------------
/// One implementation of a unary operation for an operand type: a
/// stateless static object in a type's function table. A type supplies the
/// computation on a value that is not NULL; the families below add the
/// NULL handling.
class UnaryFunction {
    public:
    /// Does the function take the operand type? Default true
    virtual bool applies(TypeWord argument) const;
    /// The result type for the operand type; default the operand's type
    virtual TypeWord resultType(TypeWord argument) const;
    /// The distinct count of the result from the operand's; default unchanged
    virtual double distinctCount(double argumentDistinct) const;
    /// The estimate of the result from the operand's: the operand's own when
    /// distinctCount keeps the count, else a copy with the new count
    virtual std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& operand) const;
    /// Emits the operation on a value of an accepted type, with its NULL
    /// handling, in an emit mode (emitmode)
    virtual SQLValue emit(const SQLValue& argument, uint32_t mode) const = 0;
};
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

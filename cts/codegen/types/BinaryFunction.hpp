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
/// One implementation of a binary operation for two operand types: a
/// stateless static object in a type's binary function table. A type
/// supplies the computation on operands that are not NULL; the families
/// below add the NULL handling.
class BinaryFunction {
    public:
    /// Does the function take the operand types? Default true
    virtual bool applies(TypeWord left, TypeWord right) const;
    /// The result type: by default the left type, nullable when either type is
    virtual TypeWord resultType(TypeWord left, TypeWord right) const;
    /// The distinct count of the result from the operands'; default left + right - 1
    virtual double distinctCount(double leftDistinct, double rightDistinct) const;
    /// The estimate of the result from the operands': a distinct count only,
    /// by distinctCount
    virtual std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const;
    /// Emits the operation on values of accepted types, with its NULL
    /// handling, in an emit mode (emitmode)
    virtual SQLValue emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const = 0;
};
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

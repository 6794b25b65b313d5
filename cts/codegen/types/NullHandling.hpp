#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "cts/ir/InlineCallback.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
/// How the type units hand a body to the strict wrappers: a callable whose
/// captured state (one pointer to the operation or a frame) is held inline,
/// so that the closure lives on the caller's stack
template <class Signature>
using TypeLogicClosure = InlineCallback<16, Signature>;
/// The body of a strict operation: emits the operation on operands that are
/// not NULL in the current block and returns its value
using StrictBody = TypeLogicClosure<SQLValue()>;
//---------------------------------------------------------------------------
/// The blocks of a computation that runs only where a null indicator is false
struct NonNullPath {
    /// The block in which the branch on the indicator ends; the NULL path leaves from it
    uint32_t start;
    /// The block in which the computation ended
    uint32_t end;
    /// Did the computation end in a terminator (it always raises)?
    bool terminated;
};
/// The computation of a NonNullPath; it passes its values out through what it captures
using NonNullBody = InlineCallback<8, void()>;
//---------------------------------------------------------------------------
/// The body of a strict unary operation on its operand
using StrictUnaryBody = TypeLogicClosure<SQLValue(const SQLValue&)>;
/// The body of a strict binary operation on its operands
using StrictBinaryBody = TypeLogicClosure<SQLValue(const SQLValue&, const SQLValue&)>;
/// The body of a strict n-ary operation on its operands and their count
using StrictNaryBody = TypeLogicClosure<SQLValue(const SQLValue*, uint32_t)>;
//---------------------------------------------------------------------------
/// Is either type nullable?
constexpr bool anyNullable(TypeWord a, TypeWord b) { return typeword::isNullable(a) || typeword::isNullable(b); }
/// Is any of the types nullable? False for none
bool anyNullable(const TypeWord* types, uint32_t count);
/// Is either value's type nullable?
constexpr bool anyNullable(const SQLValue& a, const SQLValue& b) { return anyNullable(a.type, b.type); }
/// Is any of the values' types nullable? False for none
bool anyNullable(const SQLValue* values, uint32_t count);
/// The OR of the present null indicators of two values; noValue when neither has one
uint32_t combinedNullIndicator(const SQLValue& a, const SQLValue& b);
/// The OR of the present null indicators in operand order; noValue when none has one
uint32_t combinedNullIndicator(const SQLValue* values, uint32_t count);
/// Branches on an indicator that is neither absent nor constant: the body
/// runs in a block "else" entered when it is false; both paths continue in
/// "cont", the new insertion block, where the caller merges their values
NonNullPath emitNonNullPath(CodeGen& codegen, IRBool isNull, NonNullBody body);
/// Frees the computed strings among the operands of a strict operation on
/// the path where its null indicator holds: there the operation's body, their
/// one consumer, does not run; an operand that is NULL itself owns nothing
void freeComputedStringsWhereNull(CodeGen& codegen, uint32_t nullIndicator, const SQLValue* operands, uint32_t count);
/// Raises the not-null violation (23502) where the null indicator holds
void emitNotNullCheck(CodeGen& codegen, uint32_t nullIndicator);
/// A strict operation: NULL of resultType when the null indicator (noValue:
/// none) holds, else the body's value. The body runs only on the path where
/// the indicator is false, in a block "else" merged in "cont"; nothing is
/// branched for an absent or constant indicator.
SQLValue emitStrict(CodeGen& codegen, uint32_t nullIndicator, TypeWord resultType, StrictBody body);
/// A strict operation on one operand: emitStrict on its null indicator; the
/// body receives the operand as passed
SQLValue emitStrictUnary(const SQLValue& argument, TypeWord resultType, StrictUnaryBody body);
/// A strict operation on two operands: NULL when either is
SQLValue emitStrictBinary(const SQLValue& left, const SQLValue& right, TypeWord resultType, StrictBinaryBody body);
/// A strict operation on count operands (at least one): NULL when any is
SQLValue emitStrictNary(const SQLValue* arguments, uint32_t count, TypeWord resultType, StrictNaryBody body);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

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
// The families of casts (CastOperation of rts/runtime/types)
//---------------------------------------------------------------------------
/// A conversion of the payload that cannot fail; it runs whether the value
/// is NULL or not, the null indicator passing to the result
class SimpleCast : public CastOperation {
    public:
    SQLValue cast(const SQLValue& from, TypeWord to, uint32_t mode) const override;
    SQLValue castChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override;

    /// Converts the payload of a value of type source
    virtual IRValue convert(IRValue from, TypeWord source, TypeWord to) const = 0;
};
//---------------------------------------------------------------------------
/// A conversion of the payload that may fail (numeric narrowing). In
/// Strict mode it runs only on a value that is not NULL and a failure
/// traps; in the other modes it runs unconditionally and a failure gives
/// NULL (or, into a type that is not nullable, an indicator all the same).
class FallibleCast : public CastOperation {
    public:
    SQLValue cast(const SQLValue& from, TypeWord to, uint32_t mode) const override;
    SQLValue castChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override;

    /// Converts the payload of a value of type source: without failure
    /// output a failure branches to the "overflow" trap, with one it is
    /// stored there. Default: convertChecked.
    virtual IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const;
    /// Converts the payload; failure receives the condition of a value
    /// without exact image, or stays absent when the conversion cannot fail
    virtual IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const = 0;
};
//---------------------------------------------------------------------------
/// A conversion of the whole value, run only on a value that is not NULL
class ValueCast : public CastOperation {
    public:
    SQLValue cast(const SQLValue& from, TypeWord to, uint32_t mode) const override;
    SQLValue castChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override;

    /// Converts a value known not to be NULL; Strict raises, Lenient turns a
    /// failure into the result's null indicator, Unchecked does not check
    virtual SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const = 0;
    /// Converts a value known not to be NULL; failure receives the condition
    /// of a value without exact image (absent: never fails)
    virtual SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const = 0;
};
//---------------------------------------------------------------------------
/// Raises 0A000 "cast from <from> to <to> not supported": the code
/// generation of a type the cast needs does not exist yet
[[noreturn]] void throwUnsupportedCast(TypeWord from, TypeWord to);
/// Raises "cannot cast type <from> to <to>" (42846): both types are
/// implemented but no cast joins them
[[noreturn]] void throwImpossibleCast(TypeWord from, TypeWord to);
/// The cast of any type into text through the source's output function
const CastOperation& castToText();
/// The cast of text into any type through the target's input function
const CastOperation& castFromText();
/// The cast between the same type with different nullability
const CastOperation& identityCast();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/TypeCast.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A cast of text into a type through the type's run-time input function
/// (text, target type word, failure flag or null): Strict raises on text
/// that does not parse, Lenient gives NULL; the checked cast parses too and
/// reports the failure, so no unparsed bytes pass as a value of the type
class ParseCast final : public ValueCast {
    /// The input function
    const RuntimeFunctionDescriptor* input;
    /// Does the unchecked mode pass a flag and ignore it, instead of raising?
    bool uncheckedIgnoresFailure;

    /// The call with a failure flag; the loaded flag in failed
    SQLValue parse(const SQLValue& from, TypeWord to, IRBool& failed) const;

    public:
    /// Constructor
    constexpr ParseCast(const RuntimeFunctionDescriptor& input, bool uncheckedIgnoresFailure) : input(&input), uncheckedIgnoresFailure(uncheckedIgnoresFailure) {}

    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override;
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/TypeCast.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The call of an input function on a string (an IR string value) with a
/// failure flag: the parsed value of type to, failed the loaded flag. The
/// function sets the flag instead of raising when the text does not parse.
SQLValue emitFlaggedParse(CodeGen& codegen, const RuntimeFunctionDescriptor& input, uint32_t text, TypeWord to, IRBool& failed);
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

    public:
    /// Constructor
    constexpr ParseCast(const RuntimeFunctionDescriptor& input, bool uncheckedIgnoresFailure) : input(&input), uncheckedIgnoresFailure(uncheckedIgnoresFailure) {}

    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override;
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

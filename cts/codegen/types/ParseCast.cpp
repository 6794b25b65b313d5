/*
 * Emits the run-time call that parses text into a value of a type, with a choice of what happens
 * when parsing fails. Both conversions share emitFlaggedParse, which passes a flag for the input
 * function to set; convertValue skips it for the raising modes.
 */
#include "cts/codegen/types/ParseCast.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SQLValue emitFlaggedParse(CodeGen& codegen, const RuntimeFunctionDescriptor& input, uint32_t text, TypeWord to, IRBool& failed)
// The flag is a frame temporary, cleared first: input functions set it only on failure
{
    IRVariable flag = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
    flag.store(IRBool(codegen, false));
    IRValue result = emitRuntimeCall(codegen, input, {text, IRUInt64(codegen, to).id, flag.id});
    // This load has to be emitted after the call, as it reads what the call left in the flag.
    failed = IRBool(&codegen, flag.load());
    return SQLValue{&codegen, result.id, SQLValue::noValue, to, 0};
}
//---------------------------------------------------------------------------
SQLValue ParseCast::convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const
// Without a flag the input function raises
{
    CodeGen& codegen = *from.codegen;
    // Passing no flag is what makes the call raise. Strict does so regardless of
    // uncheckedIgnoresFailure; a mode that is neither Strict nor Lenient does so unless that field
    // is set.
    if (mode == emitmode::Strict || (mode != emitmode::Lenient && !uncheckedIgnoresFailure)) return SQLValue{&codegen, emitRuntimeCall(codegen, *input, {from.value, IRUInt64(codegen, to).id, IRPtr(codegen).id}).id, SQLValue::noValue, to, 0};
    IRBool failed;
    SQLValue result = emitFlaggedParse(codegen, *input, from.value, to, failed);
    // Outside Lenient the flag is dropped here, and the result carries no null indicator even
    // after a failed parse.
    if (mode == emitmode::Lenient) result.isNull = failed.id;
    return result;
}
//---------------------------------------------------------------------------
SQLValue ParseCast::convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const
// The flag is the failure
{
    return emitFlaggedParse(*from.codegen, *input, from.value, to, failure);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

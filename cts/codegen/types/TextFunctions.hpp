#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class NaryFunction;
struct FunctionEntry;
struct NaryFunctionEntry;
//---------------------------------------------------------------------------
// The string functions of text: the unary ones (lengths, case, md5,
// quote_ident, reverse) and the n-ary ones other than pattern matching,
// each a generator around one run-time function of TextRuntime. The n-ary
// table of text holds them with the pattern functions.
//---------------------------------------------------------------------------
/// The unary functions of text, by ascending operation code
extern const FunctionEntry textFunctions[9];
/// The n-ary functions of text, by ascending operation code
extern const NaryFunctionEntry textNaryFunctions[37];
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

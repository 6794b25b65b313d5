#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct NaryFunctionEntry;
//---------------------------------------------------------------------------
// The functions of the n-ary operations ("and", "between", "like", ...).
//
// The n-ary tables of bool ("and", "between", "betweensymmetric", "or"),
// double ("random", "widthbucket") and integer ("random") are defined here;
// they fold constants and generate code. "and" and "or" estimate their
// probability of TRUE from independent arguments, "between" from the range
// selectivity; the volatile functions give an estimate without statistics.
// The tables of text (TextPatterns, TextFunctions) and of the date and time
// types (DateTimeFunctions) live with their units; the class NaryFunction
// and the lookup (findNaryFunction) live in rts/runtime/types.
//---------------------------------------------------------------------------
/// The n-ary functions of bool
extern const NaryFunctionEntry boolNaryFunctions[4];
/// The n-ary functions of double
extern const NaryFunctionEntry doubleNaryFunctions[2];
/// The n-ary functions of integer
extern const NaryFunctionEntry integerNaryFunctions[1];
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

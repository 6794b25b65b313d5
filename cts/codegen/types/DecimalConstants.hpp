#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Value;
//---------------------------------------------------------------------------
/// An exact number literal: value / 10^scale
struct DecimalConstant {
    /// The scaled value
    int128 value;
    /// The number of fraction digits
    uint32_t scale;
};
//---------------------------------------------------------------------------
/// The scale of a numeric or bignumeric type word (modifier 2); 0 for arrays
constexpr uint32_t scaleOfType(TypeWord type) { return typeword::isArray(type) ? 0 : typeword::modifier2(type); }
/// The exact value of a smallint, integer, bigint, numeric or bignumeric
/// literal; false for other types and arrays
bool decimalOfConstant(const Value& value, DecimalConstant& out);
/// 10^n as a signed 64-bit integer, n at most 18
int64_t pow10Int64(uint32_t n);
/// 10^n as a signed 128-bit integer, n at most 38
int128 pow10Int128(uint32_t n);
/// 10^n as the nearest double
double pow10Double(uint32_t n);
/// value * 10^n; false when the product leaves the 128-bit range
bool raiseByPow10(int128 value, uint32_t n, int128& out);
/// The order of two exact numbers: -1, 0 or 1
int32_t compareDecimals(const DecimalConstant& a, const DecimalConstant& b);
/// The order of a number literal a against any literal b, for the number
/// types' constant comparison: exact against number literals, through the
/// double logic against doubles, -2 otherwise
int32_t compareNumberConstants(const Value& a, const Value& b);
/// The code of a literal outside the range of a coercion target: 4 when the
/// rounding lets every value compare the same way (rounding down a value
/// above the range, rounding up one below it), else 5
int32_t outOfRangeCode(bool above, int32_t rounding);
/// Does a double literal stand for several numbers of the scale? At run
/// time a number meets a double as a double, and from 2^53 (scale 0) or
/// 2^52 (other scales) on, scaled neighbours may round to one double,
/// which no constant of the number type can stand for
bool doubleMergesNumbers(const Value& value, uint32_t scale);
/// Coerces a number or double literal into a 64-bit scaled integer of the
/// given scale (bigint: 0, numeric: its scale) with the target type word
int32_t coerceToScaledInt64(Value& value, TypeWord target, int32_t rounding, uint32_t scale);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeException.hpp"
#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
namespace talvo::typetest {
//---------------------------------------------------------------------------
/// The directions of exact decimal rounding
enum class ExactRounding { Ceiling, Floor, HalfAwayFromZero, TowardZero };
//---------------------------------------------------------------------------
/// value rounded to a multiple of 10^digits in arbitrary precision: the
/// reference for the run-time rounding functions near the limits of their
/// integer types
inline boost::multiprecision::cpp_int roundExactly(const boost::multiprecision::cpp_int& value, unsigned digits, ExactRounding rounding) {
    using boost::multiprecision::cpp_int;
    cpp_int step = boost::multiprecision::pow(cpp_int(10), digits);
    // Division truncates toward zero; the remainder has the sign of value
    cpp_int quotient = value / step, remainder = value - quotient * step;
    cpp_int magnitude = remainder < 0 ? cpp_int(-remainder) : remainder;
    switch (rounding) {
        case ExactRounding::Ceiling:
            if (remainder > 0) ++quotient;
            break;
        case ExactRounding::Floor:
            if (remainder < 0) --quotient;
            break;
        case ExactRounding::HalfAwayFromZero:
            if (magnitude * 2 >= step) quotient += (value < 0 ? -1 : 1);
            break;
        case ExactRounding::TowardZero: break;
    }
    return quotient * step;
}
//---------------------------------------------------------------------------
/// Expects run (a rounding function, its result as a cpp_int) to give
/// expected when that lies within [lowest, highest], else to raise 22003
template <typename Run>
void expectExactOrOutOfRange(const boost::multiprecision::cpp_int& expected, const boost::multiprecision::cpp_int& lowest, const boost::multiprecision::cpp_int& highest, Run run) {
    if (expected >= lowest && expected <= highest) {
        EXPECT_EQ(run(), expected);
        return;
    }
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "22003");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

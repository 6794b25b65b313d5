/*
 * Supplies value tests with type words and two helpers, one comparing values field by field and
 * one turning a raised error into strings. Constants and functions are inline, so several
 * translation units can include the header without duplicate definitions.
 */
#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo::valuetest {
//---------------------------------------------------------------------------
// Type words the value tests share
inline constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
inline constexpr TypeWord smallIntType = typeword::make(SqlTypeId::SmallInt);
inline constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
inline constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
inline constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);
// The digits in the name are precision and scale: five digits, one after the point. The numeric
// words below follow the same pattern, so 1810 means 18 and 10.
inline constexpr TypeWord numeric51 = typeword::make(SqlTypeId::Numeric, 5, 1);
inline constexpr TypeWord numeric122 = typeword::make(SqlTypeId::Numeric, 12, 2);
inline constexpr TypeWord numeric1810 = typeword::make(SqlTypeId::Numeric, 18, 10);
inline constexpr TypeWord bigNumeric383 = typeword::make(SqlTypeId::BigNumeric, 38, 3);
inline constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
inline constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
inline constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
inline constexpr TypeWord varchar3 = typeword::make(SqlTypeId::Text, 3);
inline constexpr TypeWord charType = typeword::make(SqlTypeId::Char, 5);
inline constexpr TypeWord dateType = typeword::make(SqlTypeId::Date);
//---------------------------------------------------------------------------
/// Are the fields of two values the same, payload bytes included?
inline void expectSameValue(const Value& actual, const Value& expected) {
    // The unused payload bytes count as well, so two values match only if both have them set
    // alike.
    EXPECT_EQ(std::memcmp(actual.payload, expected.payload, sizeof(actual.payload)), 0);
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.isNull, expected.isNull);
}
//---------------------------------------------------------------------------
/// Runs f and returns the SQLSTATE and message it raised; "none" when it returns
template <typename F>
std::pair<std::string, std::string> raised(F f) {
    // Exceptions of other types pass through to the calling test.
    try {
        f();
    } catch (const RuntimeException& e) {
        return {e.sqlState(), e.what()};
    }
    // A SQLSTATE has five characters, so "none" cannot equal one.
    return {"none", ""};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <cstdio>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Bytes as upper-case hex pairs separated by blanks: "48 89 44 24 10"
inline std::string hexText(const uint8_t* begin, const uint8_t* end) {
    std::string result;
    char digits[4];
    for (auto p = begin; p != end; ++p) {
        std::snprintf(digits, sizeof(digits), "%02X", *p);
        if (!result.empty()) result += ' ';
        result += digits;
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeException.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo::servertest {
//---------------------------------------------------------------------------
/// Big-endian Int16
inline std::string int16(int value) {
    std::string result(2, '\0');
    storeNetwork16(result.data(), static_cast<uint16_t>(value));
    return result;
}
/// Big-endian Int32
inline std::string int32(int64_t value) {
    std::string result(4, '\0');
    storeNetwork32(result.data(), static_cast<uint32_t>(value));
    return result;
}
/// A text with its NUL
inline std::string str(std::string_view text) { return std::string(text) + '\0'; }
/// A regular message of a type and body
inline std::string message(char type, const std::string& body) { return type + int32(static_cast<int64_t>(body.size()) + 4) + body; }
/// A start-up-phase packet of a code and body
inline std::string packet(uint32_t code, const std::string& body) { return int32(static_cast<int64_t>(body.size()) + 8) + int32(code) + body; }
/// The SQLSTATE and text of the error a call raises, or "" when it succeeds
inline std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeException& e) {
        return e.sqlState() + " " + e.what();
    }
    return "";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

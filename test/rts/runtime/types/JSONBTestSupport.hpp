#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <cstdio>
#include <initializer_list>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::typetest {
//---------------------------------------------------------------------------
/// Bytes from a list of byte values
inline std::string jsonbBytes(std::initializer_list<int> values) {
    std::string result;
    for (int value : values) result.push_back(static_cast<char>(value));
    return result;
}
//---------------------------------------------------------------------------
/// The bytes as space-separated upper-case hex pairs
inline std::string jsonbHex(const std::string& bytes) {
    std::string result;
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof(pair), "%02X", c);
        if (!result.empty()) result += ' ';
        result += pair;
    }
    return result;
}
//---------------------------------------------------------------------------
/// jsonb tests: encode text, print values
struct JSONBRuntimeTestBase : TypeRuntimeTest {
    /// The encoding of text (raising mode); the result's block is released
    static std::string encode(const std::string& text) {
        RuntimeString value = JSONBRuntime::input(persistent(text), 0, nullptr);
        std::string result(value.view());
        RuntimeString::releaseTemporary(value);
        return result;
    }
    /// The JSON text of an encoding
    static std::string print(const std::string& bytes) {
        StringOutputTarget target;
        JSONBRuntime::output(&target, 0, persistent(bytes));
        return target.str();
    }
    /// The SQLSTATE and message text raises, or "ok"
    static std::string failure(const std::string& text) {
        try {
            encode(text);
            return "ok";
        } catch (const RuntimeException& e) {
            return e.sqlState() + " " + e.what();
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

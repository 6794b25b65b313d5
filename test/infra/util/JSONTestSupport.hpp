/*
 * Connects the JSON classes to strings in memory, so that a test can state its input and expected
 * output as literals. parseJson and writeJson hide the streams, and internalErrorOf turns a raised
 * error into text that can be compared.
 */
#pragma once
//---------------------------------------------------------------------------
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Parse a text into a document
inline bool parseJson(JSONDocument& document, const std::string& text) {
    StringInputStream in(text);
    return document.parse(in);
}
//---------------------------------------------------------------------------
/// The text that a write function produces
inline std::string writeJson(const std::function<void(JSONWriter&)>& write) {
    StringOutputStream out;
    JSONWriter writer(out);
    write(writer);
    // Runs after write has returned, so the scopes opened inside it have already written their
    // closing brackets.
    return out.take();
}
//---------------------------------------------------------------------------
/// The message of the internal error (XX000) that f raises, or "no error"
inline std::string internalErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeException& e) {
        // ASSERT_EQ would not compile in a function that returns a string. With EXPECT_EQ a wrong
        // code is reported and the message still returned.
        EXPECT_EQ(e.sqlState(), "XX000");
        return e.what();
    }
    return "no error";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

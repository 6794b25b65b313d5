/*
 * Gives the runtime tests one shared check that a call fails with an exact error code and message.
 */
#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Runs the function and expects a RuntimeException with the SQLSTATE and message
template <typename F>
void expectRuntimeError(F function, const char* sqlState, const std::string& message) {
    // An exception of another type is not caught here and leaves the helper, so googletest reports
    // it against the calling test.
    try {
        function();
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), sqlState);
        // The message is a std::string, so this compares characters, not pointers.
        EXPECT_EQ(error.what(), message);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Checks how runtime errors carry their SQLSTATE: five characters are packed into one integer,
 * kept in the exception, and unpacked on request. Packing is tested with known values and then for
 * each character in each position. The remaining tests cover copying an exception while it is in
 * flight and the functions that raise fixed errors.
 */
#include "infra/util/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <gtest/gtest.h>
#include <functional>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimeexceptiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(RuntimeException, SqlStatePacking) {
    struct Case {
        const char* code;
        int32_t packed;
    };
    // The code is read as a base-36 number with 0-9 as 0 to 9 and A-Z as 10 to 35, first character
    // highest. "22012" is 2*36^4 + 2*36^3 + 0 + 1*36 + 2 = 3452582. The largest, "ZZZZZ", is 36^5
    // - 1 = 60466175 and still fits into int32_t.
    Case cases[] = {
        {"22003", 3452547}, {"22012", 3452582}, {"23502", 3505682}, {"21000", 3405888}, {"22P02", 3484946},
        {"54000", 8584704}, {"57014", 8724712}, {"0A000", 466560}, {"XX000", 56966976}, {"00000", 0},
        {"ZZZZZ", 36 * 36 * 36 * 36 * 36 - 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(packSqlState(c.code), c.packed);
        EXPECT_EQ(RuntimeException::sqlState(c.packed), c.code);
        EXPECT_EQ(RuntimeException(c.packed, "m").sqlState(), c.code);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeException, PackingRoundTripsEveryCharacter) {
    const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (unsigned position = 0; position < 5; ++position) {
        for (unsigned digit = 0; digit < 36; ++digit) {
            // One place changes at a time while its neighbours keep a mix of digits and letters,
            // so a carry into the wrong place would show. Position 1 with digit 10 gives "0A9A5".
            string code = "0Z9A5";
            code[position] = alphabet[digit];
            EXPECT_EQ(RuntimeException::sqlState(packSqlState(code)), code);
        }
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeException, CopiesShareTheMessage) {
    try {
        try {
            throw RuntimeException(sqlstate::InternalError, "first");
        } catch (const RuntimeException& e) {
            RuntimeException copy = e;
            // Both sides are character pointers, so equality means the same storage, not just the
            // same text.
            EXPECT_EQ(copy.what(), e.what());
            // Leaving the handler destroys the first exception and the local copy, so the text
            // read in the outer handler must outlive both.
            throw copy;
        }
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "first");
        auto* runtime = dynamic_cast<const RuntimeException*>(&e);
        // Caught as std::exception, the object must still be the full type; ASSERT guards the
        // dereference that follows.
        ASSERT_NE(runtime, nullptr);
        EXPECT_EQ(runtime->sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeException, RaisingRuntimeFunctions) {
    struct Case {
        const char* label;
        function<void()> raise;
        const char* sqlState;
        const char* message;
    };
    Case cases[] = {
        {"overflow", RuntimeFunctions::throwOverflow, "22003", "numeric overflow"},
        {"div0", RuntimeFunctions::throwDiv0, "22012", "division by zero"},
        {"not null", RuntimeFunctions::throwNotNullViolation, "23502", "null value violates not-null constraint"},
        {"single join", RuntimeFunctions::throwSingleJoinViolation, "21000", "more than one row returned by a subquery used as an expression"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.raise();
            // Reached if the function returns; the failure is recorded and the loop goes on with
            // the next case.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), c.sqlState);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

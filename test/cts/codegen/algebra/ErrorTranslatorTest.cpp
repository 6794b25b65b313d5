/*
 * Evaluates error expressions of several types through raisedBy and checks the SQLSTATE and
 * message that come out, then that the generated value carried no null indicator.
 */
#include "cts/codegen/algebra/ErrorTranslator.hpp"
#include "ExpressionTestSupport.hpp"
#include "cts/algebra/ErrorExpression.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace errortranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using std::string;
//---------------------------------------------------------------------------
TEST(ErrorTranslator, RaisesItsSqlStateAndMessageWhenEvaluated) {
    struct Case {
        int32_t code;
        const char* state;
        string message;
        TypeWord type;
    };
    const Case cases[] = {
        {sqlstate::DivisionByZero, "22012", "division by zero", nullableIntegerType},
        {sqlstate::NumericValueOutOfRange, "22003", "a message longer than twelve bytes", nullableTextType},
        {sqlstate::InvalidTextRepresentation, "22P02", "", bigintType},
    };
    for (const Case& c : cases) {
        ErrorExpression error(c.type, static_cast<uint32_t>(c.code), c.message);
        // No IUs are bound and no arguments passed, as the error depends only on its code and
        // message.
        ExpressionRun run{&error, {}};
        // raisedBy returns two empty strings when nothing is raised, so in the case with the empty
        // message it is the state 22P02 that proves the raise.
        EXPECT_EQ(raisedBy(run, {}), std::make_pair(string(c.state), c.message)) << c.state;
        // emitExpressionRun stores this flag while emitting code, so it can be read although the
        // evaluation ended in an exception. Two of the types are nullable, and still no indicator
        // is expected.
        EXPECT_FALSE(run.hasNullIndicator) << "the zero that follows is never NULL";
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

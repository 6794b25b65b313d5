/*
 * Reads bound parameters through generated code and checks value, null handling and ownership.
 * BoundParameters lays out a buffer by hand and points an acceptor at it, and the ExpressionRun
 * passes that acceptor on to the evaluation. A parameter index beyond the bound types must end in
 * an internal error.
 */
#include "cts/codegen/algebra/expressions/ParamTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace paramtranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
namespace {
/// Two bound parameters: a NOT NULL integer and a nullable bigint
struct BoundParameters {
    /// The types
    TypeWord types[2] = {integerType, typeword::make(SqlTypeId::BigInt, 0, 0, true)};
    /// Two slots of 16 bytes, then the null bytes
    alignas(16) uint8_t buffer[34] = {};
    /// The result target
    ParameterAcceptor acceptor;

    /// Constructor
    BoundParameters(int32_t first, int64_t second, bool secondIsNull) {
        std::memcpy(buffer, &first, sizeof(first));
        // Slots are 16 bytes apart whatever the width of the value, so the second one starts at
        // byte 16.
        std::memcpy(buffer + 16, &second, sizeof(second));
        // The null bytes follow the two slots at 32 and 33; the one at 32 stays zero from the
        // initializer.
        buffer[33] = secondIsNull;
        // The acceptor points into this object, which therefore has to stay in place and alive
        // while a run uses it.
        acceptor.parameterTypes = types;
        acceptor.parameterCount = 2;
        acceptor.parameterBuffer = buffer;
    }
};
}
//---------------------------------------------------------------------------
TEST(ParamTranslator, LoadsTheValueAndTheNullByteOfANullableType) {
    struct Case {
        uint32_t index;
        bool secondIsNull;
        string expected;
    };
    // The value -7000000000 needs more than 32 bits, so a load of the wrong width would show. The
    // last case sets the other parameter's null byte, which must not affect the first.
    const Case cases[] = {{0, false, "42"}, {1, false, "-7000000000"}, {1, true, "NULL"}, {0, true, "42"}};
    for (const Case& c : cases) {
        BoundParameters parameters(42, -7000000000, c.secondIsNull);
        ParamExpression param(c.index, parameters.types[c.index]);
        ExpressionRun run{&param, {}, &parameters.acceptor};
        EXPECT_EQ(textOf(runExpression(run, {})), c.expected) << c.index;
        EXPECT_EQ(run.hasNullIndicator, c.index == 1) << "a NOT NULL parameter reads no null byte";
        EXPECT_EQ(countOf(run.program, "load bool"), c.index == 1 ? 1u : 0u);
        EXPECT_EQ(run.marker, 1) << "owned by the parameter buffer, never freed by a consumer";
    }
}
//---------------------------------------------------------------------------
TEST(ParamTranslator, AParameterWithoutBoundTypeIsAnInternalError) {
    BoundParameters parameters(1, 2, false);
    // Indexes count from zero, so 2 is the first one past the two bound types; the message counts
    // from one and says 3.
    ParamExpression param(2, integerType);
    ExpressionRun run{&param, {}, &parameters.acceptor};
    EXPECT_EQ(raisedBy(run, {}), std::make_pair(string("XX000"), string("parameter 3 has no bound type")));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

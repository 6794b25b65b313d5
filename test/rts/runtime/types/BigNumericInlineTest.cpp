/*
 * Checks that code generated for 128-bit decimal arithmetic behaves like the run-time functions it
 * stands for. Each pair of grid values goes through the function directly and through an
 * expression built by a callback, which emits the call under a chosen inline mode. Both ways are
 * reduced to a value or an SQLSTATE, so that results and errors can be compared alike.
 */
#include "rts/runtime/types/BigNumericInline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bignumericinlinetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord bigNumeric380 = typeword::make(SqlTypeId::BigNumeric, 38, 0);
constexpr int128 int128Max = numeric_limits<int128>::max();
constexpr int128 int128Min = numeric_limits<int128>::min();
//---------------------------------------------------------------------------
/// A run-time call to emit under an inline mode
struct CallState {
    /// The function
    const RuntimeFunctionDescriptor* function;
    /// The inline mode
    CodeGen::InlineMode mode;
    /// The shift count argument, if any
    optional<uint32_t> shift;
};
//---------------------------------------------------------------------------
/// Emits the call of arguments 0 and 1
void emitCall(void* state, SQLValue* arguments, SQLValue& output) {
    // The evaluator hands the state through as an untyped pointer, so the test must pass the
    // address of a CallState together with this callback.
    auto* call = static_cast<const CallState*>(state);
    CodeGen& codegen = *output.codegen;
    // The mode has to be set before the call is emitted, as it governs how the following code is
    // generated.
    codegen.setInlineMode(call->mode);
    // The shift is emitted as a constant third argument, so generated code sees a known count.
    // Functions without one must get exactly two arguments.
    IRValue result = call->shift ? emitRuntimeCall(codegen, *call->function, {arguments[0].value, arguments[1].value, IRUInt32(codegen, *call->shift).id}) : emitRuntimeCall(codegen, *call->function, {arguments[0].value, arguments[1].value});
    output = SQLValue{&codegen, result.id, SQLValue::noValue, bigNumeric380, 0};
}
//---------------------------------------------------------------------------
/// The result of a computation, or the SQLSTATE it raised
pair<optional<int128>, string> outcomeOf(const function<int128()>& compute) {
    // The string stays empty on success, and an error leaves the value unset. Exceptions of other
    // types pass through.
    try {
        return {compute(), {}};
    } catch (const RuntimeException& e) {
        return {nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// A 128-bit number for traces
string describe(int128 value) {
    return Value::makeInt128(bigNumeric380, value).toText();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BigNumericInlineTest, ExpansionsAgreeWithTheCalls)
// Under every inline mode the generated code gives what the run-time function gives, overflow included
{
    const int128 lowAllOnes = (int128(numeric_limits<int64_t>::max()) << 64) | int128(~uint64_t(0));
    // The grid aims at carries between the 64-bit halves and at the outer limits: 2^64 - 1 plus 1
    // carries into the upper half, the largest value plus 1 overflows, and 2^64 times itself is
    // 2^128.
    const int128 grid[] = {0, 1, -1, int128Max, int128Min, lowAllOnes, int128(~uint64_t(0)), -int128(~uint64_t(0)), int128(1) << 64, int128(numeric_limits<int64_t>::max()) << 64, int128(123456789012345678) * 1000000007, -(int128(1) << 100)};
    struct Function {
        const char* name;
        const RuntimeFunctionDescriptor* descriptor;
        function<int128(int128, int128)> call;
        // Must equal the count bound in the call: the mulShiftTrap lambda fixes 7, and the
        // generated call gets its 7 from here.
        optional<uint32_t> shift;
    };
    Function functions[] = {
        {"add", &BigNumericRuntime::Descriptors::add, &BigNumericRuntime::add, nullopt},
        {"sub", &BigNumericRuntime::Descriptors::sub, &BigNumericRuntime::sub, nullopt},
        {"addTrap", &BigNumericRuntime::Descriptors::addTrap, &BigNumericRuntime::addTrap, nullopt},
        {"mulTrap", &BigNumericRuntime::Descriptors::mulTrap, &BigNumericRuntime::mulTrap, nullopt},
        {"mulShiftTrap", &BigNumericRuntime::Descriptors::mulShiftTrap, [](int128 a, int128 b) { return BigNumericRuntime::mulShiftTrap(a, b, 7); }, 7u},
    };
    for (CodeGen::InlineMode mode : {CodeGen::InlineMode::None, CodeGen::InlineMode::Cheap, CodeGen::InlineMode::All})
        for (const Function& f : functions)
            for (int128 a : grid)
                for (int128 b : grid) {
                    SCOPED_TRACE(string(f.name) + "(" + describe(a) + ", " + describe(b) + ") in mode " + to_string(static_cast<int32_t>(mode)));
                    // The direct call sets the expectation, so add and sub are expected to give
                    // their wrapped result where the trapping functions give an SQLSTATE.
                    auto expected = outcomeOf([&] { return f.call(a, b); });
                    CallState state{f.descriptor, mode, f.shift};
                    Value arguments[2] = {Value::makeInt128(bigNumeric380, a), Value::makeInt128(bigNumeric380, b)};
                    auto generated = outcomeOf([&] { return evaluateValueOperation(bigNumeric380, 2, arguments, &emitCall, &state, 0).getInt128(); });
                    // Fatal on purpose of order: an equal, empty SQLSTATE means that the generated
                    // side has a value too, which the next line dereferences.
                    ASSERT_EQ(generated.second, expected.second);
                    if (expected.first) EXPECT_TRUE(*generated.first == *expected.first) << describe(*generated.first);
                }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

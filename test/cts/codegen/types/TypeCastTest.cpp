#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLookups.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typecasttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
//---------------------------------------------------------------------------
/// A cast to emit and the blocks its emission created
struct CastState {
    /// The target type
    TypeWord target;
    /// The emit mode
    uint32_t mode;
    /// Blocks created while emitting
    uint32_t blocks = 0;
};
//---------------------------------------------------------------------------
/// The cast object of argument 0's type into the target
void emitCast(void* state, SQLValue* arguments, SQLValue& output) {
    auto* cast = static_cast<CastState*>(state);
    IRProgram& program = output.codegen->getProgram();
    uint32_t before = program.blockCount();
    output = findCast(arguments[0].type, cast->target)->cast(arguments[0], cast->target, cast->mode);
    cast->blocks = program.blockCount() - before;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TypeCastTest, FamiliesHandleNullAndFailureByMode)
// Simple casts never branch; fallible ones branch only in Strict mode
{
    using emitmode::Lenient;
    using emitmode::Strict;
    struct Case {
        const char* name;
        Value from;
        TypeWord target;
        uint32_t mode;
        const char* state;
        optional<Value> expected;
        bool branches;
    };
    Case cases[] = {
        {"simple, NULL stays NULL", Value::makeNull(nullableSmallInt), nullableBigInt, Strict, "", Value::makeNull(nullableBigInt), false},
        {"simple, a value", Value::makeInt16(nullableSmallInt, -7), nullableBigInt, Lenient, "", Value::makeInt64(nullableBigInt, -7), false},
        {"simple, NULL into NOT NULL", Value::makeNull(nullableInteger), bigIntType, Lenient, "23502", nullopt, true},
        {"simple, a value into NOT NULL", Value::makeInt32(nullableInteger, 5), bigIntType, Strict, "", Value::makeInt64(bigIntType, 5), true},
        {"simple into double", Value::makeInt32(nullableInteger, -3), doubleType, Strict, "", Value::makeDouble(doubleType, -3.0), true},
        {"fallible, Strict overflow traps", Value::makeInt64(bigIntType, 3000000000), nullableInteger, Strict, "22003", nullopt, true},
        {"fallible, Strict NULL", Value::makeNull(nullableBigInt), nullableInteger, Strict, "", Value::makeNull(nullableInteger), true},
        {"fallible, Strict NULL into NOT NULL", Value::makeNull(nullableBigInt), integerType, Strict, "23502", nullopt, true},
        {"fallible, Lenient overflow is NULL", Value::makeInt64(nullableBigInt, 3000000000), nullableInteger, Lenient, "", Value::makeNull(nullableInteger), false},
        {"fallible, Lenient NULL", Value::makeNull(nullableBigInt), nullableSmallInt, Lenient, "", Value::makeNull(nullableSmallInt), false},
        {"fallible, Lenient value", Value::makeInt64(nullableBigInt, -32768), nullableSmallInt, Lenient, "", Value::makeInt16(nullableSmallInt, -32768), false},
        {"identity, Strict NULL into NOT NULL", Value::makeNull(nullableInteger), integerType, Strict, "23502", nullopt, true},
        {"format into char(1)", Value::makeInt32(integerType, 7), typeword::make(SqlTypeId::Char1), Strict, "", Value::makeInt32(typeword::make(SqlTypeId::Char1), '7'), false},
        {"format into char(1) keeps the first character", Value::makeInt32(integerType, -42), typeword::make(SqlTypeId::Char1), Strict, "", Value::makeInt32(typeword::make(SqlTypeId::Char1), '-'), false},
        {"format into varchar(1) cuts", Value::makeInt32(integerType, 42), typeword::make(SqlTypeId::Text, 1), Strict, "", Value::makeText(typeword::make(SqlTypeId::Text, 1), "4"), false},
        {"format into char(5) drops the padding", Value::makeInt32(integerType, 42), typeword::make(SqlTypeId::Char, 5), Strict, "", Value::makeText(typeword::make(SqlTypeId::Char, 5), "42"), false},
        {"format into text branches around NULL", Value::makeInt64(nullableBigInt, -9000000000), nullableText, Lenient, "", Value::makeText(nullableText, "-9000000000"), true},
        {"parse from char(1)", Value::makeInt32(typeword::make(SqlTypeId::Char1), '9'), integerType, Strict, "", Value::makeInt32(integerType, 9), false},
        {"parse from char(1), Lenient failure", Value::makeInt32(typeword::make(SqlTypeId::Char1), 'x'), nullableInteger, Lenient, "", Value::makeNull(nullableInteger), false},
        {"parse from char(1), Lenient success", Value::makeInt32(typeword::make(SqlTypeId::Char1), '7'), typeword::make(SqlTypeId::Double, 0, 0, true), Lenient, "", Value::makeDouble(typeword::make(SqlTypeId::Double, 0, 0, true), 7.0), false},
        {"text into double, Lenient success", Value::makeText(textType, "1.5"), typeword::make(SqlTypeId::Double, 0, 0, true), Lenient, "", Value::makeDouble(typeword::make(SqlTypeId::Double, 0, 0, true), 1.5), false},
        {"text into double, Lenient failure", Value::makeText(textType, "x"), typeword::make(SqlTypeId::Double, 0, 0, true), Lenient, "", Value::makeNull(typeword::make(SqlTypeId::Double, 0, 0, true)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastState state{c.target, c.mode};
        Value arguments[1] = {c.from};
        string raised;
        optional<Value> result;
        try {
            result = evaluateValueOperation(c.target, 1, arguments, &emitCast, &state, 0);
        } catch (const RuntimeException& e) {
            raised = e.sqlState();
        }
        EXPECT_EQ(raised, c.state);
        EXPECT_EQ(state.blocks != 0, c.branches);
        if (c.expected && result) expectSameValue(*result, *c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

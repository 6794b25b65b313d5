/*
 * Checks which logic object a type word leads to and what that object hands out: selection table,
 * physical class, IR type, I/O functions and comparisons. Logic objects and tables are compared by
 * address, so the checks demand the same shared object and not merely an equal one. The selection
 * test also generates and runs code: evaluateValueOperation receives emitSelect as a callback
 * together with a SelectState, and the test afterwards reads the markers that the callback stored
 * there. That state must therefore outlive the call.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRType.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typelogictest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(TypeLogicTest, EveryTypeHandsOutTheSelectionTableOfItsRepresentation) {
    struct Case {
        SqlTypeId id;
        SelectionTableKind kind;
    };
    using K = SelectionTableKind;
    using T = SqlTypeId;
    // One entry per type id; the stand-ins of types without a unit must
    // tell apart the representations that share a physical class
    const Case cases[] = {{T::Unknown, K::Uniform}, {T::Void, K::Uniform}, {T::Bool, K::Bool}, {T::SmallInt, K::Signed16}, {T::Integer, K::Signed32}, {T::BigInt, K::Signed64}, {T::Numeric, K::Signed64}, {T::BigNumeric, K::Signed128}, {T::Double, K::Double}, {T::Char1, K::Unsigned32}, {T::Char, K::Text}, {T::Text, K::Text},
                          {T::Bit, K::Bit}, {T::BitVar, K::BitVarying}, {T::Date, K::Unsigned32}, {T::Time, K::Unsigned64}, {T::Timestamp, K::Unsigned64}, {T::TimestampTZ, K::Unsigned64}, {T::Interval, K::Interval}, {T::JSON, K::ByteString}, {T::JSONB, K::ByteString}, {T::Array, K::Uniform}, {T::ByteArray, K::ByteArray}};
    // Ties the list to the enumeration: its 23 entries fit a highest id of 22, and a further id
    // stops the build until a row is added. Just the count is compared, so the rows themselves
    // must name each id once.
    static_assert(std::size(cases) == maxSqlTypeId + 1);
    for (auto& c : cases) {
        // Nullability is part of the type word but must not lead to another table or class, so
        // each id runs with both settings.
        for (bool nullable : {false, true}) {
            TypeWord type = typeword::make(c.id, 0, 0, nullable);
            SCOPED_TRACE(sqlTypeIdName(static_cast<uint8_t>(c.id)));
            const TypeLogic& logic = logicForType(type);
            // The logic must refer to the shared table itself. The next check asks the same of the
            // direct lookup by type, so the two routes to a table cannot drift apart.
            EXPECT_EQ(&logic.selectionPrimitives(), &selectionPrimitiveTable(c.kind));
            EXPECT_EQ(&logic.selectionPrimitives(), &selectionPrimitivesForType(type));
            EXPECT_EQ(logic.physicalClass(), static_cast<uint8_t>(physicalClassOf(type)));
            // Arrays of every element type share one logic and read no values
            const TypeLogic& array = logicForType(typeword::arrayOf(type));
            // The element type has no influence here: an array of Integer gets the Uniform table,
            // although Integer itself gets Signed32.
            EXPECT_EQ(&array.selectionPrimitives(), &selectionPrimitiveTable(K::Uniform));
            EXPECT_EQ(array.physicalClass(), static_cast<uint8_t>(PhysicalClass::String));
            // A word made from the Array id alone and a word derived from an element type must end
            // at one object.
            EXPECT_EQ(&array, &logicForType(typeword::make(SqlTypeId::Array)));
        }
    }
    // Ids beyond the last are held like unknown and have no unit
    TypeWord beyond = TypeWord(200) << 56;
    // The id sits in the top byte, so the shift by 56 gives id 200 with all other bits zero. The
    // lookup must still return a logic for such a word, one with the Uniform table.
    EXPECT_EQ(&logicForType(beyond).selectionPrimitives(), &selectionPrimitiveTable(K::Uniform));
    EXPECT_FALSE(logicForType(beyond).isImplemented());
    EXPECT_FALSE(hasComparableSelection(beyond));
}
//---------------------------------------------------------------------------
TEST(TypeLogicTest, TypeWordsReachTheirLogicAndIRType) {
    using T = SqlTypeId;
    // Pins the bit layout: id 6 in the top byte, the first modifier 18 (0x12) from bit 24, the
    // second modifier 6 from bit 8 and nullability in bit 0, which is why the next word ends in
    // 01. The shift by 56 in the test above relies on the same place for the id.
    EXPECT_EQ(typeword::make(T::Numeric, 18, 6), 0x0600000012000600u);
    EXPECT_EQ(typeword::make(T::Numeric, 18, 6, true), 0x0600000012000601u);
    const TypeLogic& array = logicForType(typeword::make(T::Array));
    EXPECT_EQ(&logicForType(typeword::arrayOf(typeword::make(T::Integer))), &array);
    // Without this check, the equality above would also hold if all types shared a single logic.
    EXPECT_NE(&logicForType(typeword::make(T::Integer)), &array);
    // The modifier 20 does not choose another logic, so the shared object cannot know it; whatever
    // depends on the length has to take it from the type word.
    EXPECT_EQ(&logicForType(typeword::make(T::Text, 20)), &logicForType(typeword::make(T::Text)));
    struct Case {
        SqlTypeId id;
        IRTypeKind kind;
    };
    // A sample of the ids. Several types share one IR type: Date and Char1 are Int32 like Integer,
    // Time is Int64 like Numeric, and Interval, BigNumeric and Text are all Data128.
    Case cases[] = {{T::Bool, IRTypeKind::Bool}, {T::SmallInt, IRTypeKind::Int16}, {T::Integer, IRTypeKind::Int32}, {T::Date, IRTypeKind::Int32}, {T::Char1, IRTypeKind::Int32}, {T::Numeric, IRTypeKind::Int64}, {T::Time, IRTypeKind::Int64}, {T::Interval, IRTypeKind::Data128}, {T::BigNumeric, IRTypeKind::Data128}, {T::Double, IRTypeKind::Double}, {T::Text, IRTypeKind::Data128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(sqlTypeIdName(static_cast<uint8_t>(c.id)));
        EXPECT_EQ(logicForType(typeword::make(c.id)).irType().kind(), c.kind);
    }
}
//---------------------------------------------------------------------------
TEST(TypeLogicTest, UnknownAndVoid) {
    using namespace valuetest;
    const TypeLogic& unknown = logicForType(typeword::make(SqlTypeId::Unknown));
    const TypeLogic& voidLogic = logicForType(typeword::make(SqlTypeId::Void));
    EXPECT_EQ(unknown.ioFunction(true), &UnknownRuntime::Descriptors::output);
    EXPECT_EQ(unknown.ioFunction(false), &UnknownRuntime::Descriptors::input);
    Value untyped = Value::makeNull(typeword::make(SqlTypeId::Unknown, 0, 0, true));
    Value nothing = Value::makePayload(typeword::make(SqlTypeId::Void), 0);
    // Two NULLs count as equal here, unlike in an SQL comparison, which would give NULL.
    EXPECT_EQ(unknown.compareConstants(untyped, untyped, nullptr), 0);
    // An operand of another type gives -2, a result apart from the 0 of equal constants. Void
    // behaves the same way below.
    EXPECT_EQ(unknown.compareConstants(untyped, Value::makeInt32(integerType, 1), nullptr), -2);
    EXPECT_EQ(voidLogic.compareConstants(nothing, nothing, nullptr), 0);
    EXPECT_EQ(voidLogic.compareConstants(nothing, untyped, nullptr), -2);
    EXPECT_TRUE(voidLogic.casts().empty() && voidLogic.comparisons().empty() && voidLogic.functions().empty() && voidLogic.naryFunctions().empty());
    // Unknown differs from Void in having exactly one comparison.
    EXPECT_EQ(unknown.comparisons().size(), 1u);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The values that the selection test builds, and their markers
struct SelectState {
    /// The markers of the zero value, the NULL and the selection
    uint8_t zeroMarker = 0, nullMarker = 0, selectMarker = 0;
    /// Did the NULL of a type that is not nullable get an indicator?
    bool notNullableIndicator = true;
};
//---------------------------------------------------------------------------
/// Selects argument 1 (or the NULL of its type) or argument 2 by argument 0
void emitSelect(void* state, SQLValue* arguments, SQLValue& output) {
    auto* select = static_cast<SelectState*>(state);
    CodeGen& codegen = *output.codegen;
    // Both are built from the type of argument 1, so the NULL can take that argument's place in
    // the selection below.
    SQLValue zero = zeroValueOf(codegen, arguments[1].type), null = nullValue(codegen, arguments[1].type);
    select->zeroMarker = zero.lifetime;
    select->nullMarker = null.lifetime;
    // Nullability is removed before the NULL is requested. The type then has no place for an
    // indicator, and isNull must stay noValue.
    select->notNullableIndicator = nullValue(codegen, typeword::withNullable(arguments[1].type, false)).isNull != SQLValue::noValue;
    // Works on a copy with marker 0. When the NULL with marker 2 is the first choice, the
    // selection has to combine 2 and 0 and keep 0.
    SQLValue computed = arguments[2];
    computed.lifetime = 0;
    // Argument 0 is read as a plain bool without a look at its indicator, so the condition must
    // not be NULL. A nullable argument 1 is replaced by NULL even when it holds a value.
    output = SQLValue::select(codegen, IRBool(&codegen, arguments[0].value), typeword::isNullable(arguments[1].type) ? null : arguments[1], computed);
    select->selectMarker = output.lifetime;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TypeLogicTest, SelectionOfValues)
// Payloads and indicators are selected; the marker is the smaller one
{
    using namespace valuetest;
    struct Case {
        bool condition;
        Value first, second, expected;
    };
    // The third case shows the replacement: its first value is 1, but the type is nullable, so a
    // true condition gives NULL and not 1. The last case has the same NULL as first choice, and
    // false must pick the text with its full content.
    Case cases[] = {
        {true, Value::makeInt32(integerType, 1), Value::makeInt32(integerType, 2), Value::makeInt32(nullableInteger, 1)},
        {false, Value::makeInt32(integerType, 1), Value::makeInt32(integerType, 2), Value::makeInt32(nullableInteger, 2)},
        {true, Value::makeInt32(nullableInteger, 1), Value::makeInt32(integerType, 2), Value::makeNull(nullableInteger)},
        {false, Value::makeInt32(nullableInteger, 1), Value::makeNull(nullableInteger), Value::makeNull(nullableInteger)},
        {false, Value::makeText(nullableText, "first"), Value::makeText(textType, "second, long enough"), Value::makeText(nullableText, "second, long enough")},
    };
    for (Case& c : cases) {
        // A fresh state for each case. The flag starts as true and the markers as 0, so the checks
        // for false and for 2 below fail if emitSelect did not run.
        SelectState state;
        Value arguments[3] = {Value::makeBool(boolType, c.condition), c.first, c.second};
        // The result type is the nullable one of the expected value, even where both choices are
        // not nullable.
        expectSameValue(evaluateValueOperation(c.expected.type, 3, arguments, &emitSelect, &state, 0), c.expected);
        EXPECT_EQ(state.zeroMarker, 2);
        EXPECT_EQ(state.nullMarker, 2);
        EXPECT_EQ(state.selectMarker, 0);
        EXPECT_FALSE(state.notNullableIndicator);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

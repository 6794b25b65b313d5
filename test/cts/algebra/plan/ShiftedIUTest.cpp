/*
 * Tests the functions that recognise a column plus or minus constants and solve an equation with
 * such a side for the column. isShiftedIU tells whether an expression has that shape, isolateIU
 * moves the constants onto the other side by inverse operations, and isShiftMovableOnto tells
 * whether the other side's type and the size of the constants allow the move. Small helpers build
 * the expression trees, and evaluate computes an isolated result made of constants so that it can
 * be compared with a number.
 */
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/ShiftedIU.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace shifteditutest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// The columns y and z
struct Columns {
    // Expressions refer to these IUs by address, so a Columns object has to outlive the
    // expressions built from it. The tests declare it ahead of them, which destroys the
    // expressions first.
    IU y{integerType, "y"};
    IU z{integerType, "z"};
};
using Builder = function<unique_ptr<Expression>(Columns&)>;
/// An integer constant
unique_ptr<Expression> integer(int32_t value) {
    return make_unique<ConstExpression>(Value::makeInt32(integerType, value));
}
/// A binary operation
unique_ptr<Expression> op(uint32_t operation, unique_ptr<Expression> left, unique_ptr<Expression> right) {
    return make_unique<BinaryExpression>(operation, std::move(left), std::move(right));
}
/// A reference
unique_ptr<Expression> ref(IU& iu) {
    return make_unique<IURefExpression>(&iu);
}
/// The value of nested additions and subtractions of integer constants, casts to bigint included
int64_t evaluate(Expression& expression) {
    // Constants end the recursion, casts pass their input through, and additions and subtractions
    // combine both operands in 64 bits. For the side (y + 3) - 2 and the other side 10, the
    // isolated tree is (10 + 2) - 3, which gives 9.
    if (expression.getKind() == ExpressionKind::Const) {
        Value value = *expression.evaluateConstant(false);
        // The getter has to match the constant's type, as constants keep their own type when they
        // are moved and one tree may hold both widths.
        return isTypeId(expression.getType(), SqlTypeId::BigInt) ? value.getInt64() : value.getInt32();
    }
    if (expression.getKind() == ExpressionKind::Cast) return evaluate(*static_cast<CastExpression&>(expression).getInput());
    EXPECT_EQ(expression.getKind(), ExpressionKind::Binary);
    auto& binary = static_cast<BinaryExpression&>(expression);
    int64_t left = evaluate(*binary.getLeft()), right = evaluate(*binary.getRight());
    EXPECT_TRUE(binary.getOperation() == operation::Add || binary.getOperation() == operation::Sub);
    // Anything but an addition is computed as a subtraction; the expectation above has by then
    // reported an operation that is neither.
    return binary.getOperation() == operation::Add ? left + right : left - right;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ShiftedIU, RecognisesAndIsolatesConstantShifts) {
    struct Case {
        const char* name;
        Builder side;
        bool shifted;
        int32_t isolatedFrom10; // the other side 10 with the shift moved over
    };
    // The last number solves side = 10 for y: y + 3 gives 7, y - 3 gives 13, and 2 + (y - 1) gives
    // 10 - 2 + 1 = 9. The shape is strict: 3 - y negates the column, y + (1 + 2) has a sum where a
    // constant node is needed, and a cast around y is not looked through. Where the side is not
    // recognised, the number is unused.
    const Case cases[] = {
        {"y", [](Columns& c) { return ref(c.y); }, true, 10},
        {"y + 3", [](Columns& c) { return op(operation::Add, ref(c.y), integer(3)); }, true, 7},
        {"3 + y", [](Columns& c) { return op(operation::Add, integer(3), ref(c.y)); }, true, 7},
        {"y - 3", [](Columns& c) { return op(operation::Sub, ref(c.y), integer(3)); }, true, 13},
        {"(y + 3) - 2", [](Columns& c) { return op(operation::Sub, op(operation::Add, ref(c.y), integer(3)), integer(2)); }, true, 9},
        {"3 - y", [](Columns& c) { return op(operation::Sub, integer(3), ref(c.y)); }, false, 0},
        {"y * 2", [](Columns& c) { return op(operation::Mul, ref(c.y), integer(2)); }, false, 0},
        {"y + z", [](Columns& c) { return op(operation::Add, ref(c.y), ref(c.z)); }, false, 0},
        {"z + 1", [](Columns& c) { return op(operation::Add, ref(c.z), integer(1)); }, false, 0},
        {"z", [](Columns& c) { return ref(c.z); }, false, 0},
        {"3", [](Columns&) { return integer(3); }, false, 0},
        {"1 + 2: the right constant is taken as the rest", [](Columns&) { return op(operation::Add, integer(1), integer(2)); }, false, 0},
        {"2 + (y - 1)", [](Columns& c) { return op(operation::Add, integer(2), op(operation::Sub, ref(c.y), integer(1))); }, true, 9},
        {"y + (1 + 2): no constant operand", [](Columns& c) { return op(operation::Add, ref(c.y), op(operation::Add, integer(1), integer(2))); }, false, 0},
        {"cast(y as bigint)", [](Columns& c) { return make_unique<CastExpression>(ref(c.y), typeword::make(SqlTypeId::BigInt)); }, false, 0},
        {"cast(y as bigint) + 1", [](Columns& c) { return op(operation::Add, make_unique<CastExpression>(ref(c.y), typeword::make(SqlTypeId::BigInt)), integer(1)); }, false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Columns columns;
        auto side = c.side(columns);
        EXPECT_EQ(isShiftedIU(*side, &columns.y), c.shifted);
        unique_ptr<Expression> other = integer(10);
        auto isolated = isolateIU(other, side, &columns.y);
        // Both functions have to agree: isolateIU gives null for the sides that isShiftedIU turns
        // down. There is then nothing to evaluate.
        ASSERT_EQ(isolated != nullptr, c.shifted);
        if (isolated) {
            EXPECT_EQ(evaluate(*isolated), c.isolatedFrom10);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ShiftedIU, OnlyExactShiftsAreTakenApart) {
    // Subtracting a rounded double addend, or a calendar interval, does not give the value back
    constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double), dateType = typeword::make(SqlTypeId::Date), intervalType = typeword::make(SqlTypeId::Interval);
    constexpr TypeWord timestampType = typeword::make(SqlTypeId::Timestamp);
    struct Case {
        const char* name;
        TypeWord columnType;
        function<unique_ptr<Expression>()> constant;
        bool exact;
        bool constantMayLead;
    };
    // Whether a shift is exact depends on the constant as well as the column: integer + 0.2 is
    // refused though its column is an integer. With doubles, 0.1 + 0.2 - 0.2 gives
    // 0.10000000000000003 and not 0.1. For date the constant may not lead, so 3 + date is not
    // built.
    const Case cases[] = {
        {"double + 0.2", doubleType, [] { return make_unique<ConstExpression>(Value::makeDouble(doubleType, 0.2)); }, false, true},
        {"integer + 0.2", integerType, [] { return make_unique<ConstExpression>(Value::makeDouble(doubleType, 0.2)); }, false, true},
        {"timestamp + 1 month", timestampType, [] { return make_unique<ConstExpression>(Value::makePayload(intervalType, 0, uint64_t(1) << 32)); }, false, true},
        {"date + 3", dateType, [] { return integer(3); }, true, false},
        {"integer + 3", integerType, [] { return integer(3); }, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        IU column(c.columnType, "v");
        for (bool constantFirst : {false, true}) {
            if (constantFirst && !c.constantMayLead) continue;
            auto side = constantFirst ? op(operation::Add, c.constant(), ref(column)) : op(operation::Add, ref(column), c.constant());
            EXPECT_EQ(isShiftedIU(*side, &column), c.exact);
            // Using the column itself gives the other side the column's type. What counts here is
            // whether a result comes back, not its value.
            unique_ptr<Expression> other = ref(column);
            EXPECT_EQ(isolateIU(other, side, &column) != nullptr, c.exact);
        }
        // Built with the constant on the right alone, because a constant minus a column is not a
        // shift in either type of case.
        auto difference = op(operation::Sub, ref(column), c.constant());
        EXPECT_EQ(isShiftedIU(*difference, &column), c.exact);
    }
}
//---------------------------------------------------------------------------
TEST(ShiftedIU, IsolatingBuildsTheInverseOperations) {
    // side (x + 1) - 2 against y gives (bigint(y) + 2) - 1, the constants keeping their types
    Columns columns;
    IU x{integerType, "x"};
    constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);
    // The operation applied last to x is undone first: minus 2 becomes plus 2 next to y, and plus
    // 1 becomes the outer minus 1. With y = 10 this gives x = 11, and (11 + 1) - 2 is 10 again.
    unique_ptr<Expression> side = op(operation::Sub, op(operation::Add, ref(x), integer(1)), make_unique<ConstExpression>(Value::makeInt64(bigIntType, 2)));
    unique_ptr<Expression> other = ref(columns.y);
    auto isolated = isolateIU(other, side, &x);
    ASSERT_TRUE(isolated);
    ASSERT_EQ(isolated->getKind(), ExpressionKind::Binary);
    auto& outer = static_cast<BinaryExpression&>(*isolated);
    EXPECT_EQ(outer.getOperation(), operation::Sub);
    EXPECT_EQ(outer.getRight()->getKind(), ExpressionKind::Const);
    // The moved constants are not converted: this 1 is still an integer and is read as one, while
    // the 2 in the inner operation remains a bigint.
    EXPECT_EQ(outer.getRight()->evaluateConstant(false)->getInt32(), 1);
    auto& inner = static_cast<BinaryExpression&>(*outer.getLeft());
    EXPECT_EQ(inner.getOperation(), operation::Add);
    // The cast sits at the innermost operand, so the whole chain runs in bigint. In its own type,
    // an integer of 2147483647 would leave no room for adding 2.
    ASSERT_EQ(inner.getLeft()->getKind(), ExpressionKind::Cast);
    auto& widened = static_cast<CastExpression&>(*inner.getLeft());
    EXPECT_EQ(widened.getType(), bigIntType);
    EXPECT_EQ(static_cast<IURefExpression&>(*widened.getInput()).getIU(), &columns.y);
    EXPECT_EQ(inner.getRight()->getType(), bigIntType);
    // Compares the type id alone, so other parts of the type word, such as nullability, play no
    // role here.
    EXPECT_EQ(typeword::id(inner.getType()), static_cast<uint8_t>(SqlTypeId::BigInt));
}
//---------------------------------------------------------------------------
TEST(ShiftedIU, ShiftsMoveOntoNarrowIntegersOnly) {
    // The moved shifts run in bigint, so the value's type and the shift's size decide
    constexpr TypeWord smallIntType = typeword::make(SqlTypeId::SmallInt), bigIntType = typeword::make(SqlTypeId::BigInt);
    constexpr TypeWord dateType = typeword::make(SqlTypeId::Date), numericType = typeword::make(SqlTypeId::Numeric, 12, 2);
    auto bigint = [](int64_t value) { return make_unique<ConstExpression>(Value::makeInt64(bigIntType, value)); };
    struct Case {
        const char* name;
        function<unique_ptr<Expression>(IU&)> shifted;
        TypeWord otherType;
        bool movable;
    };
    // An integer plus a shift of up to 2^61 - 1 stays well inside bigint, whereas a bigint other
    // side may already be at the minimum, where taking off 3 leaves the range. y + 2^61 - 2^61 is
    // refused although its net shift is zero, so opposite constants do not cancel out. The minimum
    // bigint, -2^63, has no positive counterpart in bigint. A nullable other side makes no
    // difference.
    const Case cases[] = {
        {"y onto integer", [](IU& y) { return ref(y); }, integerType, true},
        {"y + 3 onto integer", [](IU& y) { return op(operation::Add, ref(y), integer(3)); }, integerType, true},
        {"y - 3 onto smallint", [](IU& y) { return op(operation::Sub, ref(y), integer(3)); }, smallIntType, true},
        {"y + 3 onto nullable integer", [](IU& y) { return op(operation::Add, ref(y), integer(3)); }, typeword::withNullable(integerType, true), true},
        {"y + 3 onto bigint", [](IU& y) { return op(operation::Add, ref(y), integer(3)); }, bigIntType, false},
        {"y + 3 onto numeric", [](IU& y) { return op(operation::Add, ref(y), integer(3)); }, numericType, false},
        {"y + 3 onto date", [](IU& y) { return op(operation::Add, ref(y), integer(3)); }, dateType, false},
        {"y + 2^61 - 2^61", [&](IU& y) { return op(operation::Sub, op(operation::Add, ref(y), bigint(int64_t(1) << 61)), bigint(int64_t(1) << 61)); }, integerType, false},
        {"y + (2^61 - 1)", [&](IU& y) { return op(operation::Add, ref(y), bigint((int64_t(1) << 61) - 1)); }, integerType, true},
        {"y - minimum bigint", [&](IU& y) { return op(operation::Sub, ref(y), bigint(INT64_MIN)); }, integerType, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        IU y{integerType, "y"};
        auto shifted = c.shifted(y);
        // The answer needs just the shifted side and the type of the other side, so no expression
        // is built for the latter.
        EXPECT_EQ(isShiftMovableOnto(*shifted, c.otherType), c.movable);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

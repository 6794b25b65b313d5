/*
 * Tests the recognition of expressions that are one given column plus or minus integer constants,
 * and the inversion that solves such an expression for the column. Each case builds its expression
 * over fresh columns, asks whether it is a shift of y, then undoes the shift on the constant 10.
 * The inverse contains only constants, so a small evaluator can reduce it to a number to compare.
 */
#include "cts/optimizer/ShiftedIU.hpp"
#include "cts/algebra/BinaryExpression.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/codegen/types/Operations.hpp"
#include "rts/runtime/Value.hpp"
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
    // References point at these objects, and a column is recognised by its address, so the columns
    // must outlive the expressions built over them.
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
/// The value of nested additions and subtractions of integer constants
int32_t evaluate(Expression& expression) {
    // Constants end the recursion. A column reference left in an inverse would fail the kind check
    // below, since only additions and subtractions of constants are expected.
    if (expression.getKind() == ExpressionKind::Const) return expression.evaluateConstant(false)->getInt32();
    EXPECT_EQ(expression.getKind(), ExpressionKind::Binary);
    auto& binary = static_cast<BinaryExpression&>(expression);
    int32_t left = evaluate(*binary.getLeft()), right = evaluate(*binary.getRight());
    EXPECT_TRUE(binary.getOperation() == operation::Add || binary.getOperation() == operation::Sub);
    return binary.getOperation() == operation::Add ? left + right : left - right;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ShiftedIU, RecognisesAndUndoesConstantShifts) {
    struct Case {
        const char* name;
        Builder bound;
        bool shifted;
        // Unused for expressions that are no shift, where the table says 0.
        int32_t inverseOf10; // the value 10 with the shift undone
    };
    // Undoing goes from the outermost operation inwards: for (y + 3) - 2 = 10, first 10 + 2 = 12,
    // then 12 - 3 = 9. In 3 - y the column is negated, so it is no shift although y - 3 is one; z
    // + 1 shifts a different column than the one asked for.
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
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the expression, so it is destroyed after it.
        Columns columns;
        auto bound = c.bound(columns);
        EXPECT_EQ(isShiftedIU(*bound, &columns.y), c.shifted);
        // Called for the rejected cases too, because the inversion must answer those with null by
        // itself. It takes over the constant but only reads the bound expression.
        auto inverse = invertShift(integer(10), *bound, &columns.y);
        // Both functions must agree on what a shift is: an inverse exists exactly when the
        // expression is recognised. A mismatch ends the test, so later cases do not run.
        ASSERT_EQ(inverse != nullptr, c.shifted);
        if (inverse) {
            EXPECT_EQ(evaluate(*inverse), c.inverseOf10);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Calls the operator helpers of the semantic analysis with operands built by hand and compares a
 * compact text of the resulting tree, or the error, with an expected string. The fixture's makers
 * build the operands; binary, call and comparable pass them to the analysis inside outcome, which
 * returns an error as text, and describe renders what comes back. Only the operator code test
 * starts from parsed SQL. Operands own their expressions and the helpers may take them over, so
 * each check builds fresh ones, while the column IUs live in the fixture because references point
 * to them.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisoperatorstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A compact text of an expression tree: operations by name, constants
/// with their type, IU references as their IU's name, "?" for nullable results
std::string describe(const Expression& e) {
    // Builds the text from the leaves up. Constants carry their type after two colons, operations
    // after one: adding 1 and an untyped NULL reads add(1::integer, NULL::integer?):integer?.
    std::string result;
    switch (e.getKind()) {
        case ExpressionKind::Const: {
            auto& value = static_cast<const ConstExpression&>(e).getValue();
            result = value.toText() + "::" + sqlTypeSpelling(e.getType());
            break;
        }
        // A reference shows neither type nor collation, so c stands for the fixture's integer
        // column and only its question mark tells that it is nullable.
        case ExpressionKind::IURef: result = static_cast<const IURefExpression&>(e).getIU()->name; break;
        case ExpressionKind::Cast: result = "cast"; break;
        case ExpressionKind::Unary:
        case ExpressionKind::Binary:
        case ExpressionKind::Nary: {
            // Each of the three classes is asked through its own type. The last branch may assume
            // Nary only because the case labels above admit no other kind; a kind added there
            // needs its own branch here.
            uint32_t op = e.getKind() == ExpressionKind::Unary ? static_cast<const UnaryExpression&>(e).getOperation() : e.getKind() == ExpressionKind::Binary ? static_cast<const BinaryExpression&>(e).getOperation() : static_cast<const NaryExpression&>(e).getOperation();
            result = operationName(op).name;
            break;
        }
        // Any other kind still prints its children and type, so an unexpected node shows up as a
        // readable mismatch.
        default: result = "?"; break;
    }
    // Constants and references are complete at this point; everything else gets its argument list
    // and result type, even when it has no children.
    if (e.getKind() != ExpressionKind::Const && e.getKind() != ExpressionKind::IURef) {
        result += "(";
        // The slots allow a child to be replaced, hence the access through a mutable reference;
        // here they are only read.
        auto& mutableE = const_cast<Expression&>(e);
        // A null slot ends the list, so the number of children need not be known. Each slot must
        // hold an expression, as it is dereferenced twice: once to the owning pointer, once to the
        // node.
        for (uint32_t index = 0; auto* slot = mutableE.getChildSlot(index); ++index) result += (index ? ", " : "") + describe(**slot);
        result += "):" + sqlTypeSpelling(e.getType());
    }
    // The spelling of a type leaves nullability out, so the mark is added here, once for every
    // kind of node.
    if (typeword::isNullable(e.getType())) result += "?";
    return result;
}
//---------------------------------------------------------------------------
/// The context with operands built directly
class OperatorResolution : public semanatest::SemanaContextTest {
    protected:
    /// A nullable integer column
    IU column{typeword::make(SqlTypeId::Integer, 0, 0, true), "c"};
    /// A text column
    IU textColumn{typeword::make(SqlTypeId::Text), "t"};

    /// An integer constant
    static AnalyzedExpression integer(int32_t value) { return AnalyzedExpression(std::make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), value))); }
    /// A text constant
    static AnalyzedExpression text(const char* value) { return AnalyzedExpression(std::make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::Text), value))); }
    /// An untyped NULL
    static AnalyzedExpression null() { return AnalyzedExpression(makeNullConstant(typeword::make(SqlTypeId::Unknown, 0, 0, true))); }
    /// A reference to an IU with a collation
    static AnalyzedExpression ref(IU& iu, CollationDerivation derivation = CollationDerivation::None, uint8_t collation = 0) {
        CollationInfo info;
        // Just the first entry of the specification is set, the same one the collation test reads
        // back through getCollation()[0].
        info.spec[0] = collation;
        info.derivation = derivation;
        return AnalyzedExpression(std::make_unique<IURefExpression>(&iu), info);
    }
    /// The description of a binary operation, or its error
    std::string binary(uint32_t op, AnalyzedExpression left, AnalyzedExpression right) {
        return outcome([&] {
            AnalyzedExpression out;
            // The last argument is the message for operands that fit no signature. Its odd wording
            // lets a test tell that failure from a failed cast, which brings its own text.
            analysis.makeBinaryOperation(out, op, left, right, "operator does not fit");
            // On success both operands must have been moved into the result, even when it is a
            // folded NULL. An error leaves the lambda before this line, so nothing is checked
            // about the operands then.
            EXPECT_FALSE(left.expression || right.expression);
            return describe(*out.expression);
        });
    }
    /// The description of an operation call, or its error
    std::string call(uint32_t op, std::vector<AnalyzedExpression> arguments) {
        return outcome([&] {
            AnalyzedExpression out;
            // The name is used for error texts only; the operation itself is chosen by op.
            analysis.makeOperationCall(out, op, arguments, "Fn");
            return describe(*out.expression);
        });
    }
    /// The two operands after makeComparable, with the flag, or the error
    std::string comparable(AnalyzedExpression left, AnalyzedExpression right, bool withFlag) {
        return outcome([&] {
            // Starts as true so that makeComparable has to clear it: if it left the flag alone,
            // ordinary operands would be reported as both null.
            bool flag = true;
            // A null pointer says that the caller cannot handle two untyped NULLs, which turns
            // that case into an error.
            analysis.makeComparable(left.expression, right.expression, withFlag ? &flag : nullptr);
            // Testing withFlag first matters, because without it the flag was never passed on and
            // still holds its initial true.
            return describe(*left.expression) + " | " + describe(*right.expression) + (withFlag && flag ? " | both null" : "");
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(OperatorResolution, OperatorCodes) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Codes are compared as decimal text so that numbers and errors fit the same column. Both
    // spellings of inequality must give the same code, and renumbering the operations changes
    // these expectations.
    for (auto& c : std::initializer_list<Case>{
             {"1 OPERATOR(<>) 2", "24"},
             {"1 OPERATOR(!=) 2", "24"},
             {"1 OPERATOR(+) 2", "28"},
             {"1 || 2", "8"},
             {"1 !~~ 2", "26"},
             {"'a' NOT ILIKE ANY (ARRAY['b'])", "25"},
             {"'a' LIKE ALL (ARRAY['b'])", "20"},
             {"1 OPERATOR(pg_catalog.+) 2", "error 0A000 scoped operators not implemented yet"},
             {"1 @@@ 2", "error 42704 undefined operator \"@@@\""},
         }) {
        const ParseNode& tree = expression(c.text);
        // The node holding the operator depends on the syntax: OPERATOR(...) has one kind, ANY and
        // ALL forms another, and a plain operator is the third child of its binary expression. The
        // specific kinds are tried first, so the last lookup runs only for texts that do contain a
        // binary expression.
        const ParseNode* op = findNode(&tree, ParseNodeKind::AnyOperator);
        if (!op) op = findNode(&tree, ParseNodeKind::SubqueryOp);
        if (!op) op = findNode(&tree, ParseNodeKind::BinaryExpression)->child(2);
        ASSERT_TRUE(op) << c.text;
        EXPECT_EQ(outcome([&] { return std::to_string(SemanticAnalysis::operatorCode(*op)); }), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(OperatorResolution, BinaryOperations) {
    EXPECT_EQ(binary(operation::Add, integer(1), integer(2)), "add(1::integer, 2::integer):integer");
    // The untyped NULL takes the integer parameter type
    EXPECT_EQ(binary(operation::Add, integer(1), null()), "add(1::integer, NULL::integer?):integer?");
    // The type is taken over in this direction too: the NULL on the left becomes an integer
    // because of the column on the right.
    EXPECT_EQ(binary(operation::Add, null(), ref(column)), "add(NULL::integer?, c?):integer?");
    EXPECT_EQ(binary(operation::Add, null(), null()), "NULL::unknown?");
    // A non-strict operation over two untyped NULLs has no result to fall back on
    EXPECT_EQ(binary(operation::And, null(), null()), "error 22023 operator does not fit");
    // A string constant that does not read as the number's type names the type
    EXPECT_EQ(binary(operation::Add, integer(1), text("x")), "error 22P02 implicit cast from text to integer failed: invalid number format: invalid characters");
    // The cast is tried on the left operand as well, with the same error as for the right one.
    EXPECT_EQ(binary(operation::Mul, text("x"), integer(1)), "error 22P02 implicit cast from text to integer failed: invalid number format: invalid characters");
    // With text on both sides there is no number type to cast to, so the caller's message appears
    // instead of a cast error.
    EXPECT_EQ(binary(operation::Add, text("y"), text("x")), "error 22023 operator does not fit");
}
//---------------------------------------------------------------------------
TEST_F(OperatorResolution, BinaryOperationDropsCollationOfNonTextResult) {
    AnalyzedExpression out;
    auto left = ref(column);
    // An explicit collation is the strongest kind, so it would surely reach the result if integers
    // passed collations on.
    auto right = ref(column, CollationDerivation::Explicit, 3);
    analysis.makeBinaryOperation(out, operation::Add, left, right, "no");
    EXPECT_EQ(out.collation.derivation, CollationDerivation::None);
}
//---------------------------------------------------------------------------
TEST_F(OperatorResolution, OperationCalls) {
    std::vector<AnalyzedExpression> none;
    // The empty braces are an argument list without entries; the count is checked before any
    // argument type.
    EXPECT_EQ(call(operation::Abs, {}), "error 42883 wrong number of arguments in call to Fn");
    std::vector<AnalyzedExpression> two;
    // Arguments are appended one at a time because a braced list would copy its elements, and an
    // operand owning its expression cannot be copied.
    two.push_back(integer(1));
    two.push_back(integer(2));
    EXPECT_EQ(call(operation::Abs, std::move(two)), "error 42883 wrong number of arguments in call to Fn");
    std::vector<AnalyzedExpression> one;
    one.push_back(ref(column));
    EXPECT_EQ(call(operation::Abs, std::move(one)), "abs(c?):integer?");
    std::vector<AnalyzedExpression> textArgument;
    textArgument.push_back(text("x"));
    // The count is right this time, so the types are to blame. The code stays 42883 and only the
    // text differs.
    EXPECT_EQ(call(operation::Abs, std::move(textArgument)), "error 42883 unsupported argument types in call to Fn");
    std::vector<AnalyzedExpression> pair;
    pair.push_back(integer(7));
    pair.push_back(ref(column));
    // An operation with two parameters goes through the same call. The nullable second argument
    // alone makes the result nullable.
    EXPECT_EQ(call(operation::Rem, std::move(pair)), "rem(7::integer, c?):integer?");
    std::vector<AnalyzedExpression> single;
    single.push_back(integer(7));
    EXPECT_EQ(call(operation::Rem, std::move(single)), "error 42883 wrong number of arguments in call to Fn");
}
//---------------------------------------------------------------------------
TEST_F(OperatorResolution, NaryCallsResolveCollations) {
    // startswith compares text: conflicting implicit collations must fail there
    std::vector<AnalyzedExpression> conflicting;
    conflicting.push_back(ref(textColumn, CollationDerivation::Implicit, 1));
    conflicting.push_back(ref(textColumn, CollationDerivation::Implicit, 2));
    EXPECT_EQ(call(operation::StartsWith, std::move(conflicting)).substr(0, 12), "error 42P21 ");
    std::vector<AnalyzedExpression> arguments;
    // Only one side has a collation, so there is no conflict and number 1 is expected to win.
    arguments.push_back(ref(textColumn, CollationDerivation::Implicit, 1));
    arguments.push_back(text("x"));
    AnalyzedExpression out;
    // Called directly and not through call, because the checks below need the node and its
    // collation, which the description leaves out.
    analysis.makeOperationCall(out, operation::StartsWith, arguments, "starts_with");
    ASSERT_EQ(out.expression->getKind(), ExpressionKind::Nary);
    // The chosen collation is kept in the node, where the comparison needs it, while the result
    // itself carries none.
    EXPECT_EQ(static_cast<NaryExpression&>(*out.expression).getCollation()[0], 1);
    EXPECT_EQ(out.collation.derivation, CollationDerivation::None);
}
//---------------------------------------------------------------------------
TEST_F(OperatorResolution, Comparable) {
    EXPECT_EQ(comparable(null(), null(), true), "NULL::unknown? | NULL::unknown? | both null");
    EXPECT_EQ(comparable(null(), null(), false), "error 42P18 unable to infer data type, use ::type to specify a type");
    // The NULL takes the column's type and the flag is cleared, so the text ends without "both
    // null".
    EXPECT_EQ(comparable(ref(column), null(), true), "c? | NULL::integer?");
    EXPECT_EQ(comparable(integer(1), integer(2), true), "1::integer | 2::integer");
    // A string constant is parsed as the other operand's type
    EXPECT_EQ(comparable(text("42"), ref(column), false), "42::integer? | c?");
    // The blank in front of the 7 is accepted when the text is read as a number.
    EXPECT_EQ(comparable(ref(column), text(" 7"), false), "c? | 7::integer?");
    // The 55 characters kept end right after "failed: ", so the reason given by the number parser
    // is left open.
    EXPECT_EQ(comparable(ref(column), text("x1"), false).substr(0, 55), "error 22P02 implicit cast from text to integer failed: ");
    // Only constants are converted. A text column has no value to read during analysis, so the two
    // types simply do not compare.
    EXPECT_EQ(comparable(ref(column), ref(textColumn), false), "error 42883 cannot compare integer and text");
}
//---------------------------------------------------------------------------
TEST_F(OperatorResolution, NotAndCurrentOperator) {
    AnalyzedExpression operand(makeBoolConstant(true));
    ExpressionPtr negation = analysis.makeNot(operand.expression);
    // makeNot takes the operand over and leaves the caller's pointer empty, so the operand must
    // not be used afterwards.
    EXPECT_FALSE(operand.expression);
    EXPECT_EQ(describe(*negation), "not(t::boolean):boolean");
    AnalyzedExpression number = integer(1);
    // An integer is not converted to a boolean here, not even a constant 1.
    EXPECT_EQ(outcome([&] { return describe(*analysis.makeNot(number.expression)); }), "error 42804 NOT requires a boolean argument");

    OperatorPtr empty;
    // The text "ok" could only come back if the check let the null operator pass.
    EXPECT_EQ(outcome([&] { requireCurrentOperator(empty); return std::string("ok"); }), "error 42601 subqueries are not supported in the current context");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

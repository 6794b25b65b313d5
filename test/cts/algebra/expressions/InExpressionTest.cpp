/*
 * Exercises IN over a list of constant rows, in its boolean form and in the match form that gives
 * the zero-based index of the first matching row or -1. The list is one flat vector, row after
 * row, with as many values per row as there are inputs. The type of the value in the first row
 * decides whether a column is null-matching, that is, whether a NULL input equals a NULL of the
 * list. This choice drives the folded results, the result type and the strictness checked below.
 * Further tests cover partial clones, estimates and the plan text.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "test/cts/algebra/InListTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace inexpressiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::inlisttest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using InExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// An IN over inputs with rows of values and default collations
unique_ptr<InExpression> makeIn(vector<ExpressionPtr> inputs, vector<Value> values, bool match = false) {
    // One default collation per input. The size has to be read before the inputs are moved away in
    // the next statement.
    vector<Collation> collates(inputs.size());
    return make_unique<InExpression>(std::move(inputs), std::move(values), std::move(collates), match);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, FoldsConstantInputs) {
    struct Case {
        const char* name;
        // An empty optional stands for a NULL input.
        vector<optional<int32_t>> inputs;
        // Flat rows: with two inputs, the values 1, 2, 1, 3 mean the rows (1, 2) and (1, 3).
        vector<Value> values;
        bool match;
        const char* expected;
    };
    // For the inputs (1, 3), the row (1, 2) fails in its second column and (1, 3) matches, so
    // match gives index 1. For 2 against 1, 2, 2 the first hit counts, also index 1. A NULL in the
    // list never makes the answer unknown: 3 against 1 and NULL is false, where standard SQL would
    // give NULL. A nullable type in a later row changes nothing, as only the first row is
    // consulted.
    Case cases[] = {
        {"NULL matches NULL in a null-matching column", {nullopt, 1}, {nullValue(true), intValue(1)}, false, "true"},
        {"NULL gives NULL when the first row's type is not nullable", {nullopt, 1}, {nullValue(false), intValue(1)}, false, "NULL"},
        {"match: NULL outside a null-matching column gives -1", {nullopt}, {intValue(1)}, true, "-1"},
        {"no rows", {5}, {}, false, "false"},
        {"no rows with match", {5}, {}, true, "-1"},
        {"a later NULL row does not make the column null-matching", {nullopt}, {intValue(1), nullValue(true)}, false, "NULL"},
        {"NULL in a null-matching column against no NULL", {nullopt}, {intValue(1, true), intValue(2)}, false, "false"},
        {"match gives the first matching row", {2}, {intValue(1), intValue(2), intValue(2)}, true, "1"},
        {"a NULL of the list never matches a value", {3}, {intValue(1), nullValue(true)}, false, "false"},
        {"two columns must both match", {1, 3}, {intValue(1), intValue(2), intValue(1), intValue(3)}, true, "1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<unique_ptr<Expression>> inputs;
        for (auto& in : c.inputs) inputs.push_back(in ? intConst(*in) : nullConst(SqlTypeId::Integer));
        auto in = makeIn(slots(std::move(inputs)), c.values, c.match);
        auto folded = in->evaluateConstant(false);
        // Compared as text before the assertion, so that a missing result is reported together
        // with what was expected.
        EXPECT_EQ(valueText(folded), c.expected);
        ASSERT_TRUE(folded);
        // The folded constant takes the place of the expression, so it must have exactly the type
        // that the expression announced.
        EXPECT_EQ(folded->type, in->getType());
    }
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, CheapFoldingStopsAbove16Values) {
    // Takes the last size that cheap folding accepts and the first that it refuses.
    for (int count : {16, 17}) {
        SCOPED_TRACE(count);
        vector<Value> values;
        // The input 0 already matches the first value. Cheap folding still declines 17 values, so
        // the length of the list decides and not how early a match turns up.
        for (int i = 0; i < count; ++i) values.push_back(intValue(i));
        auto in = makeIn(exprs(intConst(0)), values);
        EXPECT_EQ(valueText(in->evaluateConstant(true)), count == 16 ? "true" : "none");
        EXPECT_EQ(valueText(in->evaluateConstant(false)), "true");
    }
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, ResultType) {
    TypeWord boolType = typeOf(SqlTypeId::Bool), nullableBool = typeOf(SqlTypeId::Bool, true);
    // x is nullable, y is not
    EXPECT_EQ(makeIn(exprs(ref(y)), {intValue(1)})->getType(), boolType);
    // The column is not null-matching, so a NULL in x gives NULL.
    EXPECT_EQ(makeIn(exprs(ref(x)), {intValue(1)})->getType(), nullableBool);
    // The nullable type of the first value makes the column null-matching. A NULL in x then gives
    // true or false, and the result can no longer be NULL.
    EXPECT_EQ(makeIn(exprs(ref(x)), {intValue(1, true)})->getType(), boolType);
    // Without a first row no column can be null-matching, so a nullable input keeps the result
    // type nullable.
    EXPECT_EQ(makeIn(exprs(ref(x)), {})->getType(), nullableBool);
    // The match form answers -1 where the boolean form would give NULL, hence a plain integer.
    EXPECT_EQ(makeIn(exprs(ref(x)), {intValue(1)}, true)->getType(), typeOf(SqlTypeId::Integer));
    // Only the nullable input's column counts
    EXPECT_EQ(makeIn(exprs(ref(y), ref(x)), {intValue(1, true), intValue(2)})->getType(), nullableBool);
    // The same list with the inputs swapped: the null-matching first column now belongs to x, and
    // y cannot be NULL.
    EXPECT_EQ(makeIn(exprs(ref(x), ref(y)), {intValue(1, true), intValue(2)})->getType(), boolType);
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, EqualityAndHash) {
    // Built separately from the next one, so that equality has to come from the contents.
    auto base = makeIn(exprs(ref(x)), {intValue(1), intValue(2)});
    auto same = makeIn(exprs(ref(x)), {intValue(1), intValue(2)});
    EXPECT_TRUE(base->equals(*same));
    EXPECT_EQ(base->getHash(), same->getHash());
    auto copy = base->clone(nullptr);
    EXPECT_TRUE(base->equals(*copy));
    EXPECT_EQ(base->getHash(), copy->getHash());

    auto matching = makeIn(exprs(ref(x)), {intValue(1), intValue(2)}, true);
    EXPECT_FALSE(base->equals(*matching));
    // The two forms give results of different types, so the flag takes part in the hash as well as
    // in equality.
    EXPECT_NE(base->getHash(), matching->getHash());
    // This and the next two lines change one thing each: a value, the input, the number of rows.
    EXPECT_FALSE(base->equals(*makeIn(exprs(ref(x)), {intValue(1), intValue(3)})));
    EXPECT_FALSE(base->equals(*makeIn(exprs(ref(y)), {intValue(1), intValue(2)})));
    EXPECT_FALSE(base->equals(*makeIn(exprs(ref(x)), {intValue(1)})));

    // Collations that differ only behind their first eight bytes are different
    Collation first{}, second{};
    first[0] = second[0] = 0x90;
    // Fills indexes 1 to 9 alike. The next line changes index 9 only, so the two collations share
    // their first nine bytes.
    for (int i = 1; i < 10; ++i) first[i] = second[i] = 'a';
    second[9] = 'b';
    // Built directly, because makeIn would supply default collations.
    auto underFirst = make_unique<InExpression>(exprs(ref(x)), vector<Value>{intValue(1)}, vector<Collation>{first}, false);
    auto underSecond = make_unique<InExpression>(exprs(ref(x)), vector<Value>{intValue(1)}, vector<Collation>{second}, false);
    EXPECT_FALSE(underFirst->equals(*underSecond));
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, PropertyBits) {
    EXPECT_TRUE(makeIn(exprs(intConst(1)), {intValue(1)})->isConstant());
    // A single input that is not constant is enough, whatever the others are.
    EXPECT_FALSE(makeIn(exprs(intConst(1), ref(x)), {intValue(1), intValue(2)})->isConstant());
    // Strict means that a NULL input gives a NULL result, which holds here as the column is not
    // null-matching.
    EXPECT_TRUE(makeIn(exprs(ref(x)), {intValue(1)})->isStrict());
    // A null-matching column lets a NULL input give a non-NULL result
    EXPECT_FALSE(makeIn(exprs(ref(x)), {intValue(1, true)})->isStrict());
    // The match index is never NULL
    EXPECT_FALSE(makeIn(exprs(ref(x)), {intValue(1)}, true)->isStrict());
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, SimplifyFoldsOrKeeps) {
    EXPECT_EQ(text(*simplified(makeIn(exprs(intConst(2)), {intValue(1), intValue(2)}))), "true");
    // In a condition a NULL result counts as false
    EXPECT_EQ(text(*simplified(makeIn(exprs(nullConst(SqlTypeId::Integer)), {intValue(1)}), 2)), "false");
    // The same expression outside a condition: NULL and false are different answers there, so the
    // NULL must survive.
    EXPECT_EQ(text(*simplified(makeIn(exprs(nullConst(SqlTypeId::Integer)), {intValue(1)}), 0)), "NULL");
    auto kept = simplified(makeIn(exprs(ref(x)), {intValue(1), intValue(2)}));
    EXPECT_EQ(text(*kept), "x IN (1, 2)");
    // The expression that stays comes back without a valid hash, so it has to be computed again
    // before use.
    EXPECT_FALSE(kept->hasValidHash());
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, PartialCloneProjectsTheRows) {
    // Each scan provides one column, so exactly one of the two inputs is available on either side.
    test::TestScan leftScan(1, 1), rightScan(2, 1);
    IU& a = *leftScan.columns[0];
    IU& b = *rightScan.columns[0];
    // Six values for two inputs make the rows (1, 2), (1, 3) and (4, 5).
    auto in = make_unique<InExpression>(exprs(ref(a), ref(b)), vector<Value>{intValue(1), intValue(2), intValue(1), intValue(3), intValue(4), intValue(5)}, vector<Collation>(2), false);
    auto projected = in->cloneIfIUsAvailable(&leftScan);
    ASSERT_TRUE(projected);
    // The left column of the three rows is 1, 1, 4, and the duplicate stays. The projected test is
    // weaker than the full one: each row that passes the full IN passes this one too, but not the
    // other way round.
    EXPECT_EQ(text(*projected), "c0 IN (1, 1, 4)");
    // Every call makes a new clone. The check in front turns a missing one into a text mismatch
    // instead of a null dereference.
    EXPECT_EQ(in->cloneIfIUsAvailable(&rightScan) ? text(*in->cloneIfIUsAvailable(&rightScan)) : "", "c0 IN (2, 3, 5)");

    // Without any available input, or with match, nothing
    test::TestScan other(3, 1);
    EXPECT_FALSE(in->cloneIfIUsAvailable(&other));
    auto matching = make_unique<InExpression>(exprs(ref(a)), vector<Value>{intValue(1)}, vector<Collation>(1), true);
    // Its only input is available, and the match form is still not cloned.
    EXPECT_FALSE(matching->cloneIfIUsAvailable(&leftScan));
    // All available: the whole expression
    auto whole = make_unique<InExpression>(exprs(ref(a)), vector<Value>{intValue(1)}, vector<Collation>(1), false);
    auto copy = whole->cloneIfIUsAvailable(&leftScan);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(whole->equals(*copy));
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, Estimate) {
    x.estimate = makeDistinctEstimate(10);
    auto in = makeIn(exprs(ref(x)), {intValue(1), intValue(2)});
    // Two of the ten distinct values are in the list, so 2 / 10 = 0.2.
    EXPECT_DOUBLE_EQ(in->getEstimate(nullptr)->truthSelectivity(), 0.2);
    auto matching = makeIn(exprs(ref(x)), {intValue(1), intValue(2)}, true);
    // One distinct result per row of the list; the -1 for no match is not counted.
    EXPECT_DOUBLE_EQ(matching->getEstimate(nullptr)->distinctCount(), 2);
    y.estimate = makeDistinctEstimate(1);
    // Two list values against one distinct value would give 2 / 1 = 2, so the selectivity has to
    // be capped at 1.
    EXPECT_DOUBLE_EQ(makeIn(exprs(ref(y)), {intValue(1), intValue(2)})->getEstimate(nullptr)->truthSelectivity(), 1.0);
}
//---------------------------------------------------------------------------
TEST_F(InExpressionTest, PlanJsonRoundTrip) {
    for (bool match : {false, true}) {
        SCOPED_TRACE(match);
        // The nullable type of the first value makes its column null-matching, so the round trip
        // must preserve value types and not just values.
        auto in = makeIn(exprs(intConst(7), textConst("a")), {intValue(1, true), Value::makeText(typeOf(SqlTypeId::Text), "b")}, match);
        string written = writeExpressionText(*in);
        // The key is written only when the flag is set, so its presence must agree with match in
        // both directions.
        EXPECT_EQ(written.find("\"match\"") != string::npos, match) << written;
        auto read = readExpressionText(written);
        ASSERT_TRUE(read);
        EXPECT_TRUE(in->equals(*read)) << written;
        EXPECT_EQ(read->getType(), in->getType());
        // Writing the expression that was read must reproduce the text exactly.
        EXPECT_EQ(writeExpressionText(*read), written);
    }
    // The text has inputs and collations but no rows.
    auto missing = raised([] { readExpressionText(R"({"expression": "in", "input": [], "collates": []})"); });
    EXPECT_EQ(missing.first, "XX000");
    EXPECT_EQ(missing.second, "unknown entry");

    // A list whose collations or rows do not fit the inputs is refused
    auto twoCollations = make_unique<InExpression>(exprs(intConst(1)), vector<Value>{intValue(1)}, vector<Collation>(2), false);
    // Building and writing accept one input with two collations, so it is the reader that has to
    // raise the error.
    EXPECT_EQ(raised([&] { readExpressionText(writeExpressionText(*twoCollations)); }).first, "XX000");
    // Three values cannot be divided into rows of two.
    auto partialRow = make_unique<InExpression>(exprs(intConst(1), intConst(2)), vector<Value>{intValue(1), intValue(2), intValue(3)}, vector<Collation>(2), false);
    EXPECT_EQ(raised([&] { readExpressionText(writeExpressionText(*partialRow)); }).first, "XX000");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Checks expressions with any number of arguments, among them AND, OR, LIKE, BETWEEN and random(),
 * from result type and equality through folding, plan JSON and estimates. Many tests fill a table
 * of freshly built expressions with expected results and loop over it under SCOPED_TRACE, so that
 * a failure names its row. The columns the expressions read, such as p, q, r, t and y, come from
 * the fixture, and several expressions of a test refer to the same one. Trees are mostly checked
 * through their printed text, with a pointer check where the text can't tell two columns apart.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "test/cts/algebra/NaryTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace naryexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace talvo::narytest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using NaryExpressionTest = NaryTest;
//---------------------------------------------------------------------------
/// The packed collation of a name
Collation collationOf(const char* name) { return parseCollationName(name); }
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, TypeAndPropertiesFollowTheOperation)
// The result type comes from the selected function; strictness and volatility from the operation
{
    // The expected flags follow the type in the order constant, volatile, strict, so a row ending
    // in true, false, true is constant, not volatile and strict.
    struct Case {
        const char* name;
        unique_ptr<Expression> expression;
        TypeWord type;
        bool constant, isVolatile, strict;
    };
    // Nullability is part of the type word, so a result of the right SQL type but the wrong
    // nullability fails the comparison.
    TypeWord boolType = typeOf(SqlTypeId::Bool), nullableBool = typeOf(SqlTypeId::Bool, true);
    // One nullable argument is enough for a nullable result, as with b and tn. OR and BETWEEN are
    // not strict because a NULL argument can still leave a definite answer: NULL OR true is true.
    // One volatile argument makes the whole expression volatile and keeps it from being constant,
    // even in or(true, random() < 0.5), where the other argument already decides the result.
    Case cases[] = {
        {"and(p, q)", conj(ref(p), ref(q)), boolType, false, false, true},
        {"and(p, b)", conj(ref(p), ref(b)), nullableBool, false, false, true},
        {"or(p, q)", disj(ref(p), ref(q)), boolType, false, false, false},
        {"and(true, false)", conj(boolConst(true), boolConst(false)), boolType, true, false, true},
        {"like(t, 'a%')", nary(operation::Like, ref(t), textConst("a%")), boolType, false, false, true},
        {"like(tn, 'a%')", nary(operation::Like, ref(tn), textConst("a%")), nullableBool, false, false, true},
        {"between(y, 1, 5)", nary(operation::Between, ref(y), intConst(1), intConst(5)), boolType, false, false, false},
        {"random()", randomCall(), typeOf(SqlTypeId::Double), false, true, true},
        {"and(p, random() < 0.5)", conj(ref(p), compare(randomCall(), ComparisonMode::Less, doubleConst(0.5))), boolType, false, true, true},
        {"or(true, random() < 0.5)", disj(boolConst(true), compare(randomCall(), ComparisonMode::Less, doubleConst(0.5))), boolType, false, true, false},
    };
    // The cases own their expressions through unique_ptr and can't be copied, so the loop has to
    // take them by reference.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expression->getType(), c.type);
        EXPECT_EQ(c.expression->isConstant(), c.constant);
        EXPECT_EQ(c.expression->isVolatile(), c.isVolatile);
        EXPECT_EQ(c.expression->isStrict(), c.strict);
    }
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, EqualityComparesWholeCollationsAndNeverVolatileCalls)
// Equal structure is equal with an equal hash; the collation counts in all 16 bytes
{
    // Both sides are built separately, so equality has to come from structure and not from a
    // shared node. A false sameHash demands different hashes, which is stricter than a hash table
    // needs but shows that the differing part enters the hash.
    struct Case {
        const char* name;
        unique_ptr<Expression> a, b;
        bool equal, sameHash;
    };
    // Builds a new tree on every call with the same arguments, so two results can differ in their
    // collation alone.
    auto like = [&](const char* collation) { return collated(operation::Like, collationOf(collation), ref(t), textConst("a%")); };
    // The names sr_Cyrl_BA and sr_Cyrl_ME agree in their first eight characters and part at the
    // ninth, B against M. A comparison or hash that stopped after eight bytes would take them for
    // equal. The random() rows expect inequality even for identical structure, also when the call
    // sits deeper in the tree, since two calls may yield different values.
    Case cases[] = {
        {"same", conj(ref(p), ref(q)), conj(ref(p), ref(q)), true, true},
        {"argument order", conj(ref(p), ref(q)), conj(ref(q), ref(p)), false, false},
        {"operation", conj(ref(p), ref(q)), disj(ref(p), ref(q)), false, false},
        {"argument count", conj(ref(p), ref(q)), conj(ref(p), ref(q), ref(r)), false, false},
        {"same collation", like("sr_Cyrl_BA"), like("sr_Cyrl_BA"), true, true},
        {"collation differs after byte 8", like("sr_Cyrl_BA"), like("sr_Cyrl_ME"), false, false},
        {"collation differs early", like("de_DE"), like("fr_FR"), false, false},
        {"random()", randomCall(), randomCall(), false, false},
        {"random() < 0.5 inside and", conj(ref(p), compare(randomCall(), ComparisonMode::Less, doubleConst(0.5))), conj(ref(p), compare(randomCall(), ComparisonMode::Less, doubleConst(0.5))), false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->equals(*c.b), c.equal);
        EXPECT_EQ(c.a->getHash() == c.b->getHash(), c.sameHash);
    }
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, MappingComparesAndRemapsEveryArgument)
// Under y -> z the conjunction over y hashes and compares like the one over z
{
    // The mapping goes one way: y becomes z, while p and z itself stay as they are.
    struct Swap : IUMapper {
        IU *from, *to;
        Swap(IU* from, IU* to) : from(from), to(to) {}
        IU* map(IU* iu) override { return iu == from ? to : iu; }
    } mapper(&y, &z);
    auto overY = conj(ref(p), compare(ref(y), ComparisonMode::Equal, intConst(1)));
    auto overZ = conj(ref(p), compare(ref(z), ComparisonMode::Equal, intConst(1)));
    // Without the mapping the two differ, so the equality expected next can come only from the
    // mapper.
    EXPECT_FALSE(overY->equals(*overZ));
    // The mapper applies to the argument's IUs, not to those of the object called. Applied to
    // overZ instead, it would leave z alone and compare it with y, which fails.
    EXPECT_TRUE(overZ->equalsWithMapping(*overY, mapper));
    // Here the mapper applies to the IUs of the object called, and the result must match a plain
    // hash of the other tree. That lets mapped and unmapped expressions meet in one hash table.
    EXPECT_EQ(overY->hashWithMapping(mapper), overZ->getHash());
    // This rewrites overY in place, so the checks that need y in the tree have to come before it.
    overY->remapIUs(mapper);
    EXPECT_TRUE(overY->equals(*overZ));
    EXPECT_EQ(overY->getHash(), overZ->getHash());
    // The clone is taken after the remap and must carry z, not the y the tree was built with.
    EXPECT_EQ(describeTree(*overY->clone(nullptr)), "and(p, (z = 1))");
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, CheapEvaluationStopsAboveSixteenArguments)
// 16 constants fold with cheap set, 17 only without it
{
    // The two counts sit on either side of the limit, so a limit off by one in either direction
    // fails.
    for (unsigned count : {16u, 17u}) {
        SCOPED_TRACE(count);
        vector<ExpressionPtr> arguments;
        for (unsigned i = 0; i < count; ++i) arguments.emplace_back(nullptr, boolConst(true));
        NaryExpression conjunction(operation::And, std::move(arguments));
        EXPECT_EQ(conjunction.evaluateConstant(true).has_value(), count == 16);
        auto value = conjunction.evaluateConstant(false);
        // ASSERT leaves the test here if folding gave nothing, before the next line reads the
        // empty optional.
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->getBool());
    }
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, SimplifyFoldsPropagatesNullAndKeepsVolatileCalls)
// Constant arguments fold; a NULL makes a strict operation NULL, or FALSE in a condition
{
    // The mode is handed to simplification: the rows use 0 for a plain value and 2 for a
    // condition, where NULL may become false because both reject the row.
    struct Case {
        const char* name;
        unique_ptr<Expression> expression;
        int32_t mode;
        const char* expected;
    };
    // The doubled backslashes are C++ escapes: the pattern is ab\% with escape \, so % is literal,
    // 'ab%' matches and 'abc' does not. The ä is the two bytes c3 a4, and _ must take both as one
    // character; its literal is split before b, which would otherwise be read as another hex
    // digit. between(3, NULL, 1) is false whatever the NULL stands for, as 3 <= 1 already fails,
    // while between(y, NULL, 5) depends on y and stays.
    Case cases[] = {
        {"and(true, NULL)", conj(boolConst(true), nullConst(SqlTypeId::Bool)), 0, "NULL"},
        {"and(true, NULL) in a condition", conj(boolConst(true), nullConst(SqlTypeId::Bool)), 2, "false"},
        {"and(true, untyped NULL)", conj(boolConst(true), nullConst(SqlTypeId::Unknown)), 0, "NULL"},
        {"or(false, NULL, true)", disj(boolConst(false), nullConst(SqlTypeId::Bool), boolConst(true)), 0, "true"},
        {"like('abc', 'a%c')", nary(operation::Like, textConst("abc"), textConst("a%c")), 0, "true"},
        {"like('abc', 'a_')", nary(operation::Like, textConst("abc"), textConst("a_")), 0, "false"},
        {"like('ab%', 'ab\\%', '\\')", nary(operation::Like, textConst("ab%"), textConst("ab\\%"), textConst("\\")), 0, "true"},
        {"like('abc', 'ab\\%', '\\')", nary(operation::Like, textConst("abc"), textConst("ab\\%"), textConst("\\")), 0, "false"},
        {"like('häb', 'h_b')", nary(operation::Like, textConst("h\xc3\xa4" "b"), textConst("h_b")), 0, "true"},
        {"like('abcbc', '%bc')", nary(operation::Like, textConst("abcbc"), textConst("%bc")), 0, "true"},
        {"like('abcbd', 'a%bc')", nary(operation::Like, textConst("abcbd"), textConst("a%bc")), 0, "false"},
        {"like('abc', '%%%')", nary(operation::Like, textConst("abc"), textConst("%%%")), 0, "true"},
        {"like('', '')", nary(operation::Like, textConst(""), textConst("")), 0, "true"},
        {"like('a', '')", nary(operation::Like, textConst("a"), textConst("")), 0, "false"},
        {"like('ab', 'ab!', '!')", nary(operation::Like, textConst("ab"), textConst("ab!"), textConst("!")), 0, "false"},
        {"startswith('abc', 'ab')", nary(operation::StartsWith, textConst("abc"), textConst("ab")), 0, "true"},
        {"between(3, 1, 5)", nary(operation::Between, intConst(3), intConst(1), intConst(5)), 0, "true"},
        {"betweensymmetric(3, 5, 1)", nary(operation::BetweenSymmetric, intConst(3), intConst(5), intConst(1)), 0, "true"},
        {"between(3, NULL, 1)", nary(operation::Between, intConst(3), nullConst(SqlTypeId::Integer), intConst(1)), 0, "false"},
        {"like(t, NULL)", nary(operation::Like, ref(t), nullConst(SqlTypeId::Text)), 0, "NULL"},
        {"like(t, NULL) in a condition", nary(operation::Like, ref(t), nullConst(SqlTypeId::Text)), 2, "false"},
        {"between(y, NULL, 5) is not strict", nary(operation::Between, ref(y), nullConst(SqlTypeId::Integer), intConst(5)), 0, "between(y, NULL, 5)"},
        {"random()", randomCall(), 0, "random()"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expression is moved out of its case, so each row can be simplified only once.
        EXPECT_EQ(simplifiedText(std::move(c.expression), c.mode), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, InvalidEscapeFoldsToAnError)
// A folded LIKE with an escape of two bytes raises the run time's error when evaluated
{
    // Building the expression with the escape 'xy' must succeed, so it stands outside the call
    // that catches the error; only evaluation may raise.
    NaryExpression like(operation::Like, [] {
        vector<ExpressionPtr> arguments;
        arguments.emplace_back(nullptr, textConst("a"));
        arguments.emplace_back(nullptr, textConst("a"));
        arguments.emplace_back(nullptr, textConst("xy"));
        return arguments;
    }());
    auto [state, message] = raised([&] { like.evaluateConstant(false); });
    // 22019 is the SQLSTATE for an invalid escape character.
    EXPECT_EQ(state, "22019");
    EXPECT_EQ(message, "invalid escape string");
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, OperationWithoutFunctionForTheTypesRaises)
// The table has no function: 0A000 names the operation and the argument types
{
    // Nothing is evaluated here: the function is selected while the expression is built, so
    // building it already raises.
    auto [state, message] = raised([&] { nary(operation::Like, ref(y), textConst("a")); });
    EXPECT_EQ(state, "0A000");
    EXPECT_EQ(message, "operation like on (integer, text) not supported");
    // A wrong number of arguments ends in the same error as wrong types: BETWEEN with two
    // arguments finds no function either.
    EXPECT_EQ(raised([&] { nary(operation::Between, ref(y), intConst(1)); }).first, "0A000");
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, CloneIfIUsAvailableKeepsAvailableConjuncts)
// A conjunction keeps the conjuncts over the root's IUs; a disjunction needs all disjuncts
{
    // Two separate scans, so that a can be read below left and c cannot.
    test::TestScan left(1, 1), right(2, 1);
    IU& a = *left.columns[0];
    IU& c = *right.columns[0];
    auto both = conj(ref(a), ref(c));
    auto copy = both->cloneIfIUsAvailable(&left);
    ASSERT_TRUE(copy);
    // The one conjunct left is returned bare, not wrapped in an AND of one argument; the cast
    // below relies on this. The IU is then compared by pointer, which ties the reference to a
    // itself and not just to a column printed as c0.
    EXPECT_EQ(describeTree(*copy), "c0");
    EXPECT_EQ(static_cast<IURefExpression&>(*copy).getIU(), &a);
    // Dropping a conjunct only weakens a condition, so the copy still lets through every row the
    // original accepts. Dropping a disjunct would lose rows: with a false and c true, the original
    // holds but a alone does not.
    EXPECT_FALSE(disj(ref(a), ref(c))->cloneIfIUsAvailable(&left));
    // With no conjunct left the result is null, not an empty AND.
    EXPECT_FALSE(conj(ref(c))->cloneIfIUsAvailable(&left));
    // The constant reads no IU and so counts as available, which lets the whole tree be copied
    // with its nesting kept.
    auto whole = disj(ref(a), conj(ref(a), boolConst(true)))->cloneIfIUsAvailable(&left);
    ASSERT_TRUE(whole);
    EXPECT_EQ(describeTree(*whole), "or(c0, and(c0, true))");
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, PlanJsonCarriesCollationOfCollatedOperations)
// "collate" is always written for collated operations and optional when read
{
    auto like = collated(operation::Like, collationOf("de_DE"), textConst("abc"), textConst("a%"));
    string text = writeExpressionText(*like);
    EXPECT_NE(text.find("\"expression\":\"like\""), string::npos) << text;
    EXPECT_NE(text.find("\"collate\":\"de_DE\""), string::npos) << text;
    auto back = readExpressionText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<NaryExpression&>(*back).getCollation(), collationOf("de_DE"));
    // Writing the expression read back must give the same text, so nothing the writer emits is
    // lost on the way.
    EXPECT_EQ(writeExpressionText(*back), text);

    string uncollated = writeExpressionText(*nary(operation::Like, ref(t), textConst("a%")));
    EXPECT_NE(uncollated.find("\"collate\":\"\""), string::npos) << uncollated;
    // Cuts the text from the comma before "collate" up to the next closing brace, which is kept.
    // This yields valid JSON only while "collate" is the last key of its object.
    auto pos = text.find(", \"collate\"");
    ASSERT_NE(pos, string::npos);
    string withoutKey = text.substr(0, pos) + text.substr(text.find('}', pos));
    auto read = readExpressionText(withoutKey);
    ASSERT_TRUE(read);
    // A missing key reads as the default collation and is not an error.
    EXPECT_EQ(static_cast<NaryExpression&>(*read).getCollation(), Collation{});

    // AND is not a collated operation, so the key must be absent altogether, not present with an
    // empty name.
    string conjunction = writeExpressionText(*conj(boolConst(true), nullConst(SqlTypeId::Bool)));
    EXPECT_EQ(conjunction.find("collate"), string::npos) << conjunction;
    EXPECT_EQ(writeExpressionText(*readExpressionText(conjunction)), conjunction);
}
//---------------------------------------------------------------------------
TEST_F(NaryExpressionTest, ConnectivesEstimateAProbabilityOfTrue)
// An empty conjunction is always TRUE, an empty disjunction never; arguments
// without statistics count as TRUE half the time; the probabilities are
// combined with back-off: the most selective fully, the next with weight
// 0.5, then 0.25, a disjunction through the complements; under an
// optimisation a conjunction is estimated as a whole
{
    OptimizerOptions options;
    // Only r gets statistics; p and q stay without and count as 0.5. This has to come before the
    // first estimate, because a repeated call returns the earlier result.
    r.estimate = makeBooleanEstimate(0.2);
    struct Case {
        const char* name;
        unique_ptr<Expression> expression;
        bool optimizing;
        double probability;
    };
    // For and(p, q, r) the factors sort to 0.2, 0.5, 0.5. The second counts as 0.5 + 0.5 * 0.5 =
    // 0.75 and the third as 0.75 + 0.25 * 0.5 = 0.875, giving 0.13125. For or(r, r) the
    // complements are 0.8 and 0.8; the second counts as 0.5 + 0.5 * 0.8 = 0.9, so the result is 1
    // - 0.72 = 0.28.
    Case cases[] = {
        {"and()", conj(), false, 1.0},
        {"or()", disj(), false, 0.0},
        {"and(p, q)", conj(ref(p), ref(q)), false, 0.5 * 0.75},
        {"or(p, q)", disj(ref(p), ref(q)), false, 1 - 0.5 * 0.75},
        {"and(p, r)", conj(ref(p), ref(r)), false, 0.2 * 0.75},
        {"and(p, q, r)", conj(ref(p), ref(q), ref(r)), false, 0.2 * 0.75 * (0.75 + 0.25 * 0.5)},
        {"or(r, r)", disj(ref(r), ref(r)), false, 1 - 0.8 * 0.9},
        {"or(p, q, r)", disj(ref(p), ref(q), ref(r)), false, 1 - 0.5 * 0.75 * (0.75 + 0.25 * 0.8)},
        {"optimizing and()", conj(), true, 1.0},
        {"optimizing and(r)", conj(ref(r)), true, 0.2},
        {"optimizing and(p, r)", conj(ref(p), ref(r)), true, 0.2 * (1 - 0.5 + 0.5 * 0.5)},
        {"optimizing or(p, r)", disj(ref(p), ref(r)), true, 1 - 0.5 * (0.5 + 0.5 * 0.8)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null context stands for an estimate made outside an optimisation.
        EstimationContext* context = c.optimizing ? getEstimationContext(options) : nullptr;
        auto estimate = c.expression->getEstimate(context);
        ASSERT_TRUE(estimate);
        EXPECT_EQ(estimate->kind(), ColumnEstimate::Kind::Boolean);
        // The comparison allows a few units in the last place, as the factors may be multiplied in
        // another order than written in the table.
        EXPECT_DOUBLE_EQ(estimate->truthSelectivity(), c.probability);
        // Asking again with the same context must return the very same estimate object, not an
        // equal new one.
        EXPECT_EQ(c.expression->getEstimate(context), estimate);
    }
    // For an operation other than the connectives the test asks only that an estimate exists,
    // without fixing its value.
    auto like = nary(operation::Like, ref(t), textConst("a%"));
    EXPECT_TRUE(like->getEstimate(nullptr));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

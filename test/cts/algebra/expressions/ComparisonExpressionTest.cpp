/*
 * Checks comparisons from the tables of their codes up to whole trees: mirrored equality and
 * hashing, result type, simplification, selectivity, the common type of join-like keys and the
 * plan text. A comparison and its mirrored form count as the same expression, so hash, equality
 * and their variants under a column mapping must agree on that. The null-safe codes treat NULL as
 * an ordinary value, which gives them a different result type, strictness and folding from the
 * others. A stub leaf stands in for a volatile call, to show that operands which look equal may
 * still not be folded.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace comparisonexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A leaf whose every evaluation may differ (a volatile function call); all such leaves look alike
class VolatileLeaf : public Expression {
    public:
    // Nullable, so a wrong fold of two such leaves would resemble the one for a nullable column
    // compared with itself.
    VolatileLeaf() : Expression(typeOf(SqlTypeId::Integer, true)) {}
    // The hash is fixed because all leaves are equal to each other and equal expressions need
    // equal hashes. The volatile flag is the one thing that tells simplification not to trust that
    // equality.
    ExpressionHash computeHash() const override { return {42, expressionflags::isVolatile | expressionflags::isValid}; }
    // No value can be given ahead of execution, in cheap mode or otherwise.
    optional<Value> evaluateConstant(bool) const override { return nullopt; }
    ExpressionKind getKind() const override { return ExpressionKind::UDF; }
    unique_ptr<Expression> clone(IURefReplacer*) const override { return make_unique<VolatileLeaf>(); }
    shared_ptr<ColumnEstimate> getEstimate(EstimationContext*) override { return nullptr; }
    // Must match computeHash: the leaf refers to no column, so a mapping cannot change its hash.
    uint64_t hashWithMapping(IUMapper&) const override { return 42; }
    // Judges by kind alone, so two separate leaves are equal. Without this the random() cases
    // below would stay unfolded merely because their operands differ, and would prove nothing
    // about volatility.
    bool equals(const Expression& other) const override { return other.getKind() == ExpressionKind::UDF; }
    bool equalsWithMapping(const Expression& other, IUMapper&) const override { return equals(other); }
    // Null already for index 0 marks a node without children.
    ExpressionPtr* getChildSlot(uint32_t) override { return nullptr; }
    void remapIUs(IUMapper&) override {}
    // Leaves the slot as it is, so the leaf survives simplification and prints as "?" in the
    // expected trees.
    void simplify(OptimizerContext*, OptimizerPhase, Operator*, ExpressionPtr&, int32_t) override {}
    bool updateType() override { return false; }
    void deserialize(PlanReader&, const JSONValue&) override {}
    void serialize(PlanWriter&) const override {}
};
//---------------------------------------------------------------------------
using ComparisonExpressionTest = OperationTest;
//---------------------------------------------------------------------------
TEST(ComparisonModeTest, MirrorNegateAndNames)
// The tables of the eight codes
{
    struct Case {
        ComparisonMode mode;
        ComparisonMode mirrored;
        ComparisonMode negated;
        const char* name;
    };
    using enum ComparisonMode;
    // Mirroring is for exchanged operands and negation for the opposite outcome, which differ for
    // the order codes: a < b mirrors to b > a but negates to a >= b. Equality and the null-safe
    // codes mirror to themselves.
    Case cases[] = {
        {Equal, Equal, NotEqual, "="},
        {NotEqual, NotEqual, Equal, "<>"},
        {Is, Is, IsNot, "is"},
        {IsNot, IsNot, Is, "is not"},
        {Less, Greater, GreaterOrEqual, "<"},
        {LessOrEqual, GreaterOrEqual, Greater, "<="},
        {Greater, Less, LessOrEqual, ">"},
        {GreaterOrEqual, LessOrEqual, Less, ">="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mirrorComparison(c.mode), c.mirrored);
        EXPECT_EQ(negateComparison(c.mode), c.negated);
        // The name function takes the raw number and not the enum, which lets the check after the
        // loop pass a number that is no code.
        EXPECT_STREQ(comparisonModeName(static_cast<uint32_t>(c.mode)), c.name);
    }
    // The eight codes run from 0 to 7, so 8 is the first number past the table and must yield null
    // instead of reading beyond it.
    EXPECT_EQ(comparisonModeName(8), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, MirroredFormsAreEqual)
// a > b is b < a; a = b is b = a; a < b is not a > b
{
    struct Case {
        const char* name;
        ComparisonMode first;
        // When set, the second comparison is built with its operands exchanged, as b against a.
        bool crossed;
        ComparisonMode second;
        bool equal;
    };
    using enum ComparisonMode;
    // The unequal cases guard both halves of the rule: a changed direction without exchanged
    // operands is another comparison, and so are exchanged operands without a changed direction.
    Case cases[] = {
        {"a > b ~ b < a", Greater, true, Less, true},
        {"a >= b ~ b <= a", GreaterOrEqual, true, LessOrEqual, true},
        {"a = b ~ b = a", Equal, true, Equal, true},
        {"a is not b ~ b is not a", IsNot, true, IsNot, true},
        {"a < b !~ a > b", Less, false, Greater, false},
        {"a < b !~ b < a", Less, true, Less, false},
        {"a = b !~ a is b", Equal, false, Is, false},
    };
    IU a(typeOf(SqlTypeId::Integer), "a"), b(typeOf(SqlTypeId::Integer), "b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = compare(ref(a), c.first, ref(b));
        auto second = c.crossed ? compare(ref(b), c.second, ref(a)) : compare(ref(a), c.second, ref(b));
        EXPECT_EQ(first->equals(*second), c.equal);
        // Asked from both sides, because equality has to be symmetric even though one operand
        // order is matched against the other.
        EXPECT_EQ(second->equals(*first), c.equal);
        // Only equal comparisons owe each other equal hashes; unequal ones may collide, so nothing
        // is demanded of them.
        if (c.equal) {
            EXPECT_EQ(first->getHash(), second->getHash());
        }
    }
}
//---------------------------------------------------------------------------
/// Maps one IU onto another
struct SingleMapper : IUMapper {
    IU* from;
    IU* to;
    SingleMapper(IU* from, IU* to) : from(from), to(to) {}
    // Columns other than the source pass through unchanged. Matching is by address, so both
    // pointers must refer to living columns while the mapper is in use.
    IU* map(IU* iu) override { return iu == from ? to : iu; }
};
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, HashAndEqualityUnderAMapping)
// a > b under a -> c hashes like c > b and equals b < c
{
    IU a(typeOf(SqlTypeId::Integer), "a"), b(typeOf(SqlTypeId::Integer), "b"), c(typeOf(SqlTypeId::Integer), "c");
    SingleMapper mapper(&a, &c);
    auto mapped = compare(ref(a), ComparisonMode::Greater, ref(b));
    // A mapped hash has to equal the plain hash of the tree with the columns already replaced, so
    // that the two kinds can be looked up against each other.
    EXPECT_EQ(mapped->hashWithMapping(mapper), compare(ref(c), ComparisonMode::Greater, ref(b))->getHash());
    EXPECT_EQ(mapped->hashWithMapping(mapper), compare(ref(b), ComparisonMode::Less, ref(c))->getHash());
    // The mapping applies to the argument, not to the receiver: a > b becomes c > b, which is the
    // mirrored form of b < c.
    EXPECT_TRUE(compare(ref(b), ComparisonMode::Less, ref(c))->equalsWithMapping(*mapped, mapper));
    // Here the receiver names a itself. Mapping both sides would turn it into b < c and report a
    // false match.
    EXPECT_FALSE(compare(ref(b), ComparisonMode::Less, ref(a))->equalsWithMapping(*mapped, mapper));
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, CollationsAreComparedWhole)
// Names that differ only past the first word are different collations
{
    Collation first = parseCollationName("sr_Cyrl_BA"), second = parseCollationName("sr_Cyrl_ME");
    // Secures the premise of the test: "sr_Cyrl_" fills exactly eight bytes, and the names part
    // only at the ninth. If the stored forms differed earlier, a comparison of the first word
    // alone would pass unnoticed.
    ASSERT_EQ(0, memcmp(first.data(), second.data(), 8));
    auto a = compare(ref(y), ComparisonMode::Equal, ref(x), first);
    EXPECT_FALSE(a->equals(*compare(ref(y), ComparisonMode::Equal, ref(x), second)));
    EXPECT_TRUE(a->equals(*compare(ref(y), ComparisonMode::Equal, ref(x), first)));
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, ResultTypeAndFlags)
// Null-safe codes are never NULL and never strict
{
    auto eq = compare(ref(x), ComparisonMode::Equal, ref(y));
    // One nullable operand is enough to make the result nullable; x can be NULL and y cannot.
    EXPECT_EQ(eq->getType(), typeOf(SqlTypeId::Bool, true));
    EXPECT_TRUE(eq->isStrict());
    EXPECT_FALSE(eq->isConstant());
    auto is = compare(ref(x), ComparisonMode::Is, ref(y));
    EXPECT_EQ(is->getType(), typeOf(SqlTypeId::Bool));
    // Strict means that a NULL operand forces a NULL result, whereas this code answers true or
    // false for NULL as well.
    EXPECT_FALSE(is->isStrict());
    EXPECT_TRUE(compare(intConst(1), ComparisonMode::Less, intConst(2))->isConstant());
    EXPECT_EQ(compare(ref(y), ComparisonMode::Less, intConst(2))->getType(), typeOf(SqlTypeId::Bool));
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, Simplification)
// The steps of the simplification, each as the tree it leaves
{
    using enum ComparisonMode;
    // The column decides what may be rounded or stepped. 5 < y is mirrored to y > 5 and, as y is
    // an integer, stepped to y >= 6. The numeric constant 25 with scale 1 is 2.5, so y < 2.5
    // becomes y <= 2 and y > 2.5 becomes y >= 3, while equality with it can never hold. Stepping
    // must stop at the edge of the type: s < -32768 has no smaller bound to move to and folds to
    // false. Constants outside the integer range, such as 10^12, settle the comparison for every
    // value that is not NULL.
    SimplificationCase cases[] = {
        {"constant left is mirrored, strict bound stepped", [&] { return compare(intConst(5), Less, ref(y)); }, 0, "(y >= 6)"},
        {"< fraction rounds down", [&] { return compare(ref(y), Less, numericConst(25, 2, 1)); }, 0, "(y <= 2)"},
        {"> fraction rounds up", [&] { return compare(ref(y), Greater, numericConst(25, 2, 1)); }, 0, "(y >= 3)"},
        {"= fraction holds for no value", [&] { return compare(ref(y), Equal, numericConst(25, 2, 1)); }, 0, "false"},
        {"<> fraction on a nullable operand", [&] { return compare(ref(x), NotEqual, numericConst(25, 2, 1)); }, 0, "trueornull(x)"},
        {"smallint below its minimum", [&] { return compare(ref(s), Less, smallConst(-32768)); }, 0, "false"},
        {"smallint above its maximum", [&] { return compare(ref(s), Greater, intConst(32767)); }, 0, "false"},
        {"smallint < 5", [&] { return compare(ref(s), Less, smallConst(5)); }, 0, "(s <= 4)"},
        {"nullable smallint below its minimum", [&] { return compare(ref(sn), Less, smallConst(-32768)); }, 0, "falseornull(sn)"},
        {"x = x", [&] { return compare(ref(x), Equal, ref(x)); }, 0, "trueornull(x)"},
        {"x = x as a condition", [&] { return compare(ref(x), Equal, ref(x)); }, 2, "isnotnull(x)"},
        {"x <> x", [&] { return compare(ref(x), NotEqual, ref(x)); }, 0, "falseornull(x)"},
        {"x <> x as a condition", [&] { return compare(ref(x), NotEqual, ref(x)); }, 2, "false"},
        {"y >= y", [&] { return compare(ref(y), GreaterOrEqual, ref(y)); }, 0, "true"},
        {"x is x", [&] { return compare(ref(x), Is, ref(x)); }, 0, "true"},
        {"x is not x", [&] { return compare(ref(x), IsNot, ref(x)); }, 0, "false"},
        {"x = NULL", [&] { return compare(ref(x), Equal, nullConst(SqlTypeId::Integer)); }, 0, "NULL"},
        {"x is NULL stays", [&] { return compare(ref(x), Is, nullConst(SqlTypeId::BigInt)); }, 0, "(x is NULL)"},
        {"x = 10^12", [&] { return compare(ref(x), Equal, bigConst(1000000000000)); }, 0, "falseornull(x)"},
        {"y = 10^12", [&] { return compare(ref(y), Equal, bigConst(1000000000000)); }, 0, "false"},
        {"x <> 10^12", [&] { return compare(ref(x), NotEqual, bigConst(1000000000000)); }, 0, "trueornull(x)"},
        {"x < 10^12", [&] { return compare(ref(x), Less, bigConst(1000000000000)); }, 0, "trueornull(x)"},
        {"y > -10^12", [&] { return compare(ref(y), Greater, bigConst(-1000000000000)); }, 0, "true"},
        {"x is 10^12 keeps no NULL", [&] { return compare(ref(x), Is, bigConst(1000000000000)); }, 0, "false"},
        {"bigint constant in range", [&] { return compare(ref(y), Equal, bigConst(7)); }, 0, "(y = 7)"},
        {"b < true", [&] { return compare(ref(b), Less, boolConst(true)); }, 0, "(b = false)"},
        {"b > false", [&] { return compare(ref(b), Greater, boolConst(false)); }, 0, "(b = true)"},
        {"b < false", [&] { return compare(ref(b), Less, boolConst(false)); }, 0, "falseornull(b)"},
        {"1 < 2", [&] { return compare(intConst(1), Less, intConst(2)); }, 0, "true"},
        {"2 <= 1", [&] { return compare(intConst(2), LessOrEqual, intConst(1)); }, 0, "false"},
        {"smallint 3 = bigint 3", [&] { return compare(smallConst(3), Equal, bigConst(3)); }, 0, "true"},
        {"1 = NULL", [&] { return compare(intConst(1), Equal, nullConst(SqlTypeId::Integer)); }, 0, "NULL"},
        {"1 = NULL as a condition", [&] { return compare(intConst(1), Equal, nullConst(SqlTypeId::Integer)); }, 2, "false"},
        {"NULL is NULL", [&] { return compare(nullConst(SqlTypeId::Integer), Is, nullConst(SqlTypeId::Integer)); }, 0, "true"},
        {"NULL is not NULL", [&] { return compare(nullConst(SqlTypeId::Integer), IsNot, nullConst(SqlTypeId::Integer)); }, 0, "false"},
        {"'a' < 'b'", [&] { return compare(textConst("a"), Less, textConst("b")); }, 0, "true"},
        {"random() = random() does not fold", [&] { return compare(make_unique<VolatileLeaf>(), Equal, make_unique<VolatileLeaf>()); }, 0, "(? = ?)"},
        {"random() <> random() as a condition", [&] { return compare(make_unique<VolatileLeaf>(), NotEqual, make_unique<VolatileLeaf>()); }, 2, "(? <> ?)"},
    };
    // The number in each case is 0 for a plain value and 2 for a condition, where NULL counts as
    // false. As a value, x = x must remain NULL for a NULL x, hence trueornull(x); as a condition
    // it shrinks to isnotnull(x), and x <> x to plain false. Columns that cannot be NULL, and the
    // null-safe codes, need no such care and fold straight to true or false. The volatile operands
    // stay in both settings, since two evaluations may differ.
    expectSimplifications(cases);
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, NullSafeKeepsTheNullConstantInTheLeftType)
// Code 2 against NULL converts the constant and stays a comparison
{
    ExpressionPtr root = simplified(compare(ref(x), ComparisonMode::Is, nullConst(SqlTypeId::BigInt)));
    ASSERT_EQ(root->getKind(), ExpressionKind::Compare);
    // Borrowed from the tree, so it is valid only while root lives and its child stays in place.
    Expression* right = root->getChildSlot(1)->get();
    // Only the type ids are compared: the bigint NULL has become an integer one, like x.
    EXPECT_EQ(typeword::id(right->getType()), typeword::id(x.type));
    EXPECT_EQ(root->getType(), typeOf(SqlTypeId::Bool));
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, SteppedConstantHasTheHashOfItsValue)
// The stepped constant is a new one: its hash is that of 6, not of 5
{
    ExpressionPtr root = simplified(compare(ref(y), ComparisonMode::Greater, intConst(5)));
    // Changing the 5 in place could leave its old hash behind, and the comparison would then no
    // longer match an equal one written with 6.
    EXPECT_EQ(root->getChildSlot(1)->get()->getHash(), intConst(6)->getHash());
    EXPECT_EQ(root->getHash(), compare(ref(y), ComparisonMode::GreaterOrEqual, intConst(6))->getHash());
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, EstimateIsTheProbabilityOfTrue)
// Equality selectivity, its complement, and the order selectivity
{
    struct Case {
        ComparisonMode mode;
        double probability;
    };
    x.estimate = makeDistinctEstimate(20);
    y.estimate = makeDistinctEstimate(50);
    // Equality gets one over the larger distinct count, 1/50 = 0.02, and inequality the rest,
    // 0.98. The order codes get 0.5 whatever the counts are, and the null-safe codes share the
    // numbers of their plain counterparts.
    Case cases[] = {{ComparisonMode::Equal, 0.02}, {ComparisonMode::Is, 0.02}, {ComparisonMode::NotEqual, 0.98}, {ComparisonMode::IsNot, 0.98}, {ComparisonMode::Less, 0.5}, {ComparisonMode::GreaterOrEqual, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(comparisonModeName(static_cast<uint32_t>(c.mode)));
        auto comparison = compare(ref(x), c.mode, ref(y));
        shared_ptr<ColumnEstimate> estimate = comparison->getEstimate(nullptr);
        ASSERT_TRUE(estimate);
        EXPECT_EQ(estimate->kind(), ColumnEstimate::Kind::Boolean);
        EXPECT_DOUBLE_EQ(estimate->truthSelectivity(), c.probability);
        // A second call must hand out the same object, compared by pointer, so the estimate is
        // kept and not computed again.
        EXPECT_EQ(comparison->getEstimate(nullptr), estimate);
    }
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, CommonKeyType)
// Integer, then double, then the character types win; a timestamp over a date
{
    struct Case {
        const char* name;
        TypeWord left, right;
        // Whether a NULL key matches another NULL. The common type is nullable only if this is set
        // and both sides are nullable: a NULL facing a side that has none finds no partner, and
        // without the flag no NULL matches at all.
        bool nullsEqual;
        TypeWord expected;
    };
    TypeWord text = typeOf(SqlTypeId::Text), char5 = typeword::make(SqlTypeId::Char, 5);
    // The choice is by rank, not by width: integer beats bigint from either side, although bigint
    // is the wider type. Smallint has no such precedence, so smallint with bigint gives bigint.
    // Arrays yield to double and to text, and two arrays apply the rule to their elements, so
    // bigint[] with integer[] gives integer[]. A length is kept for char(5), but text(3) and
    // text(9) end up as text without one. Pairs listed in both orders make sure that the side does
    // not matter.
    Case cases[] = {
        {"nullable and not nullable integer, nulls equal", typeOf(SqlTypeId::Integer, true), typeOf(SqlTypeId::Integer), true, typeOf(SqlTypeId::Integer)},
        {"two nullable integers, nulls equal", typeOf(SqlTypeId::Integer, true), typeOf(SqlTypeId::Integer, true), true, typeOf(SqlTypeId::Integer, true)},
        {"two nullable integers", typeOf(SqlTypeId::Integer, true), typeOf(SqlTypeId::Integer, true), false, typeOf(SqlTypeId::Integer)},
        {"integer and bigint", typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::BigInt), false, typeOf(SqlTypeId::Integer)},
        {"bigint and integer", typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Integer), false, typeOf(SqlTypeId::Integer)},
        {"smallint and bigint", typeOf(SqlTypeId::SmallInt), typeOf(SqlTypeId::BigInt), false, typeOf(SqlTypeId::BigInt)},
        {"bigint and double", typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Double), false, typeOf(SqlTypeId::Double)},
        {"text and char(5)", text, char5, false, char5},
        {"char(5) and text", char5, text, false, char5},
        {"varchar(3) and text", typeword::make(SqlTypeId::Text, 3), text, false, text},
        {"double and an integer array", typeOf(SqlTypeId::Double), typeword::arrayOf(typeOf(SqlTypeId::Integer)), false, typeOf(SqlTypeId::Double)},
        {"two arrays", typeword::arrayOf(typeOf(SqlTypeId::BigInt)), typeword::arrayOf(typeOf(SqlTypeId::Integer)), false, typeword::arrayOf(typeOf(SqlTypeId::Integer))},
        {"array and text", typeword::arrayOf(typeOf(SqlTypeId::BigInt)), typeword::make(SqlTypeId::Text, 9), false, text},
        // A date is compared as a timestamp, whichever side it is on
        {"timestamp and date", typeOf(SqlTypeId::Timestamp), typeOf(SqlTypeId::Date), false, typeOf(SqlTypeId::Timestamp)},
        {"date and timestamp", typeOf(SqlTypeId::Date), typeOf(SqlTypeId::Timestamp), false, typeOf(SqlTypeId::Timestamp)},
        {"timestamptz and date, nulls equal", typeOf(SqlTypeId::TimestampTZ, true), typeOf(SqlTypeId::Date, true), true, typeOf(SqlTypeId::TimestampTZ, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commonKeyType(c.left, c.right, c.nullsEqual), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(ComparisonExpressionTest, PlanRoundTrip)
// Direction and collation survive; an unknown direction raises
{
    auto original = compare(textConst("a"), ComparisonMode::GreaterOrEqual, textConst("b"), parseCollationName("de_CI"));
    string text = writeExpressionText(*original);
    // The direction is stored by name and not as a number, so the text does not depend on the
    // numbering of the codes.
    EXPECT_NE(text.find("\"direction\":\">=\""), string::npos) << text;
    auto copy = readExpressionText(text);
    EXPECT_TRUE(copy->equals(*original));
    EXPECT_EQ(writeExpressionText(*copy), text);
    string withoutCollation = text;
    // Takes in the leading comma, so that valid JSON remains once the member is cut out. It must
    // match the writer's spacing exactly: if it is not found, find returns npos and replace throws
    // out_of_range.
    const string collateMember = ", \"collate\":\"de_CI\"";
    withoutCollation.replace(withoutCollation.find(collateMember), collateMember.size(), "");
    auto plain = readExpressionText(withoutCollation);
    // The member is optional, and its absence means the default collation. The cast relies on the
    // text still describing a comparison.
    EXPECT_EQ(static_cast<ComparisonExpression&>(*plain).getCollation(), Collation{});
    string bad = text;
    // The search includes the quotes, which is why the length is 4 and why only the complete value
    // matches. "!=" is no known name, as inequality is spelled "<>".
    bad.replace(bad.find("\">=\""), 4, "\"!=\"");
    // The reader has to raise an error here instead of falling back to some default direction,
    // which would silently change the meaning of the plan.
    EXPECT_EQ(raised([&] { readExpressionText(bad); }), make_pair(string("XX000"), string("unknown enum value")));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Checks how MultiWayJoinBuilder splits a join condition over four scans into equivalence classes
 * of keys, selections on single inputs, and residuals. BuilderCase makes the scans, lets a
 * Condition callback build the predicate over their columns, and hands both to the builder, whose
 * constructor does the splitting. The tests then compare the builder's public state with the raw
 * scan pointers that Inputs keeps after ownership has moved. The ordering tests set distinct
 * counts before the builder exists and then call orderEquivalenceClasses; the last test calls
 * createOperator and inspects the finished join.
 */
#include "cts/optimizer/MultiWayJoinBuilder.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace multiwayjoinbuildertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The final true makes the type nullable, which the null-safe equality test needs: with
// integerType a key could never be null and Is would not differ from Equal.
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// Inputs A, B, C, D (tables 1 to 4) with the integer columns x, y, z, w
struct Inputs {
    /// The scans
    vector<TestScan*> scans;

    /// Constructor; columns of the given type
    explicit Inputs(TypeWord type = integerType) {
        // Table numbers start at 1 but input numbers at 0, so table 3 is input 2, named C in the
        // comments. The scans are raw pointers until take() wraps them.
        for (uint32_t table = 1; table <= 4; ++table) scans.push_back(new TestScan(table, {{"x", type}, {"y", type}, {"z", type}, {"w", type}}));
    }
    /// A column of input number input
    IU* column(uint32_t input, const char* name) const { return scans[input]->column(name); }
    /// The inputs as owned slots; the builder takes them
    vector<OperatorPtr> take() {
        vector<OperatorPtr> result;
        // The raw pointers stay in scans, so tests can still compare identities and look up
        // columns while the new owner lives. Call take() once per Inputs: a second call would give
        // each scan a second owner.
        for (auto* scan : scans) result.emplace_back(scan);
        return result;
    }
};
/// The input numbers of a class's members, in member order
vector<uint32_t> membersOf(const MultiWayJoinBuilder::EquivalenceClass& equivalenceClass) {
    vector<uint32_t> result;
    for (auto& member : equivalenceClass) result.push_back(member.input);
    return result;
}
/// The IUs that a member's key parts reference, in part order; null for a computed part
vector<IU*> keyIUs(const MultiWayJoinBuilder::ClassMember& member) {
    vector<IU*> result;
    // A computed part yields null instead of being skipped, so positions still match the key: a
    // key of x and y + 1 gives {x, null}. The kind is tested first because the static_cast is
    // valid only for an IURef.
    for (auto& part : member.key) result.push_back(part.expression->getKind() == ExpressionKind::IURef ? static_cast<IURefExpression&>(*part.expression).getIU() : nullptr);
    return result;
}
/// The conjuncts of a predicate: the arguments of an "and", else the predicate
vector<Expression*> conjunctsOf(Expression* predicate) {
    // The kind test must come first, since the cast holds only for an n-ary expression. An n-ary
    // "or" fails the second test and comes back whole, as a list of one.
    if (predicate->getKind() != ExpressionKind::Nary || static_cast<NaryExpression*>(predicate)->getOperation() != operation::And) return {predicate};
    vector<Expression*> result;
    // Only the top level is opened; an "and" nested in an argument stays one element. The pointers
    // are borrowed and last as long as the predicate does.
    for (auto& argument : static_cast<NaryExpression*>(predicate)->getArguments()) result.push_back(argument.get());
    return result;
}
/// A condition over the inputs
using Condition = function<unique_ptr<Expression>(Inputs&)>;
/// A builder over fresh inputs with a condition
struct BuilderCase {
    /// The context
    OptimizerOptions context;
    /// The inputs
    Inputs inputs;
    /// The builder
    unique_ptr<MultiWayJoinBuilder> builder;

    /// Constructor
    explicit BuilderCase(const Condition& condition, TypeWord type = integerType) : inputs(type) {
        // The callback runs after the scans exist and before the builder does. Whatever it sets on
        // the columns, such as the estimates in builderWithCounts, is therefore in place when the
        // builder is constructed.
        auto predicate = condition(inputs);
        builder = make_unique<MultiWayJoinBuilder>(context, inputs.take(), own(std::move(predicate)));
    }
};
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, EqualitiesFormClassesTransitively) {
    // B.x occurs in both equalities and links them, so two comparisons give one class of three
    // members. D is in no conjunct and gets no member.
    BuilderCase c([](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x")), compareIUs(in.column(1, "x"), in.column(2, "x")))); });
    auto& classes = c.builder->equivalenceClasses;
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(membersOf(classes[0]), (vector<uint32_t>{0, 1, 2}));
    for (auto& member : classes[0]) {
        // The expected list has one element, so this also checks that no member gained a second
        // key part.
        EXPECT_EQ(keyIUs(member), vector<IU*>{c.inputs.column(member.input, "x")});
        EXPECT_EQ(member.key[0].compareType, integerType);
    }
    EXPECT_TRUE(c.builder->residuals.empty());
    // The slot still holds the bare scan: no selection was put above A, because A brings only one
    // expression to the class.
    EXPECT_EQ(c.builder->inputs[0].get(), c.inputs.scans[0]);
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, KeyClassesOverTheSameInputsMergeIntoCompositeKeys) {
    // The second condition writes the y equality with its sides swapped. The result must be the
    // same, as key parts are assigned by the input a column belongs to and not by the side it
    // stands on.
    const Condition conditions[] = {
        [](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x")), compareIUs(in.column(0, "y"), in.column(1, "y")))); },
        [](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x")), compareIUs(in.column(1, "y"), in.column(0, "y")))); },
    };
    for (auto& condition : conditions) {
        BuilderCase c(condition);
        auto& classes = c.builder->equivalenceClasses;
        // Two separate classes {A, B} on x and on y would also be correct as a join; the merge
        // into one class is what is tested here.
        ASSERT_EQ(classes.size(), 1u);
        ASSERT_EQ(membersOf(classes[0]), (vector<uint32_t>{0, 1}));
        // Part order must agree between members, because part i of one key is compared with part i
        // of the other. Here part 0 stands for A.x = B.x and part 1 for A.y = B.y.
        for (auto& member : classes[0]) EXPECT_EQ(keyIUs(member), (vector<IU*>{c.inputs.column(member.input, "x"), c.inputs.column(member.input, "y")}));
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, FurtherExpressionsOfAnInputBecomeSelections) {
    // A condition that puts two expressions of A into one class, with the inputs expected as
    // members.
    struct Case {
        const char* name;
        Condition condition;
        vector<uint32_t> members;
    };
    // In the first case A.x and A.y both equal B.x, so the class holds two expressions of A. One
    // remains the key and the other is tested by a selection A.x = A.y. The second case has no
    // other input at all, and still leaves a class, with A as its single member.
    const Case cases[] = {
        {"A.x = B.x and A.y = B.x", [](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x")), compareIUs(in.column(0, "y"), in.column(1, "x")))); }, {0, 1}},
        {"A.x = A.y", [](Inputs& in) { return compareIUs(in.column(0, "x"), in.column(0, "y")); }, {0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderCase b(c.condition);
        auto& classes = b.builder->equivalenceClasses;
        ASSERT_EQ(classes.size(), 1u);
        EXPECT_EQ(membersOf(classes[0]), c.members);
        // A keeps x as its key; a selection on A compares x with y
        EXPECT_EQ(keyIUs(classes[0][0]), vector<IU*>{b.inputs.column(0, "x")});
        // The builder has replaced the scan in its slot by a Select that has the scan as its
        // input.
        Operator* input = b.builder->inputs[0].get();
        ASSERT_EQ(input->getKind(), OperatorKind::Select);
        EXPECT_EQ(input->getInput(0), b.inputs.scans[0]);
        // The slot belongs to the builder and not to an operator, so its content has no parent
        // yet.
        EXPECT_EQ(input->getParent(), nullptr);
        auto& condition = *static_cast<Select*>(input)->condition;
        // With non-nullable columns the condition is the bare comparison; the nullable test below
        // has to search among conjuncts instead.
        ASSERT_EQ(condition.getKind(), ExpressionKind::Compare);
        IUSet expected;
        expected.insert(b.inputs.column(0, "x"));
        expected.insert(b.inputs.column(0, "y"));
        // Comparing the sets of columns leaves open which of x and y is on the left.
        EXPECT_TRUE(condition.getIUs() == expected);
        EXPECT_EQ(static_cast<ComparisonExpression&>(condition).getMode(), ComparisonMode::Equal);
        // Placing the selection runs predicate push-down on A, and that phase only. B received no
        // selection, so no phase ran on it.
        EXPECT_EQ(b.inputs.scans[0]->phases, vector<OptimizerPhase>{OptimizerPhase::PushDownPredicates});
        EXPECT_TRUE(b.inputs.scans[1]->phases.empty());
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, RepeatedEqualitiesAreDropped) {
    // The same equality twice must count once. A second copy could otherwise show up as a second
    // key part or as a selection on A, which the checks on key size and operator kind rule out.
    BuilderCase c([](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x")), compareIUs(in.column(0, "x"), in.column(1, "x")))); });
    auto& classes = c.builder->equivalenceClasses;
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(membersOf(classes[0]), (vector<uint32_t>{0, 1}));
    EXPECT_EQ(classes[0][0].key.size(), 1u);
    EXPECT_EQ(c.builder->inputs[0]->getKind(), OperatorKind::TableScan);
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, NullSafeEqualitiesKeepNullableKeys) {
    // nullable tells whether the key may still be null once the conjuncts of the class are
    // combined.
    struct Case {
        const char* name;
        Condition condition;
        bool nullable;
    };
    // With Is in both conjuncts null matches null, so the key type stays nullable. In the second
    // case A.y = B.x rejects a null B.x, and A.x is B.x then rejects a null A.x too, so the whole
    // class can drop nullability.
    const Case cases[] = {
        {"is only", [](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x"), ComparisonMode::Is), compareIUs(in.column(0, "y"), in.column(1, "x"), ComparisonMode::Is))); }, true},
        {"is and =", [](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x"), ComparisonMode::Is), compareIUs(in.column(0, "y"), in.column(1, "x")))); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderCase b(c.condition, nullableIntegerType);
        auto& classes = b.builder->equivalenceClasses;
        ASSERT_EQ(classes.size(), 1u);
        EXPECT_EQ(typeword::isNullable(classes[0][0].key[0].compareType), c.nullable);
        Operator* input = b.builder->inputs[0].get();
        ASSERT_EQ(input->getKind(), OperatorKind::Select);
        // Phase 2 may add IS NOT NULL conjuncts beside the comparison
        Expression* comparison = nullptr;
        // conjunctsOf also accepts a condition that is not an "and", so the loop finds the
        // comparison with or without null checks beside it.
        for (auto* conjunct : conjunctsOf(static_cast<Select*>(input)->condition.get()))
            if (conjunct->getKind() == ExpressionKind::Compare) comparison = conjunct;
        ASSERT_TRUE(comparison);
        // The selection between A.x and A.y must follow the class: Is keeps rows where both are
        // null, while Equal would drop them although the key admits nulls.
        EXPECT_EQ(static_cast<ComparisonExpression*>(comparison)->getMode(), c.nullable ? ComparisonMode::Is : ComparisonMode::Equal);
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, OtherConjunctsBecomeResiduals) {
    struct Case {
        const char* name;
        Condition conjunct;
    };
    // None of these can be a key equality. Two are not equalities, one compares under a collation,
    // and A.x + B.y needs two inputs for one side. The constant reads no input, and A.x = A.x
    // relates a column only to itself, unlike A.x = A.y above, which forms a class.
    const Case cases[] = {
        {"A.x < B.x", [](Inputs& in) { return compareIUs(in.column(0, "x"), in.column(1, "x"), ComparisonMode::Less); }},
        {"A.x is not B.x", [](Inputs& in) { return compareIUs(in.column(0, "x"), in.column(1, "x"), ComparisonMode::IsNot); }},
        {"A.x = B.x collate", [](Inputs& in) { return make_unique<ComparisonExpression>(ref(in.column(0, "x")), ref(in.column(1, "x")), ComparisonMode::Equal, parseCollationName("en_US")); }},
        {"A.x + B.y = C.z", [](Inputs& in) { return make_unique<ComparisonExpression>(make_unique<BinaryExpression>(operation::Add, ref(in.column(0, "x")), ref(in.column(1, "y"))), ref(in.column(2, "z")), ComparisonMode::Equal); }},
        {"constant", [](Inputs&) { return makeBoolConstant(false); }},
        {"A.x = A.x", [](Inputs& in) { return compareIUs(in.column(0, "x"), in.column(0, "x")); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Besides a key equality, so that the conjunct stands in a conjunction
        BuilderCase b([&](Inputs& in) { return makeAll(expressionList(c.conjunct(in), compareIUs(in.column(2, "w"), in.column(3, "w")))); });
        // One residual and one class mean that the conjunct was neither lost nor taken as a key.
        // C.w = D.w uses a column that no case touches, so its class {2, 3} is the same
        // throughout.
        ASSERT_EQ(b.builder->residuals.size(), 1u);
        // Residuals have no parent operator while the builder holds them; createOperator attaches
        // them to the join, as the last test checks.
        EXPECT_EQ(b.builder->residuals[0]->getParent().getOperator(), nullptr);
        ASSERT_EQ(b.builder->equivalenceClasses.size(), 1u);
        EXPECT_EQ(membersOf(b.builder->equivalenceClasses[0]), (vector<uint32_t>{2, 3}));
    }
}
//---------------------------------------------------------------------------
/// Sets distinct counts on columns: {input, column name, count}
struct DistinctCount {
    uint32_t input;
    const char* column;
    double count;
};
/// A builder whose columns carry the given distinct counts
unique_ptr<BuilderCase> builderWithCounts(const Condition& condition, const vector<DistinctCount>& counts) {
    auto c = make_unique<BuilderCase>([&](Inputs& in) {
        // Estimates are set inside the condition callback because that is the point where the
        // scans exist and the builder does not. Capturing by reference is enough, as the
        // constructor runs the callback before it returns.
        for (auto& count : counts) in.column(count.input, count.column)->estimate = makeDistinctEstimate(count.count);
        return condition(in);
    });
    return c;
}
/// The member lists of the classes in order
vector<vector<uint32_t>> classMembers(const MultiWayJoinBuilder& builder) {
    vector<vector<uint32_t>> result;
    for (auto& equivalenceClass : builder.equivalenceClasses) result.push_back(membersOf(equivalenceClass));
    return result;
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, SortsTheMembersOfTheFirstClass) {
    // B.x has 10 distinct values and A.x has 1000, so B moves ahead of A although the condition
    // names A first.
    auto c = builderWithCounts([](Inputs& in) { return compareIUs(in.column(0, "x"), in.column(1, "x")); }, {{0, "x", 1000}, {1, "x", 10}});
    c->builder->orderEquivalenceClasses();
    EXPECT_EQ(classMembers(*c->builder), (vector<vector<uint32_t>>{{1, 0}}));
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, OrdersClassesByScoreAlongSharedInputs) {
    struct Case {
        const char* name;
        Condition condition;
        vector<DistinctCount> counts;
        vector<vector<uint32_t>> order;
    };
    // The returned closure outlives this call, so it copies a, b and the column pointer; the
    // pointer refers to a string literal and stays valid.
    auto eq = [](uint32_t a, uint32_t b, const char* column) { return [=](Inputs& in) { return compareIUs(in.column(a, column), in.column(b, column)); }; };
    auto all = [](vector<Condition> conjuncts) {
        return [=](Inputs& in) {
            // The expressions are built anew on each call. They refer to the columns of one Inputs
            // and are move-only, so a copyable Condition cannot carry finished ones.
            vector<unique_ptr<Expression>> list;
            for (auto& conjunct : conjuncts) list.push_back(conjunct(in));
            return makeAll(std::move(list));
        };
    };
    // The score of a class follows the smaller distinct count: 50 and 40 give 40, 20 and 500 give
    // 20. In the growth case A.y's plain 12 would beat the 8 of {B, D}; measured as growth it is 6
    // and comes later. There {1, 3} also keeps B before D despite counts of 100 and 8, so
    // ascending order is not expected in later classes.
    const Case cases[] = {
        // {A, B} scores 40, {B, C} 20: the higher first, its members sorted
        {"higher score first", all({eq(1, 2, "y"), eq(0, 1, "x")}), {{0, "x", 50}, {1, "x", 40}, {1, "y", 20}, {2, "y", 500}}, {{1, 0}, {1, 2}}},
        // Equal scores: the class formed first stays first
        {"ties keep formation order", all({eq(1, 2, "y"), eq(0, 1, "x")}), {{0, "x", 30}, {1, "x", 30}, {1, "y", 30}, {2, "y", 30}}, {{1, 2}, {0, 1}}},
        // {C, D} scores higher than {B, C}, but shares no input with {A, B}
        {"shared inputs first", all({eq(0, 1, "x"), eq(2, 3, "w"), eq(1, 2, "y")}), {{0, "x", 1000}, {1, "x", 1000}, {2, "w", 500}, {3, "w", 500}, {1, "y", 10}, {2, "y", 10}}, {{0, 1}, {1, 2}, {2, 3}}},
        // After {A, B} on x, {A, C} on A.y = C.y adds only A.y's growth over
        // A.x (1000 * 12 * 0.5 / 1000 = 6), less than {B, D} on w adds (8)
        {"growth over the bound keys", all({eq(0, 1, "x"), eq(0, 2, "y"), eq(1, 3, "w")}), {{0, "x", 1000}, {1, "x", 1000}, {0, "y", 12}, {2, "y", 100}, {1, "w", 100}, {3, "w", 8}}, {{0, 1}, {1, 3}, {0, 2}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = builderWithCounts(c.condition, c.counts);
        b->builder->orderEquivalenceClasses();
        EXPECT_EQ(classMembers(*b->builder), c.order);
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinBuilder, CreatesTheOperatorWithKeysInClassOrder) {
    // The conjuncts give classes {A, B} on x and {B, C} on y, and the residual A.z < C.z. They
    // cover different inputs, so they do not merge into a composite key.
    BuilderCase c([](Inputs& in) { return makeAll(expressionList(compareIUs(in.column(0, "x"), in.column(1, "x")), compareIUs(in.column(1, "y"), in.column(2, "y")), compareIUs(in.column(0, "z"), in.column(2, "z"), ComparisonMode::Less))); });
    OperatorPtr created = c.builder->createOperator();
    auto& join = static_cast<MultiWayJoin&>(*created);
    // D is in no conjunct but must remain an input, or its rows would be missing from the join.
    ASSERT_EQ(join.getInputs().size(), 4u);
    EXPECT_EQ(join.getEquivalenceClasses(), (vector<vector<uint32_t>>{{0, 1}, {1, 2}}));
    for (uint32_t index = 0; index < 4; ++index) {
        // Inputs keep their original numbers, on which the class members and the outputs rely.
        EXPECT_EQ(join.getInput(index), c.inputs.scans[index]);
        EXPECT_EQ(join.getOutputs()[index].input, index);
        EXPECT_TRUE(join.getOutputs()[index].aliases.empty());
    }
    // B's keys: x of the first class, y of the second; D takes part in no class
    auto& bKeys = join.getInputs()[1].joinKeys;
    // joinKeys has one entry for each class the input takes part in, in class order, so B has two
    // entries of one part each.
    ASSERT_EQ(bKeys.size(), 2u);
    EXPECT_EQ(static_cast<IURefExpression&>(*bKeys[0].key[0].expression).getIU(), c.inputs.column(1, "x"));
    EXPECT_EQ(static_cast<IURefExpression&>(*bKeys[1].key[0].expression).getIU(), c.inputs.column(1, "y"));
    // The key expressions now belong to the join, and so does the residual checked below.
    EXPECT_EQ(bKeys[1].key[0].expression->getParent().getOperator(), &join);
    EXPECT_TRUE(join.getInputs()[3].joinKeys.empty());
    ASSERT_EQ(join.getResiduals().size(), 1u);
    EXPECT_EQ(join.getResiduals()[0]->getParent().getOperator(), &join);
    // The builder leaves the cardinality at -1; introduceMultiWayJoins later fills in the estimate
    // of the join it replaces.
    EXPECT_EQ(join.getFixedCardinality(), -1.0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

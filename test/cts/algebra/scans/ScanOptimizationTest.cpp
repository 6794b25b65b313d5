/*
 * Optimizes CSV scans whose predicates start out as residuals and checks what one optimizer phase
 * makes of them: restrictions of a single column, residuals that stay, column types and the order
 * of predicates. Since predicates refer to attributes of a scan that does not exist yet, tests
 * mostly state them as functions that optimized or optimizedColumn calls once the scan is built.
 * The helper then hands the scan to optimizeGuarded through an OperatorPtr and returns the
 * operator, which tests cast back to Scan. describe turns the restrictions into strings such as "x
 * [) 7 10" for comparison with the expected list.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scanoptimizationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The column types
constexpr TypeWord nullableDouble = typeword::make(SqlTypeId::Double, 0, 0, true);
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
/// A CSV scan of x and y (nullable doubles, whose strict bounds are not
/// tightened as those of integers) and t (nullable text)
unique_ptr<CSVScan> makeScan() {
    // The column order is a contract with optimized, which fills x, y and t from the positions 0,
    // 1 and 2.
    return make_unique<CSVScan>("/data/t.csv", scanColumns({{"x", nullableDouble}, {"y", nullableDouble}, {"t", nullableText}}), CSVOptions{});
}
/// The columns of the scan under test
struct Columns {
    /// The attributes
    IU *x, *y, *t;
};
/// Makes one residual over the columns
using PredicateMaker = function<unique_ptr<Expression>(const Columns&)>;
//---------------------------------------------------------------------------
/// A reference
unique_ptr<Expression> refOf(IU* iu) {
    // Each use of a column needs its own reference expression, because an expression tree owns its
    // operands; the IU itself is only pointed to and stays with the scan.
    return make_unique<IURefExpression>(iu);
}
/// A double parameter
unique_ptr<Expression> param(uint32_t index) {
    // The value is unknown while optimizing and may be NULL, which is why a parameter bound cannot
    // be ordered against a constant.
    return make_unique<ParamExpression>(index, nullableDouble);
}
/// A double constant
unique_ptr<Expression> number(double value) {
    return make_unique<ConstExpression>(Value::makeDouble(typeword::make(SqlTypeId::Double), value));
}
/// A comparison of a column with a double constant
unique_ptr<Expression> compareNumber(IU* iu, ComparisonMode mode, double value) {
    return make_unique<ComparisonExpression>(refOf(iu), number(value), mode);
}
/// A text constant
unique_ptr<Expression> textConstant(const char* text) {
    return make_unique<ConstExpression>(Value::makeText(scanTextType, text));
}
/// A comparison
unique_ptr<Expression> compare(unique_ptr<Expression> left, ComparisonMode mode, unique_ptr<Expression> right, Collation collate = {}) {
    return make_unique<ComparisonExpression>(std::move(left), std::move(right), mode, collate);
}
/// An n-ary expression
unique_ptr<Expression> nary(uint32_t operation, vector<unique_ptr<Expression>> operands, Collation collate = {}) {
    vector<ExpressionPtr> arguments;
    for (auto& operand : operands) arguments.emplace_back(nullptr, std::move(operand));
    return make_unique<NaryExpression>(operation, std::move(arguments), collate);
}
/// BETWEEN
unique_ptr<Expression> between(unique_ptr<Expression> value, unique_ptr<Expression> lower, unique_ptr<Expression> upper) {
    // Filled with push_back, as a braced list would have to copy the unique_ptrs. The ranges the
    // tests expect rely on the order value, lower, upper.
    vector<unique_ptr<Expression>> operands;
    operands.push_back(std::move(value));
    operands.push_back(std::move(lower));
    operands.push_back(std::move(upper));
    return nary(operation::Between, std::move(operands));
}
/// startswith
unique_ptr<Expression> startsWith(IU* iu, const char* prefix, Collation collate = {}) {
    vector<unique_ptr<Expression>> operands;
    operands.push_back(refOf(iu));
    operands.push_back(textConstant(prefix));
    return nary(operation::StartsWith, std::move(operands), collate);
}
/// A NULL test
unique_ptr<Expression> nullTest(uint32_t operation, IU* iu) {
    return make_unique<UnaryExpression>(operation, refOf(iu));
}
/// The value of a constant restriction bound
const Value& scanConstantValueOf(const ExpressionPtr& bound) {
    return static_cast<const ConstExpression&>(*bound).getValue();
}
/// The text of a restriction bound
string boundText(const ExpressionPtr& bound) {
    if (bound->getKind() == ExpressionKind::Param) return "$";
    if (bound->getKind() == ExpressionKind::Const) return static_cast<const ConstExpression&>(*bound).getValue().toText();
    // No expected string holds a question mark, so a bound of another kind fails the comparison.
    return "?";
}
/// The restrictions of a scan as "name mode [value [upper]]"
vector<string> describe(const Scan& scan) {
    vector<string> result;
    for (auto& restriction : scan.getRestrictions()) {
        // Gives "x < 3" for one bound and "x () 5 10" for two. Modes such as false and isnotnull
        // print without a bound, because theirs are empty.
        string text = scan.getAttributes()[restriction.attribute].name + " " + restrictionModeName(static_cast<uint32_t>(restriction.mode));
        if (restriction.value) text += " " + boundText(restriction.value);
        // For a range, value is the lower bound, hence lower before upper in the text.
        if (restriction.upper) text += " " + boundText(restriction.upper);
        result.push_back(text);
    }
    return result;
}
/// Optimizes a scan with the residuals in one phase
unique_ptr<Operator> optimized(const vector<PredicateMaker>& residuals, OptimizerPhase phase = OptimizerPhase::UnnestDependentJoins) {
    auto scan = makeScan();
    Columns columns{attributeIU(*scan, 0), attributeIU(*scan, 1), attributeIU(*scan, 2)};
    // Residuals are added in the order given, and the outcome can depend on it: the first of x <>
    // 5 and x <> 6 becomes the restriction.
    for (auto& make : residuals) scan->addResidual(make(columns));
    OperatorPtr slot(scan.release());
    OptimizerOptions context;
    Operator::optimizeGuarded(context, phase, slot);
    // Tests cast the result to Scan without a check, so the phase must leave a scan in the slot.
    return unique_ptr<Operator>(slot.release());
}
/// Makes one residual over the column of a one-column scan
using ColumnPredicateMaker = function<unique_ptr<Expression>(IU*)>;
/// Optimizes, in phase 1, a scan of one column with the residuals over it
unique_ptr<Operator> optimizedColumn(const char* name, TypeWord type, const vector<ColumnPredicateMaker>& residuals) {
    auto scan = make_unique<CSVScan>("/data/t.csv", scanColumns({{name, type}}), CSVOptions{});
    for (auto& make : residuals) scan->addResidual(make(attributeIU(*scan, 0)));
    OperatorPtr slot(scan.release());
    OptimizerOptions context;
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, slot);
    return unique_ptr<Operator>(slot.release());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, ResidualsBecomeMergedRestrictions) {
    using M = ComparisonMode;
    // The inner lambda copies column, mode and value, since it is called long after cmp has
    // returned.
    auto cmp = [](function<IU*(const Columns&)> column, M mode, double value) -> PredicateMaker { return [=](const Columns& c) { return compareNumber(column(c), mode, value); }; };
    auto x = [](const Columns& c) { return c.x; };
    struct Case {
        const char* name;
        vector<PredicateMaker> residuals;
        vector<string> restrictions;
        // Predicates that stay residuals because no restriction can take them over in full.
        size_t residualCount;
    };
    // Bounds of one column merge step by step: x > 5 and x < 10 give () 5 10, then x >= 7 raises
    // the lower end to [) 7 10. Contradictory bounds end as false, and equal closed ends as =. A
    // restriction holds one excluded value, so of x <> 5 and x <> 6 the second stays. x < 10 and x
    // > $ fill different ends, but x > $ and x > 5 compete for one and cannot be compared, so the
    // constant stays a residual. BETWEEN 3 and y is split: only x >= 3 can move.
    const Case cases[] = {
        {"x = 5 twice", {cmp(x, M::Equal, 5), cmp(x, M::Equal, 5)}, {"x = 5"}, 0},
        {"x = 5 and x = 6", {cmp(x, M::Equal, 5), cmp(x, M::Equal, 6)}, {"x false"}, 0},
        {"x is null, then x is 7", {[](const Columns& c) { return nullTest(operation::IsNull, c.x); }, cmp(x, M::Is, 7)}, {"x is NULL"}, 1},
        {"<> waits for =", {cmp(x, M::NotEqual, 5), cmp(x, M::Equal, 3)}, {"x = 3"}, 1},
        {"x <> 5 alone", {cmp(x, M::NotEqual, 5)}, {"x != 5"}, 0},
        {"x <> 5 and x <> 6", {cmp(x, M::NotEqual, 5), cmp(x, M::NotEqual, 6)}, {"x != 5"}, 1},
        {"x <> 5 twice", {cmp(x, M::NotEqual, 5), cmp(x, M::NotEqual, 5)}, {"x != 5"}, 0},
        {"x is not 5 twice", {cmp(x, M::IsNot, 5), cmp(x, M::IsNot, 5)}, {"x isnot 5"}, 0},
        {"x is not 5 after x = 3", {cmp(x, M::Equal, 3), cmp(x, M::IsNot, 5)}, {"x = 3"}, 1},
        {"x is 5 twice", {cmp(x, M::Is, 5), cmp(x, M::Is, 5)}, {"x is 5"}, 0},
        {"x is 5 and x is 6", {cmp(x, M::Is, 5), cmp(x, M::Is, 6)}, {"x false"}, 0},
        {"x > 5, x < 10, x >= 7", {cmp(x, M::Greater, 5), cmp(x, M::Less, 10), cmp(x, M::GreaterOrEqual, 7)}, {"x [) 7 10"}, 0},
        {"x = 10, x < 10", {cmp(x, M::Equal, 10), cmp(x, M::Less, 10)}, {"x false"}, 0},
        {"x = 10, x <= 10", {cmp(x, M::Equal, 10), cmp(x, M::LessOrEqual, 10)}, {"x = 10"}, 0},
        {"x < 10, x <= 5", {cmp(x, M::Less, 10), cmp(x, M::LessOrEqual, 5)}, {"x <= 5"}, 0},
        {"x < 10, x > 5", {cmp(x, M::Less, 10), cmp(x, M::Greater, 5)}, {"x () 5 10"}, 0},
        {"x <= 10, x >= 10", {cmp(x, M::LessOrEqual, 10), cmp(x, M::GreaterOrEqual, 10)}, {"x = 10"}, 0},
        {"x [10, 20], x < 20", {[](const Columns& c) { return between(refOf(c.x), number(10), number(20)); }, cmp(x, M::Less, 20)}, {"x [) 10 20"}, 0},
        {"x [10, 20), x >= 20", {[](const Columns& c) { return between(refOf(c.x), number(10), number(20)); }, cmp(x, M::Less, 20), cmp(x, M::GreaterOrEqual, 20)}, {"x false"}, 0},
        {"x > 10, x >= 10", {cmp(x, M::Greater, 10), cmp(x, M::GreaterOrEqual, 10)}, {"x > 10"}, 0},
        {"x < 10, x > p", {cmp(x, M::Less, 10), [](const Columns& c) { return compare(refOf(c.x), M::Greater, param(1)); }}, {"x () $ 10"}, 0},
        {"x > p, x > 5", {[](const Columns& c) { return compare(refOf(c.x), M::Greater, param(1)); }, cmp(x, M::Greater, 5)}, {"x > $"}, 1},
        {"5 < x", {[](const Columns& c) { return compare(number(5), M::Less, refOf(c.x)); }}, {"x > 5"}, 0},
        {"x < y", {[](const Columns& c) { return compare(refOf(c.x), M::Less, refOf(c.y)); }}, {}, 1},
        {"x between 3 and y", {[](const Columns& c) { return between(refOf(c.x), number(3), refOf(c.y)); }}, {"x >= 3"}, 1},
        {"startswith without collation", {[](const Columns& c) { return startsWith(c.t, "ab"); }}, {"t [) ab ac"}, 0},
        {"startswith with a collation", {[](const Columns& c) { Collation collate{}; collate[0] = 0x20; collate[1] = 'd'; collate[2] = 'e'; return startsWith(c.t, "ab", collate); }}, {}, 1},
        {"collated bounds merge in the collation's order", {[](const Columns& c) { return compare(refOf(c.t), M::Less, textConstant("a"), parseCollationName("de_DE_CI")); }, [](const Columns& c) { return compare(refOf(c.t), M::Less, textConstant("B"), parseCollationName("de_DE_CI")); }}, {"t < a"}, 0},
        {"bytewise bounds merge in byte order", {[](const Columns& c) { return compare(refOf(c.t), M::Less, textConstant("a")); }, [](const Columns& c) { return compare(refOf(c.t), M::Less, textConstant("B")); }}, {"t < B"}, 0},
        {"startswith of an empty prefix", {[](const Columns& c) { return startsWith(c.t, ""); }}, {}, 1},
        {"startswith of a prefix ending in 0xFF", {[](const Columns& c) { return startsWith(c.t, "a\xff"); }}, {}, 1},
        {"x is not null after x < 3", {cmp(x, M::Less, 3), [](const Columns& c) { return nullTest(operation::IsNotNull, c.x); }}, {"x < 3"}, 0},
        {"x is not null after x is null", {[](const Columns& c) { return nullTest(operation::IsNull, c.x); }, [](const Columns& c) { return nullTest(operation::IsNotNull, c.x); }}, {"x is NULL"}, 1},
        {"x is not null alone", {[](const Columns& c) { return nullTest(operation::IsNotNull, c.x); }}, {"x isnotnull"}, 0},
        {"x is not null, then x < 3", {[](const Columns& c) { return nullTest(operation::IsNotNull, c.x); }, cmp(x, M::Less, 3)}, {"x < 3"}, 0},
        {"a cast that may fail", {[](const Columns& c) { return compare(refOf(c.x), M::Equal, make_unique<CastExpression>(make_unique<ParamExpression>(1, nullableText), nullableDouble)); }}, {}, 1},
    };
    // The text cases depend on the order of strings: startswith 'ab' becomes the range from ab up
    // to but not including ac, by raising the last byte. A last byte of 0xFF cannot be raised and
    // an empty prefix has none, so both stay residuals. Of the upper bounds a and B, the smaller
    // is B by bytes (0x42 against 0x61) but a in the collation's order.
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto op = optimized(entry.residuals);
        auto& scan = static_cast<Scan&>(*op);
        EXPECT_EQ(describe(scan), entry.restrictions);
        // Checked next to the restrictions, because a predicate lost on the way would otherwise go
        // unnoticed: the scan would return too many rows.
        EXPECT_EQ(scan.getResiduals().size(), entry.residualCount);
        expectScanLinks(scan);
    }
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, OnlyRestrictionsRejectingNullMakeAttributesNotNull) {
    using M = ComparisonMode;
    struct Case {
        const char* name;
        PredicateMaker residual;
        bool nullable;
    };
    // x = $1 rejects NULL rows even when the parameter is NULL, because an equality with NULL is
    // never true, so the column can lose its nullability without knowing the value. x IS 7 matches
    // a single non-NULL value, whereas x IS DISTINCT FROM 7 holds for NULL and has to keep the
    // type.
    const Case cases[] = {
        {"x = 5", [](const Columns& c) { return compareNumber(c.x, M::Equal, 5); }, false},
        {"x = p", [](const Columns& c) { return compare(refOf(c.x), M::Equal, param(1)); }, false},
        {"x is 7", [](const Columns& c) { return compareNumber(c.x, M::Is, 7); }, false},
        // A parameter may be NULL at run time: x IS NOT DISTINCT FROM $1 must find the NULL rows then
        {"x is p", [](const Columns& c) { return compare(refOf(c.x), M::Is, param(1)); }, true},
        {"x is null", [](const Columns& c) { return nullTest(operation::IsNull, c.x); }, true},
        {"x is not 7", [](const Columns& c) { return compareNumber(c.x, M::IsNot, 7); }, true},
        {"x is not null", [](const Columns& c) { return nullTest(operation::IsNotNull, c.x); }, false},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto op = optimized({entry.residual});
        auto& scan = static_cast<Scan&>(*op);
        // The predicate must have become the restriction, or the type check below would say
        // nothing about restrictions.
        ASSERT_EQ(scan.getRestrictions().size(), 1u);
        ASSERT_EQ(scan.getResiduals().size(), 0u);
        EXPECT_EQ(typeword::isNullable(attributeIU(scan, 0)->type), entry.nullable);
        EXPECT_TRUE(typeword::isNullable(attributeIU(scan, 1)->type)) << "other columns keep their type";
    }
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, NotNullReachesTheExpressionsAbove) {
    auto scan = makeScan();
    IU* x = attributeIU(*scan, 0);
    // An expression above the scan that reads x
    auto above = make_unique<UnaryExpression>(operation::Not, compareNumber(x, ComparisonMode::Less, 3));
    // Makes sure there is nullability to lose; otherwise the last check would pass without any
    // change.
    ASSERT_TRUE(typeword::isNullable(above->getType()));
    scan->addResidual(compareNumber(x, ComparisonMode::Equal, 5));
    OperatorPtr slot(scan.release());
    OptimizerOptions context;
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, slot);
    EXPECT_FALSE(typeword::isNullable(x->type));
    // above was never given to the optimizer, so its type can change only through the attribute it
    // refers to. An optimizer that replaced the attribute with a new one would leave it nullable.
    EXPECT_FALSE(typeword::isNullable(above->getType()));
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, ComputationsLearnWhetherNullRowsMayBeSkipped) {
    auto scan = makeScan();
    IU* x = attributeIU(*scan, 0);
    // c and d both take their value from x, so the different flags expected below come from the
    // residuals over them.
    IU* c = scan->addComputation(make_unique<IU>(nullableDouble, ""), refOf(x));
    IU* d = scan->addComputation(make_unique<IU>(nullableDouble, ""), refOf(x), true);
    // Never true for a NULL c, so rows where c is NULL can be dropped while computing it.
    scan->addResidual(compare(refOf(c), ComparisonMode::Greater, number(0)));
    // True just for the NULL rows; skipping them would lose the whole result of this residual.
    scan->addResidual(nullTest(operation::IsNull, d));
    OperatorPtr slot(scan.release());
    OptimizerOptions context;
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, slot);
    auto& optimizedScan = static_cast<Scan&>(*slot);
    ASSERT_EQ(optimizedScan.getComputations().size(), 2u);
    EXPECT_TRUE(optimizedScan.getComputations()[0].skipNullValues) << "c > 0 rejects NULL";
    EXPECT_FALSE(optimizedScan.getComputations()[1].skipNullValues) << "d IS NULL keeps it";
    // Both predicates stay residuals: c and d are computed, and a restriction names a column of
    // the scan by its attribute index.
    EXPECT_EQ(optimizedScan.getResiduals().size(), 2u);
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, PhaseThreeOrdersNonStringRestrictionsFirst) {
    // The residuals arrive as t, y, x. The text restriction moves to the end, so that the numeric
    // ones come first and the text comparison is needed only for rows that pass them.
    auto op = optimized({[](const Columns& c) { return compare(refOf(c.t), ComparisonMode::Equal, textConstant("a")); }, [](const Columns& c) { return compareNumber(c.y, ComparisonMode::Equal, 1); }, [](const Columns& c) { return compareNumber(c.x, ComparisonMode::Less, 1); }}, OptimizerPhase::OrderJoins);
    EXPECT_EQ(describe(static_cast<Scan&>(*op)), (vector<string>{"x < 1", "y = 1", "t = a"}));
    auto unordered = optimized({[](const Columns& c) { return compare(refOf(c.t), ComparisonMode::Equal, textConstant("a")); }, [](const Columns& c) { return compareNumber(c.y, ComparisonMode::Equal, 1); }}, OptimizerPhase::PushDownPredicates);
    EXPECT_EQ(describe(static_cast<Scan&>(*unordered)), (vector<string>{"t = a", "y = 1"})) << "other phases keep the order";
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, JoinOrderingOrdersResidualsBySelectivity) {
    // Both predicates compare two columns, so neither can become a restriction and the order of
    // the residuals remains visible.
    auto residualModes = [](OptimizerPhase phase) {
        auto op = optimized({[](const Columns& c) { return compare(refOf(c.x), ComparisonMode::Less, refOf(c.y)); }, [](const Columns& c) { return compare(refOf(c.x), ComparisonMode::Equal, refOf(c.y)); }}, phase);
        vector<ComparisonMode> modes;
        for (auto& residual : static_cast<Scan&>(*op).getResiduals()) modes.push_back(static_cast<ComparisonExpression&>(*residual).getMode());
        return modes;
    };
    EXPECT_EQ(residualModes(OptimizerPhase::OrderJoins), (vector<ComparisonMode>{ComparisonMode::Equal, ComparisonMode::Less})) << "the equality is the more selective";
    EXPECT_EQ(residualModes(OptimizerPhase::PushDownPredicates), (vector<ComparisonMode>{ComparisonMode::Less, ComparisonMode::Equal}));
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, AFalseResidualEmptiesTheScan) {
    // 1 = 2 refers to no column and is false for every row, so one such residual decides the scan
    // whatever else it holds.
    auto op = optimized({[](const Columns& c) { return compareNumber(c.x, ComparisonMode::Less, 3); }, [](const Columns&) { return compare(number(1), ComparisonMode::Equal, number(2)); }});
    auto& scan = static_cast<Scan&>(*op);
    // The false restriction takes the place of x < 3 and needs no bound; it is the only one left.
    EXPECT_EQ(describe(scan), vector<string>{"x false"});
    EXPECT_TRUE(scan.getResiduals().empty());
    // A negative cardinality is expected here, not 0, even though no row can qualify.
    EXPECT_LT(scan.getCardinality(), 0);
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, ColumnsWithoutValueOrderTakeOnlyNullTests) {
    using M = ComparisonMode;
    // Columns whose selection primitives do not read values
    const TypeWord types[] = {typeword::arrayOf(typeword::make(SqlTypeId::Integer, 0, 0, true)), typeword::make(SqlTypeId::Unknown, 0, 0, true), typeword::make(SqlTypeId::Void, 0, 0, true)};
    for (TypeWord type : types) {
        SCOPED_TRACE(sqlTypeSpelling(type));
        // A constant of the column type that is not NULL
        auto constant = [type]() {
            Value value = Value::makeNull(type);
            // Clearing the flag on a NULL value gives a non-NULL constant of any type without
            // having to build a real array or void value. What the value holds besides the flag
            // has no meaning, so no expectation looks at it.
            value.isNull = 0;
            return make_unique<ConstExpression>(std::move(value));
        };
        auto nullConstant = [type]() { return make_unique<ConstExpression>(Value::makeNull(type)); };
        struct Case {
            const char* name;
            ColumnPredicateMaker residual;
            vector<string> restrictions;
        };
        // The four comparisons with c stay residuals, also the one with the column on the right.
        // Against a NULL constant, IS and IS NOT ask only about the NULL flag, so they turn into
        // restrictions. IS NOT NULL has a mode of its own, isnotnull, while IS DISTINCT FROM NULL
        // gives isnot.
        const Case cases[] = {
            {"a = c", [&](IU* a) { return compare(refOf(a), M::Equal, constant()); }, {}},
            {"c < a", [&](IU* a) { return compare(constant(), M::Less, refOf(a)); }, {}},
            {"a <> c", [&](IU* a) { return compare(refOf(a), M::NotEqual, constant()); }, {}},
            {"a is not distinct from c", [&](IU* a) { return compare(refOf(a), M::Is, constant()); }, {}},
            {"a is null", [](IU* a) { return nullTest(operation::IsNull, a); }, {"a is"}},
            {"a is not null", [](IU* a) { return nullTest(operation::IsNotNull, a); }, {"a isnotnull"}},
            {"a is not distinct from null", [&](IU* a) { return compare(refOf(a), M::Is, nullConstant()); }, {"a is"}},
            {"a is distinct from null", [&](IU* a) { return compare(refOf(a), M::IsNot, nullConstant()); }, {"a isnot"}},
        };
        for (auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            auto op = optimizedColumn("a", type, {entry.residual});
            auto& optimizedScan = static_cast<Scan&>(*op);
            vector<string> restrictions;
            for (auto& restriction : optimizedScan.getRestrictions()) {
                // The pointer is tested first, since a restriction such as isnotnull may come
                // without a bound.
                EXPECT_TRUE(!restriction.value || scanConstantValueOf(restriction.value).isNull) << "only NULL tests";
                restrictions.push_back(string("a ") + restrictionModeName(static_cast<uint32_t>(restriction.mode)));
            }
            EXPECT_EQ(restrictions, entry.restrictions);
            // One residual goes in, so it either became the restriction or is still there; it must
            // be neither lost nor kept twice.
            EXPECT_EQ(optimizedScan.getResiduals().size(), entry.restrictions.empty() ? 1u : 0u);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ScanOptimization, ByteArrayBoundsMergeInLexicographicOrder) {
    using M = ComparisonMode;
    constexpr TypeWord byteArray = typeword::make(SqlTypeId::ByteArray, 0, 0, true);
    // The text ends at the first zero byte of the C string, so test values cannot contain one.
    auto bytes = [](const char* text) { return make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::ByteArray), text)); };
    auto cmp = [&](M mode, const char* text) -> ColumnPredicateMaker { return [=](IU* b) { return compare(refOf(b), mode, bytes(text)); }; };
    // A bound's bytes in hexadecimal
    auto hex = [](const ExpressionPtr& bound) {
        static constexpr char digits[] = "0123456789abcdef";
        string result;
        // The bytes are read as unsigned char: a signed one from 0x80 upwards would give a
        // negative index into digits. The high half comes first, so byte 1 prints as 01.
        for (unsigned char c : scanConstantValueOf(bound).text) result += {digits[c >> 4], digits[c & 15]};
        return result;
    };
    struct Case {
        const char* name;
        vector<ColumnPredicateMaker> residuals;
        vector<string> restrictions;
        size_t residualCount;
    };
    // \x02 is greater than \x01\x01 although shorter; \x01 is a proper prefix of \x01\x01
    const Case cases[] = {
        {"b >= 0101, b >= 02", {cmp(M::GreaterOrEqual, "\x01\x01"), cmp(M::GreaterOrEqual, "\x02")}, {"b >= 02"}, 0},
        {"b <= 02, b <= 0101", {cmp(M::LessOrEqual, "\x02"), cmp(M::LessOrEqual, "\x01\x01")}, {"b <= 0101"}, 0},
        {"b > 02, b < 0101", {cmp(M::Greater, "\x02"), cmp(M::Less, "\x01\x01")}, {"b false"}, 0},
        {"b > 01, b < 0101", {cmp(M::Greater, "\x01"), cmp(M::Less, "\x01\x01")}, {"b () 01 0101"}, 0},
        {"b = 0101, b >= 02", {cmp(M::Equal, "\x01\x01"), cmp(M::GreaterOrEqual, "\x02")}, {"b false"}, 0},
        {"b is 0101 twice", {cmp(M::Is, "\x01\x01"), cmp(M::Is, "\x01\x01")}, {"b is 0101"}, 0},
        {"b is 0101, b is 02", {cmp(M::Is, "\x01\x01"), cmp(M::Is, "\x02")}, {"b false"}, 0},
        {"b <> 02, b <> 0102", {cmp(M::NotEqual, "\x02"), cmp(M::NotEqual, "\x01\x02")}, {"b != 02"}, 1},
    };
    // The first differing byte decides: 02 is above 0101, so b > 02 and b < 0101 contradict each
    // other and give false. Ordering by length first would leave a range there. 01 is a proper
    // prefix and therefore smaller than 0101, so b > 01 and b < 0101 stays a range.
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto op = optimizedColumn("b", byteArray, entry.residuals);
        auto& optimizedScan = static_cast<Scan&>(*op);
        vector<string> restrictions;
        for (auto& restriction : optimizedScan.getRestrictions()) {
            // describe is not used here, as it prints the text of a bound and these bytes are
            // control characters; hexadecimal keeps them readable.
            string text = string("b ") + restrictionModeName(static_cast<uint32_t>(restriction.mode));
            if (restriction.value) text += " " + hex(restriction.value);
            if (restriction.upper) text += " " + hex(restriction.upper);
            restrictions.push_back(text);
        }
        EXPECT_EQ(restrictions, entry.restrictions);
        EXPECT_EQ(optimizedScan.getResiduals().size(), entry.residualCount);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Checks scan operators through CSV scans of three columns and one estimated scan, from adding
 * predicates to comparing, writing, reading, optimizing and unnesting a scan. Restrictions name a
 * column by its position, while residuals and computations refer to it through the IU that
 * attributeIU yields for that scan, so a predicate must be built from the IUs of the scan that
 * receives it. A typical test fills a scan through appendRestriction, addResidual and
 * addComputation, runs one operation on it and inspects the getters. Order matters within a test:
 * adding a predicate discards the cardinality estimate, and handing a scan to a slot gives up its
 * ownership.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/infra/util/SettingTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A CSV scan of columns a, b (integers) and t (text)
unique_ptr<CSVScan> makeScan() {
    // The order of this list fixes the positions used in the tests: 0 is a, 1 is b and 2 is t.
    // Moving a column changes the meaning of each appendRestriction and attributeIU call on such a
    // scan.
    return make_unique<CSVScan>("/data/t.csv", scanColumns({{"a", scanIntegerType}, {"b", scanIntegerType}, {"t", scanTextType}}), CSVOptions{});
}
/// An "and" over two predicates
unique_ptr<Expression> conjunction(unique_ptr<Expression> a, unique_ptr<Expression> b) {
    // Takes over both predicates, a before b. This order counts, because addResidual is expected
    // to split the conjunction from left to right.
    vector<ExpressionPtr> arguments;
    arguments.emplace_back(nullptr, std::move(a));
    arguments.emplace_back(nullptr, std::move(b));
    return make_unique<NaryExpression>(operation::And, std::move(arguments));
}
/// A collation whose bytes are 1, 2, ..., 16
Collation baseCollation() {
    Collation collation;
    // Each byte gets its own nonzero value, for example 6 in byte 5 and 13 in byte 12.
    for (unsigned index = 0; index < collation.size(); ++index) collation[index] = static_cast<uint8_t>(index + 1);
    return collation;
}
/// The base collation with one byte changed
Collation collationWith(unsigned changedByte) {
    Collation collation = baseCollation();
    // Flipping the top bit is certain to change the byte: byte 12 goes from 13 to 141. The index
    // must be below the size of the collation, 16.
    collation[changedByte] ^= 0x80;
    return collation;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Scan, ConjunctionsBecomeSeparateResidualsInOrder) {
    auto scan = makeScan();
    IU *a = attributeIU(*scan, 0), *b = attributeIU(*scan, 1);
    // Gives the scan an estimate to lose. Without it, the last check could pass on a scan that
    // never had a cardinality.
    scan->setCardinality(5);
    // a = 1 AND (b = 2 AND a < 3)
    scan->addResidual(conjunction(compareIU(a, ComparisonMode::Equal, 1), conjunction(compareIU(b, ComparisonMode::Equal, 2), compareIU(a, ComparisonMode::Less, 3))));
    // Both levels of the nested "and" are taken apart, which leaves the three comparisons a = 1, b
    // = 2 and a < 3 and no "and" node.
    auto& residuals = scan->getResiduals();
    // Stops the test on a wrong count, as the loop below indexes three residuals.
    ASSERT_EQ(residuals.size(), 3u);
    ComparisonMode modes[] = {ComparisonMode::Equal, ComparisonMode::Equal, ComparisonMode::Less};
    IU* ius[] = {a, b, a};
    for (size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // The kind has to be right before the cast below, which is unchecked.
        ASSERT_EQ(residuals[index]->getKind(), ExpressionKind::Compare);
        auto& comparison = static_cast<ComparisonExpression&>(*residuals[index]);
        EXPECT_EQ(comparison.getMode(), modes[index]);
        EXPECT_EQ(static_cast<IURefExpression&>(*comparison.getLeft()).getIU(), ius[index]);
        // Each piece must hang directly under the scan, no longer under the "and" it came from.
        EXPECT_EQ(residuals[index]->getParent().getOperator(), scan.get());
    }
    EXPECT_LT(scan->getCardinality(), 0) << "a new predicate drops the estimate";
}
//---------------------------------------------------------------------------
TEST(Scan, EqualityComparesColumnsByPositionAndPredicatesAsSets) {
    // Both scans hold a = 1, b in [2, 5) and t under a collation as
    // restrictions, a < 7 and b > 0 as residuals, unless the case changes them
    struct Case {
        const char* name;
        // Receives a scan without any predicate and has to fill it completely, including the parts
        // that match the first scan.
        function<void(Scan&)> changeOther;
        // Whether compareOperatorTrees should find a mapping between the two scans.
        bool equal;
    };
    // Adds the three restrictions and two residuals to an empty scan. The IUs are looked up in the
    // scan passed in, so the two sides never share an IU and can only match by column position.
    auto build = [](Scan& scan, bool reversed, Collation collation) {
        IU *a = attributeIU(scan, 0), *b = attributeIU(scan, 1);
        // These closures hold references to a, b and the parameters, so they may only run inside
        // this call.
        function<void()> restrictions[] = {
            [&] { scan.appendRestriction(0, RestrictionMode::Equal, intConstant(1), nullptr); },
            [&] { scan.appendRestriction(1, RestrictionMode::ClosedOpenRange, intConstant(2), intConstant(5)); },
            [&] { scan.appendRestriction(2, RestrictionMode::IsNotNull, nullptr, nullptr, collation); },
        };
        function<void()> residuals[] = {[&] { scan.addResidual(compareIU(a, ComparisonMode::Less, 7)); }, [&] { scan.addResidual(compareIU(b, ComparisonMode::Greater, 0)); }};
        if (reversed) {
            // Reverses each list on its own; restrictions still go in before residuals. The index
            // is signed because the loop ends at -1.
            for (int index = 2; index >= 0; --index) restrictions[index]();
            for (int index = 1; index >= 0; --index) residuals[index]();
        } else {
            for (auto& add : restrictions) add();
            for (auto& add : residuals) add();
        }
    };
    // The changed collation bytes 5 and 12 lie in different halves of the 16 bytes, so a
    // comparison that looked at only one half would fail one of the two cases.
    const Case cases[] = {
        {"identical", [&](Scan& other) { build(other, false, baseCollation()); }, true},
        {"restrictions and residuals in another order", [&](Scan& other) { build(other, true, baseCollation()); }, true},
        {"collations differing after byte 8", [&](Scan& other) { build(other, false, collationWith(12)); }, false},
        {"collations differing in byte 5", [&](Scan& other) { build(other, false, collationWith(5)); }, false},
        {"another residual", [&](Scan& other) {
             // The residual a < 8 comes on top of the full matching set. This side then has three
             // residuals against two, and one finds no partner.
             build(other, false, baseCollation());
             other.addResidual(compareIU(attributeIU(other, 0), ComparisonMode::Less, 8));
         },
         false},
        {"another restriction bound", [&](Scan& other) {
             // The restriction a = 1 stays, and a < 9 joins it as a fourth restriction against
             // three on the other side.
             build(other, false, baseCollation());
             other.appendRestriction(0, RestrictionMode::Less, intConstant(9), nullptr);
         },
         false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mine = makeScan(), theirs = makeScan();
        build(*mine, false, baseCollation());
        c.changeOther(*theirs);
        auto mapping = compareOperatorTrees(mine.get(), theirs.get());
        ASSERT_EQ(mapping.has_value(), c.equal);
        // Scans that are meant to differ have no mapping to look into.
        if (!mapping) continue;
        // The mapping leads from the IUs of the second argument to those of the first, here from
        // theirs to mine.
        for (size_t index = 0; index < 3; ++index) EXPECT_EQ(mapping->map(attributeIU(*theirs, index)), attributeIU(*mine, index));
    }

    // Attributes in another order differ
    auto mine = makeScan();
    // The swapped columns are both integers, so the types still agree at each position and only
    // the names tell the scans apart.
    auto theirs = make_unique<CSVScan>("/data/t.csv", scanColumns({{"b", scanIntegerType}, {"a", scanIntegerType}, {"t", scanTextType}}), CSVOptions{});
    EXPECT_FALSE(compareOperatorTrees(mine.get(), theirs.get()));
}
//---------------------------------------------------------------------------
TEST(Scan, ComputationsCompareByPositionUnderTheMapping) {
    struct Case {
        const char* name;
        bool otherSkipsNulls;
        int32_t otherConstant;
        bool equal;
    };
    // Each unequal case departs from the equal one in a single property, so a failure points to
    // the property that the comparison missed.
    const Case cases[] = {{"equal", false, 1, true}, {"skipNullValues differs", true, 1, false}, {"expression differs", false, 2, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mine = makeScan(), theirs = makeScan();
        // Builds the predicate iu < value, whose result fits the Bool IUs it is computed into.
        auto plusOne = [](IU* iu, int32_t value) { return compareIU(iu, ComparisonMode::Less, value); };
        // Leaves out the skipNullValues argument. The equal case passes false on the other side,
        // so it also relies on false being the default.
        IU* myComputed = mine->addComputation(make_unique<IU>(typeword::make(SqlTypeId::Bool), ""), plusOne(attributeIU(*mine, 0), 1));
        IU* theirComputed = theirs->addComputation(make_unique<IU>(typeword::make(SqlTypeId::Bool), ""), plusOne(attributeIU(*theirs, 0), c.otherConstant), c.otherSkipsNulls);
        auto mapping = compareOperatorTrees(mine.get(), theirs.get());
        ASSERT_EQ(mapping.has_value(), c.equal);
        if (mapping) {
            // The computed IUs are separate objects on the two scans, so the mapping has to cover
            // computations as well as columns.
            EXPECT_EQ(mapping->map(theirComputed), myComputed);
        }
    }
}
//---------------------------------------------------------------------------
TEST(Scan, RestrictionsAndComputationsSurviveThePlanJson) {
    auto scan = makeScan();
    IU *a = attributeIU(*scan, 0), *b = attributeIU(*scan, 1);
    // Mode "false" compares with nothing, so both operands are null.
    scan->appendRestriction(0, RestrictionMode::False, nullptr, nullptr);
    // Column b gets two restrictions, this one and the range below. They must stay separate
    // entries, which is why four are expected in the copy.
    scan->appendRestriction(1, RestrictionMode::GreaterOrEqual, intConstant(3), nullptr);
    scan->appendRestriction(1, RestrictionMode::OpenRange, intConstant(2), intConstant(8));
    scan->appendRestriction(2, RestrictionMode::Is, make_unique<ConstExpression>(Value::makeText(scanTextType, "x")), nullptr, parseCollationName("en_CI"));
    // Refers to two columns, so reading has to tie each reference to the right IU of the copy.
    scan->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(a), make_unique<IURefExpression>(b), ComparisonMode::NotEqual));
    // Sets skipNullValues here and leaves it at its default below, so both values have to survive
    // the reading.
    scan->addComputation(make_unique<IU>(typeword::make(SqlTypeId::Bool), ""), compareIU(a, ComparisonMode::Less, 4), true);
    scan->addComputation(make_unique<IU>(typeword::make(SqlTypeId::Bool), ""), compareIU(b, ComparisonMode::Less, 5));

    // Writes the scan as text and reads that text back; the checks below use both the text and the
    // copy.
    PlanRoundTrip first(*scan);
    // A restriction of mode "false" has neither "value" nor "upper"; "collate" is always written
    EXPECT_NE(first.text.find(R"({"attribute":0, "mode":"false", "collate":""})"), string::npos) << first.text;
    // The raw string needs the delimiter x because the mode "()" contains a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    EXPECT_NE(first.text.find(R"x("mode":"()", "value":)x"), string::npos) << first.text;
    EXPECT_NE(first.text.find(R"("collate":"en_CI")"), string::npos) << first.text;
    EXPECT_NE(first.text.find(R"("skipNullValues":true, "mode":"access")"), string::npos) << first.text;
    auto& copy = static_cast<CSVScan&>(*first.copy);
    // Writing the copy again must give the same text, which catches written properties that the
    // reader drops or changes.
    EXPECT_EQ(writePlan(copy), first.text);
    expectScanLinks(copy);
    ASSERT_EQ(copy.getRestrictions().size(), 4u);
    // Index 3 is the restriction on t, the last one added, so this also relies on the order being
    // kept.
    EXPECT_EQ(copy.getRestrictions()[3].collate, parseCollationName("en_CI"));
    EXPECT_TRUE(copy.getComputations()[0].skipNullValues);
    EXPECT_FALSE(copy.getComputations()[1].skipNullValues);
    auto mapping = compareOperatorTrees(scan.get(), &copy);
    ASSERT_TRUE(mapping);
    // The copy was the second argument, so its IU for b maps back to that of the original scan.
    EXPECT_EQ(mapping->map(attributeIU(copy, 1)), b);
}
//---------------------------------------------------------------------------
TEST(Scan, ReadingRestrictions) {
    struct Case {
        const char* name;
        // The JSON object that becomes the only entry of the plan's "restrictions" list.
        const char* restriction;
        /// The error of the reading, empty when it succeeds
        const char* error;
        // Looked at only when the reading succeeds; the failing cases just need some value here.
        RestrictionMode mode;
    };
    const Case cases[] = {
        {"without collate", R"({"attribute":0, "mode":"<", "value":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}}})", "", RestrictionMode::Less},
        {"a range without upper", R"({"attribute":0, "mode":"[]", "value":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}}})", "unknown entry", RestrictionMode::False},
        {"an unknown mode", R"({"attribute":0, "mode":"~"})", "unknown enum value", RestrictionMode::False},
        {"an attribute the scan lacks", R"({"attribute":1, "mode":"isnotnull"})", "the scan has no attribute 1 to restrict", RestrictionMode::False},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan around the restriction has a single attribute at position 0, so a restriction
        // on attribute 1 is already out of range. It has no "computations" entry, which the last
        // check of the loop depends on.
        string text = string(R"({"operator":"csvscan", "attributes":[{"name":"a", "iu":{"iu":"a", "type":{"type":"Integer"}}}], "restrictions":[)") + c.restriction +
                      R"(], "residuals":[], "fileName":"f", "options":{"format":"csv", "delimiter":",", "quote":"", "escape":"", "header":false}})";
        // Each case gets a new reader, so nothing read for one case can influence the next.
        PlanReader reader(nullptr);
        unique_ptr<Operator> op;
        // The operator is assigned to a variable outside the closure, because errorOf returns only
        // the error text.
        string error = errorOf([&] { op = readPlanText(reader, text); });
        // Tests the first character, so a nonempty text means that an error is expected. The
        // operator is then left alone, as a failed reading does not assign it.
        if (*c.error) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        // Success has to be certain before the operator is dereferenced.
        ASSERT_EQ(error, "");
        auto& scan = static_cast<CSVScan&>(*op);
        ASSERT_EQ(scan.getRestrictions().size(), 1u);
        EXPECT_EQ(scan.getRestrictions()[0].mode, c.mode);
        EXPECT_EQ(scan.getRestrictions()[0].collate, Collation{});
        EXPECT_TRUE(scan.getComputations().empty()) << "absent computations read as none";
    }
}
//---------------------------------------------------------------------------
TEST(Scan, ProducedIUsAndExpressions) {
    auto scan = makeScan();
    IU *a = attributeIU(*scan, 0), *b = attributeIU(*scan, 1), *t = attributeIU(*scan, 2);
    // Nothing will refer to this computed IU, so it should appear only in the list of all IUs.
    IU* unusedComputed = scan->addComputation(make_unique<IU>(scanIntegerType, ""), intConstant(1));
    IU* usedComputed = scan->addComputation(make_unique<IU>(scanIntegerType, ""), make_unique<IURefExpression>(b));
    // These references make up the use of usedComputed, since no expression in the scan refers to
    // it. They have to be alive while the used IUs are collected.
    IURefExpression useOfB(b), useOfComputed(usedComputed);

    // The lists hold the addresses of the owning pointers, not the IUs, hence the get() in the
    // comparisons.
    vector<unique_ptr<IU>*> all, used;
    EXPECT_EQ(scan->collectProducedIUs(all, false), 0);
    EXPECT_EQ(scan->collectProducedIUs(used, true), 0);
    // Columns come first in position order, then computations in the order they were added. With
    // true, a, t and unusedComputed drop out. The collecting has to precede the residual added
    // further down, which refers to a.
    vector<IU*> expectedAll = {a, b, t, unusedComputed, usedComputed}, expectedUsed = {b, usedComputed};
    ASSERT_EQ(all.size(), expectedAll.size());
    for (size_t index = 0; index < all.size(); ++index) EXPECT_EQ(all[index]->get(), expectedAll[index]) << index;
    ASSERT_EQ(used.size(), expectedUsed.size());
    for (size_t index = 0; index < used.size(); ++index) EXPECT_EQ(used[index]->get(), expectedUsed[index]) << index;

    // One residual and the restrictions "=" and "()": four slots, computations not listed
    scan->addResidual(compareIU(a, ComparisonMode::Less, 1));
    scan->appendRestriction(0, RestrictionMode::Equal, intConstant(2), nullptr);
    scan->appendRestriction(1, RestrictionMode::OpenRange, intConstant(3), intConstant(4));
    // Collects the addresses of expression slots, so the checks below compare locations within the
    // scan, not the contents of the expressions.
    vector<ExpressionPtr*> expressions;
    scan->collectExpressions(expressions);
    ASSERT_EQ(expressions.size(), 4u);
    EXPECT_EQ(expressions[0], &scan->getResiduals()[0]);
    // A restriction "=" has no upper bound and contributes only its value, while "()" contributes
    // value and upper. With the residual this makes 1 + 1 + 2 = 4 slots, residuals first.
    EXPECT_EQ(expressions[1], &scan->getRestrictions()[0].value);
    EXPECT_EQ(expressions[2], &scan->getRestrictions()[1].value);
    EXPECT_EQ(expressions[3], &scan->getRestrictions()[1].upper);
}
//---------------------------------------------------------------------------
TEST(Scan, DependenciesOfRestrictionsAndResiduals) {
    auto scan = makeScan();
    IU *a = attributeIU(*scan, 0), *b = attributeIU(*scan, 1), *t = attributeIU(*scan, 2);
    scan->appendRestriction(0, RestrictionMode::Equal, intConstant(1), nullptr);
    scan->appendRestriction(2, RestrictionMode::Less, make_unique<ConstExpression>(Value::makeText(scanTextType, "m")), nullptr);
    auto* dependencies = scan->getFunctionalDependencies();
    ASSERT_TRUE(dependencies);
    // The closure of an empty set holds the columns that are fixed without knowing any other,
    // which are the constant ones.
    IUSet constant;
    dependencies->closure(constant);
    EXPECT_TRUE(constant.contains(a)) << "a = 1 fixes a";
    EXPECT_FALSE(constant.contains(t)) << "t < 'm' does not fix t";
    // Fixing a does not identify a row, as many rows can have a = 1.
    EXPECT_FALSE(dependencies->hasKey);

    // Uses a new scan without a = 1, so b can only be reached from a through the residual a = b.
    auto other = makeScan();
    IU *otherA = attributeIU(*other, 0), *otherB = attributeIU(*other, 1);
    other->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(otherA), make_unique<IURefExpression>(otherB), ComparisonMode::Equal));
    IUSet fromA(&otherA, 1);
    other->getFunctionalDependencies()->closure(fromA);
    EXPECT_TRUE(fromA.contains(otherB));
    (void)b;
}
//---------------------------------------------------------------------------
TEST(Scan, OptimizeDropsTrueResidualsAndEmptiesOnFalse) {
    OptimizerOptions context;
    auto scan = makeScan();
    IU* a = attributeIU(*scan, 0);
    scan->addResidual(make_unique<ComparisonExpression>(intConstant(1), intConstant(1), ComparisonMode::Equal));
    // Compares two columns, so it cannot be folded to a constant and has to remain.
    scan->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(a), make_unique<IURefExpression>(attributeIU(*scan, 1)), ComparisonMode::Less));
    // The slot takes over the scan. Optimizing works on the slot by reference and could put
    // another operator there.
    OperatorPtr slot(scan.release());
    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, slot);
    // This reference is used again after the second optimization, so it relies on the same scan
    // object staying in the slot.
    auto& optimized = static_cast<CSVScan&>(*slot);
    ASSERT_EQ(optimized.getResiduals().size(), 1u) << "1 = 1 is gone";
    EXPECT_EQ(optimized.getResiduals()[0]->getKind(), ExpressionKind::Compare);
    EXPECT_GE(optimized.getCardinality(), 0) << "optimize estimates the scan";

    // A residual that folds to FALSE leaves the single restriction "false"
    optimized.addResidual(make_unique<ComparisonExpression>(intConstant(1), intConstant(2), ComparisonMode::Equal));
    // Adds b = 3 to show that earlier restrictions go too. The survivor is on attribute 0 with
    // mode "false", not this one on attribute 1.
    optimized.appendRestriction(1, RestrictionMode::Equal, intConstant(3), nullptr);
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, slot);
    // The undecided residual a < b has to vanish along with 1 = 2, since one false predicate
    // already empties the scan.
    EXPECT_TRUE(optimized.getResiduals().empty());
    ASSERT_EQ(optimized.getRestrictions().size(), 1u);
    EXPECT_EQ(optimized.getRestrictions()[0].attribute, 0u);
    EXPECT_EQ(optimized.getRestrictions()[0].mode, RestrictionMode::False);
    EXPECT_FALSE(optimized.getRestrictions()[0].value);
    // The first optimization had left an estimate. It no longer holds after the change, and the
    // cardinality is negative again.
    EXPECT_LT(optimized.getCardinality(), 0) << "not estimated yet";
}
//---------------------------------------------------------------------------
TEST(Scan, SelectivityRecordsTheColumnOrigins) {
    OptimizerOptions context;
    EstimatedScan scan(scanColumns({{"a", scanIntegerType}, {"b", scanIntegerType}, {"c", scanIntegerType}}));
    auto source = make_shared<EstimateSource>();
    // An origin that b already has before the scan is estimated. Its numbers differ from what this
    // scan would record for b, so overwriting it would show.
    auto kept = make_shared<ScanColumnInfo>(ScanColumnInfo{7, 1, 1});
    // The distinct counts drive the estimates: 10 values make a = 1 keep 1/10 of the rows, and 5
    // values make c = 3 keep 1/5. Columns a and b have a source, c has none.
    attributeIU(scan, 0)->estimate = makeDistinctEstimate(source, 10);
    attributeIU(scan, 1)->estimate = makeDistinctEstimate(source, 20);
    attributeIU(scan, 1)->estimate->scanColumn = kept;
    attributeIU(scan, 2)->estimate = makeDistinctEstimate(5);
    scan.appendRestriction(0, RestrictionMode::Equal, intConstant(1), nullptr);
    scan.addResidual(compareIU(attributeIU(scan, 2), ComparisonMode::Equal, 3));

    // a = 1 keeps 1/10 of 1000 rows; the residual c = 3 keeps 1/5 of them
    double selectivity = scan.restrictionSelectivity(context, 1000);
    // The restriction counts in full with 0.1, while the residual's 0.2 is softened to 0.5 + 0.2 *
    // 0.5 = 0.6. The result is 0.06, where plain multiplication would give 0.02.
    EXPECT_DOUBLE_EQ(selectivity, 0.1 * (0.5 + 0.2 * 0.5)) << "combined with damping 0.5";
    auto& origin = attributeIU(scan, 0)->estimate->scanColumn;
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->attribute, 0u);
    EXPECT_DOUBLE_EQ(origin->tableRows, 1000);
    // Only the restriction counts here: 1000 * 0.1 = 100. Including the damped residual would give
    // 60.
    EXPECT_DOUBLE_EQ(origin->scanRows, 100) << "the rows the restrictions keep";
    // Compares the pointers, so even an equal but newly created origin would fail.
    EXPECT_EQ(attributeIU(scan, 1)->estimate->scanColumn, kept) << "an origin stays";
    EXPECT_FALSE(attributeIU(scan, 2)->estimate->scanColumn) << "no source, no origin";

    vector<double> residualOnly;
    scan.estimateResidualsAndComputations(context, residualOnly, 1000);
    // The 0.1 of the restriction must not appear in this list. Comparing vectors is exact, unlike
    // EXPECT_DOUBLE_EQ, so the entry has to be the very double 0.2.
    EXPECT_EQ(residualOnly, vector<double>{0.2}) << "the residual only";
}
//---------------------------------------------------------------------------
TEST(Scan, UnnestingWithoutAnEquivalentColumnJoinsTheDomain) {
    auto scan = makeScan();
    // Keeps the address, because ownership passes to the holder below while the test still has to
    // recognize the scan.
    Scan* scanned = scan.get();
    // An IU from outside the scan. Nothing equates it with a, b or t, so its values have to come
    // from the domain.
    IU outer(scanIntegerType, "x");
    IU* required = &outer;
    UnnestingContext context(nullptr, nullptr, IUSet(&required, 1));
    IUEquivalence equivalence(&context);
    vector<Operator*> pinned;
    // Gives the scan a parent and an input slot in which it can be replaced. The condition is
    // constantly true, so the select adds no predicate of its own.
    Select holder(OperatorPtr(scan.release()), makeBoolConstant(true));
    // Refers to the slot, not to the operator in it, so after the rewrite it shows whatever has
    // taken the scan's place.
    OperatorPtr& slot = *holder.getInputSlot(0);
    Operator::rewriteIUsGuarded(equivalence, slot, pinned);

    // An inner cross join of a domain scan (left) and the scan takes the scan's place
    ASSERT_EQ(slot->getKind(), OperatorKind::Join);
    auto& join = static_cast<Join&>(*slot);
    EXPECT_EQ(join.getParent(), &holder);
    EXPECT_EQ(join.getType(), JoinType::Inner);
    EXPECT_FALSE(join.hasFixedSides());
    EXPECT_TRUE(isBoolConstant(join.getCondition(), true));
    // The right input must be the original scan object, and its parent link has to follow it under
    // the join.
    EXPECT_EQ(join.getRight(), scanned);
    EXPECT_EQ(scanned->getParent(), &join);
    ASSERT_EQ(join.getLeft()->getKind(), OperatorKind::TempScan);
    // x is read from the domain, a grouping of x
    auto& domainScan = static_cast<TempScan&>(*join.getLeft());
    ASSERT_EQ(domainScan.getOutput().size(), 1u);
    // From now on x stands for the output column of the domain scan, so expressions above can be
    // rewritten to use it.
    EXPECT_EQ(equivalence.substitute(&outer), domainScan.getOutput()[0].iu.get());
    ASSERT_TRUE(context.domain);
    EXPECT_EQ(context.domain->getKind(), OperatorKind::GroupBy);
    auto& domain = static_cast<GroupBy&>(*context.domain);
    // A key of the grouping holds an index into the values, so the expression it groups by is
    // found in two steps.
    EXPECT_EQ(static_cast<IURefExpression&>(*domain.values[domain.keys[0].arg]).getIU(), &outer);
}
//---------------------------------------------------------------------------
TEST(Scan, SampleSettings) {
    // Each entry gives the name, the description and the default as text. The two checks below
    // read the current values, so they rely on no earlier code having left a setting switched off.
    expectRegisteredSettings({{"usesample", "Use sample for TableScan", "on"}, {"usesamplestream", "Use sample for StreamScan", "on"}});
    EXPECT_TRUE(useSampleSetting.get());
    EXPECT_TRUE(useSampleStreamSetting.get());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

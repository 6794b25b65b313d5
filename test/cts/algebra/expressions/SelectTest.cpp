/*
 * Reads Select operators from plan text and checks how they are written, compared, estimated and
 * optimized. The string builders nest to form a plan; reading it gives a tree owned by a holder,
 * from which the tests borrow typed pointers. A select can be a prefilter for another one: its
 * prefilterFor list holds references that the target can in turn walk back to their owners. The
 * tests of the references, of the estimates and of the plan text all rest on that two-way link.
 * Estimates are set on the scan's columns before a cardinality is requested, as the selectivity
 * comes from there.
 */
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace selecttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table of the boolean columns a, b and c
string boolTable(uint64_t rows) {
    // The order matters: the estimate test addresses a as column 0 and b as column 1.
    return tableJson({columnJson("a", "Bool"), columnJson("b", "Bool"), columnJson("c", "Bool")}, rows);
}
//---------------------------------------------------------------------------
/// The conjunction of the arguments
string andJson(const vector<string>& arguments) {
    string result = R"({"expression":"and", "input":[)";
    // The separator goes in front of each argument but the first. Arguments are complete
    // expression texts, so a conjunction can be nested inside another.
    for (size_t index = 0; index < arguments.size(); ++index) result += (index ? ", " : "") + arguments[index];
    return result + "]}";
}
//---------------------------------------------------------------------------
/// A bool constant
string boolJson(bool value) {
    // The value is a bare JSON true or false, and the type is not marked nullable; the NULL case
    // in the optimization test therefore spells out its own constant.
    return string(R"({"expression":"const", "value":{"type":{"type":"Bool"}, "value":)") + (value ? "true" : "false") + "}}";
}
//---------------------------------------------------------------------------
/// a = b over integers
string equalJson(const string& left, const string& right) {
    // Both sides are column names of the table below, resolved when the plan is read.
    return R"({"expression":"compare", "left":)" + refJson(left) + R"(, "right":)" + refJson(right) + R"(, "direction":"=", "collate":""})";
}
//---------------------------------------------------------------------------
using SelectTest = PlanTableTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, JsonRoundTrip)
// Input and condition; the prefiltered selects only when there are any, read back with the select as owner
{
    // The first pass brings the handwritten text into the form the writer produces. A second pass
    // must then change nothing, which shows that reading and writing agree.
    string plain = normalized(selectJson(boolTable(10), refJson("a")));
    EXPECT_EQ(normalized(plain), plain);
    EXPECT_EQ(plain.find("prefilterFor"), string::npos) << plain;

    // A prefilter below a select that it serves; the reference is read before its target
    string text = selectJson(selectJson(boolTable(10), refJson("a"), R"(, "prefilterFor":[1])"), refJson("a"), R"(, "operatorId":1)");
    // The holder owns the whole tree; consumer and prefilter are borrowed pointers and are valid
    // as long as it lives.
    OperatorPtr holder;
    Select* consumer = readAs<Select>(text, holder);
    auto* prefilter = static_cast<Select*>(consumer->getInputOperator());
    // The entries are accessed by index below, so the test stops here if the reference was not
    // read.
    ASSERT_EQ(prefilter->prefilterFor.size(), 1u);
    EXPECT_EQ(prefilter->prefilterFor[0].get(), consumer);
    // The owner is what lets the consumer find its prefilters from its own list of references. A
    // wrong owner after reading would go unnoticed until an estimate is made.
    EXPECT_EQ(prefilter->prefilterFor[0].getOwner(), prefilter);
    EXPECT_EQ(prefilter->condition->getParent().getOperator(), prefilter);
    // The link is recorded on the prefilter's side; the consumer does not list it among its own
    // targets.
    EXPECT_TRUE(consumer->prefilterFor.empty());
    // The writer has to give the consumer an id again and use the same one in the prefilter, even
    // though the prefilter lies below its target.
    string written = writePlan(*consumer);
    EXPECT_NE(written.find(R"("prefilterFor":[1])"), string::npos) << written;
    EXPECT_EQ(normalized(written), written);

    // The condition is required
    EXPECT_NE(errorOf([&] { read(R"({"operator":"select", "input":)" + boolTable(1) + "}"); }), "");
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, DyingConsumerEmptiesTheReference)
// A reference to a destroyed consumer stays in the list, empty; a dying prefilter unlinks its references
{
    // Consumer and prefilter are roots of separate trees, so either can be destroyed on its own.
    OperatorPtr consumerHolder = read(selectJson(boolTable(10), refJson("a")));
    OperatorPtr prefilterHolder = read(selectJson(boolTable(10), refJson("b")));
    auto* prefilter = static_cast<Select*>(prefilterHolder.get());
    // The reference is created with its owner first and attached to the target by set, which also
    // enters it into the target's list of references.
    prefilter->prefilterFor.emplace_back(prefilter).set(consumerHolder.get());
    EXPECT_EQ(consumerHolder->firstReference()->getOwner(), prefilter);
    // The consumer survives here. If the reference did not unlink itself, the consumer's list
    // would point into the destroyed prefilter.
    prefilterHolder.reset();
    EXPECT_EQ(consumerHolder->firstReference(), nullptr);

    prefilterHolder = read(selectJson(boolTable(10), refJson("b")));
    prefilter = static_cast<Select*>(prefilterHolder.get());
    prefilter->prefilterFor.emplace_back(prefilter).set(consumerHolder.get());
    // Now the target goes first. The entry keeps its place and returns null, so code that walks
    // prefilterFor must expect entries without a target.
    consumerHolder.reset();
    ASSERT_EQ(prefilter->prefilterFor.size(), 1u);
    EXPECT_EQ(prefilter->prefilterFor[0].get(), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, EqualityIgnoresConjunctOrder)
// Conjunct lists of the same length match both ways under the input's mapping
{
    // Both conditions are placed over equal tables, so equal depends on the conjuncts alone.
    struct Case {
        const char* name;
        string mine, theirs;
        bool equal;
    };
    // Nested conjunctions are flattened first: a AND (b AND c) has three conjuncts, like c, b, a.
    // Then the lengths must agree and each conjunct needs a partner on the other side. Partners
    // may be shared, so a, a, b equals a, b, b: both have length 3 and the same members. In
    // contrast a, b against a, b, b fails by 2 to 3, although the meaning is the same. TRUE is
    // counted too, which makes 2 against 1.
    const Case cases[] = {
        {"nested and reordered", andJson({refJson("a"), andJson({refJson("b"), refJson("c")})}), andJson({refJson("c"), refJson("b"), refJson("a")}), true},
        {"repeated conjuncts", andJson({refJson("a"), refJson("a"), refJson("b")}), andJson({refJson("a"), refJson("b"), refJson("b")}), true},
        {"missing partner", andJson({refJson("a"), refJson("b")}), andJson({refJson("a"), refJson("c")}), false},
        {"other length", andJson({refJson("a"), refJson("b")}), andJson({refJson("a"), refJson("b"), refJson("b")}), false},
        {"TRUE stays a conjunct", andJson({refJson("a"), boolJson(true)}), refJson("a"), false},
        {"single conjunct", refJson("c"), refJson("c"), true},
    };
    for (auto& c : cases) {
        // The trees are read separately and have their own column objects. Their conditions can
        // thus be compared only through the mapping that comparing the inputs yields.
        OperatorPtr mine = read(selectJson(boolTable(10), c.mine)), theirs = read(selectJson(boolTable(10), c.theirs));
        auto mapping = compareOperatorTrees(mine.get(), theirs.get());
        EXPECT_EQ(mapping.has_value(), c.equal) << c.name;
        // The mapping returned for a match must cover the input's columns as well, as callers use
        // it to translate references from one tree to the other.
        if (mapping) expectColumnsMapped(*mine->getInput(0), *theirs->getInput(0), *mapping, c.name);
    }

    // The prefilter list does not count; other inputs do
    OperatorPtr mine = read(selectJson(boolTable(10), refJson("a"), R"(, "prefilterFor":[1])"));
    // The second tree is a temporary that lives until the end of the statement, long enough for
    // the comparison.
    EXPECT_TRUE(compareOperatorTrees(mine.get(), read(selectJson(boolTable(10), refJson("a"))).get()));
    EXPECT_FALSE(compareOperatorTrees(mine.get(), read(selectJson(boolTable(11), refJson("a"))).get()));
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, ProducesSingleTuple)
// Exactly one tuple only behind a constant TRUE; at most one as the input
{
    struct Case {
        const char* name;
        uint64_t rows;
        string condition;
        bool atMostOne, exactlyOne;
    };
    // FALSE over one row gives no tuple, which satisfies "at most one" but not "exactly one". A
    // column condition may reject the row, so it is in the same position. Over five rows, a TRUE
    // condition removes nothing and neither holds.
    const Case cases[] = {
        {"TRUE over one row", 1, boolJson(true), true, true},
        {"column over one row", 1, refJson("a"), true, false},
        {"FALSE over one row", 1, boolJson(false), true, false},
        {"TRUE over many rows", 5, boolJson(true), false, false},
    };
    for (auto& c : cases) {
        OperatorPtr select = read(selectJson(boolTable(c.rows), c.condition));
        // The argument asks for the strict form: false means at most one tuple, true means exactly
        // one.
        EXPECT_EQ(select->producesSingleTuple(false), c.atMostOne) << c.name;
        EXPECT_EQ(select->producesSingleTuple(true), c.exactlyOne) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, FunctionalDependencies)
// The input's key and the condition's equalities
{
    string table = tableJson({columnJson("x", "Integer"), columnJson("y", "Integer"), columnJson("z", "Integer")}, 100, 1);
    OperatorPtr holder;
    // The condition is y = z; x appears in no equality, which makes it the counterexample below.
    Select* select = readAs<Select>(selectJson(table, equalJson("y", "z")), holder);
    auto& columns = static_cast<TestScan&>(*select->getInputOperator()).columns;
    const FunctionalDependencies* dependencies = select->getFunctionalDependencies();
    ASSERT_NE(dependencies, nullptr);
    // A second call returns the same object, so the dependencies are computed once and kept.
    EXPECT_EQ(select->getFunctionalDependencies(), dependencies);
    EXPECT_TRUE(dependencies->hasKey);
    IUSet set;
    // The closure extends the set in place. Starting from y, the equality y = z adds z; nothing
    // determines x from these two, so x must stay out.
    set.insert(columns[1].get());
    dependencies->closure(set);
    EXPECT_TRUE(set.contains(columns[2].get()));
    EXPECT_FALSE(set.contains(columns[0].get()));
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, Estimates)
// The truth selectivity times the input's estimate, at least 1; prefilters' selectivity is taken out again
{
    struct Case {
        const char* name;
        double selectivity;
        vector<pair<double, double>> prefilters;
        double expected;
    };
    // The scan has 1000 rows, so 0.2 gives 200, and 0.0 is raised from 0 to 1. With prefilters the
    // 200 is divided by their mean selectivity, weighted by cardinality, since the input has
    // already been reduced by them. One prefilter of 0.5 gives 200 / 0.5 = 400, whatever its
    // cardinality. Two give (50 + 75) / 400 = 0.3125 and thus 200 / 0.3125 = 640.
    const Case cases[] = {
        {"plain", 0.2, {}, 200},
        {"never below 1", 0.0, {}, 1},
        {"one prefilter", 0.2, {{0.5, 500}}, 400},
        {"weighted prefilters", 0.2, {{0.5, 100}, {0.25, 300}}, 200 * 400 / (0.5 * 100 + 0.25 * 300)},
    };
    for (auto& c : cases) {
        // The holder is declared first and so destroyed last: the prefilters and the foreign
        // reference, which point to this select, are gone before it.
        OperatorPtr holder;
        Select* select = readAs<Select>(selectJson(boolTable(1000), refJson("a")), holder);
        // The condition is the column a, so its boolean estimate is directly the selectivity of
        // the select.
        static_cast<TestScan&>(*select->getInputOperator()).columns[0]->estimate = makeBooleanEstimate(c.selectivity);

        // Each prefilter filters its own table by b, estimated with its own selectivity
        vector<OperatorPtr> prefilters;
        // The prefilters stay in the vector until the estimate is made; a destroyed one would
        // unlink its reference and no longer count.
        for (auto& [selectivity, cardinality] : c.prefilters) {
            prefilters.push_back(read(selectJson(boolTable(1000), refJson("b"))));
            auto* prefilter = static_cast<Select*>(prefilters.back().get());
            static_cast<TestScan&>(*prefilter->getInputOperator()).columns[1]->estimate = makeBooleanEstimate(selectivity);
            prefilter->prefilterFor.emplace_back(prefilter).set(select);
            // The cardinality acts as the weight of this prefilter and is set directly, so it need
            // not fit its table.
            prefilter->setCardinality(cardinality);
        }
        // A reference held by another kind of operator is not a prefilter
        OperatorPtr other = read(tableJson({}, 1));
        // The target sees this reference in the same list as those of the prefilters. The estimate
        // has to look at the kind of the owner, or it would treat a scan as a select.
        OperatorRef foreign(other.get());
        foreign.set(select);

        EXPECT_DOUBLE_EQ(select->estimateCardinality(context), c.expected) << c.name;
        // The estimate is also stored in the operator, not just returned.
        EXPECT_DOUBLE_EQ(select->getCardinality(), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, Optimization)
// The condition is simplified as a predicate; a TRUE condition removes the select, a FALSE one keeps it
{
    // Two TRUE conjuncts fold to TRUE and the table alone is left. With a AND FALSE the select
    // must stay, since dropping it would let the rows through; its condition shrinks to FALSE. In
    // a predicate NULL rejects a row just as FALSE does, so it becomes FALSE but keeps its
    // nullable type. An inner select that vanishes must leave the outer one directly above the
    // table.
    expectRewrites({
        {"TRUE", selectJson(boolTable(10), andJson({boolJson(true), boolJson(true)})), 1, boolTable(10)},
        {"FALSE", selectJson(boolTable(10), andJson({refJson("a"), boolJson(false)})), 1, selectJson(boolTable(10), boolJson(false))},
        {"column", selectJson(boolTable(10), refJson("a")), 0, selectJson(boolTable(10), refJson("a"))},
        {"inner removed below outer", selectJson(selectJson(boolTable(10), boolJson(true)), refJson("b")), 3, selectJson(boolTable(10), refJson("b"))},
        {"NULL folds to FALSE", selectJson(boolTable(10), R"({"expression":"const", "value":{"type":{"type":"Bool", "nullable":true}, "null":true}})"), 4, selectJson(boolTable(10), R"({"expression":"const", "value":{"type":{"type":"Bool", "nullable":true}, "value":false}})")},
    });
}
//---------------------------------------------------------------------------
TEST_F(SelectTest, UnnestingLearnsTheConditionsEqualities)
// The condition's equalities let the input replace an outer IU; the condition is remapped
{
    // The outer IU is declared before the tree, so it is still alive when the reference bound to
    // it is destroyed.
    IU outer(typeword::make(SqlTypeId::Integer), "x");
    // The condition is read as a = a, because outer is no column of this table. Its right side is
    // rebound to outer further down.
    OperatorPtr root = read(selectJson(tableJson({columnJson("a", "Integer")}, 10), equalJson("a", "a")));
    auto* select = static_cast<Select*>(root.get());
    IU* a = static_cast<TestScan&>(*select->getInputOperator()).columns[0].get();
    // The condition compares a with the outer x
    auto& comparison = *select->condition;
    // Slot 1 is the right side of the comparison. From here on the condition reads a = x, with x
    // coming from outside the tree.
    static_cast<IURefExpression&>(**comparison.getChildSlot(1)).bind(&outer);
    IU* required[] = {&outer};
    // The context names outer as the IU that the tree needs from outside and for which a
    // substitute is wanted.
    UnnestingContext unnesting(nullptr, nullptr, IUSet(required, 1));
    IUEquivalence equivalence(&unnesting);
    vector<Operator*> pinned{select};
    Operator::rewriteIUsGuarded(equivalence, root, pinned);
    // The equality a = x means that a has the value of x in the rows that pass, so the input's own
    // column can replace the outer one.
    EXPECT_EQ(equivalence.substitute(&outer), a);
    // The condition itself must be remapped as well and is a = a again. Had it kept outer, the
    // tree would still depend on the outer side.
    EXPECT_EQ(static_cast<IURefExpression&>(**comparison.getChildSlot(1)).getIU(), a);
    // No expression uses the outer IU any more, which is the purpose of the rewrite.
    EXPECT_FALSE(outer.firstUse());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

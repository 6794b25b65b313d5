/*
 * Builds small multi-way joins over test scans and checks their links, estimates, functional
 * dependencies, plan JSON, comparison and removal of repeated inputs. The helpers wrap operators
 * and key expressions into inputs, give each input an output of its own, and tie the keys together
 * through equivalence classes. Many tests then run the ChoosePhysicalForms phase, in which an
 * input that repeats an earlier one is dropped and its output is pointed at the one kept. From
 * then on outputs and inputs are numbered differently, and the columns of the dropped tree live on
 * as aliases owned by the join. Tests therefore fetch the column pointers of an input that may be
 * dropped before they run the phase.
 */
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace multiwayjointest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
using KeyExpressions = vector<vector<unique_ptr<Expression>>>;
//---------------------------------------------------------------------------
/// An input over op with keys of the given expressions, each compared under its own type
MultiWayJoin::Input input(Operator* op, KeyExpressions keys) {
    MultiWayJoin::Input result;
    // The input takes ownership of op. The raw scan pointers that tests keep are valid only as
    // long as the join holds the scan.
    result.op = OperatorPtr(op);
    for (auto& parts : keys) {
        auto& key = result.joinKeys.emplace_back();
        for (auto& part : parts) {
            // The type has to be read before the move below, which leaves part empty.
            TypeWord type = part->getType();
            key.key.push_back({own(std::move(part)), type});
        }
    }
    return result;
}
/// Keys of one part each: a reference per IU
KeyExpressions refKeys(const vector<IU*>& ius) {
    KeyExpressions keys;
    // Two IUs give two separate keys, each for a class of its own, and not one key of two parts.
    // Keys with several parts are built by hand where a test needs them.
    for (IU* iu : ius) keys.emplace_back().push_back(ref(iu));
    return keys;
}
/// A scan of integer columns; with keyed the first column is the key
TestScan* scan(uint32_t table, unsigned columns, double rows = 100, bool keyed = false) {
    vector<pair<string, TypeWord>> types;
    // Names combine table and column number, so scan(2, 2) has the columns t2c0 and t2c1.
    for (unsigned index = 0; index < columns; ++index) types.emplace_back("t" + to_string(table) + "c" + to_string(index), integerType);
    return new TestScan(table, types, rows, keyed ? vector<uint32_t>{0} : vector<uint32_t>{});
}
/// A multi-way join over the inputs, output i naming input i
unique_ptr<MultiWayJoin> makeMultiWayJoin(vector<MultiWayJoin::Input> inputs, vector<vector<uint32_t>> classes, vector<unique_ptr<Expression>> residuals = {}) {
    vector<MultiWayJoin::Output> outputs(inputs.size());
    // Classes hold output numbers, which equal the input numbers until a repeated input is
    // removed. An input's keys are used up in the order in which the classes mention it: with {{0,
    // 1}, {1, 2}}, input 1 joins input 0 through its key 0 and input 2 through its key 1.
    for (uint32_t index = 0; index < outputs.size(); ++index) outputs[index].input = index;
    vector<ExpressionPtr> slots;
    for (auto& residual : residuals) slots.push_back(own(std::move(residual)));
    return make_unique<MultiWayJoin>(std::move(inputs), std::move(outputs), std::move(classes), std::move(slots));
}
/// A multi-way join over operators, each keyed on one IU, after phase 4
OperatorPtr afterPhase4(const vector<pair<Operator*, IU*>>& keyed, vector<vector<uint32_t>> classes) {
    vector<MultiWayJoin::Input> inputs;
    for (auto [op, key] : keyed) inputs.push_back(input(op, refKeys({key})));
    OperatorPtr root(makeMultiWayJoin(std::move(inputs), std::move(classes)).release());
    OptimizerOptions context;
    // This is the phase that drops repeated inputs. Two inputs with equal trees and equal keys
    // come back as one input with two outputs.
    root->optimize(context, OptimizerPhase::ChoosePhysicalForms, root);
    return root;
}
/// A multi-way join over scans, each keyed on one of its columns, after phase 4
OperatorPtr afterPhase4(const vector<TestScan*>& scans, unsigned keyColumn, vector<vector<uint32_t>> classes) {
    vector<pair<Operator*, IU*>> keyed;
    // The same column number is used for all scans, so scans of the same table also get equal keys
    // and count as repeats.
    for (auto* s : scans) keyed.emplace_back(s, s->column(keyColumn));
    return afterPhase4(keyed, std::move(classes));
}
/// A two-input join A.c0 = B.c0 over scans of tables 1 and 2; residual A.c1 < B.c1 when asked
unique_ptr<MultiWayJoin> twoWayJoin(bool residual = false, double fixed = -1) {
    TestScan* a = scan(1, 2);
    TestScan* b = scan(2, 2);
    vector<unique_ptr<Expression>> residuals;
    if (residual) residuals.push_back(compareIUs(a->column(1), b->column(1), ComparisonMode::Less));
    vector<MultiWayJoin::Input> inputs;
    inputs.push_back(input(a, refKeys({a->column(0)})));
    inputs.push_back(input(b, refKeys({b->column(0)})));
    auto join = makeMultiWayJoin(std::move(inputs), {{0, 1}}, std::move(residuals));
    // The default of -1 stands for an unknown cardinality, and the estimate then returns -1 as
    // well.
    join->setFixedCardinality(fixed);
    return join;
}
/// Does a dependency determinant -> dependent exist?
bool hasDependency(const FunctionalDependencies& dependencies, const vector<IU*>& determinant, IU* dependent) {
    // The determinant must match exactly, and nothing is derived from other entries. A recorded
    // {x} -> z does not answer a question for {x, y} -> z, and x -> y with y -> z does not answer
    // x -> z.
    IUSet set;
    for (IU* iu : determinant) set.insert(iu);
    for (auto& dependency : dependencies.dependencies)
        if (dependency.determinant == set && dependency.dependents.contains(dependent)) return true;
    return false;
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, LinksEveryMemberAndListsOnlyKeys) {
    auto join = twoWayJoin(true);
    ASSERT_EQ(join->getInputs().size(), 2u);
    for (unsigned index = 0; index < 2; ++index) {
        // Both the input operators and the expressions inside the keys must point back to the
        // join, although the helpers built them before the join existed.
        EXPECT_EQ(join->getInput(index)->getParent(), join.get());
        EXPECT_EQ(join->getInputs()[index].joinKeys[0].key[0].expression->getParent().getOperator(), join.get());
    }
    EXPECT_EQ(join->getResiduals()[0]->getParent().getOperator(), join.get());
    // With two inputs, slot 2 is the first past the end and yields null instead of an error.
    EXPECT_EQ(join->getInputSlot(2), nullptr);
    EXPECT_EQ(join->getShape(), OperatorShape::Nary);
    EXPECT_EQ(join->getKind(), OperatorKind::MultiWayJoin);

    // The key expressions only, residuals not; no IUs of its own
    vector<ExpressionPtr*> expressions;
    join->collectExpressions(expressions);
    ASSERT_EQ(expressions.size(), 2u);
    // The collected entry is the address of the slot inside the input, not a copy, so a caller can
    // exchange the key expression in place.
    EXPECT_EQ(expressions[1], &join->getInputs()[1].joinKeys[0].key[0].expression);
    vector<unique_ptr<IU>*> ius;
    // No input has been removed yet, so there are no aliases and the list stays empty.
    // RemovesDuplicateInputs covers the case in which the join does list an IU.
    EXPECT_EQ(join->collectProducedIUs(ius, false), 1);
    EXPECT_TRUE(ius.empty());

    // With no inputs there are no keys either, so anything collected here could only be the
    // residual.
    auto residualOnly = makeMultiWayJoin({}, {}, expressionList(makeBoolConstant(true)));
    expressions.clear();
    residualOnly->collectExpressions(expressions);
    EXPECT_TRUE(expressions.empty());
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, ProducesSingleTupleOnlyWhenEveryInputDoes) {
    struct Case {
        const char* name;
        vector<double> inputRows;
        bool atMostOne, exactlyOne;
    };
    // The flag false asks for at most one row, true for exactly one. One input of five rows is
    // enough to lose the first property. The second is not claimed in any of these cases, not even
    // for inputs of one row each.
    const Case cases[] = {
        {"no inputs", {}, true, false},
        {"single-row inputs", {1, 1}, true, false},
        {"one larger input", {1, 5}, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<MultiWayJoin::Input> inputs;
        // The inputs get no keys because the join below has no classes, so the answer depends on
        // the inputs' row counts alone.
        for (size_t index = 0; index < c.inputRows.size(); ++index) inputs.push_back(input(scan(static_cast<uint32_t>(index + 1), 1, c.inputRows[index]), {}));
        auto join = makeMultiWayJoin(std::move(inputs), {});
        EXPECT_EQ(join->producesSingleTuple(false), c.atMostOne);
        EXPECT_EQ(join->producesSingleTuple(true), c.exactlyOne);
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, ReportsItsFixedCardinalityAfterEstimatingTheInputs) {
    OptimizerOptions context;
    auto unknown = twoWayJoin();
    // Without a fixed value the join reports -1, but it must still have estimated its inputs on
    // the way: the next line finds the default 100 rows of the scan on input 0.
    EXPECT_EQ(unknown->estimateCardinality(context), -1.0);
    EXPECT_EQ(unknown->getInput(0)->getCardinality(), 100.0);
    EXPECT_EQ(unknown->estimateCardinality(context), -1.0);

    auto fixed = twoWayJoin(false, 42);
    EXPECT_EQ(fixed->estimateCardinalityGuarded(context), 42.0);
    fixed->setFixedCardinality(7);
    // The first estimate is kept, so the new value 7 stays hidden behind the old 42 until
    // invalidateEstimates drops it.
    EXPECT_EQ(fixed->estimateCardinality(context), 42.0);
    fixed->invalidateEstimates();
    EXPECT_EQ(fixed->estimateCardinality(context), 7.0);
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, RefusesUnnesting) {
    auto join = twoWayJoin();
    OperatorPtr slot(join.release());
    vector<Operator*> pinned;
    IUEquivalence equivalence(nullptr);
    try {
        Operator::rewriteIUsGuarded(equivalence, slot, pinned);
        // Reached only if the rewrite returns normally. Without this line a join that silently
        // accepted the rewrite would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        // XX000 is the SQLSTATE class for internal errors, so the refusal is reported as a broken
        // assumption of the system and not as a mistake in the query.
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_STREQ(e.what(), "multi-way join does not support unnesting");
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, PlanJsonRoundTrip) {
    TestScanScope scans;
    // Inputs A, B and a duplicate of A, so that output 2 carries aliases
    TestScan* a = scan(1, 2);
    TestScan* b = scan(2, 2);
    // Same table, same columns and same key column as a, which is what makes the phase below drop
    // it as a repeat.
    TestScan* a2 = scan(1, 2);
    KeyExpressions bKeys;
    // A computed key makes the round trip cover a key expression that is more than a plain column
    // reference.
    bKeys.emplace_back().push_back(make_unique<BinaryExpression>(operation::Add, ref(b->column(0)), ref(b->column(1))));
    vector<MultiWayJoin::Input> inputs;
    inputs.push_back(input(a, refKeys({a->column(0)})));
    inputs.push_back(input(b, std::move(bKeys)));
    inputs.push_back(input(a2, refKeys({a2->column(0)})));
    auto join = makeMultiWayJoin(std::move(inputs), {{0, 1, 2}}, expressionList(compareIUs(a->column(1), b->column(1), ComparisonMode::Less)));
    join->setFixedCardinality(250);
    OperatorPtr root(join.release());
    OptimizerOptions context;
    root->optimize(context, OptimizerPhase::ChoosePhysicalForms, root);
    auto& original = static_cast<MultiWayJoin&>(*root);
    ASSERT_EQ(original.getInputs().size(), 2u);

    // Written after the phase, so the text holds two inputs but three outputs, the last of them
    // naming input 0 with two aliases.
    string text = writePlan(original);
    size_t positions[] = {text.find("\"inputs\""), text.find("\"outputs\""), text.find("\"equivalenceClasses\""), text.find("\"residuals\""), text.find("\"fixedCardinality\"")};
    // The members must appear in the listed order, which is checked by comparing each position
    // with the one before it.
    for (size_t index = 1; index < size(positions); ++index) EXPECT_LT(positions[index - 1], positions[index]) << text;
    // Outputs 0 and 1 have no aliases, and their member is written as an empty array instead of
    // being left out.
    EXPECT_NE(text.find("\"aliases\":[]"), string::npos) << text;

    OperatorPtr copy = expectRoundTrip(original);
    auto& read = static_cast<MultiWayJoin&>(*copy);
    EXPECT_EQ(read.getFixedCardinality(), 250.0);
    // The classes still mention 2 although just two inputs are left, because they number outputs.
    EXPECT_EQ(read.getEquivalenceClasses(), (vector<vector<uint32_t>>{{0, 1, 2}}));
    ASSERT_EQ(read.getOutputs().size(), 3u);
    EXPECT_EQ(read.getOutputs()[2].input, 0u);
    ASSERT_EQ(read.getOutputs()[2].aliases.size(), 2u);
    for (auto& alias : read.getOutputs()[2].aliases) {
        // The links must lead into the copy itself: the alias's reference belongs to the join that
        // was read, and the IU it names is produced by that join's own input 0, not by the
        // original's.
        EXPECT_EQ(alias.originalIU->getParent().getOperator(), &read);
        EXPECT_EQ(alias.getOriginal()->producer, read.getInput(0));
    }
    EXPECT_EQ(read.getResiduals()[0]->getParent().getOperator(), &read);
    EXPECT_EQ(read.getInput(1)->getParent(), &read);
    // The copy equals the original
    EXPECT_TRUE(compareOperatorTrees(&original, &read));
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, ReadingRequiresEveryMember) {
    TestScanScope scans;
    auto join = twoWayJoin(true, 5);
    string text = writePlan(*join);
    for (const char* key : {"\"inputs\"", "\"outputs\"", "\"equivalenceClasses\"", "\"residuals\"", "\"fixedCardinality\""}) {
        string broken = text;
        // Renaming a member keeps the text valid JSON, so the error has to come from the reader's
        // own check of the members and not from parsing.
        broken.replace(broken.find(key), strlen(key), "\"unused\"");
        string message = errorOf([&] { readPlanText(broken); });
        EXPECT_NE(message.find("unknown entry"), string::npos) << key << ": " << message;
    }
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    // Each case puts a number in front of the first element: the classes [[0,1]] become [5,
    // [0,1]], so the reader meets a number where it needs an array. For the outputs it meets one
    // where it needs an object.
    const Case cases[] = {{"\"equivalenceClasses\":[", "\"equivalenceClasses\":[5, ", "array expected"}, {"\"outputs\":[", "\"outputs\":[7, ", "object expected"}};
    for (auto& c : cases) {
        string broken = text;
        broken.replace(broken.find(c.from), strlen(c.from), c.to);
        string message = errorOf([&] { readPlanText(broken); });
        EXPECT_NE(message.find(c.message), string::npos) << c.to << ": " << message;
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, EqualityIgnoresResidualOrderAndFixedCardinality) {
    struct Case {
        const char* name;
        bool equal;
        // Edits the parts of the second join before they are assembled, as the finished join has
        // taken ownership of them.
        function<void(vector<MultiWayJoin::Input>&, vector<vector<uint32_t>>&, vector<unique_ptr<Expression>>&, vector<TestScan*>&)> change;
    };
    // Three inputs A, B, C; classes {A, B} and {B, C}; residuals A.c1 < B.c1 and B.c1 < C.c1
    auto build = [](bool reorderResiduals, const Case* change, double fixed) {
        vector<TestScan*> scans = {scan(1, 2), scan(2, 2), scan(3, 2)};
        vector<MultiWayJoin::Input> inputs;
        inputs.push_back(input(scans[0], refKeys({scans[0]->column(0)})));
        // B occurs in both classes and so needs two keys: c0 joins it to A, and c1 joins it to C.
        inputs.push_back(input(scans[1], refKeys({scans[1]->column(0), scans[1]->column(1)})));
        inputs.push_back(input(scans[2], refKeys({scans[2]->column(0)})));
        vector<vector<uint32_t>> classes = {{0, 1}, {1, 2}};
        auto residuals = expressionList(compareIUs(scans[0]->column(1), scans[1]->column(1), ComparisonMode::Less), compareIUs(scans[1]->column(1), scans[2]->column(1), ComparisonMode::Less));
        if (reorderResiduals) swap(residuals[0], residuals[1]);
        // The change runs after the swap. In the case with another residual, slot 1 therefore
        // holds A.c1 < B.c1 and becomes B.c1 > C.c1, leaving a pair of residuals that matches the
        // first join's in neither order.
        if (change) change->change(inputs, classes, residuals, scans);
        auto join = makeMultiWayJoin(std::move(inputs), std::move(classes), std::move(residuals));
        join->setFixedCardinality(fixed);
        return join;
    };
    // Classes and inputs are compared by position, so exchanging two of them is already a
    // difference. Residuals are matched without regard to order, which the first case shows
    // because its residuals are swapped too.
    const Case cases[] = {
        {"same", true, [](auto&, auto&, auto&, auto&) {}},
        {"classes in another order", false, [](auto&, auto& classes, auto&, auto&) { swap(classes[0], classes[1]); }},
        {"inputs in another order", false, [](auto& inputs, auto&, auto&, auto&) { swap(inputs[0], inputs[2]); }},
        {"another residual", false, [](auto&, auto&, auto& residuals, auto& scans) { residuals[1] = compareIUs(scans[1]->column(1), scans[2]->column(1), ComparisonMode::Greater); }},
        {"another compare type", false, [](auto& inputs, auto&, auto&, auto&) { inputs[0].joinKeys[0].key[0].compareType = typeword::make(SqlTypeId::BigInt); }},
    };
    auto mine = build(false, nullptr, 10);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second join has its residuals swapped and a fixed cardinality of 99 against 10, so
        // the unchanged case passes only if neither counts.
        auto theirs = build(true, &c, 99);
        auto mapping = compareOperatorTrees(mine.get(), theirs.get());
        ASSERT_EQ(mapping.has_value(), c.equal);
        if (mapping) {
            // The mapping leads from the IUs of the second tree to those of the first, so the
            // lookup starts from theirs.
            EXPECT_EQ(mapping->find(static_cast<TestScan*>(theirs->getInput(2))->column(1)), static_cast<TestScan*>(mine->getInput(2))->column(1));
        }
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, EqualityMapsTheAliases) {
    // Both inputs scan table 1 with the same key, so each join is left with one input and one
    // alias for the single column.
    OperatorPtr mine = afterPhase4({scan(1, 1), scan(1, 1)}, 0, {{0, 1}});
    OperatorPtr theirs = afterPhase4({scan(1, 1), scan(1, 1)}, 0, {{0, 1}});
    auto& myJoin = static_cast<MultiWayJoin&>(*mine);
    auto& theirJoin = static_cast<MultiWayJoin&>(*theirs);
    ASSERT_EQ(myJoin.getOutputs()[1].aliases.size(), 1u);
    auto mapping = compareOperatorTrees(mine.get(), theirs.get());
    ASSERT_TRUE(mapping);
    // An alias is an IU that operators above the join may use, so it must be mapped just like the
    // columns of the inputs.
    EXPECT_EQ(mapping->find(theirJoin.getOutputs()[1].aliases[0].iu.get()), myJoin.getOutputs()[1].aliases[0].iu.get());
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, DependenciesOfPlainAndComputedKeys) {
    // A.c0 = B.c0 in one class, A.c1 = B.c0 + B.c1 in another
    TestScan* a = scan(1, 2);
    TestScan* b = scan(2, 2);
    KeyExpressions bKeys = refKeys({b->column(0)});
    bKeys.emplace_back().push_back(make_unique<BinaryExpression>(operation::Add, ref(b->column(0)), ref(b->column(1))));
    vector<MultiWayJoin::Input> inputs;
    inputs.push_back(input(a, refKeys({a->column(0), a->column(1)})));
    inputs.push_back(input(b, std::move(bKeys)));
    // The order within a class does not choose the key. In {1, 0} both inputs are mentioned for
    // the second time, so each uses its key 1: the sum for B and c1 for A.
    auto join = makeMultiWayJoin(std::move(inputs), {{0, 1}, {1, 0}});
    auto* dependencies = join->getFunctionalDependencies();
    EXPECT_TRUE(hasDependency(*dependencies, {a->column(0)}, b->column(0)));
    EXPECT_TRUE(hasDependency(*dependencies, {b->column(0)}, a->column(0)));
    // The two columns together fix their sum, and the sum equals A.c1, so the determinant has to
    // hold both of them.
    EXPECT_TRUE(hasDependency(*dependencies, {b->column(0), b->column(1)}, a->column(1)));
    // The reverse does not hold: A.c1 = 5 fits the B rows (2, 3) and (1, 4), so it fixes neither
    // column of B.
    EXPECT_FALSE(hasDependency(*dependencies, {a->column(1)}, b->column(0)));
    EXPECT_FALSE(hasDependency(*dependencies, {a->column(1)}, b->column(1)));
    EXPECT_FALSE(dependencies->hasKey);
    // Cached
    EXPECT_EQ(join->getFunctionalDependencies(), dependencies);
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, DependenciesOfAThreeWayClass) {
    vector<TestScan*> scans = {scan(1, 1), scan(2, 1), scan(3, 1)};
    vector<MultiWayJoin::Input> inputs;
    for (auto* s : scans) inputs.push_back(input(s, refKeys({s->column(0)})));
    auto join = makeMultiWayJoin(std::move(inputs), {{0, 1, 2}});
    auto* dependencies = join->getFunctionalDependencies();
    for (auto* x : scans)
        for (auto* y : scans)
            if (x != y) {
                // All six ordered pairs must be recorded directly, since hasDependency follows no
                // chains. Linking just neighbours, 1 to 2 and 2 to 3, would fail for 1 to 3.
                EXPECT_TRUE(hasDependency(*dependencies, {x->column(0)}, y->column(0))) << x->table << " -> " << y->table;
            }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, KeyOfTheInputThatDeterminesTheOthers) {
    struct Case {
        const char* name;
        bool aKeyed, bKeyed;
        bool bDeterminesA; // B's key determines B.c1, joined to A's key A.c0
        bool hasKey;
    };
    // In the first case B.c0 fixes B.c1, which equals A's key A.c0, so one row of B leads to at
    // most one row of A. If any link of that chain is missing, a B row may meet several A rows, or
    // B rows cannot be told apart, and the join has no key.
    const Case cases[] = {
        {"B's key determines A's", true, true, true, true},
        {"keys unrelated", true, true, false, false},
        {"A without key", false, true, true, false},
        {"B without key", true, false, true, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan* a = scan(1, 2, 100, c.aKeyed);
        TestScan* b = scan(2, 2, 100, c.bKeyed);
        if (c.bKeyed && !c.bDeterminesA) {
            // B's key determines nothing but itself
            b->dependencies = make_unique<FunctionalDependencies>();
            IUSet key;
            key.insert(b->column(0));
            b->dependencies->setKey(key);
        }
        vector<MultiWayJoin::Input> inputs;
        inputs.push_back(input(a, refKeys({a->column(0)})));
        inputs.push_back(input(b, refKeys({b->column(1)})));
        auto join = makeMultiWayJoin(std::move(inputs), {{0, 1}});
        auto* dependencies = join->getFunctionalDependencies();
        ASSERT_EQ(dependencies->hasKey, c.hasKey);
        if (c.hasKey) {
            IUSet expected;
            // Only B's key is expected. A.c0 is not one, as several B rows may share the same c1
            // and meet the same A row.
            expected.insert(b->column(0));
            EXPECT_TRUE(dependencies->key == expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, DependenciesOfARemovedDuplicateUseItsAliases) {
    TestScan* a = scan(1, 2, 100, true);
    TestScan* a2 = scan(1, 2, 100, true);
    // Fetched before the phase, since the scan a2 must not be touched once its input has been
    // dropped. The IU itself survives in the join.
    IU* a2Column = a2->column(1);
    OperatorPtr root = afterPhase4({a, a2}, 1, {{0, 1}});
    auto& join = static_cast<MultiWayJoin&>(*root);
    ASSERT_EQ(join.getInputs().size(), 1u);
    auto* dependencies = join.getFunctionalDependencies();
    // The duplicate's column lives on as an alias, equated with the kept column
    EXPECT_TRUE(hasDependency(*dependencies, {a->column(1)}, a2Column));
    EXPECT_TRUE(hasDependency(*dependencies, {a2Column}, a->column(1)));
    // The scan's key c0 is not a key of the join, even though a single input is left: that input
    // is still joined with itself on c1. The rows (1, 5) and (2, 5) pair up to four results, two
    // for each value of c0.
    EXPECT_FALSE(dependencies->hasKey);
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, MissingKeyIUIsABrokenInvariant) {
    // A key over an IU its input does not produce
    TestScan* a = scan(1, 1);
    TestScan* b = scan(2, 1);
    // Declared before the inputs and the join, so its column outlives the key that refers to it.
    TestScan stray(3, 1);
    vector<MultiWayJoin::Input> inputs;
    inputs.push_back(input(a, refKeys({stray.column(0)})));
    inputs.push_back(input(b, refKeys({b->column(0)})));
    auto join = makeMultiWayJoin(std::move(inputs), {{0, 1}});
    EXPECT_THROW(join->getFunctionalDependencies(), std::out_of_range);
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, PhasesReachTheInputsExceptJoinOrdering) {
    auto join = twoWayJoin();
    OperatorPtr root(join.release());
    OptimizerOptions context;
    for (OptimizerPhase phase : logicalOptimizerPhases) root->optimize(context, phase, root);
    // Each scan records the phases that reach it. The whole list is compared, so a phase that
    // arrives twice, out of order or without being expected fails the test.
    EXPECT_EQ(static_cast<TestScan*>(root->getInput(0))->phases, (vector<OptimizerPhase>{OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates}));
    EXPECT_EQ(static_cast<TestScan*>(root->getInput(1))->phases, (vector<OptimizerPhase>{OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates}));
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, RemovesDuplicateInputs) {
    struct Case {
        const char* name;
        // Changes the third input, a copy of the first
        function<void(MultiWayJoin::Input&)> change;
        bool removed;
    };
    // Each change after the first makes a single difference, and any one of them must be enough to
    // keep the input. The last case has equal hashes over different tables: a matching hash is
    // just a hint, and the trees must be compared before an input is dropped.
    const Case cases[] = {
        {"equal", [](MultiWayJoin::Input&) {}, true},
        {"another compare type", [](MultiWayJoin::Input& in) { in.joinKeys[0].key[0].compareType = typeword::make(SqlTypeId::BigInt); }, false},
        {"another key count", [](MultiWayJoin::Input& in) { in.joinKeys.pop_back(); }, false},
        {"another part count", [](MultiWayJoin::Input& in) { in.joinKeys[0].key.pop_back(); }, false},
        {"another key column", [](MultiWayJoin::Input& in) { in.joinKeys[0].key[0].expression.replace(ref(static_cast<TestScan*>(in.op.get())->column(2))); }, false},
        {"another table with the same hash", [](MultiWayJoin::Input& in) { static_cast<TestScan*>(in.op.get())->table = 9; }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A and A2 take part in two classes with two-part keys in the first; B in both
        vector<TestScan*> scans = {scan(1, 3), scan(2, 3), scan(1, 3)};
        vector<MultiWayJoin::Input> inputs;
        for (auto* s : scans) {
            KeyExpressions keys;
            keys.emplace_back().push_back(ref(s->column(0)));
            keys.back().push_back(ref(s->column(1)));
            keys.emplace_back().push_back(ref(s->column(1)));
            inputs.push_back(input(s, std::move(keys)));
        }
        // Applied before the join is built, so the difference is in place when the phase compares
        // the inputs.
        c.change(inputs[2]);
        vector<IU*> a2Columns = {scans[2]->column(0), scans[2]->column(1), scans[2]->column(2)};
        // A use of a duplicate's column above the join stays valid
        auto above = ref(a2Columns[2]);
        // In the second class every input is mentioned for the second time, which selects its
        // one-part key on c1. The reversed order shows that the phase leaves the classes as they
        // were given.
        OperatorPtr root(makeMultiWayJoin(std::move(inputs), {{0, 1, 2}, {2, 1, 0}}).release());
        root->setCardinality(77);
        OptimizerOptions context;
        root->optimize(context, OptimizerPhase::ChoosePhysicalForms, root);
        auto& join = static_cast<MultiWayJoin&>(*root);
        // Dropping an input does not change the result, so the cardinality set before the phase
        // must still stand.
        EXPECT_EQ(join.getCardinality(), 77.0);
        EXPECT_EQ(join.getEquivalenceClasses(), (vector<vector<uint32_t>>{{0, 1, 2}, {2, 1, 0}}));
        // The kept input must see the phase exactly once, even though a second output may now name
        // it.
        EXPECT_EQ(scans[0]->phases, vector<OptimizerPhase>{OptimizerPhase::ChoosePhysicalForms});
        if (!c.removed) {
            ASSERT_EQ(join.getInputs().size(), 3u);
            for (uint32_t index = 0; index < 3; ++index) {
                // When nothing is removed, the outputs keep their one-to-one numbering and gain no
                // aliases.
                EXPECT_EQ(join.getOutputs()[index].input, index);
                EXPECT_TRUE(join.getOutputs()[index].aliases.empty());
            }
            continue;
        }
        ASSERT_EQ(join.getInputs().size(), 2u);
        EXPECT_EQ(join.getInput(0), scans[0]);
        EXPECT_EQ(join.getInput(1), scans[1]);
        EXPECT_EQ(join.getInput(1)->getParent(), &join);
        EXPECT_EQ(join.getOutputs()[2].input, 0u);
        // Every column of the removed tree, the unused ones too, aliases the kept column
        auto& aliases = join.getOutputs()[2].aliases;
        ASSERT_EQ(aliases.size(), 3u);
        for (size_t index = 0; index < 3; ++index) {
            // The alias takes over the very IU object of the removed scan. References above the
            // join thus need no rewriting, and just the producer changes to the join.
            EXPECT_EQ(aliases[index].iu.get(), a2Columns[index]);
            EXPECT_EQ(aliases[index].iu->producer, &join);
            EXPECT_EQ(aliases[index].getOriginal(), scans[0]->column(static_cast<unsigned>(index)));
            EXPECT_EQ(aliases[index].originalIU->getParent().getOperator(), &join);
        }
        EXPECT_EQ(static_cast<IURefExpression&>(*above).getIU(), a2Columns[2]);
        vector<unique_ptr<IU>*> ius;
        // With true, an alias is listed only if something still refers to it. Three aliases exist,
        // but above uses column 2 alone, so one IU is expected.
        join.collectProducedIUs(ius, true);
        ASSERT_EQ(ius.size(), 1u);
        EXPECT_EQ(ius[0]->get(), a2Columns[2]);
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, RemovesEveryRepeatInFavourOfTheFirst) {
    // A, A2, B, A3: A2 and A3 both name A
    vector<TestScan*> scans = {scan(1, 1), scan(1, 1), scan(2, 1), scan(1, 1)};
    OperatorPtr root = afterPhase4(scans, 0, {{0, 1, 2, 3}});
    auto& join = static_cast<MultiWayJoin&>(*root);
    ASSERT_EQ(join.getInputs().size(), 2u);
    EXPECT_EQ(join.getInput(1), scans[2]);
    vector<uint32_t> named;
    for (auto& output : join.getOutputs()) named.push_back(output.input);
    // B moves from input 2 to input 1 once A2 is gone, so its output has to be renumbered along
    // with those of the repeats.
    EXPECT_EQ(named, (vector<uint32_t>{0, 0, 1, 0}));
    EXPECT_EQ(join.getOutputs()[3].aliases[0].getOriginal(), scans[0]->column(0));
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, AliasesEveryIUOfARemovedTree) {
    // Each input is a select over a scan; the selects define no IUs, the scans do
    auto selectOver = [](TestScan* s) { return new Select(OperatorPtr(s), compareIUs(s->column(0), s->column(1), ComparisonMode::Less)); };
    TestScan* a = scan(1, 2);
    TestScan* a2 = scan(1, 2);
    IU* removed = a2->column(1);
    auto above = ref(removed);
    // The inputs are equal only as whole trees: the selects and their conditions have to match as
    // well as the scans below them. The keys refer to scan columns that pass through the selects.
    OperatorPtr root = afterPhase4({{selectOver(a), a->column(0)}, {selectOver(a2), a2->column(0)}}, {{0, 1}});
    auto& join = static_cast<MultiWayJoin&>(*root);
    ASSERT_EQ(join.getInputs().size(), 1u);
    auto& aliases = join.getOutputs()[1].aliases;
    // Two aliases, one for each scan column. They have to be gathered from below the removed
    // select, as that operator defines no IUs itself.
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases[1].iu.get(), removed);
    EXPECT_EQ(aliases[1].getOriginal(), a->column(1));
    // The scan that used to produce this column is no longer in the plan, so the join has to take
    // its place as the producer.
    EXPECT_EQ(removed->producer, &join);
}
//---------------------------------------------------------------------------
TEST(MultiWayJoin, AliasesNothingBelowATempScan) {
    // Two scans of one temp: the second, which holds the temp, repeats the first
    auto* source = new TestScan(1, 2);
    auto* temp = new Temp(OperatorPtr(source));
    auto mappingsOf = [&] {
        vector<OutputMapping> output;
        // Each call makes new IUs over the same source columns, so the two scans read the same
        // data but hand out different IUs.
        for (auto& column : source->columns) output.emplace_back(column.get(), make_unique<IU>(column->type, column->name + "'"));
        return output;
    };
    // The holder owns the temp, while the reader merely points to it. Since the reader comes first
    // below, it is the one kept, and removing the holder must not take the temp away with it.
    auto* holder = new TempScan(OperatorPtr(temp), mappingsOf());
    auto* reader = new TempScan(temp, mappingsOf());
    vector<IU*> removed = {holder->getOutput()[0].iu.get(), holder->getOutput()[1].iu.get()};
    OperatorPtr root = afterPhase4({{reader, reader->getOutput()[0].iu.get()}, {holder, holder->getOutput()[0].iu.get()}}, {{0, 1}});
    auto& join = static_cast<MultiWayJoin&>(*root);
    ASSERT_EQ(join.getInputs().size(), 1u);
    auto& aliases = join.getOutputs()[1].aliases;
    // Two aliases, for the holder's own outputs. Collecting the source columns below the temp as
    // well would give four.
    ASSERT_EQ(aliases.size(), 2u);
    for (size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(aliases[index].iu.get(), removed[index]);
        EXPECT_EQ(aliases[index].getOriginal(), reader->getOutput()[index].iu.get());
    }
    // The temp lives on below the kept scan
    EXPECT_EQ(reader->getScannedOperator(), temp);
    // The kept scan had just a plain pointer to the temp before and must now be the one that holds
    // it.
    EXPECT_EQ(reader->getPipelineBreaker(), temp);
    // The source still runs below the temp and goes on producing its columns. Had they been turned
    // into aliases, their producer would now be the join.
    EXPECT_EQ(source->column(0)->producer, source);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tempscantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One mapping per IU, each delivered under a new IU of the same type named after it
vector<OutputMapping> mappingsOf(const vector<IU*>& delivered) {
    vector<OutputMapping> output;
    for (IU* iu : delivered) output.emplace_back(iu, make_unique<IU>(iu->type, iu->name + "'"));
    return output;
}
//---------------------------------------------------------------------------
/// The IUs of a test scan
vector<IU*> columnsOf(TestScan& scan) {
    vector<IU*> result;
    for (auto& column : scan.columns) result.push_back(column.get());
    return result;
}
//---------------------------------------------------------------------------
/// A temp over a test scan with two columns and 100 rows, held by a first scan reading both columns
struct SharedTemp {
    TestScan* source = new TestScan(1, 2);
    Temp* temp = new Temp(OperatorPtr(source));
    TempScan* holder = new TempScan(OperatorPtr(temp), mappingsOf(columnsOf(*source)));

    /// A further scan of the temp reading both columns
    TempScan* reader() { return new TempScan(temp, mappingsOf(columnsOf(*source))); }
};
//---------------------------------------------------------------------------
/// The temp scans of an operator in list order, starting from scan
vector<TempScan*> scansFrom(TempScan* scan) {
    vector<TempScan*> result;
    for (TempScan* current = scan->firstTempScan(); current; current = current->nextTempScan()) result.push_back(current);
    return result;
}
//---------------------------------------------------------------------------
/// The number of times text contains part
size_t countOf(const string& text, const string& part) {
    size_t count = 0;
    for (size_t position = text.find(part); position != string::npos; position = text.find(part, position + 1)) ++count;
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TempScan, ConstructionReadsOrHoldsTheBreaker) {
    auto* source = new TestScan(1, 1);
    auto* temp = new Temp(OperatorPtr(source));
    OperatorPtr parent(new Select(OperatorPtr(temp), makeBoolConstant(true)));
    IU* column = source->column(0);

    // A reading scan offers no input; a forced nullability shows in the own IU's type
    auto output = mappingsOf({column});
    output[0].iu->forceNullable();
    output[0].iu->type = column->type;
    TempScan reader(temp, std::move(output));
    EXPECT_EQ(reader.getInputSlot(0), nullptr);
    EXPECT_EQ(reader.getScannedOperator(), temp);
    EXPECT_EQ(reader.getPipelineBreaker(), nullptr);
    auto& mapping = reader.getOutput()[0];
    EXPECT_EQ(mapping.getOriginal(), column);
    EXPECT_EQ(mapping.originalIU->getOperator(), &reader);
    EXPECT_EQ(mapping.iu->producer, &reader);
    EXPECT_TRUE(typeword::isNullable(mapping.iu->type));
    vector<ExpressionPtr*> expressions;
    reader.collectExpressions(expressions);
    EXPECT_TRUE(expressions.empty());

    // A holding scan takes the breaker out of its slot: no parent, offered as input 0
    OperatorPtr holder(new TempScan(std::move(*parent->getInputSlot(0)), mappingsOf({column})));
    auto& scan = static_cast<TempScan&>(*holder);
    EXPECT_EQ(parent->getInput(0), nullptr);
    EXPECT_EQ(scan.getPipelineBreaker(), temp);
    EXPECT_EQ(scan.getScannedOperator(), temp);
    EXPECT_EQ(temp->getParent(), nullptr);
    EXPECT_EQ(scan.getInput(0), temp);
    EXPECT_EQ(scan.getInput(1), nullptr);
    EXPECT_EQ(scan.getShape(), OperatorShape::Nary);
    EXPECT_EQ(scan.modificationLevel(), 0u);
    vector<unique_ptr<IU>*> produced;
    EXPECT_EQ(scan.collectProducedIUs(produced, false), 0);
    EXPECT_EQ(produced.size(), 1u);
}
//---------------------------------------------------------------------------
TEST(TempScan, ScansOfOneOperatorAreChained) {
    SharedTemp shared;
    OperatorPtr holder(shared.holder);
    OperatorPtr first(shared.reader());
    // A reference held by another kind of operator sits between the scans
    TestScan other(9, 0);
    OperatorRef foreign(&other);
    foreign.set(shared.temp);
    OperatorPtr second(shared.reader());

    // Newest first, the foreign owner skipped, seen alike from every scan
    vector<TempScan*> expected{static_cast<TempScan*>(second.get()), static_cast<TempScan*>(first.get()), shared.holder};
    for (TempScan* scan : expected) {
        EXPECT_EQ(scansFrom(scan), expected);
        EXPECT_EQ(scan->breakerSlot(), shared.holder->getInputSlot(0));
    }
    EXPECT_EQ(shared.holder->nextTempScan(), nullptr);
    EXPECT_EQ(shared.temp->firstTempScan(), expected[0]);
    EXPECT_EQ(TempScan::firstTempScanOf(nullptr), nullptr);

    // A group by read through its scan is held by none
    OperatorPtr groupBy(new GroupBy(OperatorPtr(new TestScan(2, 1)), GroupingMode::Regular));
    IU a(shared.source->columns[0]->type, "a");
    static_cast<GroupBy&>(*groupBy).findOrAddKey(ref(&a), Collation{}, nullptr, nullptr);
    auto groupScan = static_cast<GroupBy&>(*groupBy).makeTempScan();
    EXPECT_EQ(groupScan->firstTempScan(), groupScan.get());
    EXPECT_EQ(groupScan->breakerSlot(), nullptr);
    EXPECT_EQ(groupScan->getInputSlot(0), nullptr);
}
//---------------------------------------------------------------------------
TEST(TempScan, TheBreakerPassesToAnotherScanWhenItsHolderDies) {
    // Three scans of a temp, created oldest first; the list holds them newest
    // first. The holder is the newest, the middle or the oldest scan.
    for (unsigned holderAge = 0; holderAge < 3; ++holderAge) {
        SCOPED_TRACE(holderAge);
        auto* temp = new Temp(OperatorPtr(new TestScan(1, 1)));
        OperatorPtr tempSlot(temp);
        TestScan watcher(9, 0);
        OperatorRef watch(&watcher);
        watch.set(temp);
        OperatorPtr scans[3];
        for (unsigned age = 0; age < 3; ++age) scans[age] = OperatorPtr((age == holderAge) ? new TempScan(std::move(tempSlot), {}) : new TempScan(temp, {}));
        auto* holder = static_cast<TempScan*>(scans[holderAge].get());
        vector<TempScan*> list = scansFrom(holder);
        ASSERT_EQ(list.size(), 3u);
        ASSERT_EQ(list[2 - holderAge], holder);
        // The first scan of the list, or the next one when the holder is first
        TempScan* recipient = (list[0] == holder) ? list[1] : list[0];
        scans[holderAge].reset();
        EXPECT_EQ(watch.get(), temp);
        EXPECT_EQ(recipient->getPipelineBreaker(), temp);
        for (TempScan* scan : scansFrom(recipient)) EXPECT_EQ(scan->breakerSlot(), recipient->getInputSlot(0));

        // The new holder hands it on to the last scan, which takes it along
        TempScan* last = nullptr;
        for (auto& scan : scans)
            if (scan && scan.get() != recipient) last = static_cast<TempScan*>(scan.get());
        for (auto& scan : scans)
            if (scan.get() == recipient) scan.reset();
        EXPECT_EQ(last->getPipelineBreaker(), temp);
        for (auto& scan : scans) scan.reset();
        EXPECT_EQ(watch.get(), nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(TempScan, HashAndEquality) {
    SharedTemp shared;
    OperatorPtr holder(shared.holder);
    OperatorPtr reader(shared.reader());
    EXPECT_EQ(Operator::hashCached(holder.get(), nullptr), Operator::hashCached(reader.get(), nullptr));
    auto mapping = compareOperatorTrees(holder.get(), reader.get());
    ASSERT_TRUE(mapping);
    auto& holderScan = static_cast<TempScan&>(*holder);
    auto& readerScan = static_cast<TempScan&>(*reader);
    EXPECT_EQ(mapping->map(readerScan.getOutput()[1].iu.get()), holderScan.getOutput()[1].iu.get());

    // A scan of another operator hashes apart
    Select select(OperatorPtr(new TestScan(1, 2)), makeBoolConstant(true));
    TempScan elsewhere(&select, {});
    EXPECT_NE(Operator::hashCached(&elsewhere, nullptr), Operator::hashCached(holder.get(), nullptr));

    // Different types, another column read, another mapping count: not equal
    auto nullable = mappingsOf(columnsOf(*shared.source));
    nullable[0].iu->type |= typeword::nullableBit;
    TempScan nullableScan(shared.temp, std::move(nullable));
    EXPECT_FALSE(compareOperatorTrees(holder.get(), &nullableScan));
    TempScan swapped(shared.temp, mappingsOf({shared.source->column(1), shared.source->column(0)}));
    EXPECT_FALSE(compareOperatorTrees(holder.get(), &swapped));
    TempScan shorter(shared.temp, mappingsOf({shared.source->column(0)}));
    EXPECT_FALSE(compareOperatorTrees(holder.get(), &shorter));

    // The scanned operators must pair up consistently
    TreeComparisonState state;
    ASSERT_TRUE(state.pairReferences(shared.temp, &select));
    std::optional<IUMapping> result;
    holder->equals(result, *reader, state);
    EXPECT_FALSE(result);
}
//---------------------------------------------------------------------------
TEST(TempScan, EstimatesAndDependenciesFollowTheScannedOperator) {
    // The first column is a key, which determines the second
    TestScan keyed(7, 2);
    keyed.key = {0};
    IU* key = keyed.column(0);
    IU* value = keyed.column(1);
    key->estimate = makeDistinctEstimate(42);
    // The key is delivered twice: the later mapping names it in the dependencies
    TempScan scan(&keyed, mappingsOf({key, value, key}));
    IU* first = scan.getOutput()[0].iu.get();
    IU* second = scan.getOutput()[1].iu.get();
    IU* third = scan.getOutput()[2].iu.get();

    OptimizerOptions options;
    EXPECT_EQ(scan.estimateCardinality(options), 100.0);
    EXPECT_EQ(first->estimate, key->estimate);
    EXPECT_EQ(third->estimate, key->estimate);

    auto* dependencies = scan.getFunctionalDependencies();
    ASSERT_NE(dependencies, nullptr);
    EXPECT_EQ(scan.getFunctionalDependencies(), dependencies);
    EXPECT_TRUE(dependencies->isKey(IUSet(&third, 1)));
    EXPECT_FALSE(dependencies->isKey(IUSet(&first, 1)));
    EXPECT_FALSE(dependencies->isKey(IUSet(&second, 1)));
    IUSet closure(&third, 1);
    dependencies->closure(closure);
    EXPECT_TRUE(closure.contains(second));

    // Single tuples as the scanned operator says
    TestScan single(3, 1, 1);
    EXPECT_TRUE(TempScan(&single, {}).producesSingleTuple(false));
    EXPECT_FALSE(scan.producesSingleTuple(false));
}
//---------------------------------------------------------------------------
TEST(TempScan, PhaseZeroDissolvesATempReadOnce) {
    auto* source = new TestScan(1, 2);
    IU* c0 = source->column(0);
    auto* temp = new Temp(OperatorPtr(source));
    // The scan makes c0 nullable; c1 is delivered but unused
    auto output = mappingsOf(columnsOf(*source));
    output[0].iu->type |= typeword::nullableBit;
    auto* scan = new TempScan(OperatorPtr(temp), std::move(output));
    IU* t0 = scan->getOutput()[0].iu.get();
    auto* select = new Select(OperatorPtr(scan), ref(t0));
    OperatorPtr root(select);
    OptimizerOptions options;
    Operator::optimizeGuarded(options, OptimizerPhase::Simplify, root);

    ASSERT_EQ(root.get(), select);
    EXPECT_EQ(select->getInputOperator(), source);
    EXPECT_EQ(source->getParent(), select);
    auto& condition = static_cast<IURefExpression&>(*select->condition);
    EXPECT_EQ(condition.getIU(), c0);
    EXPECT_TRUE(typeword::isNullable(c0->type));
    EXPECT_EQ(source->phases, vector<OptimizerPhase>{OptimizerPhase::Simplify});
}
//---------------------------------------------------------------------------
TEST(TempScan, PhaseZeroKeepsATempReadTwiceAndPrunesBothScans) {
    SharedTemp shared;
    TempScan* reader = shared.reader();
    IU* holderFirst = shared.holder->getOutput()[0].iu.get();
    IU* readerSecond = reader->getOutput()[1].iu.get();
    auto* join = makeJoin(shared.holder, reader, compareIUs(holderFirst, readerSecond), JoinType::Inner);
    OperatorPtr root(join);
    OptimizerOptions options;
    Operator::optimizeGuarded(options, OptimizerPhase::Simplify, root);

    EXPECT_EQ(join->getInput(0), shared.holder);
    EXPECT_EQ(shared.holder->getPipelineBreaker(), shared.temp);
    ASSERT_EQ(shared.holder->getOutput().size(), 1u);
    EXPECT_EQ(shared.holder->getOutput()[0].iu.get(), holderFirst);
    ASSERT_EQ(reader->getOutput().size(), 1u);
    EXPECT_EQ(reader->getOutput()[0].iu.get(), readerSecond);
    EXPECT_EQ(reader->getOutput()[0].getOriginal(), shared.source->column(1));
    // The breaker was optimised once, through its holder
    EXPECT_EQ(shared.source->phases, vector<OptimizerPhase>{OptimizerPhase::Simplify});
}
//---------------------------------------------------------------------------
TEST(TempScan, LaterPhasesOptimiseTheBreakerAndEstimate) {
    for (OptimizerPhase phase : {OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates, OptimizerPhase::OrderJoins, OptimizerPhase::ChoosePhysicalForms}) {
        SCOPED_TRACE(optimizerPhaseName(phase));
        SharedTemp shared;
        OperatorPtr holder(shared.holder);
        OperatorPtr reader(shared.reader());
        OptimizerOptions options;
        Operator::optimizeGuarded(options, phase, holder);
        Operator::optimizeGuarded(options, phase, reader);
        EXPECT_EQ(shared.source->phases, vector<OptimizerPhase>{phase});
        double expected = (phase >= OptimizerPhase::OrderJoins) ? 100.0 : -1.0;
        EXPECT_EQ(holder->getCardinality(), expected);
        EXPECT_EQ(reader->getCardinality(), expected);
    }
}
//---------------------------------------------------------------------------
TEST(TempScan, PipelineBreakers) {
    auto set = [](SetOperation::Operation operation) { return make_unique<SetOperation>(vector<SetOperation::Argument>(), vector<OutputColumn>(), operation); };
    GroupBy boundary(OperatorPtr(), GroupingMode::Regular);
    boundary.isStreamBoundary = true;
    GroupBy grouping(OperatorPtr(), GroupingMode::Regular);
    Temp temp{OperatorPtr(new TestScan(1, 1))};
    TestScan scan(1, 1);
    struct Case {
        const char* name;
        const Operator* op;
        bool expected;
    };
    auto unionAll = set(SetOperation::Operation::UnionAll);
    auto unionDistinct = set(SetOperation::Operation::Union);
    auto except = set(SetOperation::Operation::ExceptAll);
    const Case cases[] = {
        {"temp", &temp, true},
        {"group by", &grouping, true},
        {"group by at a stream boundary", &boundary, false},
        {"union all", unionAll.get(), false},
        {"union", unionDistinct.get(), true},
        {"except all", except.get(), true},
        {"scan", &scan, false},
        {"null", nullptr, false},
    };
    for (auto& c : cases) EXPECT_EQ(isPipelineBreaker(c.op), c.expected) << c.name;
}
//---------------------------------------------------------------------------
TEST(TempScan, PlanJsonChainsTheScansToTheirBreaker) {
    TestScanScope readable;
    // A union over the holder and a reader of a temp, with either scan written first
    for (bool holderFirst : {true, false}) {
        SCOPED_TRACE(holderFirst ? "holder written first" : "reader written first");
        auto* source = new TestScan(1, 2);
        auto* temp = new Temp(OperatorPtr(source));
        auto* holder = new TempScan(OperatorPtr(temp), mappingsOf(columnsOf(*source)));
        auto* reader = new TempScan(temp, mappingsOf(columnsOf(*source)));
        vector<SetOperation::Argument> arguments(2);
        for (unsigned index = 0; index < 2; ++index) {
            TempScan* scan = ((index == 0) == holderFirst) ? holder : reader;
            arguments[index].input = OperatorPtr(scan);
            for (auto& mapping : scan->getOutput()) arguments[index].columns.emplace_back(nullptr, ref(mapping.iu.get()));
        }
        vector<OutputColumn> columns;
        for (auto& column : source->columns) columns.emplace_back(nullptr, make_unique<IU>(column->type, "u"), Collation{});
        OperatorPtr root(new SetOperation(std::move(arguments), std::move(columns), SetOperation::Operation::Union));
        string text = writePlan(*root);
        EXPECT_EQ(countOf(text, "\"pipelineBreaker\""), 1u) << text;
        EXPECT_EQ(countOf(text, "\"scannedOperator\""), 2u) << text;
        EXPECT_EQ(countOf(text, "\"operator\":\"temp\""), 1u) << text;

        OperatorPtr copy = readPlanText(text);
        auto& union_ = static_cast<SetOperation&>(*copy);
        auto* readHolder = static_cast<TempScan*>(union_.getInput(holderFirst ? 0 : 1));
        auto* readReader = static_cast<TempScan*>(union_.getInput(holderFirst ? 1 : 0));
        ASSERT_EQ(readHolder->getKind(), OperatorKind::TempScan);
        Operator* readTemp = readHolder->getPipelineBreaker();
        ASSERT_NE(readTemp, nullptr);
        EXPECT_EQ(readTemp->getKind(), OperatorKind::Temp);
        EXPECT_EQ(readTemp->getParent(), nullptr);
        EXPECT_EQ(readReader->getPipelineBreaker(), nullptr);
        EXPECT_EQ(readReader->getScannedOperator(), readTemp);
        EXPECT_EQ(readReader->breakerSlot(), readHolder->getInputSlot(0));
        EXPECT_EQ(scansFrom(readHolder).size(), 2u);
        auto* readSource = static_cast<TestScan*>(readTemp->getInput(0));
        for (TempScan* scan : {readHolder, readReader}) {
            ASSERT_EQ(scan->getOutput().size(), 2u);
            for (unsigned index = 0; index < 2; ++index) {
                auto& mapping = scan->getOutput()[index];
                EXPECT_EQ(mapping.getOriginal(), readSource->columns[index].get());
                EXPECT_EQ(mapping.originalIU->getOperator(), scan);
                EXPECT_EQ(mapping.iu->producer, scan);
            }
        }
        // The copy equals the original and writes the same text again
        auto mapping = compareOperatorTrees(root.get(), copy.get());
        ASSERT_TRUE(mapping);
        EXPECT_EQ(mapping->map(readReader->getOutput()[1].iu.get()), reader->getOutput()[1].iu.get());
        expectStableRoundTrip(*copy);
    }
}
//---------------------------------------------------------------------------
TEST(TempScan, PlanJsonRequiredMembers) {
    TestScanScope readable;
    auto* source = new TestScan(1, 1);
    OperatorPtr root(new TempScan(OperatorPtr(new Temp(OperatorPtr(source))), mappingsOf(columnsOf(*source))));
    string text = writePlan(*root);
    for (const char* key : {"\"scannedOperator\"", "\"output\""}) {
        SCOPED_TRACE(key);
        string broken = text;
        broken.replace(broken.find(key), 3, "\"xx");
        EXPECT_NE(errorOf([&] { readPlanText(broken); }), "");
    }
}
//---------------------------------------------------------------------------
TEST(TempScan, UnnestingWithoutAHeldBreaker) {
    // A scan of a group by (held by no scan) is rewritten like a leaf
    auto* outer = new TestScan(9, 1);
    IU* x = outer->column(0);
    OperatorPtr groupBy(new GroupBy(OperatorPtr(new TestScan(2, 1)), GroupingMode::Regular));
    IU a(x->type, "a");
    static_cast<GroupBy&>(*groupBy).findOrAddKey(ref(&a), Collation{}, nullptr, nullptr);
    TempScan* scan = static_cast<GroupBy&>(*groupBy).makeTempScan().release();
    IU* delivered = scan->getOutput()[0].iu.get();
    auto* select = new Select(OperatorPtr(scan), compareIUs(delivered, x));
    OperatorPtr root(makeJoin(outer, select, makeBoolConstant(true), JoinType::Inner));
    UnnestingContext context(root.get(), nullptr, IUSet(&x, 1));
    {
        // The select's equality names an equivalent own IU: it replaces x
        IUEquivalence equivalence(&context);
        vector<Operator*> pinned{select};
        Operator::rewriteIUsGuarded(equivalence, *root->getInputSlot(1), pinned);
        EXPECT_EQ(equivalence.substitute(x), delivered);
        EXPECT_EQ(scan->getOutput().size(), 1u);
    }
    {
        // Without an equivalent IU the scan is cross joined with a domain scan, which delivers x
        IUEquivalence equivalence(&context);
        vector<Operator*> pinned;
        Operator::rewriteIUsGuarded(equivalence, *select->getInputSlot(0), pinned);
        Operator* joined = select->getInputOperator();
        ASSERT_EQ(joined->getKind(), OperatorKind::Join);
        EXPECT_EQ(joined->getParent(), select);
        EXPECT_EQ(joined->getInput(1), scan);
        ASSERT_EQ(joined->getInput(0)->getKind(), OperatorKind::TempScan);
        EXPECT_EQ(equivalence.substitute(x), static_cast<TempScan*>(joined->getInput(0))->getOutput()[0].iu.get());
        EXPECT_EQ(scan->getOutput().size(), 1u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

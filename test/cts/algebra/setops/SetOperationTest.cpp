/*
 * Checks the n-ary set operator (union, intersect, except and their ALL forms) from construction
 * to plan JSON. Helpers build scans whose row estimate follows from the table number, wrap them in
 * arguments and assemble an operator; many tests then run a table of cases against it. Ownership
 * goes one way: inputs and expressions move into arguments, arguments into the operator, and raw
 * pointers kept on the side serve the checks. Flattening and reordering are checked by listing the
 * tables the arguments read afterwards, and an argument's input and expressions have to stay
 * together through such changes.
 */
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace setoperationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Op = SetOperation::Operation;
using Arguments = vector<SetOperation::Argument>;
using Columns = vector<OutputColumn>;
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// The IUs an operator defines, in order
vector<IU*> producedIUs(Operator* op) {
    // The slots point at the operator's own unique pointers, so a change to its columns can leave
    // them stale; the raw IU pointers returned are good for as long as the IUs live.
    vector<unique_ptr<IU>*> slots;
    op->collectProducedIUs(slots, false);
    vector<IU*> result;
    for (auto* slot : slots) result.push_back(slot->get());
    return result;
}
//---------------------------------------------------------------------------
/// An argument over input reading the given IUs
SetOperation::Argument argumentReading(Operator* input, const vector<IU*>& reads) {
    // Takes ownership of the input. The expressions have no operator until a set operation adopts
    // them, and the caller chooses which IUs are read and in what order.
    SetOperation::Argument argument;
    argument.input = OperatorPtr(input);
    for (IU* iu : reads) argument.columns.emplace_back(nullptr, ref(iu));
    return argument;
}
//---------------------------------------------------------------------------
/// The arguments over inputs, each reading all IUs its input defines
Arguments argumentsOver(const vector<Operator*>& inputs) {
    Arguments arguments;
    for (Operator* input : inputs) arguments.push_back(argumentReading(input, producedIUs(input)));
    return arguments;
}
//---------------------------------------------------------------------------
/// Output columns of the types of the IUs op defines
Columns columnsLike(Operator* op) {
    Columns columns;
    // The IUs are new but have the exact types, nullability included, and an empty collation; a
    // test that wants a mismatch changes the result before building the operator.
    for (IU* iu : producedIUs(op)) columns.emplace_back(nullptr, make_unique<IU>(iu->type, "o"), Collation{});
    return columns;
}
//---------------------------------------------------------------------------
/// A set operation over inputs, each argument reading all its input's IUs
SetOperation* makeSet(Op operation, const vector<Operator*>& inputs) {
    // Number and types of the output columns follow the first input, so the list must not be
    // empty.
    Columns columns = columnsLike(inputs[0]);
    return new SetOperation(argumentsOver(inputs), std::move(columns), operation);
}
//---------------------------------------------------------------------------
/// A test scan of a table with rows = 10 x table
TestScan* scanOf(unsigned table, unsigned columnCount = 1) {
    // Table 3 gets 30 rows, so sorting by estimate sorts these scans by table number; the expected
    // order of the flattened intersection rests on that.
    return new TestScan(table, columnCount, 10.0 * table);
}
//---------------------------------------------------------------------------
/// The tables the arguments read (0 for inputs other than test scans)
vector<unsigned> tablesOf(const SetOperation& op) {
    vector<unsigned> result;
    for (auto& argument : op.getArguments()) result.push_back(argument.input->getKind() == OperatorKind::TableScan ? static_cast<TestScan&>(*argument.input).table : 0);
    return result;
}
//---------------------------------------------------------------------------
/// The IU a reference expression reads
IU* iuOf(const ExpressionPtr& expression) {
    EXPECT_EQ(expression->getKind(), ExpressionKind::IURef);
    return static_cast<IURefExpression&>(*expression).getIU();
}
//---------------------------------------------------------------------------
/// Checks that every argument reads its input's IUs in order with op as parent
void expectArgumentsReadTheirInputs(SetOperation& op) {
    for (auto& argument : op.getArguments()) {
        EXPECT_EQ(argument.input->getParent(), &op);
        auto reads = producedIUs(argument.input.get());
        // Stands before the loop because that indexes both lists. A fatal assertion leaves only
        // this helper, not the calling test, and needs a function that returns void.
        ASSERT_EQ(argument.columns.size(), reads.size());
        for (size_t index = 0; index < reads.size(); ++index) {
            EXPECT_EQ(iuOf(argument.columns[index]), reads[index]);
            EXPECT_EQ(argument.columns[index]->getOperator(), &op);
        }
    }
}
//---------------------------------------------------------------------------
/// Optimises the operator in slot in one phase
void optimizeIn(OperatorPtr& slot, OptimizerPhase phase) {
    OptimizerOptions options;
    Operator::optimizeGuarded(options, phase, slot);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SetOperation, ConstructionLinksArgumentsAndColumns) {
    TestScan* x = scanOf(1);
    TestScan* y = scanOf(2);
    OperatorPtr root(makeSet(Op::Union, {x, y}));
    auto& op = static_cast<SetOperation&>(*root);
    expectArgumentsReadTheirInputs(op);
    EXPECT_EQ(op.getColumns()[0].iu->producer, &op);
    EXPECT_EQ(op.getShape(), OperatorShape::Nary);
    EXPECT_EQ(op.getInput(0), x);
    EXPECT_EQ(op.getInput(1), y);
    EXPECT_EQ(op.getInput(2), nullptr);
    // Only the output IUs are visible above; the expressions in argument order
    vector<unique_ptr<IU>*> produced;
    EXPECT_EQ(op.collectProducedIUs(produced, false), 0);
    EXPECT_EQ(produced.size(), 1u);
    produced.clear();
    op.collectProducedIUs(produced, true);
    EXPECT_TRUE(produced.empty());
    vector<ExpressionPtr*> expressions;
    op.collectExpressions(expressions);
    ASSERT_EQ(expressions.size(), 2u);
    EXPECT_EQ(iuOf(*expressions[1]), y->column(0));
    // Not a barrier itself, but its propagation guards every input
    EXPECT_FALSE(op.isBarrier());
    // Null until the propagation below has run, so construction alone sets no barrier on the
    // inputs and the order of these checks matters.
    EXPECT_EQ(x->getBarrier(), nullptr);
    op.propagateBarrier();
    EXPECT_EQ(x->getBarrier(), &op);
    EXPECT_EQ(y->getBarrier(), &op);
    EXPECT_EQ(op.modificationLevel(), 0u);
}
//---------------------------------------------------------------------------
TEST(SetOperation, FlatteningFollowsTheOperation) {
    // outer(nested(X, Y), Z) or outer(Z, nested(X, Y)); X, Y, Z read tables 1, 2, 3
    struct Case {
        const char* name;
        Op outer, nested;
        // For except the place decides: (A - B) - C takes both B and C off A, while A - (B - C)
        // does not.
        bool nestedFirst;
        vector<unsigned> flattened; // tables after optimisation, empty: stays nested
    };
    // Absorption must keep duplicates right. Union drops them anyway, so it may absorb a union
    // all; union all may not absorb a union, whose duplicates would come back. Except over except
    // all stays: with X = {1, 1} and Y = {1} one 1 is left, whereas X except Y is empty. A nested
    // operation's first argument takes its slot and the other goes to the end, hence 1, 3, 2 from
    // nested(1, 2), 3. The intersection ends as 1, 2, 3 because its arguments are then sorted by
    // their 10, 20 and 30 rows.
    const Case cases[] = {
        {"union absorbs a union all, appending the later arguments", Op::Union, Op::UnionAll, true, {1, 3, 2}},
        {"union absorbs a union", Op::Union, Op::Union, true, {1, 3, 2}},
        {"union all absorbs a later union all", Op::UnionAll, Op::UnionAll, false, {3, 1, 2}},
        {"union all keeps a union", Op::UnionAll, Op::Union, true, {}},
        {"except absorbs an except in front", Op::Except, Op::Except, true, {1, 3, 2}},
        {"except keeps a later except", Op::Except, Op::Except, false, {}},
        {"except keeps an except all", Op::Except, Op::ExceptAll, true, {}},
        {"except all absorbs an except all", Op::ExceptAll, Op::ExceptAll, true, {1, 3, 2}},
        {"except all keeps an except", Op::ExceptAll, Op::Except, true, {}},
        {"intersect absorbs an intersect all, then orders by estimate", Op::Intersect, Op::IntersectAll, true, {1, 2, 3}},
        {"intersect all keeps an intersect", Op::IntersectAll, Op::Intersect, true, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetOperation* nested = makeSet(c.nested, {scanOf(1, 2), scanOf(2, 2)});
        TestScan* z = scanOf(3, 2);
        vector<Operator*> inputs = c.nestedFirst ? vector<Operator*>{nested, z} : vector<Operator*>{z, nested};
        auto* outer = new SetOperation(argumentsOver(inputs), columnsLike(nested), c.outer);
        OperatorPtr root(outer);
        optimizeIn(root, OptimizerPhase::UnnestDependentJoins);
        // The outer operator is changed in place and keeps its slot, so the pointer to it stays
        // good for the checks that follow.
        ASSERT_EQ(root.get(), outer);
        if (c.flattened.empty()) {
            ASSERT_EQ(outer->getArguments().size(), 2u);
            EXPECT_EQ(outer->getInput(c.nestedFirst ? 0 : 1), nested);
            continue;
        }
        EXPECT_EQ(tablesOf(*outer), c.flattened);
        expectArgumentsReadTheirInputs(*outer);
    }
}
//---------------------------------------------------------------------------
TEST(SetOperation, ChainsOfNestedOperationsCollapse) {
    // union(union all(union(X, Y), W), Z): each level's first argument is examined again
    SetOperation* inner = makeSet(Op::Union, {scanOf(1, 2), scanOf(2, 2)});
    SetOperation* middle = makeSet(Op::UnionAll, {inner, scanOf(4, 2)});
    SetOperation* outer = makeSet(Op::Union, {middle, scanOf(3, 2)});
    OperatorPtr root(outer);
    // Starting from (middle, 3), the first replacement gives (inner, 3, 4) and the second look at
    // slot 0 gives (1, 3, 4, 2). Moving on after one replacement would leave inner in place. The
    // first two parameters name the operations that may be absorbed.
    outer->flattenArguments(Op::UnionAll, Op::Union, false);
    EXPECT_EQ(tablesOf(*outer), (vector<unsigned>{1, 3, 4, 2}));
    expectArgumentsReadTheirInputs(*outer);
}
//---------------------------------------------------------------------------
TEST(SetOperation, OnlyPlainMatchingReferencesFlatten) {
    // union(union all(X, Y), Z) with two columns; the outer argument over the
    // nested operation and the outer columns are changed per case
    struct Case {
        const char* name;
        function<void(SetOperation::Argument& argument, Columns& columns)> change;
        bool flattened;
    };
    // Flattening lets the nested arguments feed the outer columns directly, so the outer argument
    // must pass the nested columns through unchanged, in order, with the same collation and a
    // matching type. Nullability alone is no obstacle. The collation cases change bytes 3 and 9,
    // on either side of the first eight, so a comparison that stops there is noticed.
    const Case cases[] = {
        {"plain references", [](auto&, auto&) {}, true},
        {"types that differ in nullability", [](auto&, Columns& columns) { columns[1].iu->type |= typeword::nullableBit; }, true},
        {"collations that differ after eight bytes", [](auto&, Columns& columns) { columns[0].collation[9] = 'x'; }, false},
        {"an expression other than a reference", [](SetOperation::Argument& argument, auto&) { argument.columns[1] = ExpressionPtr(nullptr, makeBoolConstant(true)); }, false},
        {"references in another order", [](SetOperation::Argument& argument, auto&) { argument.columns[0].swap(argument.columns[1]); }, false},
        {"a type that differs in more than nullability", [](auto&, Columns& columns) { columns[1].iu->type = integerType; }, false},
        {"a collation that differs in the first eight bytes", [](auto&, Columns& columns) { columns[0].collation[3] = 'x'; }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetOperation* nested = makeSet(Op::UnionAll, {scanOf(1, 2), scanOf(2, 2)});
        Arguments arguments = argumentsOver({nested, scanOf(3, 2)});
        Columns columns = columnsLike(nested);
        c.change(arguments[0], columns);
        OperatorPtr root(new SetOperation(std::move(arguments), std::move(columns), Op::Union));
        auto& outer = static_cast<SetOperation&>(*root);
        outer.flattenArguments(Op::UnionAll, Op::Union, false);
        EXPECT_EQ(outer.getArguments().size(), c.flattened ? 3u : 2u);
        EXPECT_EQ(outer.getInput(0) != nested, c.flattened);
    }
}
//---------------------------------------------------------------------------
TEST(SetOperation, IntersectionsAreOrderedByEstimate) {
    // Given with 1000, 10 and 100 rows, the arguments come out as tables 2, 3, 1. The result of an
    // intersection doesn't depend on their order, but each argument has to move whole, which the
    // last check verifies.
    OperatorPtr root(makeSet(Op::Intersect, {new TestScan(1, 1, 1000), new TestScan(2, 1, 10), new TestScan(3, 1, 100)}));
    optimizeIn(root, OptimizerPhase::Simplify);
    EXPECT_EQ(tablesOf(static_cast<SetOperation&>(*root)), (vector<unsigned>{2, 3, 1}));
    expectArgumentsReadTheirInputs(static_cast<SetOperation&>(*root));
}
//---------------------------------------------------------------------------
TEST(SetOperation, PhaseZeroDropsUnusedUnionAllColumns) {
    struct Case {
        Op operation;
        OptimizerPhase phase;
        size_t columns;
    };
    // Only union all loses a column, and only in the Simplify phase. Union compares whole rows:
    // (1, 1) and (1, 2) are two rows, but without the second column they would become one and the
    // row count would change.
    const Case cases[] = {{Op::UnionAll, OptimizerPhase::Simplify, 1}, {Op::UnionAll, OptimizerPhase::UnnestDependentJoins, 2}, {Op::Union, OptimizerPhase::Simplify, 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(SetOperation::operationName(static_cast<uint32_t>(c.operation)) + string(" in phase ") + optimizerPhaseName(c.phase));
        TestScan* x = scanOf(1, 2);
        TestScan* y = scanOf(2, 2);
        OperatorPtr root(makeSet(c.operation, {x, y}));
        auto& op = static_cast<SetOperation&>(*root);
        IU* second = op.getColumns()[1].iu.get();
        // This is the only use of an output column; without it the second column would be as
        // unused as the first. Declared after root, it is destroyed first, while the IU it reads
        // still exists.
        auto use = ref(second);
        optimizeIn(root, c.phase);
        ASSERT_EQ(op.getColumns().size(), c.columns);
        // The kept column moved to the front together with every argument's expression
        EXPECT_EQ(op.getColumns()[0].iu.get(), (c.columns == 1) ? second : op.getColumns()[0].iu.get());
        for (auto& argument : op.getArguments()) ASSERT_EQ(argument.columns.size(), c.columns);
        if (c.columns == 1) {
            EXPECT_EQ(iuOf(op.getArguments()[0].columns[0]), x->column(1));
            EXPECT_EQ(iuOf(op.getArguments()[1].columns[0]), y->column(1));
        }
    }
}
//---------------------------------------------------------------------------
TEST(SetOperation, ProducesSingleTuple) {
    struct Case {
        const char* name;
        Op operation;
        // Estimated rows per argument; the length of the list is also the number of arguments. A
        // scan with 1 row counts as delivering a single tuple.
        vector<double> rows;
        // Asks for exactly one row when true and for at most one when false.
        bool exactlyOne;
        bool expected;
    };
    // Except is bounded by its first argument, so {1, 100} passes and {100, 1} doesn't; for
    // intersect one single-row argument is enough, wherever it stands. Both can come out empty, so
    // neither promises exactly one row. Union can add rows up, 1 + 1 = 2, and the answer stays no
    // even for a lone one-row argument.
    const Case cases[] = {
        {"except without arguments", Op::Except, {}, false, true},
        {"except all without arguments, exactly one", Op::ExceptAll, {}, true, false},
        {"except of a single row", Op::Except, {1, 100}, false, true},
        {"except of many rows", Op::ExceptAll, {100, 1}, false, false},
        {"intersect with one single-row argument", Op::Intersect, {100, 1}, false, true},
        {"intersect all of many rows", Op::IntersectAll, {100, 100}, false, false},
        {"intersect without arguments", Op::Intersect, {}, false, false},
        {"intersect asked for exactly one", Op::Intersect, {1, 1}, true, false},
        {"union of single rows", Op::Union, {1, 1}, false, false},
        {"union all of a single row", Op::UnionAll, {1}, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<Operator*> inputs;
        for (size_t index = 0; index < c.rows.size(); ++index) inputs.push_back(new TestScan(static_cast<unsigned>(index), 1, c.rows[index]));
        SetOperation op(argumentsOver(inputs), Columns(), c.operation);
        EXPECT_EQ(op.producesSingleTuple(c.exactlyOne), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(SetOperation, EqualityMapsColumnsAndInputs) {
    // A union over scans of tables 1 and 2, compared with a changed copy
    struct Case {
        const char* name;
        function<void(Arguments&, Columns&, Op&)> change;
        bool equal;
    };
    // Nullability counts here, unlike in flattening, because equal operators need equal output
    // types. Collations are again changed on both sides of the eighth byte, and swapped
    // expressions must be noticed although the inputs stay the same.
    const Case cases[] = {
        {"an equal copy", [](auto&, auto&, auto&) {}, true},
        {"another operation", [](auto&, auto&, Op& operation) { operation = Op::Intersect; }, false},
        {"an output type that differs in nullability", [](auto&, Columns& columns, auto&) { columns[0].iu->type |= typeword::nullableBit; }, false},
        {"a collation that differs in the first eight bytes", [](auto&, Columns& columns, auto&) { columns[1].collation[1] = 'x'; }, false},
        {"a collation that differs after eight bytes", [](auto&, Columns& columns, auto&) { columns[1].collation[12] = 'x'; }, false},
        {"swapped expressions", [](Arguments& arguments, auto&, auto&) { arguments[1].columns[0].swap(arguments[1].columns[1]); }, false},
        {"another input", [](Arguments& arguments, auto&, auto&) {
             TestScan* other = scanOf(5, 2);
             // The assignment drops the scan this slot held before. The test's local pointer to
             // that scan is used only for the equal copy, where the argument still holds it.
             arguments[1] = argumentReading(other, producedIUs(other));
         },
         false},
        {"one argument less", [](Arguments& arguments, auto&, auto&) { arguments.pop_back(); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorPtr mine(makeSet(Op::Union, {scanOf(1, 2), scanOf(2, 2)}));
        TestScan* first = scanOf(1, 2);
        TestScan* second = scanOf(2, 2);
        Arguments arguments = argumentsOver({first, second});
        Columns columns = columnsLike(first);
        Op operation = Op::Union;
        c.change(arguments, columns, operation);
        OperatorPtr theirs(new SetOperation(std::move(arguments), std::move(columns), operation));
        // The mapping leads from the second tree's IUs to the first's, those of the inputs
        // included, and is empty when the trees differ.
        auto mapping = compareOperatorTrees(mine.get(), theirs.get());
        ASSERT_EQ(mapping.has_value(), c.equal);
        if (!c.equal) continue;
        auto& a = static_cast<SetOperation&>(*mine);
        auto& b = static_cast<SetOperation&>(*theirs);
        for (size_t index = 0; index < 2; ++index) EXPECT_EQ(mapping->map(b.getColumns()[index].iu.get()), a.getColumns()[index].iu.get());
        EXPECT_EQ(mapping->map(second->column(1)), static_cast<TestScan&>(*a.getInput(1)).column(1));
    }
}
//---------------------------------------------------------------------------
TEST(SetOperation, HashIgnoresTheOperation) {
    OperatorPtr a(makeSet(Op::Union, {scanOf(1), scanOf(2)}));
    OperatorPtr b(makeSet(Op::Except, {scanOf(1), scanOf(2)}));
    OperatorPtr c(makeSet(Op::Union, {scanOf(1), scanOf(2), scanOf(3)}));
    // Equal hashes only say that a full comparison is worthwhile, and that comparison tells the
    // operations apart. A further input does change the hash, as the next check shows.
    EXPECT_EQ(Operator::hashCached(a.get(), nullptr), Operator::hashCached(b.get(), nullptr));
    EXPECT_NE(Operator::hashCached(a.get(), nullptr), Operator::hashCached(c.get(), nullptr));
}
//---------------------------------------------------------------------------
TEST(SetOperation, FunctionalDependenciesAreEmptyAndCached) {
    OperatorPtr root(makeSet(Op::Union, {scanOf(1), scanOf(2)}));
    auto* dependencies = root->getFunctionalDependencies();
    ASSERT_NE(dependencies, nullptr);
    EXPECT_EQ(root->getFunctionalDependencies(), dependencies);
    // The empty set as a key would mean at most one row, which a union of two scans can't promise.
    EXPECT_FALSE(dependencies->isKey(IUSet()));
}
//---------------------------------------------------------------------------
TEST(SetOperation, CardinalityEstimates) {
    struct Case {
        const char* name;
        Op operation;
        vector<double> rows;
        vector<double> groups; // distinct counts of each argument's only column
        double expected;
    };
    // Distinct rows are an argument's group count, raised to 1 and capped at 0.9 x rows: in the
    // union case 200 falls to 90 and 10 stays, giving 100. Intersect takes the minimum, here 0.9 x
    // 10 = 9. Except all takes off the largest other argument, not the sum: 1000 - 80 = 920. Once
    // that argument exceeds a tenth of the first, half is left: 150 > 100 gives 500. Except works
    // on distinct rows instead, 900 - 20 = 880.
    const Case cases[] = {
        {"union all adds the rows", Op::UnionAll, {100, 50}, {200, 10}, 150},
        {"union adds the distinct rows, at most 0.9 x rows each", Op::Union, {100, 50}, {200, 10}, 90 + 10},
        {"a group estimate below 1 counts 1", Op::Union, {100, 50}, {0.5, 10}, 1 + 10},
        {"intersect takes the smallest distinct rows", Op::Intersect, {1000, 10, 100}, {1e6, 1e6, 1e6}, 9},
        {"intersect all takes the smallest rows", Op::IntersectAll, {1000, 10, 100}, {1e6, 1e6, 1e6}, 10},
        {"except all subtracts the largest other", Op::ExceptAll, {1000, 50, 80}, {1, 1, 1}, 920},
        {"except all halves when another exceeds a tenth", Op::ExceptAll, {1000, 150}, {1, 1}, 500},
        {"except subtracts distinct rows", Op::Except, {1000, 50}, {2000, 20}, 900 - 20},
        {"except of one argument", Op::Except, {100}, {40}, 40},
        {"no arguments", Op::Union, {}, {}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arguments arguments;
        for (size_t index = 0; index < c.rows.size(); ++index) {
            auto* scan = new TestScan(static_cast<unsigned>(index), 1, c.rows[index]);
            scan->columns[0]->estimate = makeDistinctEstimate(c.groups[index]);
            arguments.push_back(argumentReading(scan, {scan->column(0)}));
        }
        Columns columns;
        if (!c.rows.empty()) columns.emplace_back(nullptr, make_unique<IU>(integerType, "o"), Collation{});
        SetOperation op(std::move(arguments), std::move(columns), c.operation);
        OptimizerOptions options;
        EXPECT_DOUBLE_EQ(op.estimateCardinality(options), c.expected);
        EXPECT_DOUBLE_EQ(op.getCardinality(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(SetOperation, DistinctRowsAreGroupCountsOfTheColumns) {
    // Each argument reads a key and another column of one scanned table, so
    // its distinct rows are the 300 scanned rows, as a GROUP BY over the same
    // columns counts them; the damped product of the distinct counts would
    // reach the cap of 0.9 x 1000 rows
    Arguments arguments;
    for (unsigned table = 0; table < 2; ++table) {
        auto* scan = new TestScan(table, 2, 1000);
        // Both columns of a scan share one source, which marks them as coming from the same table;
        // the second argument gets a source of its own.
        auto source = make_shared<EstimateSource>();
        source->tableRows = 1000;
        scan->columns[0]->estimate = makeKeyEstimate(source);
        scan->columns[1]->estimate = makeDistinctEstimate(source, 10);
        // Carries the 300 scanned rows that bound the groups: a key already differs in each row,
        // so adding a column with 10 distinct values can't make more groups than rows.
        for (unsigned column = 0; column < 2; ++column) scan->columns[column]->estimate->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{column, 1000, 300});
        arguments.push_back(argumentReading(scan, {scan->column(0), scan->column(1)}));
    }
    Columns columns;
    for (unsigned column = 0; column < 2; ++column) columns.emplace_back(nullptr, make_unique<IU>(integerType, "o"), Collation{});
    SetOperation op(std::move(arguments), std::move(columns), Op::Union);
    OptimizerOptions options;
    // The two arguments add up to 600, where the cap alone would allow 2 x 900 = 1800.
    EXPECT_DOUBLE_EQ(op.estimateCardinality(options), 300 + 300);
}
//---------------------------------------------------------------------------
TEST(SetOperation, ColumnEstimates) {
    // Two arguments with one column each; the argument columns' estimates per case
    auto unknown = [] { return makeUnknownEstimate(); };
    // Returns a factory, not an estimate, so that each argument column gets an object of its own;
    // only the distinct count varies between the cases.
    auto skew = [](double distinct) { return [distinct] { return shared_ptr<ColumnEstimate>(make_shared<SkewNormalEstimate>(10.0, 2.0, 0.0, distinct)); }; };
    struct Case {
        const char* name;
        Op operation;
        function<shared_ptr<ColumnEstimate>()> first, second;
        ColumnEstimate::Kind kind;
        double distinct;
    };
    // An unknown column counts as 100 distinct values whatever its rows: 7 + 100 = 107, although
    // that scan has 50 rows. Unions add the counts, so 30 + 20 = 50, and a constant adds 1 to make
    // 31. The skew-normal form survives a union with an unknown or another skew-normal column;
    // with a constant, or in an intersection, a plain distinct count is left, there min(30, 50) =
    // 30. Except subtracts, 100 - 5 = 95.
    const Case cases[] = {
        {"union all without information", Op::UnionAll, unknown, unknown, ColumnEstimate::Kind::Unknown, 100},
        // The mixture of the skew-normal part alone, with both distinct counts
        {"union all of unknown and skew-normal", Op::UnionAll, unknown, skew(30), ColumnEstimate::Kind::SkewNormal, 100 + 30},
        {"union of two skew-normal", Op::Union, skew(30), skew(20), ColumnEstimate::Kind::SkewNormal, 50},
        {"union all of skew-normal and constant", Op::UnionAll, skew(30), [] { return makeConstantEstimate(Value::makeBool(typeword::make(SqlTypeId::Bool), true)); }, ColumnEstimate::Kind::Distinct, 31},
        {"union all of distinct counts", Op::UnionAll, [] { return makeDistinctEstimate(7); }, unknown, ColumnEstimate::Kind::Distinct, 107},
        {"intersect of skew-normal takes the smallest distinct count", Op::Intersect, skew(30), skew(50), ColumnEstimate::Kind::Distinct, 30},
        {"intersect without information", Op::IntersectAll, unknown, unknown, ColumnEstimate::Kind::Unknown, 100},
        {"except follows the except rule", Op::Except, [] { return makeDistinctEstimate(100); }, [] { return makeDistinctEstimate(5); }, ColumnEstimate::Kind::Distinct, 95},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* x = new TestScan(1, 1, 100);
        auto* y = new TestScan(2, 1, 50);
        x->columns[0]->estimate = c.first();
        y->columns[0]->estimate = c.second();
        OperatorPtr root(makeSet(c.operation, {x, y}));
        IU* output = static_cast<SetOperation&>(*root).getColumns()[0].iu.get();
        OptimizerOptions options;
        root->estimateCardinality(options);
        ASSERT_TRUE(output->estimate);
        // The output column gets an estimate object of its own, even where nothing is known, and
        // doesn't share the first input's.
        EXPECT_NE(output->estimate, x->columns[0]->estimate);
        EXPECT_EQ(output->estimate->kind(), c.kind);
        EXPECT_DOUBLE_EQ(output->estimate->distinctCount(), c.distinct);

        // A second call keeps the stored figures
        auto estimate = output->estimate;
        double cardinality = root->getCardinality();
        EXPECT_EQ(root->estimateCardinality(options), cardinality);
        // The local copy keeps the first object alive, so a newly made one could not take over its
        // address and pass this check by chance.
        EXPECT_EQ(output->estimate, estimate);
    }
}
//---------------------------------------------------------------------------
TEST(SetOperation, RewriteAddsAColumnPerOuterIU) {
    // union(select(X: a = x and b = y), Z) below a dependent join providing x
    // and y; the select's argument finds a and b, Z joins the domain
    auto* outer = new TestScan(9, 2);
    IU* x = outer->column(0);
    IU* y = outer->column(1);
    auto* scanX = scanOf(1, 2);
    IU* a = scanX->column(0);
    IU* b = scanX->column(1);
    ExpressionPtr ax(nullptr, make_unique<ComparisonExpression>(ref(a), ref(x), ComparisonMode::Equal));
    ExpressionPtr by(nullptr, make_unique<ComparisonExpression>(ref(b), ref(y), ComparisonMode::Equal));
    // Both equalities reach outside the argument: x and y come from the join's left side and
    // aren't delivered by the scan below.
    auto* select = new Select(OperatorPtr(scanX), makeAnd(ax, by).release());
    TestScan* z = scanOf(3, 2);
    Arguments arguments;
    // a and b are already read as columns 0 and 1; after the rewrite they are read a second time
    // as columns 2 and 3.
    arguments.push_back(argumentReading(select, {a, b}));
    arguments.push_back(argumentReading(z, producedIUs(z)));
    auto* op = new SetOperation(std::move(arguments), columnsLike(z), Op::Union);
    OperatorPtr root(makeJoin(outer, op, makeBoolConstant(true), JoinType::Inner));
    IUSet required(&x, 1);
    required.insert(y);
    UnnestingContext context(root.get(), nullptr, required);
    IUEquivalence equivalence(&context);
    vector<Operator*> pinned{select};
    // Each argument is rewritten on its own. In the first, a = x and b = y hold, so a and b can
    // stand in for x and y. That isn't true of rows coming from z, so the finding must not leave
    // the argument. Above the operator, x and y are read from its two new columns instead.
    Operator::rewriteIUsGuarded(equivalence, *root->getInputSlot(1), pinned);

    EXPECT_TRUE(pinned.empty());
    ASSERT_EQ(op->getColumns().size(), 4u);
    for (unsigned index = 2; index < 4; ++index) {
        IU* column = op->getColumns()[index].iu.get();
        IU* outerIU = (index == 2) ? x : y;
        SCOPED_TRACE(outerIU->name);
        EXPECT_EQ(column->type, outerIU->type);
        EXPECT_EQ(column->name, "");
        EXPECT_EQ(column->producer, op);
        EXPECT_EQ(op->getColumns()[index].collation, Collation{});
        EXPECT_EQ(equivalence.substitute(outerIU), column);
        for (auto& argument : op->getArguments()) {
            ASSERT_EQ(argument.columns.size(), 4u);
            EXPECT_EQ(argument.columns[index]->getOperator(), op);
        }
    }
    // The first argument feeds the equal IUs it found, the second the domain scan's columns
    EXPECT_EQ(iuOf(op->getArguments()[0].columns[2]), a);
    EXPECT_EQ(iuOf(op->getArguments()[0].columns[3]), b);
    // No join was put in place of the select, since its own columns already supply the values of x
    // and y.
    EXPECT_EQ(op->getInput(0), select);
    Operator* second = op->getInput(1);
    // Nothing in z is known to equal x or y, so this argument's input becomes a join with the
    // domain scan on its left, and that scan's columns feed the new slots.
    ASSERT_EQ(second->getKind(), OperatorKind::Join);
    for (unsigned index = 2; index < 4; ++index) EXPECT_EQ(iuOf(op->getArguments()[1].columns[index])->producer, second->getInput(0));
    // Substitutes stay inside each argument: the equivalence above learned nothing from the select
    EXPECT_EQ(equivalence.findRepresentative(a, false), nullptr);
}
//---------------------------------------------------------------------------
TEST(SetOperation, PlanJsonRoundTrip) {
    TestScanScope readable;
    auto* x = new TestScan(1, 2);
    auto* y = new TestScan(2, 2);
    Columns columns = columnsLike(x);
    // Only the second column gets a collation, so the text has to show one empty and one named
    // "collate" member.
    columns[1].collation = parseCollationName("de_CI");
    OperatorPtr root(new SetOperation(argumentsOver({x, y}), std::move(columns), Op::IntersectAll));
    string text = writePlan(*root);
    EXPECT_NE(text.find("\"operation\":\"intersectall\""), string::npos) << text;
    EXPECT_NE(text.find("\"collate\":\"\""), string::npos) << text;
    EXPECT_NE(text.find("\"collate\":\"de_CI\""), string::npos) << text;

    OperatorPtr copy = readPlanText(text);
    expectStableRoundTrip(*copy);
    auto& read = static_cast<SetOperation&>(*copy);
    EXPECT_EQ(read.getOperation(), Op::IntersectAll);
    expectArgumentsReadTheirInputs(read);
    for (auto& column : read.getColumns()) EXPECT_EQ(column.iu->producer, &read);
    EXPECT_EQ(read.getColumns()[1].collation, parseCollationName("de_CI"));

    // The copy equals the original; the mapping pairs the copy's IUs with the original's
    auto mapping = compareOperatorTrees(root.get(), copy.get());
    ASSERT_TRUE(mapping);
    auto& original = static_cast<SetOperation&>(*root);
    EXPECT_EQ(mapping->map(read.getColumns()[1].iu.get()), original.getColumns()[1].iu.get());
    EXPECT_EQ(mapping->map(static_cast<TestScan&>(*read.getInput(1)).column(0)), y->column(0));
}
//---------------------------------------------------------------------------
TEST(SetOperation, PlanJsonReadingRules) {
    TestScanScope readable;
    OperatorPtr root(makeSet(Op::Union, {new TestScan(1, 1), new TestScan(2, 1)}));
    string text = writePlan(*root);
    // Replaces the first occurrence. A pattern that isn't found is reported, as otherwise a change
    // in the written format would leave the text whole and the reading rule would go untested.
    auto replaced = [&](const string& from, const string& to) {
        string result = text;
        size_t position = result.find(from);
        // A fatal assertion can't be used in a function that returns a value, so the position is
        // tested once more before the replacement.
        EXPECT_NE(position, string::npos) << from;
        if (position != string::npos) result.replace(position, from.size(), to);
        return result;
    };
    auto read = [](const string& plan) { return readPlanText(plan); };

    // An output column without "collate" has none
    OperatorPtr withoutCollate = read(replaced(", \"collate\":\"\"", ""));
    // The pattern took the comma away along with the member, which keeps the JSON valid; a missing
    // collation then reads like an empty one.
    EXPECT_EQ(static_cast<SetOperation&>(*withoutCollate).getColumns()[0].collation, Collation{});
    // "operation" is required and must name an operation
    EXPECT_NE(errorOf([&] { read(replaced("\"operation\":\"union\"", "\"other\":\"union\"")); }), "");
    // The member is present here but names no known operation, so the check asks for that
    // particular message and not just for some error.
    EXPECT_NE(errorOf([&] { read(replaced("\"operation\":\"union\"", "\"operation\":\"merge\"")); }).find("unknown enum value"), string::npos);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Generates the steps of a grouping operator through the aggregation logic, runs them on real
 * state rows in memory and checks the results. AggregationRun builds the logic from value types
 * and specs, runStep evaluates one generated step, and aggregate chains steps as two workers
 * would, combining partial rows into a final one. A row must be initialised, from a tuple, from
 * another state or as empty, before it is updated, merged into or read. The random test compares
 * against a plain recomputation in long double, while the others use worked numbers or inspect the
 * sets, components and result nodes of the logic.
 */
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace aggregationlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord intType = typeword::make(SqlTypeId::Integer, 0, 0, true);
// The last argument makes these types nullable. A test that needs a value that cannot be NULL
// builds its type without it.
constexpr TypeWord smallIntType = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt, 0, 0, true);
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double, 0, 0, true);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool, 0, 0, true);
using Op = talvo::AggregateFunction;
//---------------------------------------------------------------------------
/// One aggregate of a test operator
struct AggregateSpec {
    /// The function
    Op op;
    /// The first and second argument's value index
    uint32_t arg = 0, arg2 = 0;
    /// DISTINCT?
    bool distinct = false;
};
//---------------------------------------------------------------------------
/// A grouping operator compiled piecewise: every step (initialise a state
/// row from a tuple, update, merge, finalise) is generated through the
/// aggregation logic and run on the VM against state rows in this process
class AggregationRun {
    public:
    /// The types of the operator's values
    vector<TypeWord> valueTypes;
    /// The aggregates
    vector<Aggregate> aggregates;
    /// The logic
    AggregationLogic logic;

    /// Constructor; builds the logic
    AggregationRun(vector<TypeWord> types, const vector<AggregateSpec>& specs, bool groupsMayBeEmpty) : valueTypes(std::move(types)) {
        // The parameter types has been moved from at this point, so the body reads the member
        // valueTypes instead.
        for (auto& spec : specs) {
            Aggregate aggregate;
            aggregate.op = spec.op;
            aggregate.arg = spec.arg;
            aggregate.arg2 = spec.arg2;
            aggregate.distinct = spec.distinct;
            // Both types are looked up even for functions with fewer arguments. An unused arg2 is
            // 0, which is a valid index as long as there is at least one value type, and the arity
            // passed below tells how many of the two count.
            TypeWord argTypes[2] = {valueTypes[spec.arg], valueTypes[spec.arg2]};
            TypeWord resultType = aggregateResultType(spec.op, argTypes, aggregateFunctionArity(spec.op), groupsMayBeEmpty);
            // The type stored in this IU is what runStep later declares as the result type of the
            // aggregate.
            aggregate.iu = make_unique<IU>(resultType, "a");
            aggregates.push_back(std::move(aggregate));
        }
        // Comes after the loop because the logic is given a plain pointer and a count, so the
        // aggregates have to be complete by now.
        logic.buildWithTypes(nullptr, 0, valueTypes.data(), static_cast<uint32_t>(valueTypes.size()), groupsMayBeEmpty, aggregates.data(), static_cast<uint32_t>(aggregates.size()));
    }

    /// A state row
    vector<uint64_t> newRow() const { return vector<uint64_t>(logic.getStateSize() / 8 + 2, 0xA5A5A5A5A5A5A5A5ull); }

    /// The steps
    enum class Step { Initialize, Update, InitializeEmpty, CopyState, Merge, Result, EmptyResult, ResultTimes };
    /// One step's parameters for the emitter
    struct StepRun {
        // Gives the static emitter access to the logic and the value types.
        const AggregationRun* run;
        Step step;
        // Index of the aggregate whose result is wanted; it matters for the result steps only.
        uint32_t output;
        // Read by ResultTimes only; the other steps ignore it.
        uint64_t multiplicity;
    };

    /// Runs a step over a row (and a tuple or a source row)
    Value runStep(Step step, uint64_t* row, const vector<Value>& tuple, uint64_t* source = nullptr, uint32_t output = 0, uint64_t multiplicity = 1) const {
        // The argument order is a contract with emitStep: the row address, the source address,
        // then one value for each value type.
        vector<Value> arguments;
        // Addresses travel as BigInt values, and emitStep turns them back into pointers. The rows
        // must therefore stay allocated and unmoved until the evaluation returns.
        arguments.push_back(Value::makeInt64(typeword::make(SqlTypeId::BigInt), static_cast<int64_t>(reinterpret_cast<uintptr_t>(row))));
        arguments.push_back(Value::makeInt64(typeword::make(SqlTypeId::BigInt), static_cast<int64_t>(reinterpret_cast<uintptr_t>(source))));
        // Values the tuple does not have are filled with NULLs, so steps that read no tuple can be
        // called with {} and the argument count still matches valueTypes.
        for (uint32_t index = 0; index < valueTypes.size(); ++index) arguments.push_back(index < tuple.size() ? tuple[index] : Value::makeNull(valueTypes[index]));
        StepRun stepRun{this, step, output, multiplicity};
        // Result steps yield a value of the aggregate's own type. The others work through their
        // effect on the row and just hand back its address as a BigInt.
        bool result = step == Step::Result || step == Step::EmptyResult || step == Step::ResultTimes;
        TypeWord resultType = result ? aggregates[output].iu->type : typeword::make(SqlTypeId::BigInt);
        // stepRun lives on this stack frame and is passed by address, so it is valid for the
        // duration of this call only.
        return evaluateValueOperation(resultType, static_cast<uint32_t>(arguments.size()), arguments.data(), &emitStep, &stepRun, 0);
    }

    private:
    /// The emitter of one step
    static void emitStep(void* state, SQLValue* arguments, SQLValue& output) {
        auto& stepRun = *static_cast<StepRun*>(state);
        const AggregationLogic& logic = stepRun.run->logic;
        CodeGen& codegen = *output.codegen;
        // Reads the 64-bit integer as unsigned and makes it a byte pointer with offset 0, undoing
        // the cast done in runStep.
        auto pointer = [&](const SQLValue& value) { return IRBytePtr(&codegen, IRPtr::fromUInt64(IRUInt64(&codegen, value.value)).id, 0); };
        IRBytePtr row = pointer(arguments[0]), source = pointer(arguments[1]);
        // Skips the row and source addresses, so that values[i] matches valueTypes[i].
        const SQLValue* values = arguments + 2;
        uint32_t count = static_cast<uint32_t>(stepRun.run->valueTypes.size());
        // The default output, for steps that leave results empty; result steps replace it at the
        // end.
        output = arguments[0];
        vector<SQLValue> results;
        switch (stepRun.step) {
            case Step::Initialize: logic.initializeStatesFromInput(row, values, count); break;
            case Step::Update: logic.updateStates(row, values, count); break;
            case Step::InitializeEmpty: logic.initializeEmptyStates(row); break;
            case Step::CopyState: logic.initializeStatesFromState(row, source); break;
            case Step::Merge: logic.mergeStates(row, source); break;
            case Step::Result: computeAggregateResults(logic, row, results); break;
            // Takes no row: the results of a group without input are generated without reading any
            // state.
            case Step::EmptyResult: computeEmptyAggregateResults(logic, codegen, results); break;
            case Step::ResultTimes: {
                // One flag for each component of the logic, all of them set.
                vector<bool> all(logic.getComponents().size(), true);
                computeAggregateResultsWithMultiplicity(logic, row, IRUInt64(codegen, stepRun.multiplicity), all, results);
                break;
            }
        }
        // The result functions fill one entry per aggregate, and just the requested one becomes
        // the output. Reading all aggregates of a row therefore takes one runStep call each.
        if (!results.empty()) output = results[stepRun.output];
    }

    public:
    /// Aggregates the tuples as two workers would: each half into a partial
    /// row, the first copied into the final row, the second merged into it
    vector<uint64_t> aggregate(const vector<vector<Value>>& tuples, size_t split) const {
        // newRow allocates the state size in whole words plus two more, so 20 bytes of state get
        // 20 / 8 + 2 = 4 words, or 32 bytes. The fill pattern is not a valid initial state, so
        // each row has to go through an initialising step first.
        vector<uint64_t> partials[2] = {newRow(), newRow()};
        bool used[2] = {false, false};
        for (size_t index = 0; index < tuples.size(); ++index) {
            // The split may run from 0 to the number of tuples. At 0 the first partial stays
            // unused, at the full size the second does.
            size_t part = index < split ? 0 : 1;
            // The first tuple of a part initialises the row and later ones update it. Updating
            // first would read the fill pattern as state.
            runStep(used[part] ? Step::Update : Step::Initialize, partials[part].data(), tuples[index]);
            used[part] = true;
        }
        vector<uint64_t> row = newRow();
        // Without a first partial the row becomes an empty state, which is the final answer when
        // there are no tuples at all.
        if (used[0])
            runStep(Step::CopyState, row.data(), {}, partials[0].data());
        else
            runStep(Step::InitializeEmpty, row.data(), {});
        // If only the second partial was used, its copy replaces the empty state written above
        // instead of being merged into it. An unused partial is never read, as it still holds the
        // fill pattern.
        if (used[1]) runStep(used[0] ? Step::Merge : Step::CopyState, row.data(), {}, partials[1].data());
        return row;
    }
    /// The result of aggregate output over a state row
    Value result(vector<uint64_t>& row, uint32_t output) const { return runStep(Step::Result, row.data(), {}, nullptr, output); }
};
//---------------------------------------------------------------------------
/// A numeric, integer or double result as a long double
long double numberOf(const Value& value) {
    // Compares the type id alone, so nullable and non-nullable doubles both match.
    if (typeword::id(value.type) == static_cast<uint8_t>(SqlTypeId::Double)) return value.getDouble();
    // Integers and numerics share the route through their text. The value must be a number and not
    // NULL, as stold throws on text it cannot parse.
    return stold(value.toText());
}
//---------------------------------------------------------------------------
/// The reference of an aggregate over the group's tuples; nullopt for NULL
struct Reference {
    // At most one of the two members is set, and neither means that NULL is expected.
    optional<long double> number;
    optional<string> text;
};
//---------------------------------------------------------------------------
/// Computes the reference result of one aggregate in long double
Reference referenceOf(const AggregateSpec& spec, const vector<vector<Value>>& tuples) {
    if (spec.op == Op::Any) {
        // any takes NULLs: the first tuple's value
        if (tuples.empty() || tuples.front()[spec.arg].isNull) return {};
        // Goes through numberOf, so the argument of any has to be numeric here, as value 1 of the
        // random test is.
        return {numberOf(tuples.front()[spec.arg]), {}};
    }
    // The first argument is y and the second is x, the order in which the SQL regression functions
    // take them.
    vector<long double> y, x;
    vector<string> texts;
    long double rows = 0;
    for (auto& tuple : tuples) {
        // Counted before the NULL check, since count(*) includes tuples whose arguments are NULL.
        ++rows;
        const Value& a = tuple[spec.arg];
        const Value& b = tuple[spec.arg2];
        // A pair counts only if both sides are present. string_agg is the exception: a NULL
        // delimiter does not drop the text.
        if (a.isNull || (aggregateFunctionArity(spec.op) == 2 && spec.op != Op::StringAgg && b.isNull)) continue;
        if (spec.op == Op::StringAgg) {
            // Each text brings its own delimiter in front, except the first one, whose delimiter
            // is dropped. The pairs (a, ","), (b, NULL), (c, "--") are stored as "a", "b", "--c"
            // and join to "ab--c".
            texts.push_back((texts.empty() || b.isNull ? "" : b.text) + a.text);
            continue;
        }
        y.push_back(numberOf(a));
        if (aggregateFunctionArity(spec.op) == 2) x.push_back(numberOf(b));
    }
    long double n = static_cast<long double>(y.size());
    auto sum = [](const vector<long double>& v) { long double s = 0; for (auto e : v) s += e; return s; };
    // Divides by the size, so it is called only once y is known not to be empty. For two-argument
    // functions x has as many entries as y.
    auto mean = [&](const vector<long double>& v) { return sum(v) / v.size(); };
    // Takes two passes, the means first and then the products of the deviations. Passing the same
    // vector twice gives the sum of squared deviations: {1, 3} has mean 2 and gives 1 + 1 = 2.
    auto comoment = [&](const vector<long double>& a, const vector<long double>& b) {
        long double ma = mean(a), mb = mean(b), c = 0;
        for (size_t i = 0; i < a.size(); ++i) c += (a[i] - ma) * (b[i] - mb);
        return c;
    };
    Reference none;
    // These cases come before the test for an empty y: counts give 0 rather than NULL for no
    // input, and string_agg collects into texts and never fills y.
    switch (spec.op) {
        case Op::CountStar: return {rows, {}};
        case Op::Count: return {n, {}};
        case Op::RegrCount: return {n, {}};
        case Op::StringAgg: {
            if (texts.empty()) return none;
            string joined;
            for (auto& t : texts) joined += t;
            return {{}, joined};
        }
        default: break;
    }
    if (y.empty()) return none;
    switch (spec.op) {
        case Op::Sum: return {sum(y), {}};
        case Op::Avg: return {mean(y), {}};
        case Op::Min: return {*min_element(y.begin(), y.end()), {}};
        case Op::Max: return {*max_element(y.begin(), y.end()), {}};
        case Op::Any: return {y.front(), {}};
        case Op::BitAnd: {
            // All bits set is the neutral start for AND; starting from 0 would make each result 0.
            int64_t r = -1;
            for (auto v : y) r &= static_cast<int64_t>(v);
            return {static_cast<long double>(r), {}};
        }
        case Op::BitOr: {
            int64_t r = 0;
            for (auto v : y) r |= static_cast<int64_t>(v);
            return {static_cast<long double>(r), {}};
        }
        case Op::VarPop: return {comoment(y, y) / n, {}};
        // The sample forms divide by n - 1, so a single value gives NULL where the population form
        // gives 0.
        case Op::VarSamp: return n > 1 ? Reference{comoment(y, y) / (n - 1), {}} : none;
        case Op::StddevPop: return {sqrtl(comoment(y, y) / n), {}};
        case Op::StddevSamp: return n > 1 ? Reference{sqrtl(comoment(y, y) / (n - 1)), {}} : none;
        case Op::CovarPop: return {comoment(y, x) / n, {}};
        case Op::CovarSamp: return n > 1 ? Reference{comoment(y, x) / (n - 1), {}} : none;
        case Op::RegrAvgX: return {mean(x), {}};
        case Op::RegrAvgY: return {mean(y), {}};
        case Op::RegrSXX: return {comoment(x, x), {}};
        case Op::RegrSXY: return {comoment(y, x), {}};
        // If all x are equal there is no slope, and the division would be by 0.
        case Op::RegrSlope: return comoment(x, x) == 0 ? none : Reference{comoment(y, x) / comoment(x, x), {}};
        case Op::RegrIntercept: return comoment(x, x) == 0 ? none : Reference{mean(y) - mean(x) * comoment(y, x) / comoment(x, x), {}};
        case Op::RegrR2: {
            // The test of x has to come first: with both sides constant the result is NULL, not 1.
            if (comoment(x, x) == 0) return none;
            // A constant y over varying x is fitted perfectly by a horizontal line, and the
            // division below would be 0 / 0.
            if (comoment(y, y) == 0) return {1.0L, {}};
            long double r = comoment(y, x) / sqrtl(comoment(x, x) * comoment(y, y));
            return {r * r, {}};
        }
        default: return none;
    }
}
//---------------------------------------------------------------------------
/// Expects a result to match its reference
void expectResult(const Value& value, const Reference& reference, const string& what) {
    if (!reference.number && !reference.text) {
        EXPECT_TRUE(value.isNull) << what << ": expected NULL, got " << value.toText();
        return;
    }
    // A failed ASSERT leaves only this helper, before the NULL is read as a number; the calling
    // test goes on with its next output.
    ASSERT_FALSE(value.isNull) << what << ": unexpected NULL";
    if (reference.text) {
        EXPECT_EQ(value.text, *reference.text) << what;
        return;
    }
    long double got = numberOf(value), expected = *reference.number;
    // Relative for large results and absolute for small ones: an expected 2000 allows 2e-6, an
    // expected 0.01 allows 1e-9.
    long double tolerance = 1e-9L * max<long double>(1, fabsl(expected));
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(expected), static_cast<double>(tolerance)) << what;
}
//---------------------------------------------------------------------------
/// The name of a function for messages
string nameOf(Op op) { return aggregateFunctionName(static_cast<uint32_t>(op)); }
//---------------------------------------------------------------------------
class AggregationLogicTest : public ::testing::Test {
    protected:
    /// Run-time temporaries live while the test runs
    Transaction transaction{nullptr};
    // Declared after the transaction, so it is set up later and torn down first, and never refers
    // to a destroyed transaction.
    TransactionContextScope scope{&transaction};
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, EveryAggregateMatchesReferenceOverRandomGroups) {
    // Values: 0 integer, 1 double, 2 double, 3 text, 4 text (delimiter), 5 bigint; all nullable
    vector<TypeWord> types = {intType, doubleType, doubleType, textType, textType, bigIntType};
    // The position in this list is the output number used in the loop below and in the failure
    // messages.
    vector<AggregateSpec> specs = {
        {Op::CountStar}, {Op::Count, 0}, {Op::Sum, 0}, {Op::Avg, 0}, {Op::Min, 0}, {Op::Max, 0}, {Op::BitAnd, 0}, {Op::BitOr, 0}, {Op::Any, 1},
        {Op::Sum, 1}, {Op::Avg, 1}, {Op::Min, 1}, {Op::Max, 1}, {Op::VarPop, 1}, {Op::VarSamp, 1}, {Op::StddevPop, 1}, {Op::StddevSamp, 1},
        {Op::CovarPop, 1, 2}, {Op::CovarSamp, 1, 2}, {Op::RegrAvgX, 1, 2}, {Op::RegrAvgY, 1, 2}, {Op::RegrCount, 1, 2}, {Op::RegrSXX, 1, 2},
        {Op::RegrSXY, 1, 2}, {Op::RegrSlope, 1, 2}, {Op::RegrIntercept, 1, 2}, {Op::RegrR2, 1, 2}, {Op::StringAgg, 3, 4}, {Op::Avg, 5}, {Op::Count, 5},
        {Op::VarSamp, 0}};
    for (bool groupsMayBeEmpty : {false, true}) {
        AggregationRun run(types, specs, groupsMayBeEmpty);
        // The fixed seeds 42 and 43 give the same tuples on each run of a build, so a failure can
        // be repeated.
        mt19937 random(42 + groupsMayBeEmpty);
        for (uint32_t group = 0; group < 6; ++group) {
            // Group 0 has only NULL arguments, group 1 a single tuple
            size_t size = group == 1 ? 1 : 2 + random() % 7;
            vector<vector<Value>> tuples;
            for (size_t index = 0; index < size; ++index) {
                bool allNull = group == 0;
                // Outside group 0 about one value in five turns NULL. The delimiter does not pass
                // through here: it is NULL about one time in three, in group 0 as well.
                auto maybeNull = [&](Value value, TypeWord type) { return (allNull || random() % 5 == 0) ? Value::makeNull(type) : value; };
                // The doubles are multiples of 1/8 and 1/4, which binary represents exactly, so
                // the inputs add no rounding of their own. Bigints stay within a million either
                // way, which keeps the sums of at most eight tuples far from overflow.
                tuples.push_back({maybeNull(Value::makeInt32(intType, static_cast<int32_t>(random() % 2001) - 1000), intType),
                                  maybeNull(Value::makeDouble(doubleType, (static_cast<int32_t>(random() % 20001) - 10000) / 8.0), doubleType),
                                  maybeNull(Value::makeDouble(doubleType, (static_cast<int32_t>(random() % 2001) - 1000) / 4.0), doubleType),
                                  maybeNull(Value::makeText(textType, string(1 + random() % 3, static_cast<char>('a' + random() % 26))), textType),
                                  random() % 3 == 0 ? Value::makeNull(textType) : Value::makeText(textType, random() % 2 ? "," : "--"),
                                  maybeNull(Value::makeInt64(bigIntType, static_cast<int64_t>(random() % 2000001) - 1000000), bigIntType)});
            }
            // The modulus is size + 1, so both ends are possible and either partial can stay
            // unused.
            auto row = run.aggregate(tuples, random() % (size + 1));
            for (uint32_t output = 0; output < specs.size(); ++output)
                expectResult(run.result(row, output), referenceOf(specs[output], tuples), nameOf(specs[output].op) + " #" + to_string(output) + " group " + to_string(group) + (groupsMayBeEmpty ? " (nullable states)" : ""));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, GroupsWithoutInputGiveZeroCountsAndNulls) {
    vector<TypeWord> types = {intType, doubleType, textType, textType};
    // The two counts have to stay in front, because the check below takes outputs 0 and 1 as those
    // that give 0 instead of NULL.
    vector<AggregateSpec> specs = {{Op::CountStar}, {Op::Count, 0}, {Op::Sum, 0}, {Op::Avg, 0}, {Op::Min, 2}, {Op::VarSamp, 1}, {Op::RegrR2, 1, 1}, {Op::StringAgg, 2, 3}, {Op::BitOr, 0}};
    AggregationRun run(types, specs, true);
    auto row = run.newRow();
    run.runStep(AggregationRun::Step::InitializeEmpty, row.data(), {});
    for (uint32_t output = 0; output < specs.size(); ++output) {
        Value fromRow = run.result(row, output);
        // The row is passed along but not read by this step. Its result must agree with the one
        // read from the initialised empty row.
        Value empty = run.runStep(AggregationRun::Step::EmptyResult, row.data(), {}, nullptr, output);
        bool isCount = output < 2;
        for (const Value* value : {&fromRow, &empty}) {
            EXPECT_EQ(value->isNull, !isCount) << nameOf(specs[output].op);
            if (isCount) {
                EXPECT_EQ(value->getInt64(), 0) << nameOf(specs[output].op);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, AverageOfIntegersDoesNotOverflowItsArgumentType) {
    // avg sums in a wider type than its argument, as sum itself does not
    struct Case {
        TypeWord type;
        Value value;
        const char* average;
    };
    // Each value fits its type but three of them do not: 96000 exceeds 32767, 6000000000 exceeds
    // 2147483647, and 12 * 10^18 exceeds about 9.22 * 10^18.
    const Case cases[] = {
        {smallIntType, Value::makeInt16(smallIntType, 32000), "32000"},
        {intType, Value::makeInt32(intType, 2'000'000'000), "2000000000"},
        {bigIntType, Value::makeInt64(bigIntType, 4'000'000'000'000'000'000), "4000000000000000000"},
    };
    for (auto& c : cases) {
        vector<vector<Value>> tuples(3, vector<Value>{c.value});
        AggregationRun run({c.type}, {{Op::Avg, 0}}, false);
        // Two tuples go to the first partial and one to the second, so the wide sum has to survive
        // updating, copying and merging.
        auto row = run.aggregate(tuples, 2);
        Value average = run.result(row, 0);
        EXPECT_EQ(stold(average.toText()), stold(c.average)) << average.toText();
        // sum keeps the argument's type: three of these values overflow it,
        // at the latest when the total is brought back to that type
        AggregationRun sum({c.type}, {{Op::Sum, 0}}, false);
        // Covers both calls, since the overflow may surface while aggregating or only when the
        // result is read.
        try {
            auto sumRow = sum.aggregate(tuples, 2);
            sum.result(sumRow, 0);
            ADD_FAILURE() << "sum did not overflow for " << c.average;
        } catch (const RuntimeException& e) {
            // The SQLSTATE for a numeric value out of range.
            EXPECT_EQ(e.sqlState(), "22003");
        }
    }
    // The average keeps its fraction
    for (TypeWord type : {smallIntType, intType, bigIntType}) {
        AggregationRun run({type}, {{Op::Avg, 0}}, false);
        // Gives (1 + 2) / 2 = 1.5. Integer division would give 1, and so would counting the NULL
        // in the divisor. The bigint cast lets one line serve all three types.
        auto row = run.aggregate({{Value::makeInt64(bigIntType, 1).castTo(type)}, {Value::makeInt64(bigIntType, 2).castTo(type)}, {Value::makeNull(type)}}, 1);
        EXPECT_EQ(stold(run.result(row, 0).toText()), 1.5L) << typeword::id(type);
    }
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, VarianceOfLargeCloseValuesIsExact) {
    AggregationRun run({doubleType, doubleType}, {{Op::VarSamp, 0}, {Op::VarPop, 0}, {Op::StddevSamp, 0}, {Op::CovarSamp, 0, 1}, {Op::RegrSlope, 0, 1}}, false);
    vector<vector<Value>> tuples;
    // The offsets have mean 2 and squared deviations 1, 0, 1, 0, so y gives 2 / 3 as sample and 2
    // / 4 as population variance. The deviations of x are twice as large, so the products add up
    // to 4, the covariance is 4 / 3 and the slope is 4 / 8.
    for (double offset : {1.0, 2.0, 3.0, 2.0}) tuples.push_back({Value::makeDouble(doubleType, 1e9 + offset), Value::makeDouble(doubleType, 1e12 + 2 * offset)});
    // One worker: exact; merged partial states: within the rounding of their means
    // (sums of squares would lose every digit here)
    for (size_t split : {0, 1, 2, 4}) {
        auto row = run.aggregate(tuples, split);
        // Splits 0 and 4 put all tuples into one partial, so no merge takes place and the tight
        // bound applies.
        double tolerance = (split == 0 || split == 4) ? 1e-15 : 1e-4;
        EXPECT_NEAR(run.result(row, 0).getDouble(), 2.0 / 3.0, tolerance * 2.0 / 3.0) << split;
        EXPECT_NEAR(run.result(row, 1).getDouble(), 0.5, tolerance * 0.5) << split;
        EXPECT_NEAR(run.result(row, 2).getDouble(), sqrt(2.0 / 3.0), tolerance) << split;
        EXPECT_NEAR(run.result(row, 3).getDouble(), 4.0 / 3.0, tolerance * 4.0 / 3.0) << split;
        EXPECT_NEAR(run.result(row, 4).getDouble(), 0.5, tolerance * 0.5) << split;
    }
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, ConstantArgumentsGiveZeroVarianceAndNullSlope) {
    // Value 0 varies and value 1 is constant. regr_r2 appears with both argument orders because a
    // constant x gives NULL but a constant y gives 1.
    AggregationRun run({doubleType, doubleType}, {{Op::VarPop, 0}, {Op::RegrSlope, 0, 1}, {Op::RegrR2, 0, 1}, {Op::RegrR2, 1, 0}, {Op::VarSamp, 0}}, false);
    vector<vector<Value>> tuples;
    for (double y : {1.5, 2.5, 4.0}) tuples.push_back({Value::makeDouble(doubleType, y), Value::makeDouble(doubleType, 7.25)});
    auto row = run.aggregate(tuples, 1);
    // The sum 1.5 + 2.5 + 4.0 is 8, over three tuples.
    double mean = 8.0 / 3;
    EXPECT_NEAR(run.result(row, 0).getDouble(), ((1.5 - mean) * (1.5 - mean) + (2.5 - mean) * (2.5 - mean) + (4.0 - mean) * (4.0 - mean)) / 3, 1e-12);
    EXPECT_TRUE(run.result(row, 1).isNull);
    EXPECT_TRUE(run.result(row, 2).isNull);
    EXPECT_DOUBLE_EQ(run.result(row, 3).getDouble(), 1.0);
    // One tuple: the population variance is 0, the sample variance NULL
    auto single = run.aggregate({tuples[0]}, 1);
    EXPECT_EQ(run.result(single, 0).getDouble(), 0.0);
    EXPECT_TRUE(run.result(single, 4).isNull);
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, MultiplicityRepeatsDuplicateSensitiveStates) {
    vector<TypeWord> types = {intType, doubleType, textType, textType};
    vector<AggregateSpec> specs = {{Op::CountStar}, {Op::Count, 0}, {Op::Sum, 0}, {Op::Min, 0}, {Op::VarPop, 1}, {Op::StringAgg, 2, 3}, {Op::Avg, 1}};
    AggregationRun run(types, specs, false);
    // The second tuple has a NULL integer, so count and sum of value 0 see one tuple while
    // count(*) sees two.
    vector<vector<Value>> tuples = {{Value::makeInt32(intType, 4), Value::makeDouble(doubleType, 1.0), Value::makeText(textType, "x"), Value::makeText(textType, ",")},
                                    {Value::makeNull(intType), Value::makeDouble(doubleType, 3.0), Value::makeText(textType, "y"), Value::makeText(textType, ",")}};
    auto row = run.aggregate(tuples, 1);
    // Reads the row as if each tuple had occurred three times. The row itself is aggregated once
    // and read again for each output.
    auto times = [&](uint32_t output) { return run.runStep(AggregationRun::Step::ResultTimes, row.data(), {}, nullptr, output, 3); };
    EXPECT_EQ(times(0).getInt64(), 6);
    EXPECT_EQ(times(1).getInt64(), 3);
    // The sum of 4 taken three times; the minimum below is not changed by repetition.
    EXPECT_EQ(times(2).getInt64(), 12);
    EXPECT_EQ(times(3).getInt64(), 4);
    // Three copies of {1, 3}: the mean stays 2, every value still deviates by 1
    EXPECT_DOUBLE_EQ(times(4).getDouble(), 1.0);
    // The delimiter also goes between the copies; simply repeating "x,y" would give "x,yx,yx,y".
    EXPECT_EQ(times(5).text, "x,y,x,y,x,y");
    // Sum and count both grow threefold, 12 / 6, so the average stays the same.
    EXPECT_DOUBLE_EQ(times(6).getDouble(), 2.0);
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, SharesStatesAndSkipsNullsOncePerGroup) {
    // avg(x), count(x) and sum over bigint share the count; the variance of x reuses it
    AggregationRun run({doubleType, doubleType}, {{Op::Avg, 0}, {Op::Count, 0}, {Op::Sum, 0}, {Op::VarPop, 0}, {Op::StddevPop, 0}, {Op::CountStar}}, false);
    const auto& logic = run.logic;
    // Without DISTINCT all aggregates read the same input and share one set.
    ASSERT_EQ(logic.getSets().size(), 1u);
    EXPECT_FALSE(logic.hasDistinctSets());
    // sum, count, moment state, count(*)
    EXPECT_EQ(logic.getComponents().size(), 4u);
    // The sqrt of the population variance reuses the variance's node
    EXPECT_EQ(logic.getResultNodes()[logic.getAggregateResults()[4]].a, logic.getAggregateResults()[3]);
    // count over a value that cannot be NULL is a tuple count
    AggregationRun plain({typeword::make(SqlTypeId::Integer)}, {{Op::Count, 0}, {Op::CountStar}}, false);
    // Both aggregates therefore end up on a single component.
    EXPECT_EQ(plain.logic.getComponents().size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, DistinctAggregatesGetTheirOwnSetsAndALockByte) {
    AggregationRun run({intType, intType}, {{Op::Count, 0, 0, true}, {Op::Sum, 0, 0, true}, {Op::Count, 1, 0, true}, {Op::CountStar}}, false);
    const auto& logic = run.logic;
    // One set for the plain count(*), one for the distinct values of value 0 and one for those of
    // value 1.
    ASSERT_EQ(logic.getSets().size(), 3u);
    EXPECT_EQ(logic.getSets()[1].kind, AggregateSetKind::Distinct);
    // The distinct count and sum over value 0 share a set, with one component each.
    EXPECT_EQ(logic.getSets()[1].components.size(), 2u);
    EXPECT_TRUE(logic.hasDistinctSets());
    // The extra byte behind the laid out states is the lock byte.
    EXPECT_EQ(logic.getStateSize(), logic.getStateLayout().getTotalSize() + 1);
    // A new group clears the lock byte; distinct states start empty
    auto row = run.newRow();
    run.runStep(AggregationRun::Step::Initialize, row.data(), {Value::makeInt32(intType, 5), Value::makeInt32(intType, 6)});
    // newRow fills the row with a nonzero pattern, so a 0 here shows that the initialisation wrote
    // the byte.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(row.data())[logic.getStateLayout().getTotalSize()], 0);
    // The tuple (5, 6) counts towards count(*) alone at this step, so the distinct count is still
    // 0 and the distinct sum NULL.
    EXPECT_EQ(run.result(row, 0).getInt64(), 0);
    EXPECT_TRUE(run.result(row, 1).isNull);
    EXPECT_EQ(run.result(row, 3).getInt64(), 1);
}
//---------------------------------------------------------------------------
TEST_F(AggregationLogicTest, MinAndMaxOfTextAndBoolsAndAnyKeepsItsFirstValue) {
    vector<TypeWord> types = {textType, boolType, intType};
    AggregationRun run(types, {{Op::Min, 0}, {Op::Max, 0}, {Op::BitAnd, 1}, {Op::BitOr, 1}, {Op::Any, 2}}, false);
    vector<vector<Value>> tuples = {{Value::makeText(textType, "pear"), Value::makeBool(boolType, true), Value::makeNull(intType)},
                                    {Value::makeText(textType, "apple"), Value::makeBool(boolType, false), Value::makeInt32(intType, 7)},
                                    {Value::makeNull(textType), Value::makeNull(boolType), Value::makeInt32(intType, 8)},
                                    {Value::makeText(textType, "zucchini"), Value::makeBool(boolType, true), Value::makeInt32(intType, 9)}};
    // Split 0 runs without a merge. With split 2 the second partial begins with the NULL text and
    // bool, so its states have no value until "zucchini" and true arrive by an update, and are
    // merged after that.
    for (size_t split : {0, 2, 3}) {
        auto row = run.aggregate(tuples, split);
        EXPECT_EQ(run.result(row, 0).text, "apple") << split;
        EXPECT_EQ(run.result(row, 1).text, "zucchini") << split;
        // The bools are true, false, NULL and true: skipping the NULL, AND gives false and OR
        // gives true.
        EXPECT_EQ(run.result(row, 2).payload[0], 0) << split;
        EXPECT_EQ(run.result(row, 3).payload[0], 1) << split;
    }
    // any takes NULLs: the first tuple's NULL stays
    auto row = run.aggregate(tuples, 4);
    EXPECT_TRUE(run.result(row, 4).isNull);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

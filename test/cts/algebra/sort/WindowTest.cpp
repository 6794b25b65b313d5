/*
 * Tests the window operator from its JSON form through equality, estimates, simplification and the
 * removal of outer references. Small string builders nest from constants and bounds up to a whole
 * window, and the tests read that text into operator trees; where a test needs direct hold of the
 * objects, it builds the window from operations and partitions in code instead. Partition keys and
 * order entries name expressions by their index in the window's value list, so the order of that
 * list matters throughout. A tree is owned by its root pointer, and the window pointers and
 * references taken from it are valid only while that root keeps the window.
 */
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/UnnestingTestSupport.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace windowtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// Operation results and constants built in code have this type, matching the BigInt that the JSON
// builders write; integerType serves the scan columns instead.
constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// Comma-separated items
string listJson(const vector<string>& items) {
    // The items must already be JSON text, as nothing is quoted or escaped here. An empty list
    // gives an empty string, so the brackets that callers put around it become [].
    string result;
    for (size_t index = 0; index < items.size(); ++index) result += (index ? ", " : "") + items[index];
    return result;
}
/// A table of bigint columns a (its key when key is set) and b (nullable), and a text column t
string abtTable(uint64_t rows = 100, uint32_t key = 0) {
    // The columns stand at positions 0, 1 and 2. Two tables with different row counts count as
    // different inputs, which the equality test uses.
    return tableJson({columnJson("a", "BigInt"), columnJson("b", "BigInt", true), columnJson("t", "Text")}, rows, key);
}
/// A window over input
string windowJson(const string& input, const vector<string>& values, const vector<string>& partitions) {
    return R"({"operator":"window", "input":)" + input + R"(, "values":[)" + listJson(values) + R"(], "partitions":[)" + listJson(partitions) + "]}";
}
/// A partition
string partitionJson(const vector<string>& keys, const vector<string>& groups) {
    return R"({"key":[)" + listJson(keys) + R"(], "orders":[)" + listJson(groups) + "]}";
}
/// A partition key
string keyJson(uint32_t value, const string& collate = "") {
    // The number is an index into the window's values, not a column position: with the values a,
    // b, t, keyJson(2, "de_CI") partitions by t under that collation.
    return R"({"value":)" + to_string(value) + R"(, "collate":")" + collate + R"("})";
}
/// An order group
string groupJson(const vector<string>& order, const vector<string>& operations) {
    return R"({"order":[)" + listJson(order) + R"(], "operations":[)" + listJson(operations) + "]}";
}
/// An order entry with further members
string orderJson(uint32_t value, const string& more = "") {
    // The further members are appended as they are, so they must bring their own leading comma, as
    // in , "descending":true.
    return R"({"value":)" + to_string(value) + R"(, "collate":"")" + more + "}";
}
/// A frame bound, with an offset when value is not empty
string boundJson(const string& mode, const string& value = "") {
    // The value is the JSON of an expression, so it goes in without quotes. Without it the member
    // is left out entirely: boundJson("preceding") gives {"mode":"preceding"}, an offset bound
    // that lacks its offset.
    return R"({"mode":")" + mode + "\"" + (value.empty() ? "" : R"(, "value":)" + value) + "}";
}
/// A frame
string frameJson(const string& mode, const string& exclude, const string& start, const string& end) {
    // Both names are quoted here, while the two bounds are complete objects from boundJson and go
    // in unquoted.
    return R"({"range":")" + mode + R"(", "exclude":")" + exclude + R"(", "start":)" + start + R"(, "end":)" + end + "}";
}
/// The default frame: range from the partition's start to the current row
const string defaultFrame = frameJson("range", "none", boundJson("unbounded"), boundJson("currentrow"));
/// An operation
string operationJson(const string& function, const string& frame = defaultFrame) {
    // The function part is a bare member list without braces; the braces around it are added here,
    // which lets tests append further members such as , "distinct":true to it.
    return R"({"frame":)" + frame + R"(, "op":{)" + function + "}}";
}
/// The definition of a bigint IU
string bigIntJson(const string& name) {
    return R"({"iu":")" + name + R"(", "type":{"type":"BigInt"}})";
}
/// The function part of a window function without operands, producing the bigint IU name
string windowFunctionJson(const string& function, const string& name) {
    // The window flag is needed for the name to be looked up among the window functions; without
    // it the reader takes the name for an aggregate.
    return R"("window":true, "op":")" + function + R"(", "iu":)" + bigIntJson(name);
}
/// A bigint constant
string bigIntConstant(int value) {
    return R"({"expression":"const", "value":{"type":{"type":"BigInt"}, "value":)" + to_string(value) + "}}";
}
/// A select over input whose condition uses each named IU (compared with a)
string selectUsing(const string& input, const vector<string>& names) {
    vector<string> conjuncts;
    // Each reference counts as a use of the named IU, and that is what keeps its operation alive
    // when the plan is simplified. Column a has to be visible above input.
    for (auto& name : names) conjuncts.push_back(compareJson(refJson(name), "<", refJson("a")));
    // A single comparison becomes the condition itself, without an "and" of one input. The names
    // w2 and w3 give w2 < a and w3 < a under one "and".
    string condition = (conjuncts.size() == 1) ? conjuncts[0] : R"({"expression":"and", "input":[)" + listJson(conjuncts) + "]}";
    return selectJson(input, condition);
}
/// A window whose operations exercise every member: frames of every mode,
/// exclusion and bound, window functions with operands, aggregates with
/// arguments, collations and DISTINCT, in two partitions
string fullWindow(const string& input = abtTable()) {
    // All three operand members are given, so that reading, writing and the ownership checks cover
    // each of them.
    string lag = R"("window":true, "op":"lag", "arg":1, "collate":"", "arg2":2, "collate2":"", "iu":)" + bigIntJson("lag") + R"(, "value":)" + refJson("b") + R"(, "index":)" + bigIntConstant(1) + R"(, "default":)" + bigIntConstant(0);
    string ntile = R"("window":true, "op":"ntile", "arg":2, "collate":"", "iu":)" + bigIntJson("ntile") + R"(, "value":)" + bigIntConstant(4);
    // The window flag is left out here, which makes this an aggregate; DISTINCT and a nullable
    // numeric result are exercised along with it.
    string sum = R"("op":"sum", "arg":1, "collate":"", "iu":{"iu":"sum", "type":{"type":"Numeric", "precision":38, "scale":0, "nullable":true}}, "distinct":true)";
    string count = R"("op":"count", "arg":2, "collate":"en_CI", "iu":)" + bigIntJson("count");
    // An aggregate with two arguments has the same member names as a window function with two: arg
    // and arg2, each with its own collation.
    string covar = R"("op":"covarpop", "arg":0, "collate":"", "arg2":1, "collate2":"", "iu":{"iu":"covar", "type":{"type":"Double", "nullable":true}})";
    // The first partition holds a group of three operations and a group of two, the second a
    // single group of one without keys or order. The stored order is therefore rn, lag, sum,
    // ntile, count, covar, and JsonRoundTrip relies on these positions and on the total of six.
    return windowJson(input, {refJson("a"), refJson("b"), refJson("t")},
                      {partitionJson({keyJson(0), keyJson(2, "de_CI")},
                                     {groupJson({orderJson(1, R"(, "descending":true, "nullsFirst":true)")},
                                                {operationJson(windowFunctionJson("rownumber", "rn"), frameJson("rows", "none", boundJson("unbounded"), boundJson("currentrow"))),
                                                 operationJson(lag, frameJson("range", "none", boundJson("unbounded"), boundJson("unbounded"))),
                                                 operationJson(sum, frameJson("groups", "ties", boundJson("preceding", bigIntConstant(2)), boundJson("following", bigIntConstant(1))))}),
                                      groupJson({orderJson(0), orderJson(2)}, {operationJson(ntile, frameJson("rows", "currentrow", boundJson("currentrow"), boundJson("following", bigIntConstant(3)))), operationJson(count, frameJson("range", "group", boundJson("preceding", bigIntConstant(5)), boundJson("currentrow")))})}),
                       partitionJson({}, {groupJson({}, {operationJson(covar)})})});
}
/// The operation IUs of a window in stored order
vector<IU*> operationIUs(Window& window) {
    // The window hands out pointers to its owning slots. Passing false asks for unused IUs too, so
    // the list does not depend on what refers to the window; an operation without an IU adds no
    // slot.
    vector<unique_ptr<IU>*> slots;
    window.collectProducedIUs(slots, false);
    vector<IU*> result;
    // The plain pointers stay owned by the window and must not outlive it or the operation they
    // come from.
    for (auto* slot : slots) result.push_back(slot->get());
    return result;
}
/// Checks that window owns everything it holds
void expectWindowLinks(Window& window) {
    // The general check comes first; the loops below add the owner pointers of partitions and
    // groups and the operand slots inside the operations.
    expectOwnLinks(window);
    for (auto& partition : window.partitions) {
        EXPECT_EQ(partition.owner, &window);
        for (auto& group : partition.orders) {
            EXPECT_EQ(group.owner, &window);
            for (auto& operation : group.operations)
                for (ExpressionPtr* slot : operation.expressionSlots()) {
                    // An operation offers a slot for each possible operand and frame offset, and
                    // those it does not use are empty, so there is no link to check.
                    if (!*slot) continue;
                    EXPECT_EQ((*slot)->getParent().getOperator(), &window);
                    // The back link must hold the present address of the slot. Operations are
                    // moved between vectors while a window is built, so a link kept from an
                    // earlier place would show up here.
                    EXPECT_EQ((*slot)->getOwnerSlot(), slot);
                }
        }
    }
}
/// A bigint constant expression
unique_ptr<Expression> constant(int64_t value) {
    return make_unique<ConstExpression>(Value::makeInt64(bigIntType, value));
}
/// An operation of a window function producing a new bigint IU
WindowOperation makeOperation(WindowFunction function, const string& name) {
    WindowOperation operation;
    operation.window = true;
    // Both function enums share this one integer field, and the window flag decides which of them
    // it is read as. Flag and number must therefore be set together.
    operation.op = static_cast<uint32_t>(function);
    // The frame and the operands keep their defaults; callers fill in those they need through
    // operations.back().
    operation.iu = make_unique<IU>(bigIntType, name);
    return operation;
}
/// One partition of one order group holding the operations
WindowPartition makePartition(vector<WindowPartitionKey> key, vector<WindowOperation> operations) {
    WindowPartition partition;
    partition.key = std::move(key);
    // The group gets no order entries, and the owner pointers are not set here: the Window
    // constructor does that when it takes the partitions over.
    partition.orders.emplace_back().operations = std::move(operations);
    return partition;
}
/// A list of expressions
template <typename... Expressions>
vector<ExpressionPtr> expressionList(Expressions... expressions) {
    // The elements are added one by one, from left to right, because move-only pointers cannot be
    // copied out of an initializer list. Their owner is null until a window adopts them.
    vector<ExpressionPtr> result;
    (result.emplace_back(nullptr, std::move(expressions)), ...);
    return result;
}
//---------------------------------------------------------------------------
using WindowTest = PlanTableTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, JsonRoundTrip)
// Partitions, order groups and operations with frames of every kind survive writing and reading
{
    // Normalising once brings the text into the writer's own form. Reading and writing that form
    // again must not change it, so a member lost or reordered on the way shows up as a difference.
    string text = normalized(fullWindow());
    EXPECT_EQ(normalized(text), text);
    // Members in field order; booleans only when set; "collate" always; the arguments the function takes
    for (const char* piece : {R"("partitions":[{"key":[{"value":0, "collate":""}, {"value":2, "collate":"de_CI"}], "orders":[{"order":[{"value":1, "collate":"", "descending":true, "nullsFirst":true}], "operations":[{"frame":{"range":"rows", "exclude":"none", "start":{"mode":"unbounded"}, "end":{"mode":"currentrow"}}, "op":{"window":true, "op":"rownumber", "iu":{"iu":")",
                              R"("op":{"window":true, "op":"lag", "arg":1, "collate":"", "arg2":2, "collate2":"", "iu":)", R"("frame":{"range":"groups", "exclude":"ties", "start":{"mode":"preceding", "value":{"expression":"const")",
                              R"("op":{"op":"sum", "arg":1, "collate":"", "iu":)", R"(, "distinct":true}})", R"("op":{"window":true, "op":"ntile", "arg":2, "collate":"", "iu":)", R"("op":{"op":"count", "arg":2, "collate":"en_CI", "iu":)",
                              R"("frame":{"range":"range", "exclude":"group", "start":{"mode":"preceding", "value":)", R"("key":[], "orders":[{"order":[], "operations":[{"frame":{"range":"range", "exclude":"none", "start":{"mode":"unbounded"}, "end":{"mode":"currentrow"}}, "op":{"op":"covarpop", "arg":0, "collate":"", "arg2":1, "collate2":"", "iu":)"})
        EXPECT_NE(text.find(piece), string::npos) << piece << "\nin " << text;
    // These booleans are written only when true, so the value false may not appear for any of
    // them.
    for (const char* absent : {R"("window":false)", R"("distinct":false)", R"("descending":false)"}) EXPECT_EQ(text.find(absent), string::npos) << absent;

    // The holder owns the whole tree, while window only points into it.
    OperatorPtr holder;
    Window* window = readAs<Window>(text, holder);
    expectWindowLinks(*window);
    EXPECT_TRUE(window->isBarrier());
    // The window is a barrier itself, and the operator directly below it must report it as the
    // nearest one.
    EXPECT_EQ(window->getInputOperator()->getBarrier(), window);
    // This is the second operation of the first group, after the row number.
    auto& lag = window->partitions[0].orders[0].operations[1];
    EXPECT_TRUE(lag.window);
    EXPECT_EQ(lag.op, static_cast<uint32_t>(WindowFunction::Lag));
    EXPECT_EQ(lag.arg2, 2u);
    // The operands are optional in the format, so an operand that the reader skipped would not
    // fail the read; it has to be checked here.
    EXPECT_TRUE(lag.value && lag.index && lag.defaultValue);
    // This is the second operation of the second group, after ntile.
    auto& count = window->partitions[0].orders[1].operations[1];
    EXPECT_EQ(count.collate, parseCollationName("en_CI"));
    EXPECT_EQ(count.frame.exclusion, FrameExclusion::Group);
    EXPECT_EQ(count.frame.start.mode, BoundMode::Preceding);
    EXPECT_EQ(window->partitions[0].key[1].collate, parseCollationName("de_CI"));

    // The copy is equal to the original, each operation IU mapped onto its partner
    OperatorPtr copy = read(text);
    // The mapping leads from IUs of the second tree to those of the first, which is why the
    // lookups below go from theirs to mine.
    auto mapping = compareOperatorTrees(window, copy.get());
    ASSERT_TRUE(mapping);
    vector<IU*> mine = operationIUs(*window), theirs = operationIUs(static_cast<Window&>(*copy));
    // Three, two and one operations make six. The exact count guards the loop below, which would
    // pass without checking anything if no IU were collected.
    ASSERT_EQ(mine.size(), 6u);
    for (size_t index = 0; index < mine.size(); ++index) EXPECT_EQ(mapping->find(theirs[index]), mine[index]) << index;

    // Without input the window reads and writes no "input"
    string inputless = normalized(R"({"operator":"window", "values":[], "partitions":[]})");
    // Searching for the bare word is enough, because nothing else in the text of this empty window
    // contains it.
    EXPECT_EQ(inputless.find("input"), string::npos) << inputless;
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, ReadingDefaultsAndErrors)
// Absent optional members read as zero or none; required ones and names outside the tables fail the read
{
    // A frame without modes: range, no exclusion, unbounded bounds; a function without "window" is an aggregate
    OperatorPtr holder;
    // The frame and both bounds are present but empty, since these objects are required and only
    // their members are optional. The collation of the argument is left out as well.
    Window* window = readAs<Window>(windowJson(abtTable(), {refJson("a")}, {partitionJson({keyJson(0)}, {groupJson({}, {R"({"frame":{"start":{}, "end":{}}, "op":{"op":"max", "arg":0, "iu":)" + bigIntJson("m") + "}}"})})}), holder);
    auto& operation = window->partitions[0].orders[0].operations[0];
    EXPECT_EQ(operation.frame.mode, FrameMode::Range);
    EXPECT_EQ(operation.frame.exclusion, FrameExclusion::None);
    EXPECT_EQ(operation.frame.start.mode, BoundMode::Unbounded);
    EXPECT_EQ(operation.frame.end.mode, BoundMode::Unbounded);
    EXPECT_FALSE(operation.window);
    EXPECT_EQ(operation.op, static_cast<uint32_t>(AggregateFunction::Max));
    EXPECT_EQ(operation.collate, Collation{});
    // Reading must also make the window the producer of the new IU, not merely store the IU in the
    // operation.
    EXPECT_EQ(operation.iu->producer, window);

    // Without "op" the function part is all zero: the operation has no IU, and optimisation drops it
    window = readAs<Window>(windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {R"({"frame":)" + defaultFrame + "}"})})}), holder);
    auto& empty = window->partitions[0].orders[0].operations[0];
    EXPECT_EQ(empty.op, 0u);
    EXPECT_FALSE(empty.iu);
    EXPECT_TRUE(operationIUs(*window).empty());
    // The only operation has no IU that could be used, so it is dropped, then its empty group and
    // partition, and at last the window itself. The holder ends up with the table scan, and window
    // and empty no longer point to anything valid.
    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, holder);
    EXPECT_EQ(holder->getKind(), OperatorKind::TableScan);

    // The message is only a part of the error text, so the comparison does not depend on the words
    // around it.
    struct Case {
        const char* name;
        string text;
        const char* message;
    };
    // A required member that is missing gives "unknown entry", a name outside the tables gives
    // "unknown enum value", and a value of the wrong shape gives "object expected". Lag is a valid
    // name, but without the window flag it is looked up among the aggregates and fails there.
    const Case cases[] = {
        {"no values", R"({"operator":"window", "input":)" + abtTable() + R"(, "partitions":[]})", "unknown entry"},
        {"no partitions", R"({"operator":"window", "input":)" + abtTable() + R"(, "values":[]})", "unknown entry"},
        {"no frame", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {R"({"op":{)" + windowFunctionJson("rank", "r") + "}}"})})}), "unknown entry"},
        {"no bound", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {R"({"frame":{"start":{}}, "op":{)" + windowFunctionJson("rank", "r") + "}}"})})}), "unknown entry"},
        {"no operations", windowJson(abtTable(), {}, {partitionJson({}, {R"({"order":[]})"})}), "unknown entry"},
        {"no result IU", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {operationJson(R"("window":true, "op":"rank")")})})}), "unknown entry"},
        {"missing argument", windowJson(abtTable(), {refJson("a")}, {partitionJson({}, {groupJson({}, {operationJson(R"("window":true, "op":"lag", "arg":0, "iu":)" + bigIntJson("l"))})})}), "unknown entry"},
        {"window function as aggregate", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {operationJson(R"("op":"lag", "iu":)" + bigIntJson("l"))})})}), "unknown enum value"},
        {"unknown frame mode", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {operationJson(windowFunctionJson("rank", "r"), frameJson("steps", "none", boundJson("unbounded"), boundJson("currentrow")))})})}), "unknown enum value"},
        {"unknown exclusion", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {operationJson(windowFunctionJson("rank", "r"), frameJson("rows", "others", boundJson("unbounded"), boundJson("currentrow")))})})}), "unknown enum value"},
        {"unknown bound", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {operationJson(windowFunctionJson("rank", "r"), frameJson("rows", "none", boundJson("somewhere"), boundJson("currentrow")))})})}), "unknown enum value"},
        {"frame not an object", windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {R"({"frame":[], "op":{)" + windowFunctionJson("rank", "r") + "}}"})})}), "object expected"},
    };
    // The second call of errorOf repeats the read only when the expectation fails, in order to
    // show the message that really came.
    for (auto& c : cases) EXPECT_NE(errorOf([&] { read(c.text); }).find(c.message), string::npos) << c.name << ": " << errorOf([&] { read(c.text); });
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, ConstructorAdoptsEverything)
// The window parents the values and the operations' expressions, produces the operation IUs, owns partitions and groups, and guards its input
{
    TestScanScope scanScope;
    // The plain pointer is kept for the checks below; ownership passes to the window when it is
    // constructed.
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    IU* a = scan->column(0);
    vector<WindowOperation> operations;
    operations.push_back(makeOperation(WindowFunction::Lead, "lead"));
    // The owner is null for now, as no window exists yet. The constructor has to set it for these
    // operands and for the frame offsets alike.
    operations.back().value.assign(nullptr, ref(a));
    operations.back().index.assign(nullptr, constant(1));
    operations.back().defaultValue.assign(nullptr, constant(0));
    operations.back().frame.start = {BoundMode::Preceding, ExpressionPtr(nullptr, constant(3))};
    operations.back().frame.end = {BoundMode::Following, ExpressionPtr(nullptr, constant(3))};
    // The operands of lead must be complete before this line, because operations.back() means the
    // row number afterwards. Growing the vector may also move lead, together with its expressions.
    operations.push_back(makeOperation(WindowFunction::RowNumber, "rn"));
    vector<WindowPartition> partitions;
    partitions.push_back(makePartition({{0, {}}}, std::move(operations)));
    OperatorPtr root(new Window(OperatorPtr(scan), expressionList(ref(a), ref(scan->column(1))), std::move(partitions)));
    auto& window = static_cast<Window&>(*root);
    expectWindowLinks(window);
    // The end offset lies deepest in the structure, inside a bound of a frame of an operation, so
    // it gets a check of its own besides the general one.
    EXPECT_EQ(window.partitions[0].orders[0].operations[0].frame.end.value->getParent().getOperator(), &window);
    EXPECT_EQ(scan->getParent(), &window);
    EXPECT_EQ(scan->getBarrier(), &window);
    EXPECT_EQ(window.getKind(), OperatorKind::Window);
    expectRoundTrip(window);

    // The operation IUs in stored order; only used ones with onlyUsed; the input's IUs pass through
    vector<unique_ptr<IU>*> slots;
    // The result is 1 here with no slot collected and again below with one, so it does not count
    // the slots. No expression uses an operation IU yet, hence the empty list.
    EXPECT_EQ(window.collectProducedIUs(slots, true), 1);
    EXPECT_TRUE(slots.empty());
    // Creating the reference registers a use of the row number, which lasts until the end of the
    // test. The next call therefore lists this IU and still leaves out lead.
    IURefExpression use(window.partitions[0].orders[0].operations[1].iu.get());
    EXPECT_EQ(window.collectProducedIUs(slots, true), 1);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0]->get()->name, "rn");
    // The values, then the non-empty slots of each operation (frame offsets, value, index, default)
    vector<ExpressionPtr*> expressions;
    window.collectExpressions(expressions);
    auto& lead = window.partitions[0].orders[0].operations[0];
    // The addresses are compared, so the window must hand out its own slots and not copies. The
    // row number adds nothing, since its operands and its default frame offsets are empty.
    EXPECT_EQ(expressions, (vector<ExpressionPtr*>{&window.values[0], &window.values[1], &lead.frame.start.value, &lead.frame.end.value, &lead.value, &lead.index, &lead.defaultValue}));
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, EqualityWithMapping)
// Equal inputs, values, partition shapes and operations; frame offsets compare as plain expressions
{
    // The first value is fixed to a and a rank operation always follows the tested one; the
    // parameters cover the parts that the cases vary.
    auto window = [](const string& input, const string& value, const string& key, const string& order, const string& frame, const string& function) {
        return windowJson(input, {refJson("a"), value}, {partitionJson({key}, {groupJson({order}, {operationJson(function, frame), operationJson(windowFunctionJson("rank", "r"))})})});
    };
    string frame = frameJson("rows", "none", boundJson("preceding", bigIntConstant(2)), boundJson("currentrow"));
    string count = R"("op":"count", "arg":1, "collate":"", "iu":)" + bigIntJson("c");
    string b = refJson("b");
    string base = window(abtTable(), b, keyJson(0), orderJson(1), frame, count);
    // The cases pass one changed argument to the builder, except for fewer values: that one is
    // written out, because the builder fixes two values, and it orders by index 0, the only value
    // it has.
    expectEqualities(base, {
        {"same", base, true},
        {"input", window(abtTable(99), b, keyJson(0), orderJson(1), frame, count), false},
        {"value", window(abtTable(), refJson("a"), keyJson(0), orderJson(1), frame, count), false},
        {"fewer values", windowJson(abtTable(), {refJson("a")}, {partitionJson({keyJson(0)}, {groupJson({orderJson(0)}, {operationJson(count, frame)})})}), false},
        {"key collation", window(abtTable(), b, keyJson(0, "en_CI"), orderJson(1), frame, count), false},
        {"key value", window(abtTable(), b, keyJson(1), orderJson(1), frame, count), false},
        {"order direction", window(abtTable(), b, keyJson(0), orderJson(1, R"(, "descending":true)"), frame, count), false},
        {"frame mode", window(abtTable(), b, keyJson(0), orderJson(1), frameJson("groups", "none", boundJson("preceding", bigIntConstant(2)), boundJson("currentrow")), count), false},
        {"frame exclusion", window(abtTable(), b, keyJson(0), orderJson(1), frameJson("rows", "ties", boundJson("preceding", bigIntConstant(2)), boundJson("currentrow")), count), false},
        {"frame offset", window(abtTable(), b, keyJson(0), orderJson(1), frameJson("rows", "none", boundJson("preceding", bigIntConstant(3)), boundJson("currentrow")), count), false},
        {"frame offset absent", window(abtTable(), b, keyJson(0), orderJson(1), frameJson("rows", "none", boundJson("preceding"), boundJson("currentrow")), count), false},
        {"function", window(abtTable(), b, keyJson(0), orderJson(1), frame, R"("op":"min", "arg":1, "collate":"", "iu":)" + bigIntJson("c")), false},
        {"distinct", window(abtTable(), b, keyJson(0), orderJson(1), frame, count + R"(, "distinct":true)"), false},
        {"argument collation", window(abtTable(), b, keyJson(0), orderJson(1), frame, R"("op":"count", "arg":1, "collate":"en_CI", "iu":)" + bigIntJson("c")), false},
        {"result type", window(abtTable(), b, keyJson(0), orderJson(1), frame, R"("op":"count", "arg":1, "collate":"", "iu":{"iu":"c", "type":{"type":"BigInt", "nullable":true}})"), false},
        {"window flag", window(abtTable(), b, keyJson(0), orderJson(1), frame, R"("window":true, "op":"ntile", "arg":1, "collate":"", "iu":)" + bigIntJson("c")), false},
        {"operand", window(abtTable(), b, keyJson(0), orderJson(1), frame, count + R"(, "value":)" + bigIntConstant(1)), false},
    }, [](Operator& mine, Operator& theirs, IUMapping& mapping, const char* name) {
        vector<IU*> a = operationIUs(static_cast<Window&>(mine)), b = operationIUs(static_cast<Window&>(theirs));
        ASSERT_EQ(a.size(), b.size()) << name;
        // The operations pair up by position, and equality must record each pair, so that
        // expressions above the two windows can be compared later.
        for (size_t index = 0; index < a.size(); ++index) EXPECT_EQ(mapping.find(b[index]), a[index]) << name;
        expectColumnsMapped(*mine.getInput(0), *theirs.getInput(0), mapping, name);
    });

    // Operands compare under the inputs' mapping
    string lag = R"("window":true, "op":"lag", "arg":0, "collate":"", "arg2":0, "collate2":"", "iu":)" + bigIntJson("l") + R"(, "value":)" + refJson("b");
    // The two trees are read separately, so their references to b point to different IU objects.
    // They can be equal only through the mapping that comparing the inputs has set up.
    string lagBase = window(abtTable(), b, keyJson(0), orderJson(1), frame, lag);
    expectEqualities(lagBase, {{"same operand", lagBase, true}, {"other operand", window(abtTable(), b, keyJson(0), orderJson(1), frame, R"("window":true, "op":"lag", "arg":0, "collate":"", "arg2":0, "collate2":"", "iu":)" + bigIntJson("l") + R"(, "value":)" + refJson("a")), false}}, [](Operator&, Operator&, IUMapping&, const char*) {});
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, EstimatesAndDependencies)
// The cardinality and the functional dependencies are the input's; the operation IUs get no estimate
{
    // One row and many rows are both needed: with 1 the window must report a single tuple, with
    // 250 it must not.
    for (uint64_t rows : {1, 250}) {
        OperatorPtr holder;
        Window* window = readAs<Window>(windowJson(abtTable(rows, 1), {}, {partitionJson({}, {groupJson({}, {operationJson(windowFunctionJson("rownumber", "rn"))})})}), holder);
        EXPECT_EQ(window->estimateCardinality(context), static_cast<double>(rows));
        // The getter is asked after the estimate has been made and must return the same number.
        EXPECT_EQ(window->getCardinality(), static_cast<double>(rows));
        EXPECT_FALSE(window->partitions[0].orders[0].operations[0].iu->estimate);
        EXPECT_EQ(window->producesSingleTuple(true), rows == 1);
        const FunctionalDependencies* dependencies = window->getFunctionalDependencies();
        ASSERT_NE(dependencies, nullptr);
        // The cast relies on the input being the test's own scan; its first column is a, the key
        // declared by the table.
        auto& columns = static_cast<TestScan&>(*window->getInputOperator()).columns;
        IUSet key;
        key.insert(columns[0].get());
        EXPECT_TRUE(dependencies->isKey(key));
        // Asking again must give the same object, so the dependencies are not computed anew on
        // each call.
        EXPECT_EQ(window->getFunctionalDependencies(), dependencies);
    }
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, Optimization)
// Unused operations go by exchange with the last one, then empty order groups and partitions; an unused window goes; expressions are simplified
{
    auto rank = [](const string& name) { return operationJson(windowFunctionJson("rank", name)); };
    auto group = [](vector<string> operations) { return groupJson({orderJson(0)}, std::move(operations)); };
    string values = refJson("a");
    string onePlusOne = binaryJson("add", bigIntConstant(1), bigIntConstant(1));
    // The lambda is called on the spot to use one offset text for both bounds. Each of them is 1 +
    // 1 and has to be folded to 2 separately.
    string offsetFrame = [&](const string& offset) { return frameJson("rows", "none", boundJson("preceding", offset), boundJson("following", offset)); }(onePlusOne);
    string foldedFrame = frameJson("rows", "none", boundJson("preceding", bigIntConstant(2)), boundJson("following", bigIntConstant(2)));
    // The same sum stands in all three operand slots, so an operand that simplification missed
    // would still read 1 + 1 and differ from foldedLead.
    string lead = [&](const string& operand) { return R"("window":true, "op":"lead", "arg":0, "collate":"", "arg2":0, "collate2":"", "iu":)" + bigIntJson("l") + R"(, "value":)" + operand + R"(, "index":)" + operand + R"(, "default":)" + operand; }(onePlusOne);
    string foldedLead = R"("window":true, "op":"lead", "arg":0, "collate":"", "arg2":0, "collate2":"", "iu":)" + bigIntJson("l") + R"(, "value":)" + bigIntConstant(2) + R"(, "index":)" + bigIntConstant(2) + R"(, "default":)" + bigIntConstant(2);
    // Removal moves the last element into the gap and shortens the list. With w1 unused, w1, w2,
    // w3 becomes w3, w2, and so the expected plans name w3 first; groups and partitions follow the
    // same rule. The value a stays in the list even where no key or order entry reads it. When no
    // operation is used, the select reads the table directly.
    expectRewrites({
        {"unused window", selectUsing(windowJson(abtTable(), {values}, {partitionJson({keyJson(0)}, {group({rank("w1"), rank("w2")})})}), {"b"}), 0, selectUsing(abtTable(), {"b"})},
        {"first of three operations", selectUsing(windowJson(abtTable(), {values}, {partitionJson({}, {group({rank("w1"), rank("w2"), rank("w3")})})}), {"w2", "w3"}), 1,
         selectUsing(windowJson(abtTable(), {values}, {partitionJson({}, {group({rank("w3"), rank("w2")})})}), {"w2", "w3"})},
        {"unused order group", selectUsing(windowJson(abtTable(), {values}, {partitionJson({}, {group({rank("w1")}), group({rank("w2")}), groupJson({}, {rank("w3")})})}), {"w2", "w3"}), 2,
         selectUsing(windowJson(abtTable(), {values}, {partitionJson({}, {groupJson({}, {rank("w3")}), group({rank("w2")})})}), {"w2", "w3"})},
        {"unused partition", selectUsing(windowJson(abtTable(), {values}, {partitionJson({keyJson(0)}, {group({rank("w1")})}), partitionJson({}, {group({rank("w2")})}), partitionJson({keyJson(0, "en_CI")}, {group({rank("w3")})})}), {"w2", "w3"}), 3,
         selectUsing(windowJson(abtTable(), {values}, {partitionJson({keyJson(0, "en_CI")}, {group({rank("w3")})}), partitionJson({}, {group({rank("w2")})})}), {"w2", "w3"})},
        {"values, frames and operands simplified", selectUsing(windowJson(abtTable(), {binaryJson("add", refJson("a"), onePlusOne)}, {partitionJson({}, {group({operationJson(lead, offsetFrame)})})}), {"l"}), 4,
         selectUsing(windowJson(abtTable(), {binaryJson("add", refJson("a"), bigIntConstant(2))}, {partitionJson({}, {group({operationJson(foldedLead, foldedFrame)})})}), {"l"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, OptimizationRestoresNullability)
// A forced nullable bit of an operation IU goes again when no use needs it
{
    // The select has to use w, otherwise simplification would remove the window and the pointers
    // taken below would dangle.
    OperatorPtr root = read(selectUsing(windowJson(abtTable(), {}, {partitionJson({}, {groupJson({}, {operationJson(windowFunctionJson("rank", "w"))})})}), {"w"}));
    auto& window = static_cast<Window&>(*root->getInput(0));
    IU* w = window.partitions[0].orders[0].operations[0].iu.get();
    // The type was read as not nullable, so the forced bit is the only reason for it to be
    // nullable afterwards.
    w->forceNullable();
    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, root);
    EXPECT_FALSE(typeword::isNullable(w->type));
}
//---------------------------------------------------------------------------
TEST_F(WindowTest, UnnestingPartitionsByTheOuterIUs)
// The input is rewritten under a copy; every partition gains the outer IU's substitute as a key without collation, unless it has that key already
{
    // The two partitions are rewritten in one pass over a shared value list, so each case shows
    // that one partition's keys do not affect the other's.
    struct Case {
        const char* name;
        /// The partition keys before, by value index: 0 reads x (a after the rewrite), 1 reads b
        vector<WindowPartitionKey> first, second;
        /// The keys after
        vector<WindowPartitionKey> firstAfter, secondAfter;
    };
    const Collation ci = parseCollationName("en_CI");
    // The substitute is added at the end, so the keys {1} become {1}, {0}. A key on the same value
    // under a collation does not count as present: it may treat different outer values as equal,
    // and their rows would then share a partition. So {0, ci} becomes {0, ci}, {0}.
    const Case cases[] = {
        {"no keys", {}, {{1, {}}}, {{0, {}}}, {{1, {}}, {0, {}}}},
        {"key present", {{0, {}}}, {{1, {}}}, {{0, {}}}, {{1, {}}, {0, {}}}},
        {"key with collation", {{0, ci}}, {{0, {}}}, {{0, ci}, {0, {}}}, {{0, {}}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan supplies the outer IU x, a select below and the column a that can replace x. It
        // is declared before root and so outlives the window that refers to its IUs.
        OuterEqualityPlan plan;
        IU* b = new IU(bigIntType, "b");
        // No operator in this plan produces b, so the test owns it itself. The owner is declared
        // before root and is therefore destroyed after the expressions that refer to b.
        unique_ptr<IU> bOwner(b);
        vector<WindowOperation> operations;
        operations.push_back(makeOperation(WindowFunction::Lag, "lag"));
        operations.back().value.assign(nullptr, ref(plan.x));
        // The outer IU is read in a value, in an operand and in a frame offset, three places that
        // the rewrite has to reach separately.
        operations.back().frame.start = {BoundMode::Preceding, ExpressionPtr(nullptr, ref(plan.x))};
        vector<WindowPartition> partitions;
        partitions.push_back(makePartition(c.first, std::move(operations)));
        // This partition has an order group without operations. That is enough here, because only
        // the rewrite runs and not the simplification that would drop it.
        partitions.push_back(makePartition(c.second, {}));
        OperatorPtr root(new Window(OperatorPtr(plan.select), expressionList(ref(plan.x), ref(b)), std::move(partitions)));
        auto& window = static_cast<Window&>(*root);
        plan.rewrite(root);
        // The rewrite gets the root pointer and could replace the operator. The window reference
        // is usable below only because the root is still the same object.
        ASSERT_EQ(root.get(), &window);

        // The remaining checks build on this: a is the chosen substitute, so that is the IU to
        // expect wherever x stood.
        EXPECT_EQ(plan.equivalence.substitute(plan.x), plan.a);
        // The value reading x now reads a and serves as the key; no value is added
        ASSERT_EQ(window.values.size(), 2u);
        EXPECT_EQ(static_cast<IURefExpression&>(*window.values[0]).getIU(), plan.a);
        // The comparison covers order and collation, so existing keys must keep their places and
        // the new key must carry no collation.
        EXPECT_EQ(window.partitions[0].key, c.firstAfter);
        EXPECT_EQ(window.partitions[1].key, c.secondAfter);
        auto& lag = window.partitions[0].orders[0].operations[0];
        EXPECT_EQ(static_cast<IURefExpression&>(*lag.value).getIU(), plan.a);
        EXPECT_EQ(static_cast<IURefExpression&>(*lag.frame.start.value).getIU(), plan.a);
    }

    // A substitute that no value reads yet becomes a new value
    OuterEqualityPlan plan;
    // Neither values nor keys exist at the start, so there is no entry that the rewrite could
    // reuse as the key.
    vector<WindowPartition> partitions;
    partitions.push_back(makePartition({}, {}));
    OperatorPtr root(new Window(OperatorPtr(plan.select), {}, std::move(partitions)));
    auto& window = static_cast<Window&>(*root);
    plan.rewrite(root);
    ASSERT_EQ(window.values.size(), 1u);
    EXPECT_EQ(static_cast<IURefExpression&>(*window.values[0]).getIU(), plan.a);
    // The added value is created during the rewrite, after the constructor has adopted the others,
    // so its parent link has to be set separately.
    EXPECT_EQ(window.values[0]->getParent().getOperator(), &window);
    // The new key refers to index 0, the place where the added value landed.
    EXPECT_EQ(window.partitions[0].key, (vector<WindowPartitionKey>{{0, {}}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

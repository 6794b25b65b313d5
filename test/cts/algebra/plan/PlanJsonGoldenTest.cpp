/*
 * Pins the JSON text of expressions and plans against golden files and checks that the text
 * survives being read back. The inputs are small expression trees, a window built in C++ and whole
 * plans assembled as JSON strings. The golden tests write the text, compare it with the file
 * including a final newline, then read it back and compare both text and structure. With
 * TALVO_UPDATE_GOLDEN in the environment they overwrite the files instead of comparing, while the
 * round-trip checks still run. Two smaller tests cover the operation lookup and the renaming of
 * IUs.
 */
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/optimizer/OptimizePlan.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace planjsongoldentest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// The directory of the expected texts; TALVO_UPDATE_GOLDEN=1 rewrites them
filesystem::path goldenDirectory() {
    // The directory is a macro fixed at compile time, so the update run writes to the same place
    // the comparison reads from.
    return filesystem::path(TALVO_PLAN_GOLDEN_DIR);
}
//---------------------------------------------------------------------------
/// The IUs the expressions of a case refer to; nameless, so that the text
/// read back writes them under the same names
struct GoldenIUs {
    // One nullable integer, one integer that is not nullable and one text, so that the cases can
    // mix nullability and type. Changing a type here changes the text of the cases that refer to
    // the IU.
    IU a{nullableInteger, ""};
    IU b{integerType, ""};
    IU t{textType, ""};

    // The reference keeps the address of the IU without owning it, so the GoldenIUs object must
    // outlive the expressions built from it.
    unique_ptr<Expression> ref(IU& iu) { return make_unique<IURefExpression>(&iu); }
};
//---------------------------------------------------------------------------
unique_ptr<Expression> constant(Value value) {
    return make_unique<ConstExpression>(std::move(value));
}
//---------------------------------------------------------------------------
/// One expression tree and the file holding its text
struct GoldenCase {
    // The name without ".json"; it also labels failures through SCOPED_TRACE. Renaming a case
    // means renaming its golden file too, and OperationNamesChooseTheClass opens three of these
    // files by name.
    const char* file;
    // Builds a new tree on every call, over the IUs passed in rather than captured ones, so the
    // table itself holds no expression.
    function<unique_ptr<Expression>(GoldenIUs&)> build;
};
//---------------------------------------------------------------------------
const GoldenCase goldenCases[] = {
    {"iuref", [](GoldenIUs& ius) { return ius.ref(ius.a); }},
    {"const_integer", [](GoldenIUs&) { return constant(Value::makeInt32(integerType, -42)); }},
    {"const_null", [](GoldenIUs&) { return constant(Value::makeNull(nullableInteger)); }},
    {"const_text", [](GoldenIUs&) { return constant(Value::makeText(textType, "say \"hi\"\n")); }},
    {"const_double", [](GoldenIUs&) { return constant(Value::makeDouble(typeword::make(SqlTypeId::Double), 1.0)); }},
    {"const_bool", [](GoldenIUs&) { return constant(Value::makeBool(boolType, true)); }},
    {"param", [](GoldenIUs&) { return unique_ptr<Expression>(make_unique<ParamExpression>(2, textType)); }},
    {"error", [](GoldenIUs&) { return unique_ptr<Expression>(make_unique<ErrorExpression>(integerType, sqlstate::DivisionByZero, "division by zero")); }},
    {"compare", [](GoldenIUs& ius) { return unique_ptr<Expression>(make_unique<ComparisonExpression>(ius.ref(ius.a), ius.ref(ius.b), ComparisonMode::LessOrEqual)); }},
    {"compare_collate", [](GoldenIUs& ius) { return unique_ptr<Expression>(make_unique<ComparisonExpression>(ius.ref(ius.t), constant(Value::makeText(textType, "x")), ComparisonMode::Equal, parseCollationName("en_CI"))); }},
    {"unary_not", [](GoldenIUs& ius) { return unique_ptr<Expression>(make_unique<UnaryExpression>(operation::Not, make_unique<ComparisonExpression>(ius.ref(ius.a), ius.ref(ius.b), ComparisonMode::Is))); }},
    {"binary_add", [](GoldenIUs& ius) { return unique_ptr<Expression>(make_unique<BinaryExpression>(operation::Add, ius.ref(ius.a), make_unique<BinaryExpression>(operation::Mul, ius.ref(ius.b), ius.ref(ius.a)))); }},
    {"cast", [](GoldenIUs& ius) { return unique_ptr<Expression>(make_unique<CastExpression>(ius.ref(ius.b), typeword::make(SqlTypeId::BigInt))); }},
    {"nary_and", [](GoldenIUs& ius) {
         // Two arguments of different classes, a comparison and a unary test, so the text shows
         // nested expressions inside an argument list. The vector is moved into the expression,
         // which then owns both.
         vector<ExpressionPtr> arguments;
         arguments.emplace_back(nullptr, make_unique<ComparisonExpression>(ius.ref(ius.a), ius.ref(ius.b), ComparisonMode::Less));
         arguments.emplace_back(nullptr, make_unique<UnaryExpression>(operation::IsNull, ius.ref(ius.t)));
         return unique_ptr<Expression>(make_unique<NaryExpression>(operation::And, std::move(arguments)));
     }},
};
//---------------------------------------------------------------------------
/// A window operation producing a nameless IU of type; window picks the
/// function table of op
WindowOperation windowOperation(bool window, uint32_t op, TypeWord type, FrameSpec frame) {
    WindowOperation operation;
    operation.window = window;
    // A bare number, so the compiler cannot tell the two enums apart. Callers must pair window =
    // true with a WindowFunction value and false with an AggregateFunction value; a mismatch would
    // name an unrelated function.
    operation.op = op;
    // The operation owns its result IU, which is why the object is moved and not copied into the
    // lists of operations.
    operation.iu = make_unique<IU>(type, "");
    operation.frame = std::move(frame);
    return operation;
}
/// A frame; an offset of 0 means no offset expression
FrameSpec windowFrame(FrameMode mode, FrameExclusion exclusion, BoundMode start, int startOffset, BoundMode end, int endOffset) {
    FrameSpec frame;
    frame.mode = mode;
    frame.exclusion = exclusion;
    frame.start.mode = start;
    // Since 0 stands for "no expression", this helper cannot build a bound with a literal offset
    // of 0: Preceding with 0 yields a Preceding bound without a value. Preceding with 2 yields one
    // holding the integer constant 2.
    if (startOffset) frame.start.value.assign(nullptr, constant(Value::makeInt32(integerType, startOffset)));
    frame.end.mode = end;
    if (endOffset) frame.end.value.assign(nullptr, constant(Value::makeInt32(integerType, endOffset)));
    return frame;
}
/// A window over a scan of two integer columns c0 and c1 whose frames use
/// every mode, exclusion and bound: partitioned by c0 with two order
/// groups, and unpartitioned
unique_ptr<Operator> goldenWindow() {
    // A plain pointer, because the columns of the scan are needed for references below. Ownership
    // passes to the OperatorPtr in the return statement, and the references stay valid because the
    // scan itself does not move.
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    vector<ExpressionPtr> values;
    values.emplace_back(nullptr, make_unique<IURefExpression>(scan->column(0)));
    values.emplace_back(nullptr, make_unique<IURefExpression>(scan->column(1)));
    constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);

    WindowPartition partitioned;
    // The leading 0 is a position in values, not a column name: values[0] refers to c0, and the
    // orders below use 1 for c1 in the same way. Reordering values would silently change the
    // partitioning.
    partitioned.key.push_back({0, Collation{}});
    auto& first = partitioned.orders.emplace_back();
    first.order.push_back({Collation{}, 1, true, true});
    first.operations.push_back(windowOperation(true, static_cast<uint32_t>(WindowFunction::RowNumber), bigIntType, windowFrame(FrameMode::Rows, FrameExclusion::None, BoundMode::Unbounded, 0, BoundMode::CurrentRow, 0)));
    // The returned reference is good for filling in this operation right away. Appending the next
    // one may relocate the elements, so lag has to be complete before sum is added.
    auto& lag = first.operations.emplace_back(windowOperation(true, static_cast<uint32_t>(WindowFunction::Lag), integerType, windowFrame(FrameMode::Range, FrameExclusion::None, BoundMode::Unbounded, 0, BoundMode::Unbounded, 0)));
    lag.arg = 1;
    lag.value.assign(nullptr, make_unique<IURefExpression>(scan->column(1)));
    lag.index.assign(nullptr, constant(Value::makeInt32(integerType, 1)));
    lag.defaultValue.assign(nullptr, constant(Value::makeInt32(integerType, 0)));
    // The one frame with two offsets: from 2 groups before to 1 group after, without ties. The
    // result type is nullable, as a SQL sum over no non-null input is null.
    auto& sum = first.operations.emplace_back(windowOperation(false, static_cast<uint32_t>(AggregateFunction::Sum), typeword::withNullable(bigIntType, true), windowFrame(FrameMode::Groups, FrameExclusion::Ties, BoundMode::Preceding, 2, BoundMode::Following, 1)));
    sum.arg = 1;
    sum.distinct = true;
    // Adding a second order group may relocate the first, so the reference named first must not be
    // used from here on.
    auto& second = partitioned.orders.emplace_back();
    second.order.push_back({Collation{}, 0, false, false});
    auto& nth = second.operations.emplace_back(windowOperation(true, static_cast<uint32_t>(WindowFunction::NthValue), nullableInteger, windowFrame(FrameMode::Rows, FrameExclusion::CurrentRow, BoundMode::CurrentRow, 0, BoundMode::Following, 3)));
    nth.value.assign(nullptr, make_unique<IURefExpression>(scan->column(1)));
    nth.index.assign(nullptr, constant(Value::makeInt32(integerType, 2)));
    second.operations.push_back(windowOperation(false, static_cast<uint32_t>(AggregateFunction::Max), integerType, windowFrame(FrameMode::Range, FrameExclusion::Group, BoundMode::Preceding, 5, BoundMode::CurrentRow, 0)));

    WindowPartition whole;
    // No key is set, which makes this the unpartitioned case, and the frame is a default
    // FrameSpec, so the text of untouched frame fields is covered as well.
    whole.orders.emplace_back().operations.push_back(windowOperation(false, static_cast<uint32_t>(AggregateFunction::CountStar), bigIntType, FrameSpec{}));

    vector<WindowPartition> partitions;
    // Moved in one by one, because the partitions own IUs through unique pointers and an
    // initializer list would have to copy them.
    partitions.push_back(std::move(partitioned));
    partitions.push_back(std::move(whole));
    return make_unique<Window>(OperatorPtr(scan), std::move(values), std::move(partitions));
}
//---------------------------------------------------------------------------
/// The text of a golden file
string goldenText(const char* file) {
    ifstream in(goldenDirectory() / (string(file) + ".json"));
    // Not fatal: a file that cannot be opened records a failure and the function goes on to return
    // an empty string, so a caller that parses the result gets empty input.
    EXPECT_TRUE(in) << file;
    stringstream text;
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
TEST(PlanJsonGoldenTest, ExpressionTextsMatchAndRoundTrip) {
    // What counts is that the variable exists, not its value: TALVO_UPDATE_GOLDEN=0 also switches
    // to rewriting.
    bool update = getenv("TALVO_UPDATE_GOLDEN");
    for (auto& c : goldenCases) {
        SCOPED_TRACE(c.file);
        // Declared before the expression and new for each case, so the IUs outlive the tree that
        // points to them.
        GoldenIUs ius;
        auto expression = c.build(ius);
        auto text = writeExpressionText(*expression);

        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement. The newline is added here and again in the comparison, because the writer's
        // text does not include it.
        if (update)
            ofstream(goldenDirectory() / (string(c.file) + ".json")) << text << '\n';
        else
            EXPECT_EQ(text + '\n', goldenText(c.file));

        // Write, read back, write again gives the same text
        PlanReader reader(nullptr);
        // The references in the copy point to IUs of the reader, so the reader is declared first
        // and destroyed last. A new reader per case keeps IUs of one text from affecting the next.
        auto copy = readExpressionText(reader, text);
        EXPECT_EQ(copy->getKind(), expression->getKind());
        EXPECT_EQ(copy->getType(), expression->getType());
        // Without IU references (which now name the reader's IUs) the copy equals the
        // original, unless it is volatile and so equal to nothing but itself
        bool referencesIUs = !expression->forEachIURef([](IURefExpression&) { return false; });
        // The callback returns false to stop at the first reference, and the walk then reports
        // false, hence the negation. For "iuref" the callback runs and the equality check is
        // skipped; for "const_integer" it never runs, so the flag is false.
        if (!referencesIUs && !expression->isVolatile()) {
            EXPECT_TRUE(copy->equals(*expression));
        }
        // Holds even for the cases exempt from the equality check, so trees with IU references are
        // still compared through their text.
        EXPECT_EQ(writeExpressionText(*copy), text);
    }
}
//---------------------------------------------------------------------------
TEST(PlanJsonGoldenTest, OperationNamesChooseTheClass) {
    struct Case {
        const char* file;
        ExpressionKind kind;
        uint32_t operation;
    };
    // The operation is that of the root: "binary_add" has a multiplication inside, yet Add is
    // expected. The names must match entries of goldenCases, whose files are read here.
    const Case cases[] = {
        {"binary_add", ExpressionKind::Binary, operation::Add},
        {"unary_not", ExpressionKind::Unary, operation::Not},
        {"nary_and", ExpressionKind::Nary, operation::And},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        PlanReader reader(nullptr);
        // Read from the golden file rather than from a tree just built, so this test depends on
        // the files being present and does not rewrite them.
        auto expression = readExpressionText(reader, goldenText(c.file));
        EXPECT_EQ(expression->getKind(), c.kind);
        EXPECT_EQ(expressionOperation(*expression), c.operation);
    }
}
//---------------------------------------------------------------------------
TEST(PlanJsonGoldenTest, NamesAreNormalisedWhenReadBack) {
    // Two distinct IUs with the same name on purpose: the writer has to tell them apart, which it
    // does by numbering the second one.
    IU price(integerType, "price"), other(integerType, "price");
    // The tree is price + (other + price). Its three references are written as price, price2 and
    // price, so reusing the first IU must bring back the first name.
    BinaryExpression sum(operation::Add, make_unique<IURefExpression>(&price), make_unique<BinaryExpression>(operation::Add, make_unique<IURefExpression>(&other), make_unique<IURefExpression>(&price)));
    auto text = writeExpressionText(sum);
    EXPECT_NE(text.find(R"({"iu":"price", )"), string::npos) << text;
    EXPECT_NE(text.find(R"({"iu":"price2", )"), string::npos) << text;

    PlanReader reader(nullptr);
    auto copy = readExpressionText(reader, text);
    // Read IUs are nameless: the defaults take the place of the document's names
    string expected = text;
    // Replaces until no match is left, since "price" occurs more than once; this ends because no
    // replacement contains its own search text. The quotes are part of the pattern, so "price"
    // does not match inside "price2". The names price, price2, price become v, v2, v.
    for (auto [from, to] : {pair{"\"price2\"", "\"v2\""}, pair{"\"price\"", "\"v\""}})
        for (size_t at; (at = expected.find(from)) != string::npos;) expected.replace(at, strlen(from), to);
    EXPECT_EQ(writeExpressionText(*copy), expected);
}
//---------------------------------------------------------------------------
TEST(PlanJsonGoldenTest, WindowFramesMatchAndRoundTrip) {
    // Declared first so that it is still in place while the window is written and read back, and
    // is destroyed after both trees.
    TestScanScope scanScope;
    auto window = goldenWindow();
    string text = writePlan(*window);
    // This has to come before the read below, which takes the file and not the text in memory. In
    // an update run it thereby checks what was just written.
    if (getenv("TALVO_UPDATE_GOLDEN"))
        ofstream(goldenDirectory() / "window_frames.json") << text << '\n';
    else
        EXPECT_EQ(text + '\n', goldenText("window_frames"));

    // Read back, the window equals the original and writes the same text
    OperatorPtr copy = readPlanText(goldenText("window_frames"));
    // Writing alone could hide a property that the text leaves out, so the tree comparison after
    // it checks the structure separately.
    EXPECT_EQ(writePlan(*copy), text);
    EXPECT_TRUE(compareOperatorTrees(window.get(), copy.get()));
}
//---------------------------------------------------------------------------
/// A constant row set of integer columns in plan JSON, its values row by row
string goldenValuesJson(const vector<string>& columns, const vector<int>& values) {
    // Columns must not be empty, since the row count divides by their number, and the values
    // should fill whole rows. Three columns with twelve values give a count of 4. Names go in
    // unescaped, so they have to be plain identifiers.
    string result = R"({"operator":"inlinetable", "attributes":[)";
    // Every name serves both as attribute name and as IU name, which lets the surrounding plan
    // refer to a column simply by its name. The string(...) wrapper is needed because two
    // character pointers cannot be added.
    for (size_t index = 0; index < columns.size(); ++index) result += (index ? ", " : "") + string(R"({"name":")") + columns[index] + R"(", "iu":{"iu":")" + columns[index] + R"(", "type":{"type":"Integer"}}})";
    result += R"(], "restrictions":[], "residuals":[], "computations":[], "count":)" + to_string(values.size() / columns.size()) + R"(, "values":[)";
    for (size_t index = 0; index < values.size(); ++index) result += (index ? ", " : "") + string(R"({"expression":"const", "value":{"type":{"type":"Integer"}, "value":)") + to_string(values[index]) + "}}";
    return result + "]}";
}
/// A COPY TO of the named IUs over input in plan JSON
string goldenCopyJson(const string& input, const vector<string>& columns) {
    string values, names;
    for (size_t index = 0; index < columns.size(); ++index) {
        // References are by name, so an operator within input must produce an IU called exactly
        // that. The order of columns is the output order.
        values += (index ? ", " : "") + string(R"({"expression":"iuref", "iu":")") + columns[index] + R"("})";
        names += (index ? ", \"" : "\"") + columns[index] + "\"";
    }
    // In a raw string the delimiter stays a backslash followed by t, which the JSON reader turns
    // into a tab. In an ordinary literal a real tab would end up inside the JSON string.
    return R"({"operator":"csvwriter", "input":)" + input + R"(, "values":[)" + values + R"(], "columnNames":[)" + names + R"(], "options":{"format":"text", "delimiter":"\t", "quote":"", "escape":"", "null":"", "header":false}})";
}
/// A join on x = y of the rows x (1, 2, 3) and y (2, 3, 4) of a type, copying what it outputs
string goldenJoinJson(JoinType type) {
    // The three flags decide which columns the copy on top may refer to. Semi, anti and mark joins
    // pass on one side, and mark joins add the marker m: LeftMark copies x and m, RightAnti copies
    // y, and a type matched by no flag copies x and y.
    bool mark = type == JoinType::LeftMark || type == JoinType::RightMark;
    bool leftOnly = type == JoinType::LeftSemi || type == JoinType::LeftAnti || type == JoinType::LeftMark;
    bool rightOnly = type == JoinType::RightSemi || type == JoinType::RightAnti || type == JoinType::RightMark;
    vector<string> columns;
    if (!rightOnly) columns.push_back("x");
    if (!leftOnly) columns.push_back("y");
    if (mark) columns.push_back("m");
    string join = R"({"operator":"join", "left":)" + goldenValuesJson({"x"}, {1, 2, 3}) + R"(, "right":)" + goldenValuesJson({"y"}, {2, 3, 4}) +
        R"(, "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"x"}, "right":{"expression":"iuref", "iu":"y"}, "direction":"=", "collate":""}, "type":")" + joinTypeName(static_cast<uint32_t>(type)) + R"(")" +
        (mark ? R"(, "marker":{"iu":"m", "type":{"type":"Bool"}}})" : "}");
    // Both alternatives for the tail above close the join object, so it is complete JSON here
    // whether or not it has a marker.
    return goldenCopyJson(join, columns);
}
/// One whole plan and the file holding its text after optimisation
struct GoldenPlan {
    // A string rather than a character pointer as in GoldenCase, because the names of the joins
    // are composed at run time and need an owner.
    string file;
    string plan;
};
/// The whole plans: a join of every type, grouping sets, set operations
vector<GoldenPlan> goldenPlans() {
    vector<GoldenPlan> plans;
    // Runs over the whole enum, so a new join type automatically asks for another golden file. If
    // it outputs one side or a marker, goldenJoinJson has to learn that too, or the copy would
    // refer to columns the join does not provide.
    for (uint32_t type = 0; type < joinTypeCount; ++type) plans.push_back({string("join_") + joinTypeName(type), goldenJoinJson(static_cast<JoinType>(type))});
    // GROUP BY ROLLUP (a, b) with sum(c) and GROUPING(a, b)
    const string rollup = R"({"operator":"groupby", "input":)" + goldenValuesJson({"a", "b", "c"}, {1, 1, 10, 1, 2, 20, 2, 1, 30, 2, 1, 40}) +
        R"(, "values":[{"expression":"iuref", "iu":"a"}, {"expression":"iuref", "iu":"b"}, {"expression":"iuref", "iu":"c"}], "key":[{"arg":0, "iu":{"iu":"ka", "type":{"type":"Integer", "nullable":true}}, "grouping":1}, {"arg":1, "iu":{"iu":"kb", "type":{"type":"Integer", "nullable":true}}, "grouping":2}], "groupingmode":"regular", "aggregates":[{"op":"sum", "arg":2, "iu":{"iu":"s", "type":{"type":"BigInt", "nullable":true}}}], "groupingsets":[3, 1, 0], "grouping":{"iu":"g", "type":{"type":"BigInt"}}})";
    // The sets 3, 1, 0 are bit masks over the key list: (a, b), then (a), then the empty set. The
    // key IUs are nullable although the inputs are not, because a set that leaves out a key yields
    // null for it. The sums would be 10, 20 and 70 per pair, 30 and 70 per a, and 100 in total.
    plans.push_back({"grouping_sets", goldenCopyJson(rollup, {"ka", "kb", "s", "g"})});
    // (p UNION q) EXCEPT ALL r, each a row set of one column
    auto argument = [](const string& input, const string& column) { return R"({"input":)" + input + R"(, "columns":[{"expression":"iuref", "iu":")" + column + R"("}]})"; };
    // By SQL rules this union gives u the values 1, 2, 3, with duplicates removed within p as well
    // as across both inputs.
    const string unionPlan = R"({"operator":"setoperation", "arguments":[)" + argument(goldenValuesJson({"p"}, {1, 2, 2}), "p") + ", " + argument(goldenValuesJson({"q"}, {2, 3}), "q") + R"(], "columns":[{"iu":{"iu":"u", "type":{"type":"Integer"}}, "collate":""}], "operation":"union"})";
    // The union is nested as the first argument and is addressed through its output IU u. Taking
    // away 3 and 4 from 1, 2, 3 leaves 1 and 2; the order of the arguments matters here, unlike in
    // the union.
    const string exceptPlan = R"({"operator":"setoperation", "arguments":[)" + argument(unionPlan, "u") + ", " + argument(goldenValuesJson({"r"}, {3, 4}), "r") + R"(], "columns":[{"iu":{"iu":"e", "type":{"type":"Integer"}}, "collate":""}], "operation":"exceptall"})";
    plans.push_back({"set_operations", goldenCopyJson(exceptPlan, {"e"})});
    return plans;
}
//---------------------------------------------------------------------------
TEST(PlanJsonGoldenTest, WholePlansMatchAndRoundTrip) {
    bool update = getenv("TALVO_UPDATE_GOLDEN");
    for (auto& c : goldenPlans()) {
        SCOPED_TRACE(c.file);
        // Held by its owning pointer, which is what optimizePlan receives. The plan is optimised
        // and written but not executed by this test, so the golden file pins the shape of the plan
        // and not its result rows.
        OperatorPtr root = readPlanText(c.plan);
        // New options for every plan, so nothing recorded while optimising one can influence the
        // text of the next.
        OptimizerOptions context;
        optimizePlan(context, root);
        string text = writePlan(*root);
        // Must precede the read below: the copy is built from the file, so after an update both
        // checks work on the new text.
        if (update)
            ofstream(goldenDirectory() / (c.file + ".json")) << text << '\n';
        else
            EXPECT_EQ(text + '\n', goldenText(c.file.c_str()));

        // Read back and estimated again, the plan writes the same text, and
        // its input equals the optimised one (a sink equals nothing)
        OperatorPtr copy = readPlanText(goldenText(c.file.c_str()));
        OptimizerOptions copyContext;
        // Estimates the copy without running the optimizer a second time. A difference in the text
        // then comes from writing, reading or estimating, and not from another optimisation
        // choosing a new shape.
        copy->estimateCardinalityGuarded(copyContext);
        EXPECT_EQ(writePlan(*copy) + '\n', goldenText(c.file.c_str()));
        // Input 0 is the operator beneath the copy sink. This relies on the root still being the
        // sink after optimisation, as it is in the plans of goldenPlans.
        EXPECT_TRUE(compareOperatorTrees(root->getInput(0), copy->getInput(0)));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

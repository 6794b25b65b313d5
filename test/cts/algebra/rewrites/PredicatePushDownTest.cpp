#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/rewrites/PredicatePushDown.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace predicatepushdowntest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A test table of ten rows over integer columns; a name ending in '?' is nullable
string integers(const vector<string>& names) {
    vector<string> columns;
    for (auto& name : names) columns.push_back(name.back() == '?' ? columnJson(name.substr(0, name.size() - 1), "Integer", true) : columnJson(name, "Integer"));
    return tableJson(columns, 10);
}
/// The text with its first occurrence of from replaced by to
string replaceFirst(string text, const string& from, const string& to) {
    return text.replace(text.find(from), from.size(), to);
}
/// An integer constant, typed nullable when asked (as simplification types it against a nullable column)
string intJson(int value, bool nullable = false) {
    return R"({"expression":"const", "value":{"type":{"type":"Integer")" + string(nullable ? R"(, "nullable":true)" : "") + R"(}, "value":)" + to_string(value) + "}}";
}
/// The constant TRUE
const string trueJson = R"({"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}})";
/// A comparison of a named IU with an integer constant
string compareConst(const string& name, const string& direction, int value) {
    return compareJson(refJson(name), direction, intJson(value));
}
/// A comparison of two named IUs
string compareIUs(const string& left, const string& direction, const string& right) {
    return compareJson(refJson(left), direction, refJson(right));
}
/// An n-ary operation ("and", "or") over the arguments
string naryJson(const string& operation, const vector<string>& arguments) {
    string result = R"({"expression":")" + operation + R"(", "input":[)";
    for (size_t index = 0; index < arguments.size(); ++index) result += (index ? ", " : "") + arguments[index];
    return result + "]}";
}
/// An IN of the named IUs over rows of integer constants
string inJson(const vector<string>& names, const vector<vector<int>>& rows) {
    string result = R"({"expression":"in", "input":[)";
    for (size_t index = 0; index < names.size(); ++index) result += (index ? ", " : "") + refJson(names[index]);
    result += R"(], "values":[)";
    bool first = true;
    for (auto& row : rows)
        for (int value : row) {
            result += (first ? "" : ", ") + (R"({"type":{"type":"Integer"}, "value":)" + to_string(value) + "}");
            first = false;
        }
    result += R"(], "collates":[)";
    for (size_t index = 0; index < names.size(); ++index) result += index ? R"(, "")" : R"("")";
    return result + "]}";
}
/// The conjunction of the arguments
string andJson(const vector<string>& arguments) {
    return naryJson("and", arguments);
}
/// A unary operation ("not", "isnull", "isnotnull") over the argument
string unaryJson(const string& operation, const string& argument) {
    return R"({"expression":")" + operation + R"(", "input":)" + argument + "}";
}
/// A join of two inputs, with further members (marker, ...)
string joinJson(const string& left, const string& right, const string& condition, const string& type, const string& more = "") {
    return R"({"operator":"join", "left":)" + left + R"(, "right":)" + right + R"(, "condition":)" + condition + R"(, "type":")" + type + R"(")" + more + "}";
}
/// The marker of a mark join, named m
string markerJson(bool nullable) {
    return string(R"(, "marker":{"iu":"m", "type":{"type":"Bool")") + (nullable ? R"(, "nullable":true}})" : "}}");
}
/// One value of a map: an IU definition (Integer unless told) and its expression
string valueJson(const string& name, const string& expression, bool nullable = false, const string& type = "Integer") {
    return R"({"iu":{"iu":")" + name + R"(", "type":{"type":")" + type + R"(")" + (nullable ? R"(, "nullable":true)" : "") + R"(}}, "exp":)" + expression + "}";
}
/// A map over input
string mapJson(const string& input, const vector<string>& values) {
    string result = R"({"operator":"map", "input":)" + input + R"(, "values":[)";
    for (size_t index = 0; index < values.size(); ++index) result += (index ? ", " : "") + values[index];
    return result + "]}";
}
/// A sort over input by the expressions, with further members (limit, ...);
/// as the root of a plan it keeps the IUs it reads in use
string sortJson(const string& input, const vector<string>& keys, const string& more = "") {
    string result = R"({"operator":"sort", "input":)" + input + R"(, "order":[)";
    for (size_t index = 0; index < keys.size(); ++index) result += (index ? ", " : "") + (R"({"value":)" + keys[index] + "}");
    return result + "]" + more + "}";
}
/// A sort by the named IUs
string sortBy(const string& input, const vector<string>& names) {
    vector<string> keys;
    for (auto& name : names) keys.push_back(refJson(name));
    return sortJson(input, keys);
}
/// A grouping of input with the members values, key and aggregates, and the mode
string groupByJson(const string& input, const string& members, const string& mode, const string& more = "") {
    return R"({"operator":"groupby", "input":)" + input + ", " + members + R"(, "groupingmode":")" + mode + R"(")" + more + "}";
}
/// A set operation over the arguments (each an input with its column expressions) with output columns
string setOperationJson(const string& operation, const vector<pair<string, vector<string>>>& arguments, const vector<string>& columns) {
    string result = R"({"operator":"setoperation", "arguments":[)";
    for (size_t index = 0; index < arguments.size(); ++index) {
        result += (index ? ", " : "") + (R"({"input":)" + arguments[index].first + R"(, "columns":[)");
        for (size_t column = 0; column < arguments[index].second.size(); ++column) result += (column ? ", " : "") + arguments[index].second[column];
        result += "]}";
    }
    result += R"(], "columns":[)";
    for (size_t index = 0; index < columns.size(); ++index) result += (index ? ", " : "") + columns[index];
    return result + R"(], "operation":")" + operation + R"("})";
}
/// An output column of a set operation: an integer IU with a collation
string outputColumnJson(const string& name, const string& collation = "") {
    return R"({"iu":{"iu":")" + name + R"(", "type":{"type":"Integer"}}, "collate":")" + collation + R"("})";
}
//---------------------------------------------------------------------------
/// Plan tests of phase 2 over plans in JSON
class PredicatePushDownTest : public PlanTableTest {
    protected:
    /// Each case's plan optimised in phase 2 must be its expected plan
    void expectPushDowns(const vector<PlanRewriteCase>& cases) {
        for (auto& c : cases) EXPECT_EQ(optimized(c.in, {OptimizerPhase::PushDownPredicates}), normalized(c.out)) << c.name;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, ConjunctsMoveToTheirProducers)
// Each conjunct lands directly above the operator producing its IUs; a select left without conjuncts goes
{
    const string t1 = integers({"a"}), t2 = integers({"b"}), abc = integers({"a", "b", "c"});
    const string aEqualsB = compareIUs("a", "=", "b"), aAtMost5 = compareConst("a", "<=", 5);
    expectPushDowns({
        {"stacked selects merge, upper conjuncts first", sortBy(selectJson(selectJson(abc, compareIUs("b", "<", "c")), compareIUs("a", "<", "c")), {"a"}), 2,
         sortBy(selectJson(abc, andJson({compareIUs("a", "<", "c"), compareIUs("b", "<", "c")})), {"a"})},
        {"onto the producer below a join", sortBy(selectJson(joinJson(t1, t2, aEqualsB, "inner"), aAtMost5), {"a"}), 2,
         sortBy(joinJson(selectJson(t1, aAtMost5), t2, aEqualsB, "inner"), {"a"})},
        {"both inputs: into the inner join's condition", sortBy(selectJson(joinJson(t1, t2, aEqualsB, "inner"), compareIUs("a", "<", "b")), {"a"}), 2,
         sortBy(joinJson(t1, t2, andJson({aEqualsB, compareIUs("a", "<", "b")}), "inner"), {"a"})},
        {"one conjunct goes, the other stays", sortBy(selectJson(joinJson(t1, t2, aEqualsB, "leftouter"), andJson({aAtMost5, unaryJson("isnull", refJson("b"))})), {"a"}), 2,
         sortBy(selectJson(joinJson(selectJson(t1, aAtMost5), t2, aEqualsB, "leftouter"), unaryJson("isnull", refJson("b"))), {"a"})},
        // The new selects' own runs derive isnotnull again; the duplicate goes with the simplification of phase 3
        {"isnotnull of a nullable column goes along", sortBy(selectJson(joinJson(integers({"a?"}), t2, aEqualsB, "inner"), aAtMost5), {"a"}), 2,
         sortBy(joinJson(selectJson(integers({"a?"}), andJson({compareJson(refJson("a"), "<=", intJson(5, true)), unaryJson("isnotnull", refJson("a")), unaryJson("isnotnull", refJson("a"))})), t2, aEqualsB, "inner"), {"a"})},
        {"two producers below a map: into the join's condition", sortBy(selectJson(mapJson(joinJson(t1, t2, aEqualsB, "inner"), {valueJson("w", binaryJson("mul", refJson("a"), refJson("b")))}), compareIUs("a", "<", "b")), {"w", "w"}), 2,
         sortBy(mapJson(joinJson(t1, t2, andJson({aEqualsB, compareIUs("a", "<", "b")}), "inner"), {valueJson("w", binaryJson("mul", refJson("a"), refJson("b")))}), {"w", "w"})},
        {"above the barrier, then the left outer join becomes inner", sortBy(selectJson(mapJson(joinJson(t1, t2, aEqualsB, "leftouter"), {valueJson("w", binaryJson("mul", refJson("a"), refJson("a")))}), compareConst("b", "<=", 5)), {"w", "w"}), 2,
         sortBy(mapJson(joinJson(t1, selectJson(t2, compareConst("b", "<=", 5)), aEqualsB, "inner"), {valueJson("w", binaryJson("mul", refJson("a"), refJson("a")))}), {"w", "w"})},
        {"a sort with a limit keeps the filter above", sortBy(selectJson(sortJson(joinJson(t1, t2, aEqualsB, "inner"), {refJson("a")}, R"(, "limit":3)"), aAtMost5), {"b"}), 2,
         sortBy(selectJson(sortJson(joinJson(t1, t2, aEqualsB, "inner"), {refJson("a")}, R"(, "limit":3)"), aAtMost5), {"b"})},
        {"a sort with DISTINCT ON keeps the filter above", sortBy(selectJson(sortJson(joinJson(t1, t2, aEqualsB, "inner"), {refJson("a")}, R"(, "distinct":1)"), aAtMost5), {"b"}), 2,
         sortBy(selectJson(sortJson(joinJson(t1, t2, aEqualsB, "inner"), {refJson("a")}, R"(, "distinct":1)"), aAtMost5), {"b"})},
        {"a plain sort lets the filter pass (and goes)", sortBy(selectJson(sortJson(joinJson(t1, t2, aEqualsB, "inner"), {refJson("a")}), aAtMost5), {"b"}), 2,
         sortBy(joinJson(selectJson(t1, aAtMost5), t2, aEqualsB, "inner"), {"b"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, ConstantEqualities)
// Above the moved equality the column is the constant: outside uses read it, through a map where an outer join NULL-extends them
{
    const string t0 = integers({"z"}), t1 = integers({"a"}), t2 = integers({"b"});
    expectPushDowns({
        {"the join condition reads the constant", sortBy(selectJson(joinJson(t1, t2, compareIUs("a", "=", "b"), "inner"), compareConst("a", "=", 5)), {"b"}), 2,
         sortBy(joinJson(selectJson(t1, compareConst("a", "=", 5)), selectJson(t2, compareConst("b", "=", 5)), trueJson, "inner"), {"b"})},
        // The sort reads a above the outer join that NULL-extends the filtered side: a map computes the constant there
        {"a map where an outer join NULL-extends the use",
         sortBy(joinJson(t0, selectJson(mapJson(integers({"a?"}), {valueJson("w", binaryJson("add", refJson("a"), intJson(1)), true)}), compareConst("a", "=", 5)), compareIUs("z", "=", "w"), "leftouter"), {"a"}), 2,
         sortBy(joinJson(t0, mapJson(selectJson(integers({"a?"}), andJson({compareJson(refJson("a"), "=", intJson(5, true)), unaryJson("isnotnull", refJson("a"))})), {valueJson("v", intJson(5, true), true)}), compareJson(refJson("z"), "=", intJson(6, true)), "leftouter"), {"v"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, MarkJoins)
// A conjunct that is the marker, possibly negated, makes a mark join a semi or anti join when nothing else reads the marker
{
    const string t0 = integers({"z"}), t1 = integers({"a?"});
    const string condition = compareIUs("z", "=", "a");
    const string zy = integers({"z", "y"}), ab = integers({"a?", "b"}), yEqualsB = compareIUs("y", "=", "b");
    expectPushDowns({
        {"marker: semi join", sortBy(selectJson(joinJson(t0, t1, condition, "leftmark", markerJson(true)), refJson("m")), {"z"}), 2,
         sortBy(joinJson(t0, t1, condition, "leftsemi"), {"z"})},
        {"NOT marker, nullable only key: the mark join hashes on it", sortBy(selectJson(joinJson(t0, t1, condition, "leftmark", markerJson(true)), unaryJson("not", refJson("m"))), {"z"}), 2,
         sortBy(selectJson(joinJson(t0, t1, condition, "leftmark", markerJson(true)), unaryJson("not", refJson("m"))), {"z"})},
        {"NOT marker, nullable beside another key: anti join counting NULL as a match", sortBy(selectJson(joinJson(zy, ab, andJson({condition, yEqualsB}), "leftmark", markerJson(true)), unaryJson("not", refJson("m"))), {"z"}), 2,
         sortBy(joinJson(zy, ab, andJson({R"({"expression":"coalesce", "values":[)" + condition + ", " + trueJson + "]}", yEqualsB}), "leftanti"), {"z"})},
        {"NOT marker, not nullable: plain anti join", sortBy(selectJson(joinJson(t0, integers({"a"}), condition, "leftmark", markerJson(false)), andJson({unaryJson("not", refJson("m")), compareConst("z", "<=", 5)})), {"z"}), 2,
         sortBy(joinJson(selectJson(t0, compareConst("z", "<=", 5)), integers({"a"}), condition, "leftanti"), {"z"})},
        {"right mark join", sortBy(selectJson(joinJson(t1, t0, condition, "rightmark", markerJson(false)), refJson("m")), {"z"}), 2,
         sortBy(joinJson(t1, t0, condition, "rightsemi"), {"z"})},
        // Another reader of the marker needs the mark join
        {"marker read elsewhere", sortBy(selectJson(joinJson(t0, t1, condition, "leftmark", markerJson(true)), refJson("m")), {"m"}), 2,
         sortBy(selectJson(joinJson(t0, t1, condition, "leftmark", markerJson(true)), refJson("m")), {"m"})},
        {"marker in another conjunct too", sortBy(selectJson(joinJson(t0, t1, condition, "leftmark", markerJson(false)), andJson({refJson("m"), naryJson("or", {refJson("m"), compareConst("z", "<=", 5)})})), {"z"}), 2,
         sortBy(selectJson(joinJson(t0, t1, condition, "leftmark", markerJson(false)), andJson({refJson("m"), naryJson("or", {refJson("m"), compareConst("z", "<=", 5)})})), {"z"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, OuterJoins)
// Null-rejecting conjuncts over every NULL-extended side make an outer join inner, absorbing the conjuncts
{
    const string t0 = integers({"z"}), t1 = integers({"a"});
    const string condition = compareIUs("z", "=", "a");
    const string aAtMost5 = compareConst("a", "<=", 5), zAtMost3 = compareConst("z", "<=", 3);
    expectPushDowns({
        {"left outer, right side rejected", sortBy(selectJson(joinJson(t0, t1, condition, "leftouter"), aAtMost5), {"z"}), 2,
         sortBy(joinJson(t0, selectJson(t1, aAtMost5), condition, "inner"), {"z"})},
        {"left outer, IS NULL on the right stays", sortBy(selectJson(joinJson(t0, t1, condition, "leftouter"), unaryJson("isnull", refJson("a"))), {"z"}), 2,
         sortBy(selectJson(joinJson(t0, t1, condition, "leftouter"), unaryJson("isnull", refJson("a"))), {"z"})},
        {"right outer, left side rejected", sortBy(selectJson(joinJson(t0, t1, condition, "rightouter"), zAtMost3), {"a"}), 2,
         sortBy(joinJson(selectJson(t0, zAtMost3), t1, condition, "inner"), {"a"})},
        {"full outer, one side", sortBy(selectJson(joinJson(t0, t1, condition, "fullouter"), aAtMost5), {"z"}), 2,
         sortBy(selectJson(joinJson(t0, t1, condition, "fullouter"), aAtMost5), {"z"})},
        {"full outer, both sides", sortBy(selectJson(joinJson(t0, t1, condition, "fullouter"), andJson({aAtMost5, zAtMost3})), {"z"}), 2,
         sortBy(joinJson(selectJson(t0, zAtMost3), selectJson(t1, aAtMost5), condition, "inner"), {"z"})},
        {"semi joins stay", sortBy(selectJson(joinJson(t0, t1, condition, "leftsemi"), zAtMost3), {"z"}), 2,
         sortBy(joinJson(selectJson(t0, zAtMost3), t1, condition, "leftsemi"), {"z"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, Groupings)
// Conjuncts over plain keys in every grouping set move below; a static grouping under a conjunct rejecting its empty-input row turns regular
{
    const string ab = integers({"a", "b"});
    const string values = R"("values":[{"expression":"iuref", "iu":"a"}, {"expression":"iuref", "iu":"b"}])";
    auto keys = [](const string& collation, const string& secondKey) {
        return R"("key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}, "collate":")" + collation + R"("})" + secondKey + "]";
    };
    const string sum = R"("aggregates":[{"op":"sum", "arg":1, "collate":"", "iu":{"iu":"s", "type":{"type":"BigInt"}}}])";
    auto grouping = [&](const string& input, const string& collation) { return groupByJson(input, values + ", " + keys(collation, "") + ", " + sum, "regular"); };
    const string kAtMost5 = compareConst("k", "<=", 5), sOver10 = compareJson(refJson("s"), ">=", R"({"expression":"const", "value":{"type":{"type":"BigInt"}, "value":10}})");
    // Grouping sets {k} and {k, g}: k is in both, g only in one
    const string sets = R"("key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer", "nullable":true}}, "grouping":1, "collate":""}, {"arg":1, "iu":{"iu":"g", "type":{"type":"Integer", "nullable":true}}, "grouping":2, "collate":""}], "aggregates":[])";
    const string setsMore = R"(, "groupingsets":[1, 3], "grouping":{"iu":"gid", "type":{"type":"BigInt"}})";
    const string kSetBound = compareJson(refJson("k"), "<=", intJson(5, true)), gSetBound = compareJson(refJson("g"), "<=", intJson(5, true));
    expectPushDowns({
        {"key below, aggregate stays", sortBy(selectJson(grouping(ab, ""), andJson({kAtMost5, sOver10})), {"k", "s"}), 2,
         sortBy(selectJson(grouping(selectJson(ab, compareConst("a", "<=", 5)), ""), sOver10), {"k", "s"})},
        {"collated key stays", sortBy(selectJson(grouping(ab, "en_CI"), kAtMost5), {"k", "s"}), 2,
         sortBy(selectJson(grouping(ab, "en_CI"), kAtMost5), {"k", "s"})},
        {"key of every grouping set below, of some sets stays", sortBy(selectJson(groupByJson(ab, values + ", " + sets, "regular", setsMore), andJson({kSetBound, gSetBound})), {"k", "g"}), 2,
         sortBy(selectJson(groupByJson(selectJson(ab, compareConst("a", "<=", 5)), values + ", " + sets, "regular", setsMore), andJson({unaryJson("isnotnull", refJson("g")), gSetBound})), {"k", "g"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, GroupingsWithoutEmptyGroups)
// A conjunct rejecting the NULLs of a grouping's empty-input row or of a group join's unmatched rows removes those rows
{
    const string b = integers({"b"}), t0 = integers({"z"});
    auto staticSum = [&](const string& mode, bool nullable) {
        return groupByJson(b, R"("values":[{"expression":"iuref", "iu":"b"}], "key":[], "aggregates":[{"op":"sum", "arg":0, "collate":"", "iu":{"iu":"s", "type":{"type":"Integer")" + string(nullable ? R"(, "nullable":true)" : "") + "}}}]", mode);
    };
    const string sAtLeast10 = compareJson(refJson("s"), ">=", intJson(10, true)), sNotNull = unaryJson("isnotnull", refJson("s"));
    const string count = groupByJson(b, R"("values":[], "key":[], "aggregates":[{"op":"countstar", "iu":{"iu":"c", "type":{"type":"BigInt"}}}])", "static");
    const string cAtLeast1 = compareJson(refJson("c"), ">=", R"({"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}})");
    // o (nullable when asked) groups the unmatched rows of l; kl and total are NULL for them
    auto groupJoin = [&](bool nullableLeft) {
        return R"({"operator":"groupjoin", "left":)" + integers({nullableLeft ? "o?" : "o"}) + R"(, "right":)" + integers({"l", "p?"}) +
               R"(, "valuesLeft":[{"expression":"iuref", "iu":"o"}], "valuesRight":[{"expression":"iuref", "iu":"l"}, {"expression":"iuref", "iu":"p"}], "keyLeft":[{"arg":0, "iu":{"iu":"ko", "type":{"type":"Integer")" + (nullableLeft ? R"(, "nullable":true)" : "") +
               R"(}}, "collate":""}], "keyRight":[{"arg":0, "iu":{"iu":"kl", "type":{"type":"Integer", "nullable":true}}, "collate":""}], "compareTypes":[{"type":"Integer"}], "aggregatesLeft":[], "aggregatesRight":[{"op":"sum", "arg":1, "collate":"", "iu":{"iu":"total", "type":{"type":"Integer", "nullable":true}}}], "duplicateSensitive":[], "behavior":"outer", "groupJoinMethod":"hybrid"})";
    };
    auto inner = [](const string& plan) { return replaceFirst(plan, R"("behavior":"outer")", R"("behavior":"inner")"); };
    auto nonNullKey = [](const string& plan) { return replaceFirst(plan, R"("kl", "type":{"type":"Integer", "nullable":true})", R"("kl", "type":{"type":"Integer"})"); };
    const string totalAtLeast10 = compareJson(refJson("total"), ">=", intJson(10, true));
    const string koAtLeast3 = compareJson(refJson("ko"), ">=", intJson(3, true));
    // A sort over a grouping without keys goes: at most one row comes
    expectPushDowns({
        // isnotnull(s) came before the change of mode
        {"static sum turns regular", sortBy(selectJson(staticSum("static", true), sAtLeast10), {"s"}), 2, selectJson(staticSum("regular", false), andJson({sAtLeast10, sNotNull}))},
        {"count stays static", sortBy(selectJson(count, cAtLeast1), {"c"}), 2, selectJson(count, cAtLeast1)},
        // The sort reads s above the outer join that NULL-extends the grouping: s stays nullable (and so isnotnull(s) stays)
        {"regular, but nullable above an outer join", sortBy(joinJson(t0, selectJson(staticSum("static", true), sAtLeast10), trueJson, "leftouter"), {"s"}), 2,
         sortBy(joinJson(t0, selectJson(staticSum("regular", true), andJson({sAtLeast10, sNotNull})), trueJson, "leftouter"), {"s"})},
        // kl is NOT NULL now, total may still be NULL (p is nullable)
        {"group join: right aggregate", sortBy(selectJson(groupJoin(false), totalAtLeast10), {"ko", "kl"}), 2,
         sortBy(selectJson(nonNullKey(inner(groupJoin(false))), andJson({totalAtLeast10, unaryJson("isnotnull", refJson("total"))})), {"ko", "kl"})},
        {"group join: left key keeps unmatched rows", sortBy(selectJson(groupJoin(true), koAtLeast3), {"ko", "kl"}), 2,
         sortBy(selectJson(groupJoin(true), andJson({koAtLeast3, unaryJson("isnotnull", refJson("ko"))})), {"ko", "kl"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, SetOperationsAndMaps)
// Conjuncts are copied onto every branch of a set operation; isnotnull over strict map values implies isnotnull of what they read
{
    auto setOperation = [](const string& operation, const string& left, const string& right, const string& collation) {
        return setOperationJson(operation, {{left, {refJson("a")}}, {right, {refJson("b")}}}, {outputColumnJson("u", collation)});
    };
    const string t1 = integers({"a"}), t2 = integers({"b"});
    const string uAtMost5 = compareConst("u", "<=", 5);
    const string sum = binaryJson("add", refJson("a"), refJson("b")), nullableAB = integers({"a?", "b?"});
    const string notNullAB = andJson({unaryJson("isnotnull", refJson("a")), unaryJson("isnotnull", refJson("b"))});
    const string wAtMost5 = compareJson(refJson("w"), "<=", intJson(5, true)), wNotNull = unaryJson("isnotnull", refJson("w"));
    expectPushDowns({
        {"union all", sortBy(selectJson(setOperation("unionall", t1, t2, "en_CI"), uAtMost5), {"u"}), 2,
         sortBy(setOperation("unionall", selectJson(t1, compareConst("a", "<=", 5)), selectJson(t2, compareConst("b", "<=", 5)), "en_CI"), {"u"})},
        {"except", sortBy(selectJson(setOperation("except", t1, t2, ""), uAtMost5), {"u"}), 2,
         sortBy(setOperation("except", selectJson(t1, compareConst("a", "<=", 5)), selectJson(t2, compareConst("b", "<=", 5)), ""), {"u"})},
        // A distinct union keeps one of the values its collation equates: the filter must see that one
        {"union over a collated column", sortBy(selectJson(setOperation("union", t1, t2, "en_CI"), uAtMost5), {"u"}), 2,
         sortBy(selectJson(setOperation("union", t1, t2, "en_CI"), uAtMost5), {"u"})},
        // w <= 5 derives isnotnull(w), which it implies
        {"isnotnull implied by a comparison", sortBy(selectJson(mapJson(nullableAB, {valueJson("w", sum, true)}), compareConst("w", "<=", 5)), {"w", "w"}), 2,
         sortBy(selectJson(mapJson(selectJson(nullableAB, notNullAB), {valueJson("w", sum, true)}), wAtMost5), {"w", "w"})},
        {"isnotnull alone stays", sortBy(selectJson(mapJson(nullableAB, {valueJson("w", sum, true)}), wNotNull), {"w", "w"}), 2,
         sortBy(selectJson(mapJson(selectJson(nullableAB, notNullAB), {valueJson("w", sum, true)}), wNotNull), {"w", "w"})},
        {"value that is not strict", sortBy(selectJson(mapJson(nullableAB, {valueJson("w", R"({"expression":"coalesce", "values":[)" + refJson("a") + ", " + refJson("b") + "]}", true)}), wNotNull), {"w", "w"}), 2,
         sortBy(selectJson(mapJson(nullableAB, {valueJson("w", R"({"expression":"coalesce", "values":[)" + refJson("a") + ", " + refJson("b") + "]}", true)}), wNotNull), {"w", "w"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, ConstantsReachingComparisons)
// A select's comparison that a map's constant turns into a filter on one column is pushed down in any phase; one computing a value stays
{
    const string t1 = integers({"a"}), t2 = integers({"b"});
    const string join = joinJson(t1, t2, compareIUs("a", "=", "b"), "inner");
    const string five = valueJson("w", intJson(5));
    const string moved = joinJson(selectJson(t1, compareConst("a", "=", 5)), t2, compareJson(intJson(5), "=", refJson("b")), "inner");
    const string bAtMost3 = compareConst("b", "<=", 3);
    expectRewrites({
        {"the condition", sortBy(selectJson(mapJson(join, {five}), compareIUs("a", "=", "w")), {"b"}), 0, sortBy(moved, {"b"})},
        {"a conjunct", sortBy(selectJson(mapJson(join, {five}), andJson({compareIUs("a", "=", "w"), bAtMost3})), {"b"}), 0, sortBy(selectJson(moved, bAtMost3), {"b"})},
        {"a map value", sortBy(mapJson(mapJson(t1, {five}), {valueJson("f", compareIUs("a", "=", "w"), false, "Bool")}), {"f", "f"}), 0,
         sortBy(mapJson(t1, {valueJson("f", compareConst("a", "=", 5), false, "Bool")}), {"f", "f"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, ScansTakeTheConjuncts)
// Over a scan every conjunct becomes a residual, which the scan turns into a
// restriction where it can: the first, then the others from the last back; the select goes
{
    const string table = R"({"operator":"inlinetable", "attributes":[{"name":"x", "iu":{"iu":"x", "type":{"type":"Integer"}}}, {"name":"y", "iu":{"iu":"y", "type":{"type":"Integer"}}}], "residuals":[], "count":2, "values":[)" +
                         intJson(1) + ", " + intJson(2) + ", " + intJson(3) + ", " + intJson(4) + "]}";
    const vector<string> conjuncts = {compareConst("x", "<=", 1), compareConst("y", "<=", 2), compareIUs("x", "<", "y")};
    OperatorPtr root = read(selectJson(table, andJson(conjuncts)));
    Operator::optimizeGuarded(context, OptimizerPhase::PushDownPredicates, root);
    ASSERT_EQ(root->getKind(), OperatorKind::InlineTable);
    auto& scan = static_cast<Scan&>(*root);
    // x <= 1 and y <= 2 are restrictions in that order; x < y stays a residual
    ASSERT_EQ(scan.getRestrictions().size(), 2u);
    for (uint32_t position = 0; position < 2; ++position) {
        EXPECT_EQ(scan.getRestrictions()[position].attribute, position);
        EXPECT_EQ(scan.getRestrictions()[position].mode, RestrictionMode::LessOrEqual);
        EXPECT_EQ(scan.getRestrictions()[position].value->getParent().getOperator(), &scan);
    }
    ASSERT_EQ(scan.getResiduals().size(), 1u);
    EXPECT_EQ(scan.getResiduals()[0]->getParent().getOperator(), &scan);
    EXPECT_EQ(scan.getResiduals()[0]->getIUs().size(), 2u);
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, PrefilterBelowASharedTemp)
// When every reader of a temp is filtered, a prefilter below the temp passes what any reader keeps and lists the readers' selects
{
    for (bool allFiltered : {true, false}) {
        SCOPED_TRACE(allFiltered ? "every reader filtered" : "one reader unfiltered");
        // The temp's input: a map over a left outer join of a and b, which a disjunction cannot make inner
        OperatorPtr input = read(mapJson(joinJson(integers({"a"}), integers({"b"}), compareIUs("a", "=", "b"), "leftouter"), {valueJson("w", binaryJson("add", refJson("a"), refJson("b")))}));
        auto& join = static_cast<Join&>(*input->getInput(0));
        IU* a = static_cast<TestScan&>(*join.getLeft()).columns[0].get();
        IU* b = static_cast<TestScan&>(*join.getRight()).columns[0].get();
        auto* temp = new Temp(std::move(input));
        auto columns = [&] {
            vector<OutputMapping> output;
            output.emplace_back(a, make_unique<IU>(a->type, "a"));
            output.emplace_back(b, make_unique<IU>(b->type, "b"));
            return output;
        };
        auto* holder = new TempScan(OperatorPtr(temp), columns());
        auto* reader = new TempScan(temp, columns());
        auto compare = [](TempScan* scan, ComparisonMode mode) {
            auto& output = scan->getOutput();
            return make_unique<ComparisonExpression>(make_unique<IURefExpression>(output[0].iu.get()), make_unique<IURefExpression>(output[1].iu.get()), mode);
        };
        // Without its select the holder reads through a map without values (which goes in phase 2)
        Select* holderFilter = nullptr;
        Operator* left = allFiltered ? (holderFilter = new Select(OperatorPtr(holder), compare(holder, ComparisonMode::Less))) : static_cast<Operator*>(new Map(OperatorPtr(holder), {}));
        auto* readerFilter = new Select(OperatorPtr(reader), compare(reader, ComparisonMode::Greater));
        IU* joined[] = {holder->getOutput()[0].iu.get(), reader->getOutput()[0].iu.get()};
        OperatorPtr root(new Join(OperatorPtr(left), OperatorPtr(readerFilter), ExpressionPtr(nullptr, make_unique<ComparisonExpression>(make_unique<IURefExpression>(joined[0]), make_unique<IURefExpression>(joined[1]), ComparisonMode::Equal)), JoinType::Inner, false));
        ASSERT_EQ(temp->firstReference()->getOwner(), reader);

        Operator::optimizeGuarded(context, OptimizerPhase::PushDownPredicates, root);
        // The readers' selects keep their conditions
        EXPECT_EQ(readerFilter->getInputOperator(), reader);
        EXPECT_EQ(readerFilter->condition->getKind(), ExpressionKind::Compare);
        if (holderFilter) {
            EXPECT_EQ(holderFilter->condition->getKind(), ExpressionKind::Compare);
        }
        // The prefilter went below the map, which then went, carrying its references
        Operator* below = temp->getInputOperator();
        if (!allFiltered) {
            EXPECT_EQ(below, &join);
            continue;
        }
        ASSERT_EQ(below->getKind(), OperatorKind::Select);
        auto& prefilter = static_cast<Select&>(*below);
        EXPECT_EQ(prefilter.getInputOperator(), &join);
        ASSERT_EQ(prefilter.condition->getKind(), ExpressionKind::Nary);
        auto& disjunction = static_cast<NaryExpression&>(*prefilter.condition);
        EXPECT_EQ(disjunction.getOperation(), operation::Or);
        ASSERT_EQ(disjunction.getArguments().size(), 2u);
        // Written over the temp's IUs: the reader's condition first
        for (size_t position = 0; position < 2; ++position) {
            auto& comparison = static_cast<ComparisonExpression&>(*disjunction.getArguments()[position]);
            EXPECT_EQ(comparison.getMode(), position ? ComparisonMode::Less : ComparisonMode::Greater);
            EXPECT_EQ(static_cast<IURefExpression&>(*comparison.getLeft()).getIU(), a);
            EXPECT_EQ(static_cast<IURefExpression&>(*comparison.getRight()).getIU(), b);
        }
        ASSERT_EQ(prefilter.prefilterFor.size(), 2u);
        EXPECT_EQ(prefilter.prefilterFor[0].get(), readerFilter);
        EXPECT_EQ(prefilter.prefilterFor[1].get(), holderFilter);
        for (auto& reference : prefilter.prefilterFor) EXPECT_EQ(reference.getOwner(), &prefilter);
    }
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, ImpliedDisjunctionsMoveToTheirProducers)
// An "or" over both inputs of a join leaves, on each input that every
// disjunct restricts on its own, the "or" of those restrictions, and an IN
// the IN of each input's columns; the "or" or IN itself stays with the join
{
    const string ab = integers({"a", "b"}), cd = integers({"c", "d"}), cdNullable = integers({"c?", "d?"});
    const string aEqualsC = compareIUs("a", "=", "c");
    const string first = andJson({compareConst("a", "<=", 2), compareConst("b", "=", 1), compareConst("d", ">=", 5)});
    const string second = andJson({compareConst("a", ">=", 7), compareConst("d", "<=", 1)});
    const string either = naryJson("or", {first, second});
    const string leftImplied = naryJson("or", {andJson({compareConst("a", "<=", 2), compareConst("b", "=", 1)}), compareConst("a", ">=", 7)});
    const string rightImplied = naryJson("or", {compareConst("d", ">=", 5), compareConst("d", "<=", 1)});
    const string pairs = inJson({"a", "b", "d"}, {{1, 2, 5}, {7, 8, 1}, {1, 3, 6}});
    expectPushDowns({
        {"an IN over both inputs leaves each the IN of its own columns", sortBy(selectJson(joinJson(ab, cd, aEqualsC, "inner"), pairs), {"a"}), 2,
         sortBy(joinJson(selectJson(ab, inJson({"a", "b"}, {{1, 2}, {7, 8}, {1, 3}})), selectJson(cd, inJson({"d"}, {{5}, {1}, {6}})), andJson({aEqualsC, pairs}), "inner"), {"a"})},
        {"each input gets its own disjunction", sortBy(selectJson(joinJson(ab, cd, aEqualsC, "inner"), either), {"a"}), 2,
         sortBy(joinJson(selectJson(ab, leftImplied), selectJson(cd, rightImplied), andJson({aEqualsC, either}), "inner"), {"a"})},
        {"a disjunct without a term of an input implies nothing there",
         sortBy(selectJson(joinJson(ab, cd, aEqualsC, "inner"), naryJson("or", {first, compareConst("a", ">=", 7)})), {"a"}), 2,
         sortBy(joinJson(selectJson(ab, leftImplied), cd, andJson({aEqualsC, naryJson("or", {first, compareConst("a", ">=", 7)})}), "inner"), {"a"})},
        {"an outer join guards its NULL-extended input",
         sortBy(selectJson(joinJson(ab, cdNullable, aEqualsC, "leftouter"), naryJson("or", {andJson({compareConst("a", "<=", 2), unaryJson("isnull", refJson("d"))}), second})), {"a"}), 2,
         sortBy(selectJson(joinJson(selectJson(ab, naryJson("or", {compareConst("a", "<=", 2), compareConst("a", ">=", 7)})), cdNullable, aEqualsC, "leftouter"),
                           naryJson("or", {andJson({compareConst("a", "<=", 2), unaryJson("isnull", refJson("d"))}), andJson({compareConst("a", ">=", 7), compareJson(refJson("d"), "<=", intJson(1, true))})})),
                {"a"})},
    });
}
//---------------------------------------------------------------------------
TEST_F(PredicatePushDownTest, CopiedReferences)
// New references to the same targets, empty ones included; the receiving select owns them
{
    OperatorPtr consumer = read(selectJson(integers({"a"}), compareConst("a", "<=", 1)));
    OperatorPtr prefilterHolder = read(selectJson(integers({"a"}), compareConst("a", "<=", 2)));
    auto& prefilter = static_cast<Select&>(*prefilterHolder);
    prefilter.prefilterFor.emplace_back(&prefilter).set(consumer.get());
    prefilter.prefilterFor.emplace_back(&prefilter);
    vector<OperatorRef> copies = copyOperatorRefs(prefilter);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].get(), consumer.get());
    EXPECT_EQ(copies[1].get(), nullptr);
    OperatorPtr other(new Select(read(integers({"b"})), makeBoolConstant(true), std::move(copies)));
    auto& receiver = static_cast<Select&>(*other);
    EXPECT_EQ(receiver.prefilterFor[0].getOwner(), &receiver);
    // Both references point at the consumer
    unsigned count = 0;
    for (const OperatorRef* reference = consumer->firstReference(); reference; reference = Operator::nextReference(reference)) ++count;
    EXPECT_EQ(count, 2u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

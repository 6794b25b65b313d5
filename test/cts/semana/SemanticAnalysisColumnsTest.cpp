#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/OuterVariableResolver.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscolumnstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::outcome;
using namespace talvo::typeword;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A text and the description of its analysis, or its error
struct Case {
    /// The expression text
    std::string text;
    /// The expected outcome
    std::string expected;
};
//---------------------------------------------------------------------------
/// Answers the variables v and a with a constant naming the variable
class ColumnsTestResolver : public OuterVariableResolver {
    public:
    /// The variable's value: the text "var <name>"
    std::unique_ptr<Expression> resolve(uint64_t length, const char* name) override {
        std::string text(name, length);
        if (text != "v" && text != "a" && text != "vs") return nullptr;
        if (text == "vs") return std::make_unique<ConstExpression>(Value::fromText("{1,2}", 5, arrayOf(make(SqlTypeId::Integer))));
        std::string value = "var " + text;
        return makeTextConstant(value.data(), value.size());
    }
};
//---------------------------------------------------------------------------
/// An outer scope with a column v, an inner one with tables t (a, arr,
/// s collated de_DE, x) and u (a, x)
class SemanticAnalysisColumns : public semanatest::SemanaContextTest {
    protected:
    /// The column IUs
    IU ta{make(SqlTypeId::Integer), "t.a"}, arr{arrayOf(make(SqlTypeId::Integer, 0, 0, true)), "t.arr"}, s{make(SqlTypeId::Text), "t.s"}, tx{make(SqlTypeId::Text), "t.x"}, ua{make(SqlTypeId::Integer), "u.a"}, ux{make(SqlTypeId::Integer), "u.x"}, ov{make(SqlTypeId::Integer), "outer.v"};
    /// The outer scope
    Scope outerScope{nullptr};
    /// The inner scope
    Scope scope{&outerScope};
    /// The resolver of variables
    ColumnsTestResolver resolver;
    /// The input slot
    OperatorPtr input;
    /// The collation of s
    CollationInfo german{parseCollationName("de_DE"), CollationDerivation::Implicit};

    /// Fills the scopes
    void SetUp() override {
        outerScope.addTableWithColumns("o", {ColumnBinding{"v", &ov, {}, false}});
        scope.addTableWithColumns("t", {ColumnBinding{"a", &ta, {}, false}, ColumnBinding{"arr", &arr, {}, false}, ColumnBinding{"s", &s, german, false}, ColumnBinding{"x", &tx, {}, false}});
        scope.addTableWithColumns("u", {ColumnBinding{"a", &ua, {}, false}, ColumnBinding{"x", &ux, {}, false}});
    }
    /// The outcome of analysing an expression text in the inner scope
    std::string analyze(const std::string& text, CollationInfo* collation = nullptr) {
        return outcome([&] {
            AnalyzedExpression result;
            analysis.analyzeExpression(result, expression(text), scope, input, false);
            if (collation) *collation = result.collation;
            return describeExpression(*result.expression);
        });
    }
    /// Checks a table of cases
    void check(const std::vector<Case>& cases) {
        for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
    }
};
//---------------------------------------------------------------------------
/// An array operation over the text of its arguments
std::string arrayOp(uint32_t operation, const std::string& arguments) {
    return "op" + std::to_string(operation) + "(" + arguments + "):integer?";
}
//---------------------------------------------------------------------------
/// A slice over the text of its arguments
std::string sliceOp(const std::string& arguments) {
    return "op" + std::to_string(operation::ArraySlice) + "(" + arguments + "):integer[]?";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisColumns, NamesResolveThroughTheScopes)
// Qualified and unqualified names, the enclosing scope, and the resolution errors
{
    check({
        {"t.a", "t.a:integer"},
        {"u.a", "u.a:integer"},
        {"arr", "t.arr:integer[]?"},
        {"v", "outer.v:integer"},
        {"a", "error 42702 column reference \"a\" is ambiguous"},
        {"nosuch", "error 42703 column nosuch does not exist"},
        {"t.nosuch", "error 42703 column t.nosuch does not exist"},
        {"w.a", "error 42P01 missing FROM-clause entry for table \"w\""},
        {"a.b.c.d", "error 42601 improper qualified name (too many dotted names): a.b.c.d"},
        {"t.*", "error 42601 improper user of \"*\""},
    });
    CollationInfo collation;
    EXPECT_EQ(analyze("s", &collation), "t.s:text");
    EXPECT_EQ(collation.derivation, CollationDerivation::Implicit);
    EXPECT_EQ(collation.spec, german.spec);
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisColumns, SubscriptsAndSlices)
// Access or slice over the array and its integer positions; open bounds become the integer limits
{
    const std::string min = "-2147483648:integer", max = "2147483647:integer";
    check({
        {"arr[2]", arrayOp(operation::ArrayAccess, "t.arr:integer[]?, 2:integer")},
        {"arr[2][3]", arrayOp(operation::ArrayAccess, "t.arr:integer[]?, 2:integer, 3:integer")},
        {"arr[2:3]", sliceOp("t.arr:integer[]?, 2:integer, 3:integer")},
        {"arr[:3]", sliceOp("t.arr:integer[]?, " + min + ", 3:integer")},
        {"arr[2:]", sliceOp("t.arr:integer[]?, 2:integer, " + max)},
        {"arr[1][2:3]", sliceOp("t.arr:integer[]?, " + min + ", 1:integer, 2:integer, 3:integer")},
        {"t.arr[u.a]", arrayOp(operation::ArrayAccess, "t.arr:integer[]?, u.a:integer")},
        // A constant subscript is converted at once
        {"arr[3000000000]", "error 22003 numeric overflow"},
        {"arr[null]", arrayOp(operation::ArrayAccess, "t.arr:integer[]?, NULL:integer?")},
        {"arr[date '2020-01-01']", "error 42804 array access needs integer arguments"},
        {"arr[1:date '2020-01-01']", "error 42804 array slice needs integer arguments"},
        {"t.a[1]", "error 42804 not an array"},
        {"t.a[1:2]", "error 42804 not an array"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisColumns, ScriptVariables)
// A variable is offered only for one-part names the current scope does not have as columns
{
    analysis.outer = &resolver;
    check({
        {"v", "var v:text"},
        {"u.a", "u.a:integer"},
        {"a", "error 42702 column reference \"a\" is ambiguous"},
        {"x", "error 42702 column reference \"x\" is ambiguous"},
        {"vs[2]", arrayOp(operation::ArrayAccess, "{1,2}:integer[], 2:integer")},
        {"nosuch", "error 42703 column nosuch does not exist"},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/semana/Scope.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scopetest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Scopes with IUs named "<table>.<column>"
class ScopeFixture : public ::testing::Test {
    protected:
    /// The IUs
    std::deque<std::unique_ptr<IU>> ius;

    /// A new integer IU
    IU* iu(const std::string& name, bool nullable = false) {
        ius.push_back(std::make_unique<IU>(typeword::make(SqlTypeId::Integer, 0, 0, nullable), name));
        return ius.back().get();
    }
    /// A table binding whose columns get IUs named after table and column
    TableBinding table(const std::string& name, std::vector<std::string> columns) {
        TableBinding result{name, {}};
        for (auto& column : columns) result.columns.push_back(ColumnBinding{column, iu(name + "." + column), {}, false});
        return result;
    }
    /// Adds a table to a scope through addTable and addColumn
    void add(Scope& scope, const std::string& name, std::vector<std::string> columns) {
        uint32_t index = scope.addTable(name);
        for (auto& column : columns) scope.addColumn(index, column, iu(name + "." + column), {}, column == "ctid");
    }
    /// Resolves a name "[table.]column" and gives the IU's name and the depth of the scope found
    static std::string resolve(Scope& scope, const std::string& name) {
        return outcome([&] {
            auto dot = name.find('.');
            std::string table = dot == std::string::npos ? std::string() : name.substr(0, dot);
            std::string column = dot == std::string::npos ? name : name.substr(dot + 1);
            Scope* found = nullptr;
            ColumnBinding* binding = Scope::resolveColumn(&scope, column, &found, dot == std::string::npos ? nullptr : &table);
            unsigned depth = 0;
            for (Scope* s = &scope; s != found; s = s->parent) ++depth;
            return binding->iu->name + "@" + std::to_string(depth);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ScopeFixture, Resolution)
// Inner names hide outer ones; qualifiers decide the scope; ambiguity and misses fail
{
    Scope outer(nullptr);
    add(outer, "t", {"a", "b", "ctid"});
    add(outer, "o", {"x", "z"});
    Scope inner(&outer);
    add(inner, "u", {"b", "c"});
    add(inner, "t", {"c", "d"});
    inner.addTableWithColumns("d", {{"k", iu("d.k1"), {}, false}, {"k", iu("d.k2"), {}, false}});
    Scope empty(&inner);

    struct Case {
        std::string name;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"b", "u.b@0"},
        {"a", "t.a@1"},
        {"x", "o.x@1"},
        {"ctid", "t.ctid@1"},
        {"o.z", "o.z@1"},
        {"u.c", "u.c@0"},
        {"c", "error 42702 column reference \"c\" is ambiguous"},
        {"k", "error 42702 column reference \"k\" is ambiguous"},
        {"d.k", "error 42702 column reference \"k\" is ambiguous"},
        // The inner t decides even though the outer t has a
        {"t.a", "error 42703 column t.a does not exist"},
        {"zz", "error 42703 column zz does not exist"},
        {"x.a", "error 42P01 missing FROM-clause entry for table \"x\""},
    };
    for (auto& c : cases) EXPECT_EQ(resolve(inner, c.name), c.expected) << c.name;
    // A scope without columns passes every name on
    EXPECT_EQ(resolve(empty, "b"), "u.b@1");
    EXPECT_EQ(resolve(empty, "o.x"), "o.x@2");
    Scope alone(nullptr);
    EXPECT_EQ(resolve(alone, "b"), "error 42703 column b does not exist");
    EXPECT_FALSE(alone.columnIndex);
}
//---------------------------------------------------------------------------
TEST_F(ScopeFixture, DuplicateTableNames)
// addTables refuses a name of this scope; addTable keeps the first binding reachable
{
    Scope outer(nullptr);
    add(outer, "t", {"a"});
    Scope scope(&outer);
    add(scope, "x", {"a"});
    add(scope, "x", {"b"});
    EXPECT_EQ(resolve(scope, "x.a"), "x.a@0");
    EXPECT_EQ(resolve(scope, "x.b"), "error 42703 column x.b does not exist");

    // Only this scope is checked; earlier bindings stay after a failure
    EXPECT_EQ(outcome([&] {
                  scope.addTables({table("t", {"c"}), table("y", {"d"}), table("x", {"e"}), table("z", {"f"})});
                  return std::string("added");
              }),
              "error 42712 table name \"x\" specified more than once");
    EXPECT_EQ(resolve(scope, "t.c"), "t.c@0");
    EXPECT_EQ(resolve(scope, "d"), "y.d@0");
    EXPECT_EQ(resolve(scope, "f"), "error 42703 column f does not exist");
}
//---------------------------------------------------------------------------
TEST_F(ScopeFixture, NullableScopesAndReset)
// addColumn forces nullability in a nullable scope, addTableWithColumns does not;
// reset leaves one table and keeps parent and flags
{
    Scope outer(nullptr, true);
    Scope scope(&outer);
    EXPECT_TRUE(scope.nullable);
    uint32_t index = scope.addTable("t");
    IU* forced = iu("t.a");
    scope.addColumn(index, "a", forced, {}, false);
    EXPECT_TRUE(typeword::isNullable(forced->type));
    IU* kept = iu("t.b");
    scope.addTableWithColumns("s", {{"b", kept, {}, false}});
    EXPECT_FALSE(typeword::isNullable(kept->type));
    EXPECT_FALSE(Scope(nullptr).nullable);

    scope.reset("r", {{"z", iu("r.z"), {}, false}});
    EXPECT_EQ(scope.tables.size(), 1u);
    EXPECT_EQ(resolve(scope, "z"), "r.z@0");
    EXPECT_EQ(resolve(scope, "a"), "error 42703 column a does not exist");
    EXPECT_EQ(resolve(scope, "t.a"), "error 42P01 missing FROM-clause entry for table \"t\"");
    EXPECT_EQ(scope.parent, &outer);
    EXPECT_TRUE(scope.nullable);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

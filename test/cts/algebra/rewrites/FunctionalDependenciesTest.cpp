/*
 * Checks how functional dependencies between IUs are recorded, derived from predicates and carried
 * through joins and renaming. A fixture supplies six IUs addressed by letter, builds predicates
 * over them and prints sets and dependencies as short strings, so expectations compare text. The
 * tests start with closures, keys and merging, then derive dependencies from conditions, and
 * finally combine or copy whole dependency sets. Sets and predicates refer to the fixture's IUs by
 * pointer, so these must exist before any helper is called.
 */
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace functionaldependenciestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integer = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// IUs a, b, c, ... in ascending id order and builders of predicates over them
class FunctionalDependenciesTest : public testing::Test {
    protected:
    // Held through pointers so that an IU keeps its address while the vector grows; sets,
    // predicates and dependencies store that address.
    vector<unique_ptr<IU>> ius;

    void SetUp() override {
        for (char name = 'a'; name <= 'f'; ++name) ius.push_back(make_unique<IU>(integer, string(1, name)));
    }
    // The letter is the index, 'c' giving ius[2], so only 'a' to 'f' are valid here and in the
    // helpers that take names.
    IU* iu(char name) { return ius[name - 'a'].get(); }
    IUSet set(const string& names) {
        IUSet result;
        for (char name : names) result.insert(iu(name));
        return result;
    }
    // Letters appear in the set's iteration order, which expected strings such as "cdf" depend on.
    static string names(const IUSet& set) {
        string result;
        for (IU* element : set) result += element->name;
        return result;
    }
    unique_ptr<Expression> ref(char name) { return make_unique<IURefExpression>(iu(name)); }
    static unique_ptr<Expression> constant(int32_t value) { return make_unique<ConstExpression>(Value::makeInt32(integer, value)); }
    static unique_ptr<Expression> compare(unique_ptr<Expression> left, unique_ptr<Expression> right, ComparisonMode mode = ComparisonMode::Equal) {
        return make_unique<ComparisonExpression>(std::move(left), std::move(right), mode);
    }
    static unique_ptr<Expression> conjunction(unique_ptr<Expression> a, unique_ptr<Expression> b) {
        vector<ExpressionPtr> arguments;
        arguments.emplace_back(nullptr, std::move(a));
        arguments.emplace_back(nullptr, std::move(b));
        return make_unique<NaryExpression>(operation::And, std::move(arguments));
    }
    /// The entries as "determinant->dependents" in order, separated by spaces
    static string entries(const FunctionalDependencies& dependencies) {
        string result;
        // An empty determinant prints as nothing, so an IU that is constant shows up as "->a".
        // Each entry contains at least the arrow, so the result is empty only before the first
        // one, and no leading space appears.
        for (auto& dependency : dependencies.dependencies) result += (result.empty() ? "" : " ") + names(dependency.determinant) + "->" + names(dependency.dependents);
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(FunctionalDependenciesTest, KeysAndClosures) {
    FunctionalDependencies none;
    // Without a recorded key not even the set of all six IUs counts as one.
    EXPECT_FALSE(none.isKey(set("abcdef")));
    FunctionalDependencies single;
    // An empty key means at most one row, so the empty set already identifies it.
    single.setKey(IUSet());
    EXPECT_TRUE(single.isKey(IUSet()));
    FunctionalDependencies chain;
    chain.addDependency(iu('a'), iu('b'));
    chain.addDependency(iu('b'), iu('c'));
    // The key is c, and a reaches it in two steps, a->b and then b->c. A set is a key when its
    // closure covers the recorded key, which the empty set's closure does not.
    chain.setKey(set("c"));
    EXPECT_TRUE(chain.isKey(set("a")));
    EXPECT_TRUE(chain.isKey(set("b")));
    EXPECT_FALSE(chain.isKey(IUSet()));
    IUSet closed = set("a");
    // The closure is added to the set passed in, so {a} itself becomes {a, b, c}.
    chain.closure(closed);
    EXPECT_EQ(names(closed), "abc");
    // Once the key is cleared, even a set containing the former key c is no longer a key.
    chain.clearKey();
    EXPECT_FALSE(chain.isKey(set("abc")));
}
//---------------------------------------------------------------------------
TEST_F(FunctionalDependenciesTest, MinimizeDropsDeterminedIUs) {
    FunctionalDependencies dependencies;
    dependencies.addDependency(iu('a'), iu('b'));
    IUSet both = set("ab");
    // b goes because the remaining a determines it; nothing relates c and d, so the second set
    // below stays whole.
    dependencies.minimize(both);
    EXPECT_EQ(names(both), "a");
    IUSet independent = set("cd");
    dependencies.minimize(independent);
    EXPECT_EQ(names(independent), "cd");
}
//---------------------------------------------------------------------------
TEST_F(FunctionalDependenciesTest, AddingMergesEqualDeterminants) {
    FunctionalDependencies dependencies;
    dependencies.addDependency(set("ab"), iu('c'));
    dependencies.addDependency(set("ab"), iu('d'));
    dependencies.addDependency(iu('a'), iu('e'));
    // Adding a key also records what it determines: f joins the existing entry for ab, and ab
    // becomes the key. The entry for a stays separate although a is part of ab, since only equal
    // determinants merge.
    dependencies.addKey(set("ab"), set("f"));
    EXPECT_EQ(entries(dependencies), "ab->cdf a->e");
    EXPECT_TRUE(dependencies.hasKey);
    EXPECT_EQ(names(dependencies.key), "ab");
}
//---------------------------------------------------------------------------
TEST_F(FunctionalDependenciesTest, PredicatesAddTheirEqualities) {
    struct Case {
        const char* name;
        unique_ptr<Expression> predicate;
        const char* entries;
    };
    // An equality with a constant makes the column depend on nothing, and one between two columns
    // works in both directions. With a computed side it works one way only: b fixes b + 1 and thus
    // a, while a is not recorded as fixing b. A comparison by Less, or an operand that may raise,
    // contributes no entry.
    Case cases[] = {
        {"constant and column equality", conjunction(compare(ref('a'), constant(5)), compare(ref('b'), ref('c'))), "->a b->c c->b"},
        {"expression on the right", compare(ref('a'), make_unique<BinaryExpression>(operation::Add, ref('b'), constant(1))), "b->a"},
        {"expression on the left", compare(make_unique<BinaryExpression>(operation::Add, ref('b'), ref('c')), ref('d'), ComparisonMode::Is), "bc->d"},
        {"no equality", compare(ref('a'), ref('b'), ComparisonMode::Less), ""},
        {"an operand that may raise", compare(ref('a'), make_unique<ErrorExpression>(integer, sqlstate::DivisionByZero, "division by zero")), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FunctionalDependencies dependencies;
        dependencies.addPredicate(*c.predicate);
        // Comparing the whole text also catches surplus entries and a changed order.
        EXPECT_EQ(entries(dependencies), c.entries);
    }
}
//---------------------------------------------------------------------------
TEST_F(FunctionalDependenciesTest, InnerJoinKeepsTheKeyThatDeterminesTheOther) {
    FunctionalDependencies left, right;
    left.setKey(set("a"));
    right.setKey(set("b"));
    // Through a = b each key determines the other, so one of them suffices for the joined rows,
    // and the left one is kept.
    auto condition = compare(ref('a'), ref('b'));
    auto joined = FunctionalDependencies::forInnerJoin(left, right, *condition);
    ASSERT_TRUE(joined.hasKey);
    EXPECT_EQ(names(joined.key), "a");
    auto unrelated = compare(ref('c'), ref('d'));
    // With c = d neither key reaches the other. The result then has no key at all, not the
    // combination of a and b.
    EXPECT_FALSE(FunctionalDependencies::forInnerJoin(left, right, *unrelated).hasKey);
}
//---------------------------------------------------------------------------
TEST_F(FunctionalDependenciesTest, FullOuterJoinKnowsNothing) {
    FunctionalDependencies preserved, other;
    preserved.addDependency(iu('a'), iu('b'));
    other.addDependency(iu('c'), iu('d'));
    // The right operand may raise, so this condition supplies no equality, and the inputs' own
    // a->b and c->d must not survive either.
    auto failing = compare(ref('a'), make_unique<ErrorExpression>(integer, sqlstate::DivisionByZero, "division by zero"));
    auto empty = FunctionalDependencies::forOuterJoin(preserved, other, *failing, nullptr, nullptr, true);
    EXPECT_TRUE(empty.dependencies.empty());
    EXPECT_FALSE(empty.hasKey);
    // Nor with a safe condition: a row of the left side that matched nothing
    // with a NULL in a, and a row of the right side that matched nothing with
    // a NULL in c, agree on a and c but not on b
    auto condition = compare(ref('a'), ref('c'));
    // The equality of a and c is lost as well: unmatched rows with (NULL, NULL) and (NULL, 7) in a
    // and c agree on a but differ in c.
    auto weakened = FunctionalDependencies::forOuterJoin(preserved, other, *condition, nullptr, nullptr, true);
    EXPECT_TRUE(weakened.dependencies.empty());
}
//---------------------------------------------------------------------------
TEST_F(FunctionalDependenciesTest, MappedCopyRenamesEverySet) {
    FunctionalDependencies dependencies;
    // This fills all three places that hold IUs, namely determinant, dependents and key, so a
    // rename that skipped one would show below.
    dependencies.addKey(set("a"), set("b"));
    IUMapping mapping;
    mapping.add(iu('a'), iu('c'));
    mapping.add(iu('b'), iu('d'));
    FunctionalDependencies mapped(dependencies, mapping);
    EXPECT_EQ(entries(mapped), "c->d");
    EXPECT_TRUE(mapped.hasKey);
    EXPECT_EQ(names(mapped.key), "c");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Checks how a statement text is turned into a cache key by liftLiterals, which replaces some
 * integer literals with $1, $2 and so on and reports whether the text may be cached at all. The
 * first test compares the rewritten text for many statements, the second the key, types and values
 * that come with it. Only texts go in, so neither a database nor a session is needed.
 */
#include "rts/statement/StatementCache.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace statementcachetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(StatementCacheTest, LiftsOnlyLiteralsThatCannotShapeThePlan) {
    struct Case {
        /// The text
        const char* text;
        /// The parameterised text; null when the text is not cached
        const char* lifted;
    };
    // A literal is lifted where it is compared with or added to a column, assigned by UPDATE, or
    // stands alone in an INSERT row. The minus sign stays in the text, so a=-5 becomes a=-$1.
    // Equal literals share one parameter: in a + 1 grouped by a + 1 both become a + $1, which
    // keeps the two expressions identical, as GROUP BY needs. Numbering follows first appearance:
    // v + -7, w = 2 and id = 4 give $1, $2 and $3.
    const Case cases[] = {
        {"SELECT abalance FROM pgbench_accounts WHERE aid = 12345;", "SELECT abalance FROM pgbench_accounts WHERE aid = $1;"},
        {"select a from t where a=-5 and \"b\" <> 7", "select a from t where a=-$1 and \"b\" <> $2"},
        {"SELECT a FROM t WHERE a = 3 OR b = 3", "SELECT a FROM t WHERE a = $1 OR b = $1"},
        {"SELECT a + 1 FROM t GROUP BY a + 1", "SELECT a + $1 FROM t GROUP BY a + $1"},
        {"UPDATE t SET v = v + -7, w = 2 WHERE id = 4", "UPDATE t SET v = v + -$1, w = $2 WHERE id = $3"},
        {"INSERT INTO t VALUES (1, -2, 'x', NULL, 1.5), (3, 4 + 1, f(5), (6))", "INSERT INTO t VALUES ($1, -$2, 'x', NULL, 1.5), ($3, 4 + 1, f(5), (6))"},
        {"INSERT INTO t (a, b) SELECT 1, 2", "INSERT INTO t (a, b) SELECT 1, 2"},
        {"DELETE FROM t WHERE id = 9 RETURNING id", "DELETE FROM t WHERE id = $1 RETURNING id"},
        // Positions, counts, constant expressions, function arguments, lists
        {"SELECT a FROM t ORDER BY 1 LIMIT 10 OFFSET 2", "SELECT a FROM t ORDER BY 1 LIMIT 10 OFFSET 2"},
        {"SELECT a FROM t WHERE a = 1 + 2 AND b = 4 / 0 AND c = 5::bigint", "SELECT a FROM t WHERE a = 1 + 2 AND b = 4 / 0 AND c = 5::bigint"},
        {"SELECT a FROM t WHERE a IN (1, 2) AND b BETWEEN 3 AND 4 AND round(c, 2) = d", "SELECT a FROM t WHERE a IN (1, 2) AND b BETWEEN 3 AND 4 AND round(c, 2) = d"},
        {"SELECT 5, a = 5 AS x FROM t WHERE 5 = a", "SELECT 5, a = 5 AS x FROM t WHERE 5 = a"},
        {"SELECT * FROM (VALUES (1), (2)) v(x)", "SELECT * FROM (VALUES (1), (2)) v(x)"},
        // Texts, numbers with a point or exponent and wide integers stay
        {"SELECT a FROM t WHERE s = 'a = 5' AND x = 1.5 AND y = 1e3 AND z = 1234567890123456789", "SELECT a FROM t WHERE s = 'a = 5' AND x = 1.5 AND y = 1e3 AND z = 1234567890123456789"},
        {"SELECT a FROM t WHERE s = E'\\' a = 5' AND b = 6", "SELECT a FROM t WHERE s = E'\\' a = 5' AND b = $1"},
        {"SELECT a FROM t /* a = 1 /* nested */ */ WHERE a = 2 -- a = 3", "SELECT a FROM t /* a = 1 /* nested */ */ WHERE a = $1 -- a = 3"},
        // Not cached at all
        {"EXPLAIN SELECT a FROM t WHERE a = 1", nullptr},
        {"SELECT a FROM t WHERE a = $1", nullptr},
        {"SELECT $$a = 1$$", nullptr},
        {"SELECT a FROM t WHERE a = 0x10", nullptr},
        {"SELECT a FROM t WHERE a = 1; SELECT 2", nullptr},
        {"SELECT relname FROM pg_class WHERE oid = 1", nullptr},
        {"SELECT a FROM t WHERE at < now() AND a = 1", nullptr},
        {"SELECT a FROM t WHERE d = date 'today' AND a = 1", nullptr},
        {"SELECT a FROM t WHERE s = 'unterminated", nullptr},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no text or type is left over from the case before.
        LiftedText lifted;
        bool cached = liftLiterals(c.text, lifted);
        // A null expectation means the call must return false. A text with nothing to lift is
        // different: it returns true and comes back unchanged.
        EXPECT_EQ(cached, c.lifted != nullptr) << c.text;
        // The second condition matters after a failed check above, which does not end the loop:
        // without it a null pointer would be compared as a string.
        if (cached && c.lifted) EXPECT_EQ(lifted.text, c.lifted) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST(StatementCacheTest, KeysByTheLiteralsTypes) {
    // 1 and 30000000000 are of different types, 1 and 2 of the same
    LiftedText small, other, wide;
    ASSERT_TRUE(liftLiterals("SELECT a FROM t WHERE a = 1", small));
    ASSERT_TRUE(liftLiterals("SELECT a FROM t WHERE a = 2", other));
    ASSERT_TRUE(liftLiterals("SELECT a FROM t WHERE a = 30000000000", wide));
    // The value has no part in the key, so both statements can share one entry.
    EXPECT_EQ(small.key, other.key);
    // Here the texts differ only in the literal, so the key has to tell the types apart:
    // 30000000000 is above 2147483647, the largest 32-bit integer, and becomes a BigInt.
    EXPECT_NE(small.key, wide.key);
    // Asserted, not just expected, because the lines below index the first element.
    ASSERT_EQ(small.types.size(), 1u);
    ASSERT_EQ(wide.types.size(), 1u);
    EXPECT_TRUE(isTypeId(small.types[0], SqlTypeId::Integer));
    EXPECT_TRUE(isTypeId(wide.types[0], SqlTypeId::BigInt));
    // The lifted value travels beside the text and must keep its full 64 bits.
    EXPECT_EQ(wide.values[0].getInt64(), 30000000000);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

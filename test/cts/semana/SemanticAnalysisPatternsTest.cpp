/*
 * Checks how LIKE, ILIKE, SIMILAR TO and regular-expression matches are analysed: operand order,
 * casts to text, negation, nullability and collations. The helpers parse a text, take the operands
 * from the node's children and call analyzeLike or analyzeRegexMatch directly with the fixture's
 * scope and input. The result is compared as a printed tree or as error text; the collation test
 * inspects the expression itself, because it needs the operation and the collation spec.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/semana/ConditionalTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysispatternstest {
//---------------------------------------------------------------------------
using namespace talvo;
using Case = semanatest::ExpressionCase;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The pattern matches over the table t, called as the binary-operator
/// dispatch calls them
class SemanticAnalysisPatterns : public semanatest::ConditionalTest {
    protected:
    /// Analyses a keyword form ([NOT] LIKE / ILIKE / SIMILAR TO) into result
    void analyzeLikeInto(AnalyzedExpression& result, const std::string& text) {
        // FAIL() returns from the enclosing function without a value, so this helper has to be
        // void and hands its result back through a reference.
        const ParseNode& node = expression(text);
        uint32_t operation = 0;
        bool negated = false;
        // The parser gives the plain and the NOT form of a keyword separate variants. Both map to
        // the same operation and differ only in negated: 13 and 19 both select Like, and 19 also
        // sets the flag.
        switch (node.variant()) {
            case 13: operation = operation::Like; break;
            case 19: operation = operation::Like, negated = true; break;
            case 6: operation = operation::ILike; break;
            case 18: operation = operation::ILike, negated = true; break;
            case 27: operation = operation::Similar; break;
            case 20: operation = operation::Similar, negated = true; break;
            default: FAIL() << text;
        }
        // Subject and pattern are passed by reference as they are part of each form, the escape as
        // a pointer because ESCAPE is optional.
        analysis.analyzeLike(result, operation, *node.child(0), *node.child(1), node.child(2), scope, input, negated);
    }
    /// The tree of a keyword form, or its error
    std::string like(const std::string& text) {
        return semanatest::outcome([&] {
            AnalyzedExpression result;
            analyzeLikeInto(result, text);
            return semanatest::describeTree(*result.expression);
        });
    }
    /// The tree of a regular-expression match of the operands of a binary text, or its error
    std::string regex(const std::string& text, bool caseInsensitive, bool negated) {
        return semanatest::outcome([&] {
            const ParseNode& node = expression(text);
            AnalyzedExpression result;
            // The operator written in the text is ignored, only its two operands count. The flags
            // choose the operation, so "s ~ 'a+'" with both flags set is analysed as a negated,
            // case-insensitive match.
            analysis.analyzeRegexMatch(result, caseInsensitive ? operation::RegexCaseInsensitive : operation::Regex, *node.child(0), *node.child(1), scope, input, negated);
            return semanatest::describeTree(*result.expression);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisPatterns, LikeForms)
// Subject, pattern and escape in order, converted to text; NOT wraps the match
{
    // A NULL pattern makes the result nullable, shown as boolean?. The columns s and g carry
    // different implicit collations, so combining them fails, and the escape takes part in that
    // check too. The ILIKE case uses the integer i, which brings no collation, so the operation
    // stays ilike.
    Case cases[] = {
        {"s LIKE 'a%'", "like(s:text, a%:text):boolean"},
        {"s NOT LIKE 'x' ESCAPE '!'", "not(like(s:text, x:text, !:text):boolean):boolean"},
        {"i ILIKE 'a%'", "ilike(cast(i:integer):text, a%:text):boolean"},
        {"5 LIKE '5%'", "like(cast(5:integer):text, 5%:text):boolean"},
        {"s SIMILAR TO 5", "similar(s:text, cast(5:integer):text):boolean"},
        {"s NOT SIMILAR TO 'a|b'", "not(similar(s:text, a|b:text):boolean):boolean"},
        {"s LIKE NULL", "like(s:text, NULL:text?):boolean?"},
        {"s LIKE g", "error 42P21 collation mismatch between implicit collations"},
        {"s COLLATE \"en_US\" LIKE s COLLATE \"de_DE\"", "error 42P21 collation mismatch between explicit collations"},
        {"s LIKE 'a' ESCAPE g", "error 42P21 collation mismatch between implicit collations"},
    };
    for (auto& c : cases) EXPECT_EQ(like(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisPatterns, CaseInsensitiveUnderCollation)
// ILIKE under a collation becomes LIKE under its case-insensitive variant
{
    AnalyzedExpression result;
    analyzeLikeInto(result, "s ILIKE 'a%'");
    ASSERT_EQ(result.expression->getKind(), ExpressionKind::Nary);
    auto& match = static_cast<NaryExpression&>(*result.expression);
    EXPECT_EQ(match.getOperation(), operation::Like);
    CollateSpec expected = parseCollationName("en_US");
    // Case insensitivity is a flag bit in the first element of the spec; the rest must stay that
    // of en_US, the collation of s.
    expected[0] |= collation::caseInsensitive;
    EXPECT_EQ(match.getCollation(), expected);
    // The match yields a boolean, so no collation is passed on to an enclosing expression.
    EXPECT_EQ(result.collation.derivation, CollationDerivation::None);

    // Two literals bring no collation whose variant could be used, so ILike remains and the spec
    // is empty.
    analyzeLikeInto(result, "'abc' ILIKE 'a%'");
    EXPECT_EQ(static_cast<NaryExpression&>(*result.expression).getOperation(), operation::ILike);
    EXPECT_EQ(static_cast<NaryExpression&>(*result.expression).getCollation(), CollateSpec{});
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisPatterns, RegexMatch)
// Two text arguments; the collations must agree
{
    EXPECT_EQ(regex("s ~ 'a+'", false, false), "regex(s:text, a+:text):boolean");
    EXPECT_EQ(regex("s ~ 'a+'", true, true), "not(regex-i(s:text, a+:text):boolean):boolean");
    // Both operands are cast to text, and the nullable n alone is enough to make the result
    // nullable.
    EXPECT_EQ(regex("i ~ n", false, false), "regex(cast(i:integer):text, cast(n:integer?):text?):boolean?");
    EXPECT_EQ(regex("s ~ g", false, false), "error 42P21 collation mismatch between implicit collations");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

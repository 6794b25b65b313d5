/*
 * Checks how the collations of several operands combine and how an analyzed expression passes on
 * what it owns. The collation cases merge their operands into one CollationInfo and then resolve
 * it; merging only records a conflict, and resolving reports it. The ownership test follows one
 * expression through move construction and move assignment.
 */
#include "cts/semana/AnalyzedExpression.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace analyzedexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A collation of a derivation
CollationInfo collationOf(const char* name, CollationDerivation derivation) {
    return CollationInfo{parseCollationName(name), derivation};
}
//---------------------------------------------------------------------------
/// The resolved collation's locale, or the error
std::string resolvedText(const CollationInfo& info) {
    // The call to resolve has to be inside the lambda, so that outcome can turn its error into the
    // text the cases expect.
    return outcome([&] {
        CollateSpec spec = info.resolve();
        // The bits of spec[0] above the lowest four give the length of the locale name, which
        // starts one byte into the data. For en_US the length is 5. The name is copied into a
        // string because spec ends with the lambda.
        return std::string(reinterpret_cast<const char*>(spec.data()) + 1, spec[0] >> 4);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(AnalyzedExpression, CollationMerge)
// Explicit beats implicit; two different collations of one rank conflict,
// which fails only when resolved
{
    using enum CollationDerivation;
    struct Case {
        const char* description;
        std::vector<CollationInfo> operands;
        std::string expected;
    };
    // A conflict of implicit collations persists when one of them comes again, but an explicit
    // collation overrides it. A conflict of explicit ones is not lifted by a further explicit one.
    // The flags case shows that equality covers more than the locale: en_US and en_US_CI conflict.
    std::vector<Case> cases = {
        {"nothing", {}, ""},
        {"one implicit", {collationOf("en_US", Implicit)}, "en_US"},
        {"same implicit twice", {collationOf("en_US", Implicit), collationOf("en_US", Implicit)}, "en_US"},
        {"implicit then none", {collationOf("en_US", Implicit), CollationInfo{}}, "en_US"},
        {"two implicit", {collationOf("en_US", Implicit), collationOf("de_DE", Implicit)}, "error 42P21 collation mismatch between implicit collations"},
        {"conflict then explicit", {collationOf("en_US", Implicit), collationOf("de_DE", Implicit), collationOf("fr_FR", Explicit)}, "fr_FR"},
        {"explicit then implicit", {collationOf("fr_FR", Explicit), collationOf("de_DE", Implicit)}, "fr_FR"},
        {"implicit then explicit", {collationOf("de_DE", Implicit), collationOf("fr_FR", Explicit)}, "fr_FR"},
        {"conflict then implicit", {collationOf("en_US", Implicit), collationOf("de_DE", Implicit), collationOf("en_US", Implicit)}, "error 42P21 collation mismatch between implicit collations"},
        {"two explicit", {collationOf("en_US", Explicit), collationOf("de_DE", Explicit)}, "error 42P21 collation mismatch between explicit collations"},
        {"explicit conflict stays", {collationOf("en_US", Explicit), collationOf("de_DE", Explicit), collationOf("en_US", Explicit)}, "error 42P21 collation mismatch between explicit collations"},
        {"explicit conflict beats explicit", {collationOf("en_US", Explicit), collationOf("en_US", Explicit), CollationInfo{{}, ExplicitConflict}}, "error 42P21 collation mismatch between explicit collations"},
        {"flags differ", {collationOf("en_US", Implicit), collationOf("en_US_CI", Implicit)}, "error 42P21 collation mismatch between implicit collations"},
    };
    for (auto& c : cases) {
        // Starts without a collation, so an empty operand list resolves to the empty string and a
        // first operand is simply taken over.
        CollationInfo merged;
        for (auto& operand : c.operands) merged.merge(operand);
        EXPECT_EQ(resolvedText(merged), c.expected) << c.description;
    }
}
//---------------------------------------------------------------------------
TEST(AnalyzedExpression, OwnsItsExpression)
// Construction adopts without parent; moving moves the expression and the collation
{
    AnalyzedExpression first(makeBoolConstant(true), CollationInfo{parseCollationName("en_US"), CollationDerivation::Explicit});
    ASSERT_TRUE(first.expression);
    AnalyzedExpression second(std::move(first));
    // Reading the moved-from object is intended: it must have given up its expression, since only
    // one object may own it.
    EXPECT_FALSE(first.expression);
    ASSERT_TRUE(second.expression);
    EXPECT_EQ(second.collation.derivation, CollationDerivation::Explicit);
    AnalyzedExpression third;
    third = std::move(second);
    // The type shows that the constant itself arrived after two moves.
    EXPECT_EQ(third.expression->getType(), typeword::make(SqlTypeId::Bool));
    // Without a collation argument the derivation is None.
    EXPECT_EQ(AnalyzedExpression(makeBoolConstant(false)).collation.derivation, CollationDerivation::None);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Folds the collations of several operands into one, one merge at a time, and puts off any failure
 * until the collation is asked for. A clash is only recorded in the derivation during merging;
 * resolving turns a recorded clash into an exception, so a clash that a later explicit collation
 * overrides raises nothing.
 */
#include "cts/semana/AnalyzedExpression.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* analyzedExpressionSource = "cts/semana/SemanticAnalysis";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void CollationInfo::merge(const CollationInfo& other)
// Higher derivations win; equal ones of different specs become a conflict
{
    using enum CollationDerivation;
    // Wipes the spec, so the callers compare the two specs before they call this.
    auto conflict = [this](CollationDerivation result) {
        spec = CollateSpec{};
        derivation = result;
    };
    switch (derivation) {
        // The neutral start: the other side is copied whole, even if it is already a conflict.
        case None: *this = other; return;
        case Implicit:
            if (other.derivation == Implicit) {
                if (!sameCollation(spec, other.spec)) conflict(ImplicitConflict);
            } else if (other.derivation != None) {
                *this = other;
            }
            return;
        // Implicit A merged with implicit B ends up here; a third implicit operand changes
        // nothing, but explicit C replaces the conflict and resolve() then returns C.
        case ImplicitConflict:
            if (other.derivation == Explicit || other.derivation == ExplicitConflict) *this = other;
            return;
        case Explicit:
            // Implicit operands, even conflicting ones, match neither test and leave the explicit
            // collation in place.
            if (other.derivation == Explicit) {
                if (!sameCollation(spec, other.spec)) conflict(ExplicitConflict);
            } else if (other.derivation == ExplicitConflict) {
                *this = other;
            }
            return;
        // No operand outranks this state, so it survives every further merge.
        case ExplicitConflict: return;
    }
}
//---------------------------------------------------------------------------
CollateSpec CollationInfo::resolve() const
// Conflicts fail only here, where the collation is needed
{
    switch (derivation) {
        case CollationDerivation::None: return CollateSpec{};
        case CollationDerivation::ImplicitConflict: throw RuntimeException(sqlstate::CollationMismatch, sourceMessage(analyzedExpressionSource, "collation mismatch between implicit collations"));
        case CollationDerivation::ExplicitConflict: throw RuntimeException(sqlstate::CollationMismatch, sourceMessage(analyzedExpressionSource, "collation mismatch between explicit collations"));
        // Implicit and Explicit, the derivations with one agreed spec.
        default: return spec;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

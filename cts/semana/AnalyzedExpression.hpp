#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Expression.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// How a collation came to an expression
enum class CollationDerivation : uint8_t { None = 0, Implicit = 1, ImplicitConflict = 2, Explicit = 3, ExplicitConflict = 4 };
//---------------------------------------------------------------------------
/// The collation of an analysed expression with its derivation
struct CollationInfo {
    /// The collation; all zero for none
    CollateSpec spec{};
    /// How it was derived
    CollationDerivation derivation = CollationDerivation::None;
};
//---------------------------------------------------------------------------
/// The result of an expression analysis: the algebra expression (without
/// parent while it sits here) and its collation
struct AnalyzedExpression {
    /// The expression
    ExpressionPtr expression;
    /// Its collation
    CollationInfo collation;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

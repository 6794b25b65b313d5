#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// How a collation came to an expression
enum class CollationDerivation : uint8_t { None = 0, Implicit = 1, ImplicitConflict = 2, Explicit = 3, ExplicitConflict = 4 };
//---------------------------------------------------------------------------
/// The collation of an analysed expression with its derivation. Two specs
/// are the same collation when their first 8 bytes agree.
struct CollationInfo {
    /// The collation; all zero for none
    CollateSpec spec{};
    /// How it was derived
    CollationDerivation derivation = CollationDerivation::None;

    /// Combines the collation of another operand into this one; explicit
    /// beats implicit, two different ones of equal rank become a conflict
    void merge(const CollationInfo& other);
    /// The collation to use; raises 42P21 for a conflict
    CollateSpec resolve() const;
};
//---------------------------------------------------------------------------
/// The result of an expression analysis: the algebra expression (without
/// parent while it sits here) and its collation
struct AnalyzedExpression {
    /// The expression
    ExpressionPtr expression;
    /// Its collation
    CollationInfo collation;

    /// Constructor; no expression, no collation
    AnalyzedExpression() = default;
    /// Constructor; adopts the expression, no collation
    explicit AnalyzedExpression(std::unique_ptr<Expression> expression) : expression(nullptr, std::move(expression)) {}
    /// Constructor; adopts the expression with its collation
    AnalyzedExpression(std::unique_ptr<Expression> expression, const CollationInfo& collation) : expression(nullptr, std::move(expression)), collation(collation) {}
    /// Move constructor
    AnalyzedExpression(AnalyzedExpression&&) noexcept = default;
    /// Move assignment
    AnalyzedExpression& operator=(AnalyzedExpression&&) noexcept = default;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

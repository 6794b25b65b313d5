#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/AnalyzedExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SemanticAnalysis;
//---------------------------------------------------------------------------
/// Is the type the untyped unknown (not an array of it)?
constexpr bool isUntyped(TypeWord type) { return typeword::id(type) == 0 && !typeword::isArray(type); }
/// Can values of the type carry a collation (char and text, not arrays)?
constexpr bool isCollatable(TypeWord type) { return !typeword::isArray(type) && (typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Char) || typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Text)); }
//---------------------------------------------------------------------------
/// Finds the common type and collation of several operands, one operand at
/// a time, and then coerces each operand to that type
class TypeGeneralizer {
    /// The analysis context
    SemanticAnalysis* context;
    /// The common type so far; unknown and not nullable at first
    TypeWord type = 0;
    /// The common collation so far
    CollationInfo collation;
    /// The caller's text for operands without a cast, or null for the default
    const char* message;

    public:
    /// Constructor
    TypeGeneralizer(SemanticAnalysis& context, const char* message);

    /// Widens the common type by one more operand and merges its collation;
    /// raises 42804 when the types have no common type
    void add(TypeWord operandType, const CollationInfo& operandCollation);
    /// Widens a fixed-point common type for an untyped parameter among the
    /// operands, so that the value the client sends keeps its digits; other
    /// operands and common types stay
    void addUntypedParameter(const Expression& operand);
    /// Coerces an operand to the common type and hands out the common collation
    void coerce(ExpressionPtr& expression, CollationInfo& collationOut);
    /// coerce keeping the operand's own nullability
    void coerceKeepNullability(ExpressionPtr& expression, CollationInfo& collationOut);

    /// The common type so far
    TypeWord getType() const { return type; }
    /// The common collation so far
    const CollationInfo& getCollation() const { return collation; }

    private:
    /// The shared part of the two coercions
    void coerceTo(ExpressionPtr& expression, CollationInfo& collationOut, bool keepNullability);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Rounding directions of Value::coerceTo
constexpr int32_t roundDown = 1, roundUp = 2;
//---------------------------------------------------------------------------
/// The outcome of coercing a constant bound
enum class BoundCoercion { Kept, Replaced, Stop, AlwaysHolds, NeverHolds };
//---------------------------------------------------------------------------
/// Converts a constant bound of another type into the tested value's type;
/// the rounding direction is that of the bound's side. A converted bound
/// replaces the old one when the rounding keeps the set of values.
BoundCoercion coerceBound(ExpressionPtr& bound, TypeWord target, int32_t rounding)
// Result codes of Value::coerceTo
{
    const Value* value = constantValue(bound.get());
    if (!value || value->type == target) return BoundCoercion::Kept;
    Value converted = *value;
    int32_t result = converted.coerceTo(target, rounding, 0);
    // Rounding a lower bound up (an upper bound down) admits the same values of the target type
    int32_t exactSide = rounding == roundUp ? 2 : 3;
    if (result == 1 || result == exactSide) {
        bound.replace(std::make_unique<ConstExpression>(std::move(converted)));
        return BoundCoercion::Replaced;
    }
    if (result == 4) return BoundCoercion::AlwaysHolds;
    if (result == 5) return BoundCoercion::NeverHolds;
    return BoundCoercion::Stop;
}
//---------------------------------------------------------------------------
/// The result of scanning a LIKE pattern for the rewrite
struct PatternShape {
    /// The pattern's characters with escapes resolved, up to a trailing '%'
    std::string literal;
    /// Does the pattern end in its only '%'?
    bool prefix = false;
};
//---------------------------------------------------------------------------
/// Scans a pattern: usable when it has no '_' and no '%' except one at the
/// end; escape < 0 for none. An escape byte makes the next byte literal; an
/// escape at the very end matches nothing and is left to the run time.
bool scanPattern(std::string_view pattern, int escape, PatternShape& shape)
// Wildcards preceded by the escape byte are literal
{
    for (size_t index = 0; index < pattern.size(); ++index) {
        auto c = static_cast<unsigned char>(pattern[index]);
        if (escape >= 0 && c == escape) {
            if (index + 1 == pattern.size()) return false;
            shape.literal += pattern[++index];
        } else if (c == '_') {
            return false;
        } else if (c == '%') {
            if (index + 1 != pattern.size()) return false;
            shape.prefix = true;
        } else {
            shape.literal += static_cast<char>(c);
        }
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void NaryExpression::simplifyBetween(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Symmetric bounds are ordered first; then each constant bound is coerced
{
    if (operation == operation::BetweenSymmetric) {
        const Value *lower = constantValue(arguments[1].get()), *upper = constantValue(arguments[2].get());
        if (!lower || !upper) {
            invalidate();
            return;
        }
        // Bounds of a type other than the tested value's may order otherwise
        // than each compares with the value: the generated code tests both orders
        auto sameType = [](TypeWord a, TypeWord b) { return typeword::withNullable(a, false) == typeword::withNullable(b, false); };
        TypeWord tested = arguments[0]->getType();
        if (!sameType(lower->type, tested) || !sameType(upper->type, tested)) {
            invalidate();
            return;
        }
        // A NULL answer leaves the order unchanged
        if (Value::lessOrEqual(*lower, *upper, &collation) == 0) arguments[1].swap(arguments[2]);
        setOperation(operation::Between);
    }
    TypeWord tested = arguments[0]->getType();
    // A bound beyond the type's range on the satisfied side leaves a single comparison with the other
    auto replaceByComparison = [&](uint32_t otherBound, ComparisonMode comparison) {
        auto replacement = std::make_unique<ComparisonExpression>(arguments[0].release(), arguments[otherBound].release(), comparison, collation);
        self.replace(std::move(replacement));
        self->simplifyGuarded(context, phase, op, self, mode);
    };
    // A bound beyond the type's range on the unsatisfied side leaves false for every value, NULL for NULL
    auto replaceByNeverHolds = [&] { self.replace(makeTruthOfInput(arguments[0].release(), false, mode)); };
    switch (coerceBound(arguments[1], tested, roundUp)) {
        case BoundCoercion::Kept:
        case BoundCoercion::Replaced: break;
        case BoundCoercion::AlwaysHolds: replaceByComparison(2, ComparisonMode::LessOrEqual); return;
        case BoundCoercion::NeverHolds: replaceByNeverHolds(); return;
        case BoundCoercion::Stop: invalidate(); return;
    }
    switch (coerceBound(arguments[2], tested, roundDown)) {
        case BoundCoercion::Kept:
        case BoundCoercion::Replaced: break;
        case BoundCoercion::AlwaysHolds: replaceByComparison(1, ComparisonMode::GreaterOrEqual); return;
        case BoundCoercion::NeverHolds: replaceByNeverHolds(); return;
        case BoundCoercion::Stop: invalidate(); return;
    }
    invalidate();
}
//---------------------------------------------------------------------------
void NaryExpression::simplifyLike(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Only in Simplify and with a constant pattern and escape
{
    invalidate();
    const Value* pattern = constantValue(arguments[1].get());
    if (phase != OptimizerPhase::Simplify || !pattern) return;
    int escape = -1;
    if (arguments.size() > 2) {
        // An escape string of more than one byte is an error the run time raises
        const Value* escapeValue = constantValue(arguments[2].get());
        if (!escapeValue || escapeValue->isNull || escapeValue->text.size() > 1) return;
        if (!escapeValue->text.empty()) escape = static_cast<unsigned char>(escapeValue->text[0]);
    }
    // A char pattern matches as the text it casts to, without its padding;
    // kept as a char, the equality below would ignore the text's trailing blanks
    Value literal = isTypeId(pattern->type, SqlTypeId::Char) ? pattern->castTo(typeword::make(SqlTypeId::Text, 0, 0, typeword::isNullable(pattern->type))) : *pattern;
    PatternShape shape;
    if (!scanPattern(literal.text, escape, shape)) return;
    literal.text = shape.literal;
    if (!shape.prefix) {
        // A char value has dropped its padding, which its equality ignores
        // but LIKE does not: a pattern ending in a space matches no such value
        bool padded = isTypeId(arguments[0]->getType(), SqlTypeId::Char) && !shape.literal.empty() && shape.literal.back() == ' ';
        if (padded) return;
        auto equality = std::make_unique<ComparisonExpression>(arguments[0].release(), std::make_unique<ConstExpression>(std::move(literal)), ComparisonMode::Equal, collation);
        self.replace(std::move(equality));
        return;
    }
    if (shape.literal.empty()) {
        if (typeword::isNullable(arguments[0]->getType()))
            self.replace(std::make_unique<UnaryExpression>(operation::TrueOrNull, arguments[0].release()));
        else
            self.replace(makeBoolConstant(true));
        return;
    }
    // Under a collation LIKE needs a character boundary after the prefix,
    // which the collated prefix test does not ask for (e is its prefix of é)
    if (collation != Collation{}) return;
    arguments[1].replace(std::make_unique<ConstExpression>(std::move(literal)));
    arguments.resize(2);
    setOperation(operation::StartsWith);
    simplify(context, OptimizerPhase::Simplify, op, self, mode);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

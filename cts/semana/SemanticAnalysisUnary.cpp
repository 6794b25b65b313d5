#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <memory>
#include <string>
//---------------------------------------------------------------------------
// Unary and postfix operators, NOT, the IS tests, COLLATION FOR and casts.
// IS tests on operands that cannot be NULL are folded.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* unarySource = "cts/semana/SemanticAnalysis";
/// The literal variant of an integer token
constexpr uint32_t integerLiteralVariant = 8;
/// The unknown type, nullable
constexpr TypeWord unknownNullable = typeword::make(SqlTypeId::Unknown, 0, 0, true);
/// The bool type
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// Is the expression an untyped NULL literal?
bool isUntypedNull(const Expression& expression)
// A NULL constant of the unknown, non-array type
{
    return isNullConstant(&expression) && isUntyped(expression.getType());
}
//---------------------------------------------------------------------------
/// One prefix operator with a unary meaning
struct PrefixOperator {
    /// The operator code
    uint32_t code;
    /// The operation
    uint32_t operation;
    /// The message for an unsuitable operand
    const char* message;
};
//---------------------------------------------------------------------------
/// The prefix operators; + is handled apart
constexpr PrefixOperator prefixOperators[] = {
    {0, operation::Abs, "'@' requires a numerical argument"},
    {7, operation::Cbrt, "'||/' requires a numerical argument"},
    {13, operation::Factorial, "'!!' requires an integer argument"},
    {21, operation::Neg, "'-' requires a numerical argument"},
    {36, operation::Sqrt, "'|/' requires a numerical argument"},
    {30, operation::BitNot, "'~' requires an integer argument"},
};
/// The operator code of +
constexpr uint32_t plusCode = 28;
/// The operator code of postfix !
constexpr uint32_t factorialCode = 12;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeUnary(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// Dispatch on the variant
{
    if (!node.childCount() || !node.child(0)) invalidAstNode();
    const ParseNode& operand = *node.child(0);
    switch (node.variant()) {
        case 0: {
            analyzeExpression(out, operand, scope, input, false);
            TypeWord type = out.expression->getType();
            if (!isCollatable(type)) throw RuntimeException(sqlstate::DatatypeMismatch, formatText(sourceMessage(unarySource, "collations are not supported by type {0}"), sqlTypeSpelling(type)));
            std::string name = collationName(out.collation.resolve());
            out = AnalyzedExpression(makeTextConstant(name.data(), name.size()));
            return;
        }
        case 1:
        case 3: notImplemented("XML support not implemented yet");
        case 2: analyzeIsTruth(out, operand, false, scope, input, false); return;
        case 4: analyzeIsTruth(out, operand, false, scope, input, true); return;
        case 5: analyzeIsNull(out, operand, scope, input, true, false); return;
        case 6: analyzeIsTruth(out, operand, true, scope, input, true); return;
        case 7: analyzeIsNull(out, operand, scope, input, true, true); return;
        case 8: analyzeIsNull(out, operand, scope, input, false, false); return;
        case 9: analyzeIsTruth(out, operand, true, scope, input, false); return;
        case 10: analyzeIsNull(out, operand, scope, input, false, true); return;
        case 11:
            // A negated integer literal is one constant of the narrowest type
            // that holds it: -2147483648 is an integer, and negating it again overflows
            if (operand.kind() == ParseNodeKind::Literal && operand.variant() == integerLiteralVariant && operand.child(1)) {
                out = AnalyzedExpression(std::make_unique<ConstExpression>(integerLiteralValueOf("-" + identifierText(*operand.child(1)))));
                return;
            }
            analyzeUnaryOperation(out, operation::Neg, operand, scope, input, "'-' requires a numerical argument");
            return;
        case 12: analyzeUnaryOperation(out, operation::Not, operand, scope, input, "NOT requires a boolean argument"); return;
        case 13:
        case 14:
            if (node.childCount() < 2 || !node.child(1)) invalidAstNode();
            analyzeOperatorExpression(out, operand, *node.child(1), scope, input, node.variant() == 14);
            return;
        case 15: analyzeUnaryPlus(out, operand, scope, input); return;
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeUnaryOperation(AnalyzedExpression& out, uint32_t operation, const ParseNode& operand, Scope& scope, OperatorPtr& input, const char* message)
// The operation for the operand's type or a promotion; an untyped NULL
// gives an untyped NULL for operations that propagate NULL
{
    analyzeExpression(out, operand, scope, input, false);
    TypeWord parameter = 0;
    if (!findFunctionWithPromotion(operation, out.expression->getType(), parameter)) {
        if (isUntypedNull(*out.expression) && !(operationProperties(operation) & operationproperty::NotNullPropagating)) {
            out = AnalyzedExpression(makeNullConstant(unknownNullable));
            return;
        }
        throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(unarySource, message));
    }
    coerceKeepNullability(out.expression, parameter, sourceMessage(unarySource, message));
    auto expression = std::make_unique<UnaryExpression>(operation, out.expression.release());
    CollationInfo collation = isCollatable(expression->getType()) ? out.collation : CollationInfo{};
    out = AnalyzedExpression(std::move(expression), collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeUnaryPlus(AnalyzedExpression& out, const ParseNode& operand, Scope& scope, OperatorPtr& input)
// The operand converted to the type negation accepts; nothing is added
{
    analyzeExpression(out, operand, scope, input, false);
    TypeWord parameter = 0;
    if (findFunctionWithPromotion(operation::Neg, out.expression->getType(), parameter)) {
        coerceKeepNullability(out.expression, parameter, nullptr);
    } else if (isUntypedNull(*out.expression)) {
        out = AnalyzedExpression(makeNullConstant(unknownNullable));
    } else {
        throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(unarySource, "'+' requires a numerical argument"));
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeOperatorExpression(AnalyzedExpression& out, const ParseNode& operand, const ParseNode& op, Scope& scope, OperatorPtr& input, bool postfix)
// Postfix accepts only !; prefix looks the code up in the prefix table
{
    uint32_t code = operatorCode(op);
    if (postfix) {
        if (code != factorialCode) throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(unarySource, "unsupported unary postfix operator \"{0}\""), operatorText(op)));
        analyzeUnaryOperation(out, operation::Factorial, operand, scope, input, "'!' requires an integer argument");
        return;
    }
    if (code == plusCode) {
        analyzeUnaryPlus(out, operand, scope, input);
        return;
    }
    for (auto& prefix : prefixOperators)
        if (prefix.code == code) {
            analyzeUnaryOperation(out, prefix.operation, operand, scope, input, prefix.message);
            return;
        }
    throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(unarySource, "unsupported unary operator \"{0}\""), operatorText(op)));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeIsTruth(AnalyzedExpression& out, const ParseNode& operand, bool value, Scope& scope, OperatorPtr& input, bool negated)
// A null-safe comparison with the constant; a non-nullable operand is the
// operand itself or its negation
{
    AnalyzedExpression analyzed;
    analyzeExpression(analyzed, operand, scope, input, false);
    coerceKeepNullability(analyzed.expression, boolType, sourceMessage(unarySource, "IS comparisons require boolean arguments"));
    if (typeword::isNullable(analyzed.expression->getType())) {
        ExpressionPtr constant(nullptr, makeBoolConstant(value));
        makeComparable(analyzed.expression, constant, nullptr);
        out = AnalyzedExpression(std::make_unique<ComparisonExpression>(analyzed.expression.release(), constant.release(), negated ? ComparisonMode::IsNot : ComparisonMode::Is));
        return;
    }
    if (negated == value) {
        ExpressionPtr negation = makeNot(analyzed.expression);
        out = AnalyzedExpression(negation.release());
        return;
    }
    out = AnalyzedExpression(analyzed.expression.release());
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeIsNull(AnalyzedExpression& out, const ParseNode& operand, Scope& scope, OperatorPtr& input, bool notNull, bool booleanOperand)
// A null test over a nullable operand or one that may fail, a constant otherwise
{
    AnalyzedExpression analyzed;
    analyzeExpression(analyzed, operand, scope, input, false);
    if (booleanOperand) coerceKeepNullability(analyzed.expression, boolType, sourceMessage(unarySource, "comparisons with UNKNOWN require boolean arguments"));
    if (typeword::isNullable(analyzed.expression->getType()) || skippingMayHideError(*analyzed.expression, false)) {
        out = AnalyzedExpression(std::make_unique<UnaryExpression>(notNull ? operation::IsNotNull : operation::IsNull, analyzed.expression.release()));
        return;
    }
    out = AnalyzedExpression(makeBoolConstant(notNull));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeTypeCast(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// The operand coerced to the named type with its own nullability; OR NULL
// marks an added cast
{
    if (node.variant() == 2) notImplemented("treat not implemented yet");
    if (node.childCount() < 2 || !node.child(0) || !node.child(1)) invalidAstNode();
    analyzeExpression(out, *node.child(0), scope, input, false);
    TypeWord target = resolveTypeName(*node.child(1), -1);
    const Expression* before = out.expression.get();
    TypeWord wanted = typeword::withNullable(target, typeword::isNullable(out.expression->getType()));
    // An explicit cast of text into a bounded bit string reads all its
    // digits, then pads or cuts them to the length; a store refuses
    // another length
    TypeWord operand = out.expression->getType();
    bool boundedBits = typeword::modifier1(target) && (isTypeId(target, SqlTypeId::Bit) || isTypeId(target, SqlTypeId::BitVar));
    if (boundedBits && (isTextType(operand) || isTypeId(operand, SqlTypeId::Unknown))) {
        coerce(out.expression, typeword::make(SqlTypeId::BitVar, 0, 0, typeword::isNullable(wanted)), nullptr, node.variant() != 1);
        // Text that is no bit string gives NULL in a cast OR NULL
        if (node.variant() == 1 && out.expression.get() != before && out.expression->getKind() == ExpressionKind::Cast) {
            static_cast<CastExpression&>(*out.expression).setOrNull();
            wanted = typeword::withNullable(target, true);
        }
    }
    // A failing conversion of a cast OR NULL gives NULL
    coerce(out.expression, wanted, nullptr, node.variant() != 1);
    // A char value flows into text unchanged, but the cast's result is text:
    // it prints without the padding
    if (out.expression->getType() != wanted) {
        ExpressionParent parent = out.expression->getParent();
        out.expression.assign(parent, std::make_unique<CastExpression>(out.expression.release(), wanted));
    }
    if (node.variant() == 1 && out.expression.get() != before && out.expression->getKind() == ExpressionKind::Cast) static_cast<CastExpression&>(*out.expression).setOrNull();
    recordDateTimeLiteral(*node.child(0), target);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisOperatorsSource = "cts/semana/SemanticAnalysis";
/// The operator codes of the MathOp variants
constexpr uint32_t mathOperatorCodes[] = {10, 11, 14, 15, 18, 19, 21, 22, 23, 24, 28, 29};
/// The operator codes of the SubqueryOp variants: ILIKE, LIKE, NOT ILIKE, NOT LIKE
constexpr uint32_t patternOperatorCodes[] = {16, 20, 25, 26};
//---------------------------------------------------------------------------
/// The collation an operation's result keeps: the merged one for char and text, else none
CollationInfo resultCollation(const Expression& result, const CollationInfo& merged)
// Non-text results carry no collation
{
    return isCollatable(result.getType()) ? merged : CollationInfo{};
}
//---------------------------------------------------------------------------
/// Text in place of the untyped type (a NULL or string literal), keeping its nullability
TypeWord untypedAsText(TypeWord type)
// Other types stay
{
    return isUntyped(type) ? typeword::make(SqlTypeId::Text, 0, 0, typeword::isNullable(type)) : type;
}
//---------------------------------------------------------------------------
/// The type a string constant is read as when compared with a value of type
/// other: bit strings of any length compare with each other, so the text
/// keeps its own length as bit varying instead of failing bit(n)'s input;
/// numbers of any precision and scale compare with each other, so decimal
/// digits keep their own precision and scale instead of failing numeric(p,s)'s
TypeWord comparedStringConstantType(const Expression& constant, TypeWord other)
// Other types take the compared value's type
{
    if (isTypeId(other, SqlTypeId::Bit) || isTypeId(other, SqlTypeId::BitVar)) return typeword::make(SqlTypeId::BitVar, 0, 0, typeword::isNullable(other));
    if (isTypeId(other, SqlTypeId::Numeric) || isTypeId(other, SqlTypeId::BigNumeric)) {
        const Value& value = static_cast<const ConstExpression&>(constant).getValue();
        if (TypeWord digits = value.isNull ? 0 : decimalTextType(value.toText())) return typeword::withNullable(digits, typeword::isNullable(other));
    }
    return other;
}
//---------------------------------------------------------------------------
/// Raises one of the 42883 call messages with the operation's display name
[[noreturn]] void operationCallError(const char* message, std::string_view name)
// {0} is the name as written
{
    throw RuntimeException(sqlstate::UndefinedFunction, formatText(sourceMessage(semanticAnalysisOperatorsSource, message), name));
}
//---------------------------------------------------------------------------
/// Raises 42883 when both types are arrays of different element types: the
/// run-time functions read both arrays' elements as the left's
void requireSameArrayElements(TypeWord left, TypeWord right)
// The element type words, modifiers included
{
    if (typeword::isArray(left) && typeword::isArray(right) && typeword::elementOf(left) != typeword::elementOf(right))
        throw RuntimeException(sqlstate::UndefinedFunction, sourceMessage(semanticAnalysisOperatorsSource, "array type mismatch"));
}
//---------------------------------------------------------------------------
/// Is the operation arithmetic or bitwise over numbers?
bool isArithmetic(uint32_t code)
// The operators whose refusal asks for numeric or integer arguments
{
    for (uint32_t arithmetic : {operation::Add, operation::Sub, operation::Mul, operation::Div, operation::Rem, operation::Pow, operation::BitAnd, operation::BitOr, operation::BitXor,
                                operation::ShiftLeft, operation::ShiftRight})
        if (code == arithmetic) return true;
    return false;
}
//---------------------------------------------------------------------------
/// A string constant did not read as the target type: 22P02 naming both types
[[noreturn]] void implicitCastFailed(TypeWord type, TypeWord target, const RuntimeException& error)
// The input function's message follows
{
    throw RuntimeException(sqlstate::InvalidTextRepresentation, formatText(sourceMessage(semanticAnalysisOperatorsSource, "implicit cast from {0} to {1} failed: {2}"), sqlTypeSpelling(type), sqlTypeSpelling(target), std::string(error.what())));
}
//---------------------------------------------------------------------------
/// Raises implicitCastFailed when a non-NULL string constant does not read
/// as the type of a numeric operand; other operands and texts pass
void requireReadsAsNumber(const Expression& constant, TypeWord target)
// The target type's input function over the constant's text
{
    auto id = static_cast<SqlTypeId>(typeword::id(target));
    if (typeword::isArray(target) || id < SqlTypeId::SmallInt || id > SqlTypeId::Double) return;
    const Value& value = static_cast<const ConstExpression&>(constant).getValue();
    if (value.isNull) return;
    std::string text = value.toText();
    try {
        Value::fromText(text.data(), text.size(), target);
    } catch (const RuntimeException& e) {
        implicitCastFailed(constant.getType(), target, e);
    }
}
//---------------------------------------------------------------------------
/// The number type a string constant spells: Integer or BigInt for an
/// integer in their range, the decimal text's type for other digits, Double
/// for the other texts double precision input reads (NaN, Infinity); 0 for
/// any other operand
TypeWord spelledNumberType(const Expression& expression)
// The input functions over the constant's text decide
{
    if (!isStringConstant(expression)) return 0;
    const Value& value = static_cast<const ConstExpression&>(expression).getValue();
    if (value.isNull) return 0;
    std::string text = value.toText();
    auto reads = [&](TypeWord type) {
        try {
            Value::fromText(text.data(), text.size(), type);
            return true;
        } catch (const RuntimeException&) {
            return false;
        }
    };
    bool nullable = typeword::isNullable(expression.getType());
    for (SqlTypeId id : {SqlTypeId::Integer, SqlTypeId::BigInt})
        if (reads(typeword::make(id, 0, 0, nullable))) return typeword::make(id, 0, 0, nullable);
    if (TypeWord digits = decimalTextType(text)) return typeword::withNullable(digits, nullable);
    TypeWord real = typeword::make(SqlTypeId::Double, 0, 0, nullable);
    return reads(real) ? real : 0;
}
//---------------------------------------------------------------------------
/// Looks the call up with string constants that spell numbers read as those
/// numbers, as a call whose parameters take no text there expects: first
/// one such argument, then two, up to all, so that literals the function
/// takes as text stay text; false when no reading finds the function
bool findWithStringConstantsAsNumbers(const std::vector<AnalyzedExpression>& arguments, const std::vector<TypeWord>& types, const std::function<bool(const std::vector<TypeWord>&)>& find)
// The argument sets of one size are tried in the order of their bit masks
{
    std::vector<std::pair<size_t, TypeWord>> numbers;
    for (size_t index = 0; index < arguments.size(); ++index)
        if (TypeWord number = spelledNumberType(*arguments[index].expression)) numbers.emplace_back(index, number);
    // Beyond a few literals only the reading of all of them is tried
    constexpr size_t maxCombined = 6;
    uint32_t all = numbers.size() > maxCombined ? 0 : (1u << numbers.size()) - 1;
    for (size_t count = numbers.size() > maxCombined ? numbers.size() : 1; count <= numbers.size(); ++count)
        for (uint32_t mask = 0; mask <= all; ++mask) {
            if (numbers.size() <= maxCombined && static_cast<size_t>(__builtin_popcount(mask)) != count) continue;
            std::vector<TypeWord> read = types;
            for (size_t index = 0; index < numbers.size(); ++index)
                if (numbers.size() > maxCombined || (mask >> index & 1)) read[numbers[index].first] = numbers[index].second;
            if (find(read)) return true;
        }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TypeWord untypedOperandType(const Expression& untyped, TypeWord other)
// A parameter keeps the digits and characters the client sent instead of
// being cut to the other side's precision or length; other operands and
// types take the other's type
{
    if (untyped.getKind() != ExpressionKind::Param || typeword::isArray(other)) return other;
    bool nullable = typeword::isNullable(other);
    if (isTypeId(other, SqlTypeId::Numeric) || isTypeId(other, SqlTypeId::BigNumeric)) {
        uint16_t scale = std::max<uint16_t>(6, static_cast<uint16_t>(typeword::modifier2(other)));
        return typeword::make(SqlTypeId::BigNumeric, 38, scale, nullable);
    }
    if (isTypeId(other, SqlTypeId::Char1) || (isTypeId(other, SqlTypeId::Char) && typeword::modifier1(other))) return typeword::make(SqlTypeId::Char, 0, 0, nullable);
    if (isTypeId(other, SqlTypeId::Text) && typeword::modifier1(other)) return typeword::make(SqlTypeId::Text, 0, 0, nullable);
    return other;
}
//---------------------------------------------------------------------------
bool isStringConstant(const Expression& expression)
// A constant whose type keeps collations
{
    return expression.getKind() == ExpressionKind::Const && isCollatable(expression.getType());
}
//---------------------------------------------------------------------------
bool isNullLiteral(const Expression& expression)
// A constant whose value is NULL
{
    return expression.getKind() == ExpressionKind::Const && static_cast<const ConstExpression&>(expression).getValue().isNull;
}
//---------------------------------------------------------------------------
uint32_t SemanticAnalysis::operatorCode(const ParseNode& node)
// Unwraps unqualified AnyOperator nodes, then the variant tables, then the text
{
    const ParseNode* op = &node;
    while (op->kind() == ParseNodeKind::AnyOperator) {
        if (op->childCount() > 1 && op->child(1)) notImplemented("scoped operators not implemented yet");
        op = op->child(0);
    }
    if (op->kind() == ParseNodeKind::MathOp && op->variant() < std::size(mathOperatorCodes)) return mathOperatorCodes[op->variant()];
    if (op->kind() == ParseNodeKind::SubqueryOp && op->variant() < std::size(patternOperatorCodes)) return patternOperatorCodes[op->variant()];
    std::string_view text(op->text, op->length);
    uint32_t code = 0;
    if (!lookupOperatorName(text, code))
        throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(semanticAnalysisOperatorsSource, "undefined operator \"{0}\""), text));
    return code;
}
//---------------------------------------------------------------------------
void SemanticAnalysis::makeBinaryOperation(AnalyzedExpression& out, uint32_t operation, AnalyzedExpression& left, AnalyzedExpression& right, const char* message)
// The function for the operand types, else for an untyped operand taking
// the other's type; the operands are coerced to the function's parameters
{
    TypeWord leftType = left.expression->getType(), rightType = right.expression->getType();
    TypeWord leftParameter = 0, rightParameter = 0;
    const BinaryFunction* function = findBinaryFunction(operation, leftType, rightType, leftParameter, rightParameter);
    // An untyped operand takes the other's type but keeps its own nullability,
    // so that a NULL literal is never cast to a type that cannot be NULL
    if (!function && (isUntyped(leftType) || isUntyped(rightType)))
        function = findBinaryFunction(operation, isUntyped(leftType) ? typeword::withNullable(untypedOperandType(*left.expression, rightType), typeword::isNullable(leftType)) : leftType,
                                      isUntyped(rightType) ? typeword::withNullable(untypedOperandType(*right.expression, leftType), typeword::isNullable(rightType)) : rightType, leftParameter, rightParameter);
    // Else an untyped operand reads as text, as a zone name or a unit does
    if (!function && isUntyped(leftType) != isUntyped(rightType)) function = findBinaryFunction(operation, untypedAsText(leftType), untypedAsText(rightType), leftParameter, rightParameter);
    // A string constant that does not read as the type of the other operand
    // of arithmetic fails as the comparisons fail, naming that type
    if (!function && isArithmetic(operation) && isStringConstant(*left.expression) != isStringConstant(*right.expression))
        requireReadsAsNumber(isStringConstant(*left.expression) ? *left.expression : *right.expression, isStringConstant(*left.expression) ? rightType : leftType);
    if (!function) {
        bool strict = !(operationProperties(operation) & operationproperty::NotNullPropagating);
        if (strict && isUntyped(leftType) && isUntyped(rightType) && (isNullLiteral(*left.expression) || isNullLiteral(*right.expression))) {
            left.expression.reset();
            right.expression.reset();
            out = AnalyzedExpression(makeNullConstant(typeword::make(SqlTypeId::Unknown, 0, 0, true)));
            return;
        }
        throw RuntimeException(sqlstate::InvalidParameterValue, message);
    }
    coerce(left.expression, leftParameter, message);
    coerce(right.expression, rightParameter, message);
    auto expression = std::make_unique<BinaryExpression>(operation, left.expression.release(), right.expression.release());
    CollationInfo collation = left.collation;
    collation.merge(right.collation);
    collation = resultCollation(*expression, collation);
    out = AnalyzedExpression(std::move(expression), collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::makeOperationCall(AnalyzedExpression& out, uint32_t operation, std::vector<AnalyzedExpression>& arguments, std::string_view name)
// Looks up the function by the arity class; every argument is coerced to
// its parameter type keeping its nullability
{
    std::vector<TypeWord> types;
    CollationInfo collation;
    for (auto& argument : arguments) {
        types.push_back(argument.expression->getType());
        collation.merge(argument.collation);
    }
    uint32_t properties = operationProperties(operation);
    std::unique_ptr<Expression> expression;
    switch (arityClass(properties)) {
        case 0: {
            if (arguments.size() != 1) operationCallError("wrong number of arguments in call to {0}", name);
            TypeWord parameter = 0;
            // An untyped argument (a NULL or string literal) is read as text,
            // as the text functions among the one-argument calls expect
            bool found = findFunctionWithPromotion(operation, types[0], parameter);
            if (!found && isUntyped(types[0])) found = findFunctionWithPromotion(operation, untypedAsText(types[0]), parameter);
            // A string constant spelling a number, as abs('-3'), reads as that number
            if (!found) found = findWithStringConstantsAsNumbers(arguments, types, [&](const std::vector<TypeWord>& read) { return findFunctionWithPromotion(operation, read[0], parameter); });
            if (!found) operationCallError("unsupported argument types in call to {0}", name);
            coerceKeepNullability(arguments[0].expression, parameter, nullptr);
            expression = std::make_unique<UnaryExpression>(operation, arguments[0].expression.release());
            break;
        }
        case 1: {
            if (arguments.size() != 2) operationCallError("wrong number of arguments in call to {0}", name);
            TypeWord leftParameter = 0, rightParameter = 0;
            // An untyped argument is read as text when its own type finds nothing
            if (!findBinaryFunction(operation, types[0], types[1], leftParameter, rightParameter) &&
                !((isUntyped(types[0]) || isUntyped(types[1])) && findBinaryFunction(operation, untypedAsText(types[0]), untypedAsText(types[1]), leftParameter, rightParameter)) &&
                !findWithStringConstantsAsNumbers(arguments, types, [&](const std::vector<TypeWord>& read) { return findBinaryFunction(operation, read[0], read[1], leftParameter, rightParameter); }))
                operationCallError("unsupported argument types in call to {0}", name);
            coerceKeepNullability(arguments[0].expression, leftParameter, nullptr);
            coerceKeepNullability(arguments[1].expression, rightParameter, nullptr);
            expression = std::make_unique<BinaryExpression>(operation, arguments[0].expression.release(), arguments[1].expression.release());
            break;
        }
        default: {
            std::vector<TypeWord> parameters;
            // An untyped argument (a bare NULL) may fit several forms, as the
            // text key and the integer index of JSON access: read it as text
            bool found = findNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters);
            if (!found && std::any_of(types.begin(), types.end(), isUntyped)) {
                std::vector<TypeWord> asText;
                for (TypeWord type : types) asText.push_back(untypedAsText(type));
                found = findNaryFunction(operation, asText.data(), static_cast<uint32_t>(asText.size()), parameters);
            }
            if (!found)
                found = findWithStringConstantsAsNumbers(arguments, types, [&](const std::vector<TypeWord>& read) { return findNaryFunction(operation, read.data(), static_cast<uint32_t>(read.size()), parameters); });
            if (!found) operationCallError("unsupported argument types in call to {0}", name);
            Collation used{};
            if (properties & operationproperty::UsesCollation) used = collation.resolve();
            std::vector<ExpressionPtr> operands;
            for (size_t index = 0; index < arguments.size(); ++index) {
                coerceKeepNullability(arguments[index].expression, parameters[index], nullptr);
                operands.push_back(std::move(arguments[index].expression));
            }
            expression = std::make_unique<NaryExpression>(operation, std::move(operands), used);
            break;
        }
    }
    collation = resultCollation(*expression, collation);
    out = AnalyzedExpression(std::move(expression), collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::makeComparable(ExpressionPtr& left, ExpressionPtr& right, bool* bothNull)
// Untyped operands first, then the comparison table, then string constants
// converted to the other side's type
{
    if (bothNull) *bothNull = false;
    TypeWord leftType = left->getType(), rightType = right->getType();
    if (isUntyped(leftType) && isUntyped(rightType)) {
        if (bothNull && (isNullLiteral(*left) || isNullLiteral(*right))) {
            *bothNull = true;
            return;
        }
        throw RuntimeException(sqlstate::IndeterminateDatatype, sourceMessage(semanticAnalysisOperatorsSource, "unable to infer data type, use ::type to specify a type"));
    }
    bool nullable = typeword::isNullable(leftType) || typeword::isNullable(rightType);
    if (isUntyped(leftType)) {
        coerce(left, typeword::withNullable(untypedOperandType(*left, rightType), nullable), nullptr);
    } else if (isUntyped(rightType)) {
        coerce(right, typeword::withNullable(untypedOperandType(*right, leftType), nullable), nullptr);
    }
    leftType = left->getType();
    rightType = right->getType();
    requireSameArrayElements(leftType, rightType);
    if (findBinaryOperation(leftType, rightType)) return;
    if (isStringConstant(*left) && !isCollatable(rightType)) {
        castStringConstant(left, comparedStringConstantType(*left, rightType));
    } else if (isStringConstant(*right) && !isCollatable(leftType)) {
        castStringConstant(right, comparedStringConstantType(*right, leftType));
    } else {
        throw RuntimeException(sqlstate::UndefinedFunction, formatText(sourceMessage(semanticAnalysisOperatorsSource, "cannot compare {0} and {1}"), sqlTypeSpelling(leftType), sqlTypeSpelling(rightType)));
    }
}
//---------------------------------------------------------------------------
ExpressionPtr SemanticAnalysis::makeNot(ExpressionPtr& operand)
// A boolean operand under "not", in the operand's former place
{
    coerceKeepNullability(operand, typeword::make(SqlTypeId::Bool), "NOT requires a boolean argument");
    ExpressionParent parent = operand->getParent();
    return ExpressionPtr(parent, std::make_unique<UnaryExpression>(operation::Not, operand.release()));
}
//---------------------------------------------------------------------------
void castStringConstant(ExpressionPtr& constant, TypeWord target)
// The target type's input function over the constant's text
{
    const Value& value = static_cast<ConstExpression&>(*constant).getValue();
    std::unique_ptr<Expression> converted;
    try {
        if (value.isNull) {
            converted = makeNullConstant(typeword::withNullable(target, true));
        } else {
            std::string text = value.toText();
            converted = std::make_unique<ConstExpression>(Value::fromText(text.data(), text.size(), target));
        }
    } catch (const RuntimeException& e) {
        implicitCastFailed(constant->getType(), target, e);
    }
    constant.replace(std::move(converted));
}
//---------------------------------------------------------------------------
void requireCurrentOperator(const OperatorPtr& input)
// An empty slot has nothing to join a subquery with
{
    if (!input.get()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisOperatorsSource, "subqueries are not supported in the current context"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

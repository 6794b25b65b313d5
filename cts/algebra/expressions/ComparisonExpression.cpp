#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include <algorithm>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The code as a number
constexpr uint32_t codeOf(ComparisonMode mode) { return static_cast<uint32_t>(mode); }
/// Is it one of the null-safe codes?
constexpr bool isNullSafe(ComparisonMode mode) { return mode == ComparisonMode::Is || mode == ComparisonMode::IsNot; }
/// Does the slot hold a constant expression?
bool isConstantKind(const ExpressionPtr& slot) { return slot && slot->getKind() == ExpressionKind::Const; }
//---------------------------------------------------------------------------
/// A raw integer payload stepped by one toward the inside of the range;
/// false when it lies at the bound so that the comparison is unsatisfiable
template <typename Native>
bool stepPayload(uint8_t* payload, bool down)
// Little-endian payload at the start of the value
{
    Native value;
    std::memcpy(&value, payload, sizeof(Native));
    if (down ? value == std::numeric_limits<Native>::min() : value == std::numeric_limits<Native>::max()) return false;
    value = down ? Native(value - 1) : Native(value + 1);
    std::memcpy(payload, &value, sizeof(Native));
    return true;
}
//---------------------------------------------------------------------------
/// Registers the reading constructor
const ExpressionFactoryRegistration comparisonRegistration(ExpressionKind::Compare, [] { return std::unique_ptr<Expression>(new ComparisonExpression()); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ComparisonMode mirrorComparison(ComparisonMode mode)
// < and >, <= and >= exchanged; everything else unchanged
{
    switch (mode) {
        case ComparisonMode::Less: return ComparisonMode::Greater;
        case ComparisonMode::LessOrEqual: return ComparisonMode::GreaterOrEqual;
        case ComparisonMode::Greater: return ComparisonMode::Less;
        case ComparisonMode::GreaterOrEqual: return ComparisonMode::LessOrEqual;
        default: return mode;
    }
}
//---------------------------------------------------------------------------
ComparisonMode negateComparison(ComparisonMode mode)
// Pairs exchanged; a code above 7 is unchanged
{
    switch (mode) {
        case ComparisonMode::Equal: return ComparisonMode::NotEqual;
        case ComparisonMode::NotEqual: return ComparisonMode::Equal;
        case ComparisonMode::Is: return ComparisonMode::IsNot;
        case ComparisonMode::IsNot: return ComparisonMode::Is;
        case ComparisonMode::Less: return ComparisonMode::GreaterOrEqual;
        case ComparisonMode::GreaterOrEqual: return ComparisonMode::Less;
        case ComparisonMode::LessOrEqual: return ComparisonMode::Greater;
        case ComparisonMode::Greater: return ComparisonMode::LessOrEqual;
    }
    return mode;
}
//---------------------------------------------------------------------------
const char* comparisonModeName(uint32_t code)
// The JSON names of "direction"
{
    static constexpr const char* names[] = {"=", "<>", "is", "is not", "<", "<=", ">", ">="};
    return code < std::size(names) ? names[code] : nullptr;
}
//---------------------------------------------------------------------------
TypeWord commonKeyType(TypeWord leftType, TypeWord rightType, bool nullsEqual)
// Integer, then double, then the character types win; arrays by their own rules
{
    bool n = nullsEqual && typeword::isNullable(leftType) && typeword::isNullable(rightType);
    TypeWord l = typeword::withNullable(leftType, n), r = typeword::withNullable(rightType, n);
    auto idIs = [](TypeWord type, SqlTypeId id) { return typeword::id(type) == static_cast<uint8_t>(id); };
    auto plain = [n](SqlTypeId id) { return typeword::make(id, 0, 0, n); };
    bool lArray = typeword::isArray(l), rArray = typeword::isArray(r);
    if (l == r) return l;
    // A char1 equals a text whatever the text's trailing blanks, and its blank
    // equals the empty text: as char, both sides drop them alike
    bool char1AndText = !lArray && !rArray && ((idIs(l, SqlTypeId::Char1) && idIs(r, SqlTypeId::Text)) || (idIs(l, SqlTypeId::Text) && idIs(r, SqlTypeId::Char1)));
    if (char1AndText) return plain(SqlTypeId::Char);
    bool toStep5 = false;
    if (lArray) {
        if (rArray) return r;
    } else {
        if (idIs(l, SqlTypeId::Integer)) return plain(SqlTypeId::Integer);
        if (rArray) {
            if (idIs(l, SqlTypeId::Double)) return plain(SqlTypeId::Double);
            toStep5 = true;
        }
    }
    if (!toStep5) {
        if (idIs(r, SqlTypeId::Integer)) return plain(SqlTypeId::Integer);
        if ((!lArray && idIs(l, SqlTypeId::Double)) || idIs(r, SqlTypeId::Double)) return plain(SqlTypeId::Double);
        if (idIs(r, SqlTypeId::Char)) return r;
        if (lArray) return idIs(r, SqlTypeId::Text) ? plain(SqlTypeId::Text) : r;
    }
    if (idIs(l, SqlTypeId::Char)) return l;
    if (idIs(l, SqlTypeId::Text)) return plain(SqlTypeId::Text);
    if (rArray) return r;
    if (idIs(r, SqlTypeId::Text)) return plain(SqlTypeId::Text);
    // A date equals a timestamp only at its midnight: the timestamp holds both, a date would cut the time off
    if (idIs(r, SqlTypeId::Date) && (idIs(l, SqlTypeId::Timestamp) || idIs(l, SqlTypeId::TimestampTZ))) return l;
    // A timestamptz meets a timestamp as instants, as their comparison does:
    // as local times two instants of a repeated hour would be one key
    if (idIs(l, SqlTypeId::TimestampTZ) && idIs(r, SqlTypeId::Timestamp)) return l;
    return r;
}
//---------------------------------------------------------------------------
bool keyTypeKeepsValuesApart(TypeWord type, TypeWord keyType)
// The same type (a numeric at no smaller scale), a wider integer, an integer
// of at most 32 bits as double, a date as timestamp; anything else may merge values
{
    auto id = static_cast<SqlTypeId>(typeword::id(type)), keyId = static_cast<SqlTypeId>(typeword::id(keyType));
    if (typeword::isArray(type) || typeword::isArray(keyType)) return typeword::withNullable(type, false) == typeword::withNullable(keyType, false);
    auto isInteger = [](SqlTypeId t) { return t == SqlTypeId::SmallInt || t == SqlTypeId::Integer || t == SqlTypeId::BigInt; };
    if (id == keyId) return (id != SqlTypeId::Numeric && id != SqlTypeId::BigNumeric) || typeword::modifier2(keyType) >= typeword::modifier2(type);
    if (isInteger(id) && isInteger(keyId)) return static_cast<uint8_t>(keyId) >= static_cast<uint8_t>(id);
    if (keyId == SqlTypeId::Double) return id == SqlTypeId::SmallInt || id == SqlTypeId::Integer;
    return id == SqlTypeId::Date && (keyId == SqlTypeId::Timestamp || keyId == SqlTypeId::TimestampTZ);
}
//---------------------------------------------------------------------------
ComparisonExpression::ComparisonExpression()
// Filled by deserialize
{
}
//---------------------------------------------------------------------------
ComparisonExpression::ComparisonExpression(std::unique_ptr<Expression> left, std::unique_ptr<Expression> right, ComparisonMode mode, Collation collation)
    : left(this, std::move(left)), right(this, std::move(right)), mode(mode), collation(collation)
// The type follows the operands
{
    type = computeType();
}
//---------------------------------------------------------------------------
ComparisonExpression::~ComparisonExpression() = default;
//---------------------------------------------------------------------------
TypeWord ComparisonExpression::computeType() const
// Bool, nullable unless null-safe when either operand is
{
    bool nullable = !isNullSafe(mode) && ((left && typeword::isNullable(left->getType())) || (right && typeword::isNullable(right->getType())));
    return typeword::make(SqlTypeId::Bool, 0, 0, nullable);
}
//---------------------------------------------------------------------------
void ComparisonExpression::setMode(ComparisonMode newMode)
// The nullability may change with the null-safe codes
{
    mode = newMode;
    type = computeType();
    invalidate();
}
//---------------------------------------------------------------------------
uint64_t ComparisonExpression::hashOf(uint64_t leftHash, uint64_t rightHash) const
// a > b hashes like b < a; symmetric codes order the operand hashes
{
    uint32_t code = codeOf(mode);
    if (code > 7) return 0;
    uint64_t words[5] = {static_cast<uint64_t>(ExpressionKind::Compare), type, leftHash, rightHash, code};
    if (code <= 3) {
        words[2] = std::min(leftHash, rightHash);
        words[3] = std::max(leftHash, rightHash);
    } else if (code >= 6) {
        words[2] = rightHash;
        words[3] = leftHash;
        words[4] = code - 2;
    }
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
ExpressionHash ComparisonExpression::computeHash() const
// Constant when both are, volatile when either is, strict only for the non-null-safe codes
{
    ExpressionFlags l = left->getFlags(), r = right->getFlags();
    ExpressionFlags flags = expressionflags::isValid;
    flags |= l & r & expressionflags::isConstant;
    flags |= (l | r) & expressionflags::isVolatile;
    if (!isNullSafe(mode) && left->isStrictOperand() && right->isStrictOperand()) flags |= expressionflags::isStrict;
    return {hashOf(left->getHash(), right->getHash()), flags};
}
//---------------------------------------------------------------------------
std::optional<Value> ComparisonExpression::evaluateConstant(bool /*cheap*/) const
// The three-valued Value comparisons under the collation
{
    const Value* l = constantValue(left.get());
    const Value* r = constantValue(right.get());
    if (!l || !r) return std::nullopt;
    uint8_t truth = 1;
    switch (mode) {
        case ComparisonMode::Equal: truth = Value::equals(*l, *r, &collation); break;
        case ComparisonMode::NotEqual: truth = Value::notEquals(*l, *r, &collation); break;
        case ComparisonMode::Is: truth = Value::equalsForGrouping(*l, *r, &collation) ? 2 : 0; break;
        case ComparisonMode::IsNot: truth = Value::equalsForGrouping(*l, *r, &collation) ? 0 : 2; break;
        case ComparisonMode::Less: truth = Value::less(*l, *r, &collation); break;
        case ComparisonMode::LessOrEqual: truth = Value::lessOrEqual(*l, *r, &collation); break;
        case ComparisonMode::Greater: truth = Value::less(*r, *l, &collation); break;
        case ComparisonMode::GreaterOrEqual: truth = Value::lessOrEqual(*r, *l, &collation); break;
    }
    if (truth == 1) return Value::makeNull(type);
    return Value::makeBool(type, truth == 2);
}
//---------------------------------------------------------------------------
ExpressionKind ComparisonExpression::getKind() const
// Kind 3
{
    return ExpressionKind::Compare;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ComparisonExpression::clone(IURefReplacer* replacer) const
// Both operands with the same replacer
{
    return std::make_unique<ComparisonExpression>(left->cloneGuarded(replacer), right->cloneGuarded(replacer), mode, collation);
}
//---------------------------------------------------------------------------
uint64_t ComparisonExpression::hashWithMapping(IUMapper& mapper) const
// As the cached hash over the mapped operand hashes
{
    return hashOf(left->hashWithMappingGuarded(mapper), right->hashWithMappingGuarded(mapper));
}
//---------------------------------------------------------------------------
bool ComparisonExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// The same code pairwise, or crossed operands under the mirrored code
{
    if (other.getKind() != ExpressionKind::Compare) return false;
    auto& o = static_cast<const ComparisonExpression&>(other);
    if (type != o.type || !sameCollation(collation, o.collation)) return false;
    auto same = [mapper](const ExpressionPtr& a, const ExpressionPtr& b) { return mapper ? a->equalsWithMappingGuarded(*b, *mapper) : a->equalsGuarded(*b); };
    if (mode == o.mode && same(left, o.left) && same(right, o.right)) return true;
    return mirrorComparison(mode) == o.mode && same(left, o.right) && same(right, o.left);
}
//---------------------------------------------------------------------------
bool ComparisonExpression::equalMeansIdentical() const
// The left operand's type stands for both
{
    if (collation != Collation{}) return false;
    return typeword::id(left->getType()) != static_cast<uint8_t>(SqlTypeId::Double);
}
//---------------------------------------------------------------------------
bool ComparisonExpression::equals(const Expression& other) const
// Without mapping
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool ComparisonExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Operands compared under the mapper
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* ComparisonExpression::getChildSlot(uint32_t index)
// Left, then right
{
    switch (index) {
        case 0: return &left;
        case 1: return &right;
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
void ComparisonExpression::remapIUs(IUMapper& mapper)
// Left, then right
{
    left->remapIUsGuarded(mapper);
    right->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
bool ComparisonExpression::updateType()
// The rule of the constructor
{
    TypeWord newType = computeType();
    if (newType == type) return false;
    type = newType;
    invalidate();
    return true;
}
//---------------------------------------------------------------------------
void ComparisonExpression::replaceByTruth(ExpressionPtr& self, bool truth, bool keepNull)
// keepNull: a nullable left operand keeps its NULL through trueornull/falseornull; a left
// operand that cannot be NULL but may fail is kept through them for its error
{
    bool nullable = typeword::isNullable(left->getType());
    if (nullable ? keepNull : skippingMayHideError(*this, true))
        self.replace(std::make_unique<UnaryExpression>(truth ? operation::TrueOrNull : operation::FalseOrNull, left.release()));
    else
        self.replace(makeBoolConstant(truth));
}
//---------------------------------------------------------------------------
TypeWord ComparisonExpression::constantTargetType() const
// A NULL keeps its NULL: a null-safe comparison meets it where left has none
{
    TypeWord type = left->getType();
    return isNullConstant(right.get()) ? typeword::withNullable(type, true) : type;
}
//---------------------------------------------------------------------------
bool ComparisonExpression::coerceConstantOperand(ExpressionPtr& self)
// The constant is converted into the left operand's type; inexact values tighten the code
{
    Value converted = *constantValue(right.get());
    uint32_t code = codeOf(mode);
    int32_t rounding = code <= 3 ? 0 : (code <= 5 ? 1 : 2);
    bool nullSafe = isNullSafe(mode);
    bool negative = mode == ComparisonMode::NotEqual || mode == ComparisonMode::IsNot;
    auto takeConstant = [&] { right.replace(std::make_unique<ConstExpression>(std::move(converted))); };
    switch (converted.coerceTo(constantTargetType(), rounding, nullSafe ? 2 : 0)) {
        case 1: takeConstant(); return false;
        case 2:
            if (code <= 3) return false;
            takeConstant();
            mode = code <= 5 ? ComparisonMode::Less : ComparisonMode::GreaterOrEqual;
            return false;
        case 3:
            if (code <= 3) return false;
            takeConstant();
            mode = code <= 5 ? ComparisonMode::LessOrEqual : ComparisonMode::Greater;
            return false;
        case 4: replaceByTruth(self, !negative, !nullSafe); return true;
        case 5: replaceByTruth(self, negative, !nullSafe); return true;
        case 6: self.replace(makeNullConstant(typeword::make(SqlTypeId::Bool, 0, 0, true))); return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
bool ComparisonExpression::tightenStrictBound(ExpressionPtr& self)
// x < c becomes x <= c-1 and x > c becomes x >= c+1 on integer-like payloads
{
    const Value* constant = constantValue(right.get());
    if (!constant || constant->isNull || constant->type != left->getType()) return false;
    bool less = mode == ComparisonMode::Less;
    Value stepped = *constant;
    bool satisfiable = true;
    switch (logicForType(stepped.type).physicalClass()) {
        case 0:
            // x < true is x = false, x > false is x = true; the others hold for no value
            satisfiable = stepped.getBool() == less;
            if (satisfiable) {
                stepped.payload[0] = less ? 0 : 1;
                right.replace(std::make_unique<ConstExpression>(std::move(stepped)));
                mode = ComparisonMode::Equal;
            }
            break;
        case 1: satisfiable = stepPayload<int16_t>(stepped.payload, less); break;
        case 2: satisfiable = stepPayload<int32_t>(stepped.payload, less); break;
        case 3: satisfiable = stepPayload<int64_t>(stepped.payload, less); break;
        case 4: satisfiable = stepPayload<uint32_t>(stepped.payload, less); break;
        case 5: satisfiable = stepPayload<uint64_t>(stepped.payload, less); break;
        default: return false;
    }
    if (!satisfiable) {
        replaceByTruth(self, false, true);
        return true;
    }
    if (mode != ComparisonMode::Equal) {
        right.replace(std::make_unique<ConstExpression>(std::move(stepped)));
        mode = less ? ComparisonMode::LessOrEqual : ComparisonMode::GreaterOrEqual;
    }
    return false;
}
//---------------------------------------------------------------------------
void ComparisonExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t contextMode)
// Each step that replaces the comparison ends the simplification
{
    int32_t operandMode = mode != ComparisonMode::Equal ? 1 : 0;
    left->simplifyGuarded(context, phase, op, left, operandMode);
    right->simplifyGuarded(context, phase, op, right, operandMode);
    if (isConstantKind(left) && isConstantKind(right) && foldToConstant(self, contextMode, false)) return;
    if (isConstantKind(left) && !isConstantKind(right)) {
        left.swap(right);
        mode = mirrorComparison(mode);
    }
    if (!isNullSafe(mode) && isNullConstant(right.get())) {
        self.replace(makeNullConstant(type));
        return;
    }
    // Volatile operands may differ between evaluations even when they are equal in form; an
    // operand that may fail is still evaluated for its error
    if (!left->isVolatile() && left->equals(*right) && !skippingMayHideError(*this, true)) {
        switch (mode) {
            case ComparisonMode::Equal:
            case ComparisonMode::LessOrEqual:
            case ComparisonMode::GreaterOrEqual:
                if (typeword::isNullable(left->getType()))
                    self.replace(std::make_unique<UnaryExpression>(contextMode == 2 ? operation::IsNotNull : operation::TrueOrNull, left.release()));
                else
                    self.replace(makeBoolConstant(true));
                return;
            case ComparisonMode::NotEqual:
            case ComparisonMode::Less:
            case ComparisonMode::Greater: replaceByTruth(self, false, contextMode != 2); return;
            case ComparisonMode::Is: self.replace(makeBoolConstant(true)); return;
            case ComparisonMode::IsNot: self.replace(makeBoolConstant(false)); return;
        }
    }
    if (isConstantKind(right) && right->getType() != constantTargetType() && coerceConstantOperand(self)) return;
    if ((mode == ComparisonMode::Less || mode == ComparisonMode::Greater) && isConstantKind(right) && tightenStrictBound(self)) return;
    invalidate();
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> ComparisonExpression::getEstimate(EstimationContext* context)
// The probability of TRUE from the selectivities of the operands' estimates
{
    if (estimate) return estimate;
    std::shared_ptr<ColumnEstimate> l = left->getEstimateGuarded(context), r = right->getEstimateGuarded(context);
    double probability = 1.0;
    switch (mode) {
        case ComparisonMode::Equal: probability = l->equalitySelectivity(*r); break;
        case ComparisonMode::Is: probability = l->nullSafeEqualitySelectivity(*r); break;
        case ComparisonMode::NotEqual: probability = 1.0 - l->equalitySelectivity(*r); break;
        case ComparisonMode::IsNot: probability = 1.0 - l->nullSafeEqualitySelectivity(*r); break;
        case ComparisonMode::Less:
        case ComparisonMode::LessOrEqual: probability = l->lessOrEqualSelectivity(*r); break;
        case ComparisonMode::Greater:
        case ComparisonMode::GreaterOrEqual: probability = r->lessOrEqualSelectivity(*l); break;
    }
    estimate = makeBooleanEstimate(probability);
    return estimate;
}
//---------------------------------------------------------------------------
void ComparisonExpression::visit(const PlanSerializer& serializer)
// "left", "right", "direction", "collate"; reading recomputes the type
{
    serializer.expression("left", left, this, false);
    serializer.expression("right", right, this, false);
    serializer.member("direction", &mode, readJsonEnum<ComparisonMode, comparisonModeName>, writeJsonEnum<ComparisonMode, comparisonModeName>);
    if (serializer.isReading()) collation = {};
    serializer.member("collate", &collation, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
    if (serializer.isReading()) type = computeType();
}
//---------------------------------------------------------------------------
void ComparisonExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the shared visit
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void ComparisonExpression::serialize(PlanWriter& writer) const
// Through the shared visit
{
    PlanObjectScope scope(writer, *this);
    const_cast<ComparisonExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ExpressionHashBuilder::ExpressionHashBuilder(ExpressionKind kind, TypeWord type, IUMapper* mapper)
    : words{static_cast<uint64_t>(kind), type}, mapper(mapper)
// Constructor
{
}
//---------------------------------------------------------------------------
void ExpressionHashBuilder::addCollation(const Collation& collation)
// Add a collation's hash term
{
    words.push_back(collationHashTerm(collation));
}
//---------------------------------------------------------------------------
void ExpressionHashBuilder::addChild(const Expression& child)
// Add a child's hash and its property bits
{
    if (mapper) {
        words.push_back(child.hashWithMappingGuarded(*mapper));
        return;
    }
    ExpressionFlags childFlags = child.getFlags();
    allConstant = allConstant && (childFlags & expressionflags::isConstant);
    anyVolatile = anyVolatile || (childFlags & expressionflags::isVolatile);
    words.push_back(child.getHash());
}
//---------------------------------------------------------------------------
void ExpressionHashBuilder::addChildren(const std::vector<ExpressionPtr>& children)
// Add every child of a list in order
{
    for (auto& child : children) addChild(*child);
}
//---------------------------------------------------------------------------
void ExpressionHashBuilder::addPairs(const std::vector<ExpressionPair>& pairs)
// Add both expressions of every pair in order
{
    for (auto& pair : pairs) {
        addChild(*pair.first);
        addChild(*pair.second);
    }
}
//---------------------------------------------------------------------------
uint64_t ExpressionHashBuilder::getHash() const
// The hash of the words
{
    return hashBytes(words.data(), words.size() * sizeof(uint64_t), 0);
}
//---------------------------------------------------------------------------
ExpressionHash ExpressionHashBuilder::finish(bool strict) const
// The hash with the property bits
{
    ExpressionFlags result = expressionflags::isValid;
    if (allConstant) result |= expressionflags::isConstant;
    if (anyVolatile) result |= expressionflags::isVolatile;
    if (strict) result |= expressionflags::isStrict;
    return {getHash(), result};
}
//---------------------------------------------------------------------------
void adoptChildren(std::vector<ExpressionPtr>& children, Expression* parent)
// Give every expression of a list the parent
{
    for (auto& child : children) child.setParent(parent);
}
//---------------------------------------------------------------------------
void adoptChildren(std::vector<ExpressionPair>& pairs, Expression* parent)
// Give both expressions of every pair the parent
{
    for (auto& pair : pairs) {
        pair.first.setParent(parent);
        pair.second.setParent(parent);
    }
}
//---------------------------------------------------------------------------
TypeWord caseResultType(const std::vector<ExpressionPair>& pairs, const Expression* elseResult)
// The analysis casts every result to one type
{
    bool nullable = !elseResult || typeword::isNullable(elseResult->getType());
    for (auto& pair : pairs) nullable |= typeword::isNullable(pair.second->getType());
    return typeword::withNullable(pairs.front().second->getType(), nullable);
}
//---------------------------------------------------------------------------
std::vector<ExpressionPtr> cloneChildren(const std::vector<ExpressionPtr>& children, IURefReplacer* replacer)
// Copies of the expressions of a list
{
    std::vector<ExpressionPtr> result;
    result.reserve(children.size());
    for (auto& child : children) result.emplace_back(nullptr, child->cloneGuarded(replacer));
    return result;
}
//---------------------------------------------------------------------------
std::vector<ExpressionPair> cloneChildren(const std::vector<ExpressionPair>& pairs, IURefReplacer* replacer)
// Copies of the pairs
{
    std::vector<ExpressionPair> result;
    result.reserve(pairs.size());
    for (auto& pair : pairs) {
        ExpressionPtr first(nullptr, pair.first->cloneGuarded(replacer));
        ExpressionPtr second(nullptr, pair.second->cloneGuarded(replacer));
        result.push_back({std::move(first), std::move(second)});
    }
    return result;
}
//---------------------------------------------------------------------------
ExpressionPtr cloneOptional(const ExpressionPtr& slot, IURefReplacer* replacer)
// A copy of an optional expression
{
    if (!slot) return {};
    return ExpressionPtr(nullptr, slot->cloneGuarded(replacer));
}
//---------------------------------------------------------------------------
bool childEqual(const Expression& a, const Expression& b, IUMapper* mapper)
// Are two expressions equal, with or without a mapping?
{
    return mapper ? a.equalsWithMappingGuarded(b, *mapper) : a.equalsGuarded(b);
}
//---------------------------------------------------------------------------
bool childrenEqual(const std::vector<ExpressionPtr>& a, const std::vector<ExpressionPtr>& b, IUMapper* mapper)
// Are two lists equal place by place?
{
    if (a.size() != b.size()) return false;
    for (size_t index = 0; index < a.size(); ++index)
        if (!childEqual(*a[index], *b[index], mapper)) return false;
    return true;
}
//---------------------------------------------------------------------------
bool childrenEqual(const std::vector<ExpressionPair>& a, const std::vector<ExpressionPair>& b, IUMapper* mapper)
// Are two pair lists equal place by place?
{
    if (a.size() != b.size()) return false;
    for (size_t index = 0; index < a.size(); ++index)
        if (!childEqual(*a[index].first, *b[index].first, mapper) || !childEqual(*a[index].second, *b[index].second, mapper)) return false;
    return true;
}
//---------------------------------------------------------------------------
bool optionalEqual(const ExpressionPtr& a, const ExpressionPtr& b, IUMapper* mapper)
// Are two optional expressions both empty or equal?
{
    if (!a || !b) return !a && !b;
    return childEqual(*a, *b, mapper);
}
//---------------------------------------------------------------------------
void remapChildren(std::vector<ExpressionPtr>& children, IUMapper& mapper)
// Remap the IUs of every expression of a list
{
    for (auto& child : children) child->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
void remapChildren(std::vector<ExpressionPair>& pairs, IUMapper& mapper)
// Remap the IUs of both expressions of every pair
{
    for (auto& pair : pairs) {
        pair.first->remapIUsGuarded(mapper);
        pair.second->remapIUsGuarded(mapper);
    }
}
//---------------------------------------------------------------------------
std::vector<Expression*> expressionPointers(const std::vector<ExpressionPtr>& children)
// The expressions of a list
{
    std::vector<Expression*> result;
    result.reserve(children.size());
    for (auto& child : children) result.push_back(child.get());
    return result;
}
//---------------------------------------------------------------------------
std::vector<Expression*> secondPointers(const std::vector<ExpressionPair>& pairs, const ExpressionPtr& tail)
// The second expressions of the pairs, then the tail
{
    std::vector<Expression*> result;
    result.reserve(pairs.size() + 1);
    for (auto& pair : pairs) result.push_back(pair.second.get());
    if (tail) result.push_back(tail.get());
    return result;
}
//---------------------------------------------------------------------------
void visitExpressionPairs(const PlanSerializer& serializer, const char* key, std::vector<ExpressionPair>& pairs, Expression* parent, const char* firstKey, const char* secondKey)
// Read or write a pair list as an array of compact objects
{
    if (serializer.isReading()) {
        auto& array = serializer.value->findMember(key, true)->asArray();
        pairs.resize(array.size());
        auto* pair = pairs.data();
        for (auto* element = array.getFirstChild(); element; element = element->getNext(), ++pair) {
            PlanSerializer elementSerializer(*serializer.getReader(), element->asObject());
            elementSerializer.expression(firstKey, pair->first, parent, false);
            elementSerializer.expression(secondKey, pair->second, parent, false);
        }
        return;
    }
    auto array = serializer.object->beginArray(key);
    for (auto& pair : pairs) {
        auto object = array.beginObject();
        PlanSerializer elementSerializer(object);
        elementSerializer.expression(firstKey, pair.first, parent, false);
        elementSerializer.expression(secondKey, pair.second, parent, false);
    }
}
//---------------------------------------------------------------------------
const Value* constantValue(const Expression* expression)
// The value of a constant expression
{
    if (!expression || expression->getKind() != ExpressionKind::Const) return nullptr;
    return &static_cast<const ConstExpression*>(expression)->getValue();
}
//---------------------------------------------------------------------------
std::optional<Value> copyConstantValue(const Expression* expression)
// A copy of the value of a constant expression
{
    if (auto* value = constantValue(expression)) return *value;
    return {};
}
//---------------------------------------------------------------------------
bool isNullConstant(const Expression* expression)
// Is the expression a NULL constant?
{
    auto* value = constantValue(expression);
    return value && value->isNull;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

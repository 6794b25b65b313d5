#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// Gathers the 64-bit words of a composite expression's structural hash
/// and the property bits of its children: constant only when every child
/// is, volatile when any child is
class ExpressionHashBuilder {
    /// The words hashed
    std::vector<uint64_t> words;
    /// The mapper of hashWithMapping; null for the cached hash
    IUMapper* mapper;
    /// Is every child seen so far constant?
    bool allConstant = true;
    /// Is any child seen so far volatile?
    bool anyVolatile = false;

    public:
    /// Constructor; starts with the kind and the type word. With a mapper the
    /// children contribute their hashWithMapping in place of their cached hash.
    ExpressionHashBuilder(ExpressionKind kind, TypeWord type, IUMapper* mapper = nullptr);

    /// Add a word of the expression's own
    void add(uint64_t word) { words.push_back(word); }
    /// Add a collation's hash term
    void addCollation(const Collation& collation);
    /// Add a child's hash and its property bits
    void addChild(const Expression& child);
    /// Add every child of a list in order
    void addChildren(const std::vector<ExpressionPtr>& children);
    /// Add both expressions of every pair in order
    void addPairs(const std::vector<ExpressionPair>& pairs);

    /// The hash of the words
    uint64_t getHash() const;
    /// The hash with the property bits; strict as given, valid set
    ExpressionHash finish(bool strict) const;
};
//---------------------------------------------------------------------------
/// Give every expression of a list the parent
void adoptChildren(std::vector<ExpressionPtr>& children, Expression* parent);
/// Give both expressions of every pair the parent
void adoptChildren(std::vector<ExpressionPair>& pairs, Expression* parent);
/// The type of a CASE over the pairs' results (second) and the ELSE (may be
/// null): the first result's, nullable when a result is or no ELSE catches
/// the rest. A result replaced by a copy of another expression keeps it so.
TypeWord caseResultType(const std::vector<ExpressionPair>& pairs, const Expression* elseResult);
/// Copies of the expressions of a list, detached
std::vector<ExpressionPtr> cloneChildren(const std::vector<ExpressionPtr>& children, IURefReplacer* replacer);
/// Copies of the pairs, first then second of each, detached
std::vector<ExpressionPair> cloneChildren(const std::vector<ExpressionPair>& pairs, IURefReplacer* replacer);
/// A copy of an optional expression, detached; empty for an empty slot
ExpressionPtr cloneOptional(const ExpressionPtr& slot, IURefReplacer* replacer);
/// Are two expressions equal? With a mapper they are compared by equalsWithMapping.
bool childEqual(const Expression& a, const Expression& b, IUMapper* mapper = nullptr);
/// Are two lists of equal length and equal place by place? With a mapper
/// the children are compared by equalsWithMapping.
bool childrenEqual(const std::vector<ExpressionPtr>& a, const std::vector<ExpressionPtr>& b, IUMapper* mapper = nullptr);
/// Are two pair lists of equal length and equal place by place?
bool childrenEqual(const std::vector<ExpressionPair>& a, const std::vector<ExpressionPair>& b, IUMapper* mapper = nullptr);
/// Are two optional expressions both empty or equal?
bool optionalEqual(const ExpressionPtr& a, const ExpressionPtr& b, IUMapper* mapper = nullptr);
/// Remap the IUs of every expression of a list
void remapChildren(std::vector<ExpressionPtr>& children, IUMapper& mapper);
/// Remap the IUs of both expressions of every pair
void remapChildren(std::vector<ExpressionPair>& pairs, IUMapper& mapper);
/// Read or write a pair list (required) as a JSON array with one compact
/// object per pair holding firstKey and secondKey (both required). Reading
/// resizes the list to the array and places every expression under parent.
void visitExpressionPairs(const PlanSerializer& serializer, const char* key, std::vector<ExpressionPair>& pairs, Expression* parent, const char* firstKey, const char* secondKey);
/// The expressions of a list
std::vector<Expression*> expressionPointers(const std::vector<ExpressionPtr>& children);
/// The second expressions of the pairs, then the optional tail when it holds one
std::vector<Expression*> secondPointers(const std::vector<ExpressionPair>& pairs, const ExpressionPtr& tail);
//---------------------------------------------------------------------------
/// The value of a constant expression, or null for any other kind
const Value* constantValue(const Expression* expression);
/// A copy of the value of a constant expression; empty for any other kind
std::optional<Value> copyConstantValue(const Expression* expression);
/// Is the expression a NULL constant?
bool isNullConstant(const Expression* expression);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

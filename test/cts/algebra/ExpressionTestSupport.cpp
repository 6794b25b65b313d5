/*
 * Implements hashing, copying and comparison for an expression node used by tests. All three
 * recurse through the children, and equality rests on the same tag, type and child order that feed
 * the hash, so equal trees hash alike. The reported flags and the evaluation are carried into
 * copies but do not take part in equality.
 */
#include "ExpressionTestSupport.hpp"
#include "infra/util/HashBytes.hpp"
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
ExpressionHash TestNode::computeHash() const
// Hashes tag, type and the children's hashes
{
    ++hashComputations;
    std::vector<uint64_t> words{tag, type};
    ExpressionFlags flags = reportedFlags;
    for (auto& child : children) {
        words.push_back(child->getHash());
        // Only volatility rises from a child; its other flags stay with it.
        flags |= child->getFlags() & expressionflags::isVolatile;
    }
    return {hashBytes(words.data(), words.size() * sizeof(uint64_t), 0), flags | expressionflags::isValid};
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> TestNode::clone(IURefReplacer* replacer) const
// A deep copy
{
    auto result = std::make_unique<TestNode>(type, tag);
    // The constructor takes only type and tag, so the remaining settings are copied by hand.
    result->reportedFlags = reportedFlags;
    result->evaluation = evaluation;
    for (auto& child : children) result->add(child->cloneGuarded(replacer));
    return result;
}
//---------------------------------------------------------------------------
bool TestNode::equals(const Expression& other) const
// Same tag, type and children
{
    // The kind must match before the cast below.
    if (other.getKind() != getKind()) return false;
    auto& node = static_cast<const TestNode&>(other);
    // Equal child counts keep the loop within both lists.
    if (node.tag != tag || node.type != type || node.children.size() != children.size()) return false;
    for (size_t index = 0; index < children.size(); ++index)
        if (!children[index]->equalsGuarded(*node.children[index])) return false;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

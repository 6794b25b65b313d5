#include "cts/semana/GroupingContext.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "infra/util/HashBytes.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
namespace {
//---------------------------------------------------------------------------
/// A token reduced to what its spelling means: a class shared by the literal
/// kinds that denote the same sort of value, and the decoded value
struct TokenMeaning {
    /// 1 for names, 2 for string constants, else 3 + the literal kind
    uint32_t sort;
    /// The folded name, the string's value, or else the text as written
    std::string value;
};
//---------------------------------------------------------------------------
TokenMeaning meaningOf(const ParseNode& token)
// Names and strings are decoded; numbers, operators and the rest stay as written
{
    auto kind = static_cast<LiteralKind>(token.variant());
    switch (kind) {
        case LiteralKind::Word:
        case LiteralKind::QuotedIdentifier:
        case LiteralKind::UnicodeIdentifier: return {1, decodeLiteral(token.length, token.text, kind)};
        case LiteralKind::String:
        case LiteralKind::EscapeString:
        case LiteralKind::DollarString:
        case LiteralKind::UnicodeString: return {2, decodeLiteral(token.length, token.text, kind)};
        default: return {3 + token.variant(), std::string(token.text, token.length)};
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
GroupingContext::GroupingContext()
// With an empty interning index
    : groupValueIndex(std::make_unique<GroupByInterningIndex>())
{
    columnKeys.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
GroupingContext::~GroupingContext()
// The members clean up
{
}
//---------------------------------------------------------------------------
void GroupingContext::createStaticGroupBy()
// The query analysis places the group input below the GroupBy later
{
    OperatorPtr* slot = groupParent->getInputSlot(0);
    groupInput = OperatorPtr(slot->release());
    groupBy = new GroupBy(OperatorPtr(), GroupingMode::Static);
    slot->assign(groupParent, groupBy);
}
//---------------------------------------------------------------------------
void GroupingContext::addGroupingExpression(const ParseNode& node, uint32_t value)
// Appends the entry and files its position under the node's hash
{
    groupingIndex.insert(writtenHash(node), static_cast<uint32_t>(groupingExpressions.size()));
    groupingExpressions.push_back({&node, value});
}
//---------------------------------------------------------------------------
int64_t GroupingContext::findGroupingExpression(const ParseNode& written) const
// Compares the entries filed under the node's hash
{
    const ParseNode& node = withoutParentheses(written);
    for (auto entry = groupingIndex.find(writtenHash(node)); entry; entry.next()) {
        const GroupingExpression& candidate = groupingExpressions[entry.value()];
        if (sameWritten(*candidate.node, node)) return candidate.value;
    }
    return -1;
}
//---------------------------------------------------------------------------
bool GroupingContext::sameWritten(const ParseNode& a, const ParseNode& b)
// Walks both trees with an explicit stack, as ParseNode::equals does
{
    std::vector<std::pair<const ParseNode*, const ParseNode*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x == y) continue;
        if (!x || !y || x->isToken() != y->isToken()) return false;
        if (x->isToken()) {
            TokenMeaning first = meaningOf(*x), second = meaningOf(*y);
            if (first.sort != second.sort || first.value != second.value) return false;
            continue;
        }
        if (x->header != y->header) return false;
        for (uint32_t index = 0, count = x->childCount(); index < count; ++index) pending.emplace_back(x->child(index), y->child(index));
    }
    return true;
}
//---------------------------------------------------------------------------
uint64_t GroupingContext::writtenHash(const ParseNode& root) const
// Bottom-up without recursion; every node's hash is kept, as lookups ask for
// the subtrees of trees they asked for before
{
    if (auto known = writtenHashes.find(&root); known != writtenHashes.end()) return known->second;
    // A node is expanded first and combined once its children are known
    std::vector<std::pair<const ParseNode*, bool>> pending{{&root, false}};
    std::vector<uint64_t> words;
    while (!pending.empty()) {
        auto [node, expanded] = pending.back();
        pending.pop_back();
        if (writtenHashes.count(node)) continue;
        if (node->isToken()) {
            TokenMeaning meaning = meaningOf(*node);
            writtenHashes[node] = hashBytes(meaning.value.data(), meaning.value.size(), meaning.sort);
            continue;
        }
        uint32_t count = node->childCount();
        if (!expanded) {
            pending.emplace_back(node, true);
            for (uint32_t index = 0; index < count; ++index)
                if (node->child(index) && !writtenHashes.count(node->child(index))) pending.emplace_back(node->child(index), false);
            continue;
        }
        words.assign(1, node->header);
        for (uint32_t index = 0; index < count; ++index) words.push_back(node->child(index) ? writtenHashes.at(node->child(index)) : 0);
        writtenHashes[node] = hashBytes(words.data(), words.size() * sizeof(uint64_t), 0);
    }
    return writtenHashes.at(&root);
}
//---------------------------------------------------------------------------
const ParseNode& GroupingContext::withoutParentheses(const ParseNode& node)
// An Indirection without subscripts is a parenthesised expression
{
    const ParseNode* inner = &node;
    while (inner->kind() == ParseNodeKind::Indirection && !inner->child(1) && inner->child(0)) inner = inner->child(0);
    return *inner;
}
//---------------------------------------------------------------------------
uint32_t GroupingContext::addWindowValue(ExpressionPtr& slot)
// Looks for an equal value under the expression's hash; appends it otherwise
{
    uint64_t hash = slot->getHash();
    for (auto entry = registryIndex.find(hash); entry; entry.next()) {
        uint32_t number = entry.value();
        if (number < windowValues.size() && windowValues[number]->equalsGuarded(*slot)) return number;
    }
    auto number = static_cast<uint32_t>(windowValues.size());
    registryIndex.insert(hash, number);
    windowValues.push_back(std::move(slot));
    return number;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/semana/WrittenExpression.hpp"
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "infra/util/HashBytes.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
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
const ParseNode* withoutParentheses(const ParseNode* node)
// An Indirection without subscripts is a parenthesised expression
{
    while (node && node->kind() == ParseNodeKind::Indirection && !node->child(1) && node->child(0)) node = node->child(0);
    return node;
}
//---------------------------------------------------------------------------
bool sameWrittenExpression(const ParseNode& a, const ParseNode& b, const WrittenColumnIdentity* columns)
// Walks both trees with an explicit stack, as ParseNode::equals does
{
    std::vector<std::pair<const ParseNode*, const ParseNode*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const ParseNode* x = withoutParentheses(pending.back().first);
        const ParseNode* y = withoutParentheses(pending.back().second);
        pending.pop_back();
        if (x == y) continue;
        if (!x || !y || x->isToken() != y->isToken()) return false;
        if (columns && !x->isToken() && x->kind() == ParseNodeKind::ColumnRef && y->kind() == ParseNodeKind::ColumnRef) {
            const void* first = (*columns)(*x);
            const void* second = first ? (*columns)(*y) : nullptr;
            if (first && second) {
                if (first != second) return false;
                continue;
            }
        }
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
uint64_t WrittenExpressionHashes::of(const ParseNode& root)
// Bottom-up without recursion: a node is expanded first and combined once
// the hashes of its children are known
{
    if (auto known = hashes.find(&root); known != hashes.end()) return known->second;
    std::vector<std::pair<const ParseNode*, bool>> pending{{&root, false}};
    std::vector<uint64_t> words;
    while (!pending.empty()) {
        auto [node, expanded] = pending.back();
        pending.pop_back();
        if (hashes.count(node)) continue;
        // Parentheses add nothing: the node hashes as the expression inside
        if (const ParseNode* inner = withoutParentheses(node); inner != node) {
            if (auto known = hashes.find(inner); known != hashes.end()) {
                hashes[node] = known->second;
            } else {
                pending.emplace_back(node, false);
                pending.emplace_back(inner, false);
            }
            continue;
        }
        if (columns && !node->isToken() && node->kind() == ParseNodeKind::ColumnRef) {
            if (const void* identity = columns(*node)) {
                auto bits = reinterpret_cast<uintptr_t>(identity);
                hashes[node] = hashBytes(&bits, sizeof(bits), 1u << 30);
                continue;
            }
        }
        if (node->isToken()) {
            TokenMeaning meaning = meaningOf(*node);
            hashes[node] = hashBytes(meaning.value.data(), meaning.value.size(), meaning.sort);
            continue;
        }
        uint32_t count = node->childCount();
        if (!expanded) {
            pending.emplace_back(node, true);
            for (uint32_t index = 0; index < count; ++index)
                if (node->child(index) && !hashes.count(node->child(index))) pending.emplace_back(node->child(index), false);
            continue;
        }
        words.assign(1, node->header);
        for (uint32_t index = 0; index < count; ++index) words.push_back(node->child(index) ? hashes.at(node->child(index)) : 0);
        hashes[node] = hashBytes(words.data(), words.size() * sizeof(uint64_t), 0);
    }
    return hashes.at(&root);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

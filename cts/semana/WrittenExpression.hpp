#pragma once
//---------------------------------------------------------------------------
#include <tsl/hopscotch_map.h>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct ParseNode;
//---------------------------------------------------------------------------
/// The expression inside any parentheses around node
const ParseNode* withoutParentheses(const ParseNode* node);
//---------------------------------------------------------------------------
/// Are two written expressions the same up to the spelling of their tokens?
/// Names compare folded (A, a and "a" are one name, "A" another), string
/// constants by their value ('x', E'x' and $$x$$ are one string); everything
/// else as the parse trees compare; parentheses do not count.
bool sameWrittenExpression(const ParseNode& a, const ParseNode& b);
//---------------------------------------------------------------------------
/// Hashes of written expressions that agree wherever sameWrittenExpression
/// does. Each node's hash is kept, as the analysis asks for the subtrees of
/// trees it asked for before; the nodes must outlive the object.
class WrittenExpressionHashes {
    /// The hashes computed so far, by parse node
    tsl::hopscotch_map<const ParseNode*, uint64_t> hashes;

    public:
    /// The hash of the tree under node
    uint64_t of(const ParseNode& node);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

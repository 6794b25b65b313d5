#pragma once
//---------------------------------------------------------------------------
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <functional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct ParseNode;
//---------------------------------------------------------------------------
/// The expression inside any parentheses around node
const ParseNode* withoutParentheses(const ParseNode* node);
//---------------------------------------------------------------------------
/// What a column reference names, or null where the text alone decides: two
/// references of one identity are the same column however qualified
using WrittenColumnIdentity = std::function<const void*(const ParseNode& columnRef)>;
//---------------------------------------------------------------------------
/// Are two written expressions the same up to the spelling of their tokens?
/// Names compare folded (A, a and "a" are one name, "A" another), string
/// constants by their value ('x', E'x' and $$x$$ are one string); everything
/// else as the parse trees compare; parentheses do not count. Column
/// references that columns identifies compare by their identities.
bool sameWrittenExpression(const ParseNode& a, const ParseNode& b, const WrittenColumnIdentity* columns = nullptr);
//---------------------------------------------------------------------------
/// Hashes of written expressions that agree wherever sameWrittenExpression
/// does. Each node's hash is kept, as the analysis asks for the subtrees of
/// trees it asked for before; the nodes must outlive the object.
class WrittenExpressionHashes {
    /// The hashes computed so far, by parse node
    tsl::hopscotch_map<const ParseNode*, uint64_t> hashes;

    public:
    /// The identities of column references, when set (as for sameWrittenExpression)
    WrittenColumnIdentity columns;

    /// The hash of the tree under node
    uint64_t of(const ParseNode& node);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Turns an expression tree into a compact string by walking it recursively, so a test can compare
 * a whole tree with one literal. Constants, IU references and unlisted kinds end the recursion.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// A short text of the expression forms GROUPING and window offsets build:
/// operation(left, right), cast(input):type, constants as text, IUs by name
inline std::string sketch(const Expression& expression) {
    // The casts below go to non-const node types, so the const is dropped here; the function
    // itself only reads.
    auto& e = const_cast<Expression&>(expression);
    switch (e.getKind()) {
        case ExpressionKind::Binary: {
            auto& binary = static_cast<BinaryExpression&>(e);
            // With an IU x on the left and the constant 1 on the right, the operation's name is
            // followed by (x, 1).
            return std::string(operationName(binary.getOperation()).name) + "(" + sketch(*binary.getLeft()) + ", " + sketch(*binary.getRight()) + ")";
        }
        // The type printed is the cast's own result type, not that of its input.
        case ExpressionKind::Cast: return "cast(" + sketch(*static_cast<CastExpression&>(e).getInput()) + "):" + sqlTypeSpelling(e.getType());
        case ExpressionKind::Const: return static_cast<ConstExpression&>(e).getValue().toText();
        case ExpressionKind::IURef: return static_cast<IURefExpression&>(e).getIU()->name;
        // Any other kind becomes a question mark without a look at its children.
        default: return "?";
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

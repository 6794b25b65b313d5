#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ComparisonExpression;
class Expression;
class IU;
class Join;
//---------------------------------------------------------------------------
/// A join condition split into equi-keys (equalities whose sides come from
/// different inputs) and residual conjuncts. The pointers point into the
/// join's condition and own nothing: they are valid until it changes, so
/// every user splits the condition again (Join::splitCondition).
struct JoinKeys {
    /// One equi-key
    struct Key {
        /// The operand whose IUs all come from the left input
        Expression* left;
        /// The operand whose IUs all come from the right input
        Expression* right;
        /// The type both sides are compared in; nullable only for "is" over two nullable operands
        TypeWord keyType;
        /// The comparison's collation, all zero for none
        Collation collation;
        /// The comparison the key was taken from
        ComparisonExpression* source;
    };

    /// The equi-keys in the order found
    std::vector<Key> keys;
    /// Every other conjunct in the order found
    std::vector<Expression*> residuals;

    /// Adds one conjunct of join's condition, recursing into conjunctions
    void add(Join& join, Expression* expression, bool resolveThroughRoots);
};
//---------------------------------------------------------------------------
/// A residual BETWEEN that relates the two inputs of a join: one input's
/// value between bounds over the other input
struct BandCondition {
    /// Does the tested value come from the left input (and both bounds from the right)?
    bool valueOnLeft;
    /// The "between" predicate: value, lower bound, upper bound
    Expression* predicate;
    /// Are both bounds the same single IU shifted by constants, so that the predicate can be turned around?
    bool invertible;
    /// That IU when invertible, else null
    IU* boundIU;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

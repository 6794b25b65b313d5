#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConsumerContext;
class Expression;
//---------------------------------------------------------------------------
/// The paths of a CASE meeting in its join block: each result is computed
/// in a fresh copy of a context, so nothing one path binds or caches reaches another
class CaseResults {
    /// The code generator
    CodeGen& codegen;
    /// The join block "case"
    uint32_t join;
    /// The incoming values of the join's phi
    std::vector<NullablePhiEntry> incoming;

    public:
    /// Constructor; creates the join block, or takes the given one when not 0
    explicit CaseResults(CodeGen& codegen, uint32_t join = 0);

    /// The join block
    uint32_t getJoin() const { return join; }
    /// Computes the result (NULL of type when null) in a fresh copy of context and branches to the join
    void add(ConsumerContext& context, Expression* result, TypeWord type);
    /// A branch that computes result in a fresh copy of context when the condition holds
    void addIf(IRBool condition, ConsumerContext& context, Expression* result);
    /// Continues in the join block; the merged value
    SQLValue finish(TypeWord type);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

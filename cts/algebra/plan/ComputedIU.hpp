#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Operator;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// A value an operator computes: the IU it produces and the expression that
/// computes it. The operator is the IU's producer and the expression's parent.
struct ComputedIU {
    /// The computed IU
    std::unique_ptr<IU> iu;
    /// The expression that computes it
    ExpressionPtr expression;

    /// Constructor; empty (reading)
    ComputedIU() = default;
    /// Constructor; makes owner the producer and the parent
    ComputedIU(Operator* owner, std::unique_ptr<IU> iu, std::unique_ptr<Expression> expression);
    /// Move constructor; the links stay
    ComputedIU(ComputedIU&&) noexcept = default;
    /// Move assignment; the links stay
    ComputedIU& operator=(ComputedIU&&) noexcept = default;

    /// Makes owner the producer of the IU and the parent of the expression
    void setOwner(Operator* owner);
    /// The members of one value in plan JSON: "iu", then the expression under
    /// expressionKey (each operator kind names it: "exp" in a map)
    void visit(const PlanSerializer& serializer, Operator* owner, const char* expressionKey);
};
//---------------------------------------------------------------------------
/// Makes owner the producer and parent of every value of a list
void setComputedIUOwner(std::vector<ComputedIU>& values, Operator* owner);
/// The expression of a grouping key that a GroupBy produces as the IU; null
/// for any other IU (an aggregate, or one of another producer)
const Expression* groupingKeyComputation(const IU& iu);
/// A list of values as a JSON array of single-line objects, each written by
/// ComputedIU::visit; reading replaces the list
void visitComputedIUs(const PlanSerializer& serializer, const char* key, const char* expressionKey, std::vector<ComputedIU>& values, Operator* owner, bool optional);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/optimizer/TypePropagation.hpp"
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/Operator.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Retypes the ancestors of changed while their types change; collects the operator reached at the top
void retypeAncestors(Expression& changed, std::vector<Operator*>& operators)
// Stops at the first ancestor whose type stays
{
    Expression* current = &changed;
    while (true) {
        ExpressionParent parent = current->getParent();
        if (Expression* expression = parent.getExpression()) {
            if (!expression->updateType()) return;
            current = expression;
            continue;
        }
        if (Operator* op = parent.getOperator()) operators.push_back(op);
        return;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void propagateTypeChange(Expression& changed)
// Alternates between expression chains and the operators they lead to
{
    std::vector<Operator*> operators;
    std::vector<IU*> changedIUs;
    retypeAncestors(changed, operators);
    while (!operators.empty()) {
        Operator* op = operators.back();
        operators.pop_back();
        changedIUs.clear();
        op->updateProducedTypes(changedIUs);
        for (IU* iu : changedIUs)
            for (IURefExpression* use : iu->uses())
                if (use->updateType()) retypeAncestors(*use, operators);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

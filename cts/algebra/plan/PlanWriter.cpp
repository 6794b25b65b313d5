#include "cts/algebra/plan/PlanWriter.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PlanWriter::PlanWriter(OutputStream& out)
    : JSONWriter(out)
// Constructor
{
}
//---------------------------------------------------------------------------
PlanWriter::~PlanWriter()
// Destructor
{
}
//---------------------------------------------------------------------------
void PlanWriter::writeIU(const IU* iu)
// Write an IU: its name when already defined, else its definition
{
    if (auto iter = iuNames.find(iu); iter != iuNames.end())
        writeString(iter->second);
    else
        writeIUDefinition(iu);
}
//---------------------------------------------------------------------------
void PlanWriter::writeIUDefinition(const IU* iu)
// Choose the IU's name and write its definition object
{
    // The suffix counts the names used in the document so far, not the IUs sharing the base
    std::string name = iu->name.empty() ? std::string("v") : iu->name;
    if (usedNames.count(name)) {
        std::string base = std::move(name);
        for (uint32_t counter = static_cast<uint32_t>(usedNames.size()) + 1;; ++counter) {
            name = base + std::to_string(counter);
            if (!usedNames.count(name)) break;
        }
    }

    {
        JSONWriter::Object object(*this);
        object.writeString("iu", name);
        object.key("type");
        writeTypeJson(*this, iu->type);
    }
    usedNames.insert(name);
    iuNames.insert_or_assign(iu, std::move(name));
}
//---------------------------------------------------------------------------
uint32_t PlanWriter::operatorId(const Operator* op)
// The operator's id, assigned on first need
{
    if (!op) return 0;
    auto [iter, inserted] = operatorIds.try_emplace(op, static_cast<uint32_t>(operatorIds.size() + 1));
    return iter->second;
}
//---------------------------------------------------------------------------
void PlanWriter::writeOperatorId(JSONWriter::Object& object, const Operator* op)
// Write the member "operatorId" and record the text offset behind it
{
    object.writeUnsigned("operatorId", operatorId(op));
    // The offsets are installed only over a text buffer
    if (operatorOffsets) operatorOffsets->insert_or_assign(op, static_cast<StringOutputStream&>(getOutput()).str().size());
}
//---------------------------------------------------------------------------
void writeOperatorHeader(JSONWriter::Object& object, const Operator& op)
// Write the first members of an operator object
{
    object.writeString("operator", operatorKindName(static_cast<unsigned>(op.getKind())));
    // NaN and -1 (no estimate) fail the test; non-finite numbers are written as 0
    if (double cardinality = op.getCardinality(); cardinality >= 0) object.writeDouble("cardinality", std::isfinite(cardinality) ? std::round(cardinality) : 0.0);
    static_cast<PlanWriter&>(object.getWriter()).writeOperatorId(object, &op);
}
//---------------------------------------------------------------------------
void writeExpressionHeader(JSONWriter::Object& object, const Expression& expression)
// Write the member "expression"
{
    auto kind = expression.getKind();
    if ((kind == ExpressionKind::Binary) || (kind == ExpressionKind::Unary) || (kind == ExpressionKind::Nary))
        object.writeString("expression", operationJsonName(expressionOperation(expression)));
    else
        object.writeString("expression", expressionKindName(static_cast<unsigned>(kind)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

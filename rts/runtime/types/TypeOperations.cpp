#include "rts/runtime/types/TypeOperations.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is folding unlimited on this thread?
thread_local bool foldingUnlimited = false;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
UnlimitedFoldingScope::UnlimitedFoldingScope()
    : outer(foldingUnlimited)
// Lifts the limits until the destructor
{
    foldingUnlimited = true;
}
//---------------------------------------------------------------------------
UnlimitedFoldingScope::~UnlimitedFoldingScope()
// The state before the scope
{
    foldingUnlimited = outer;
}
//---------------------------------------------------------------------------
bool UnlimitedFoldingScope::active()
// The thread's state
{
    return foldingUnlimited;
}
//---------------------------------------------------------------------------
bool CastOperation::applies(TypeWord /*from*/, TypeWord /*to*/) const
// Every pair of the table's ids
{
    return true;
}
//---------------------------------------------------------------------------
bool ComparisonOperation::applies(TypeWord /*left*/, TypeWord /*right*/) const
// Every pair of the table's ids
{
    return true;
}
//---------------------------------------------------------------------------
bool UnaryFunction::applies(TypeWord /*argument*/) const
// Every type of the table's id
{
    return true;
}
//---------------------------------------------------------------------------
TypeWord UnaryFunction::resultType(TypeWord argument) const
// The operand's type
{
    return argument;
}
//---------------------------------------------------------------------------
double UnaryFunction::distinctCount(double argumentDistinct) const
// As many results as operands
{
    return argumentDistinct;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> UnaryFunction::buildEstimate(const std::shared_ptr<ColumnEstimate>& operand) const
// The planner's
{
    return typeLogicTable().estimates->unary(*this, operand);
}
//---------------------------------------------------------------------------
bool BinaryFunction::applies(TypeWord /*left*/, TypeWord /*right*/) const
// Every pair of the table's ids
{
    return true;
}
//---------------------------------------------------------------------------
TypeWord BinaryFunction::resultType(TypeWord left, TypeWord right) const
// The left type, nullable when either side is
{
    return typeword::withNullable(left, typeword::isNullable(left) || typeword::isNullable(right));
}
//---------------------------------------------------------------------------
double BinaryFunction::distinctCount(double leftDistinct, double rightDistinct) const
// Every combination of a value on one side with the other side's first
{
    return leftDistinct + rightDistinct - 1;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> BinaryFunction::buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const
// The planner's
{
    return typeLogicTable().estimates->binary(*this, left, right);
}
//---------------------------------------------------------------------------
NaryFunction::~NaryFunction()
// Nothing to release
{
}
//---------------------------------------------------------------------------
bool NaryFunction::matches(const TypeWord* /*arguments*/, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const
// Exactly zero arguments
{
    parameters.clear();
    cost = 0;
    return count == 0;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> NaryFunction::buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* /*values*/, uint32_t /*valueCount*/) const
// The planner's
{
    return typeLogicTable().estimates->nary(estimates, count);
}
//---------------------------------------------------------------------------
uint32_t NaryFunction::stateSize(const Value* /*values*/, uint32_t /*count*/) const
// No state
{
    return 0;
}
//---------------------------------------------------------------------------
bool NaryFunction::sharesState() const
// A state per evaluation
{
    return false;
}
//---------------------------------------------------------------------------
bool NaryFunction::readsArgumentsRepeatedly() const
// Each argument reaches one operation
{
    return false;
}
//---------------------------------------------------------------------------
void NaryFunction::initState(CodeGen& /*codegen*/, IRPtr /*state*/, const Value* /*values*/, uint32_t /*count*/) const
// No state
{
}
//---------------------------------------------------------------------------
void NaryFunction::finishState(CodeGen& /*codegen*/, IRPtr /*state*/, const Value* /*values*/, uint32_t /*count*/) const
// No state
{
}
//---------------------------------------------------------------------------
void NaryFunction::generate(SQLValue& /*result*/, CodeGen& /*codegen*/, const SQLValue* /*arguments*/, uint32_t /*count*/, TypeWord /*resultType*/, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const
// A function without code generation
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage("rts/runtime/types/TypeOperations", "code generation of n-ary functions not supported"));
}
//---------------------------------------------------------------------------
std::optional<Value> NaryFunction::foldConstants(const Value* /*values*/, uint32_t /*count*/, TypeWord /*resultType*/, const Collation* /*collation*/, bool& refuse) const
// Left to generated code
{
    refuse = false;
    return {};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ExpressionTranslator::~ExpressionTranslator()
// Nothing owned
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::declareFunctions()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::generateFunctions()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::setupGlobalState()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::cleanupGlobalState()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::initializeLocalState(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::preemptLocalState(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::destroyLocalState(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

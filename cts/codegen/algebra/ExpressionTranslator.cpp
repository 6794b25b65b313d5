#include "cts/codegen/algebra/ExpressionTranslator.hpp"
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
void ExpressionTranslator::initializeLocalState()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::preemptLocalState()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void ExpressionTranslator::destroyLocalState()
// Nothing by default
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

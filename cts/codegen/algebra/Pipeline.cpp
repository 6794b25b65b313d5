#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/OperatorTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Pipeline::Pipeline(OperatorTranslator* owner, uint8_t mode, Pipeline* parent)
    : executionMode(mode)
// A nested pipeline shares its root's state and mode
{
    translators.push_back(owner);
    if (parent) {
        root = parent->root ? parent->root : parent;
        localStateSize = 0;
        root->executionMode |= mode;
    }
    if (owner) owner->context->pipelines.push_back(this);
}
//---------------------------------------------------------------------------
Pipeline::~Pipeline()
// Lists only
{
}
//---------------------------------------------------------------------------
uint32_t Pipeline::allocateLocalState(uint32_t size, uint32_t alignment)
// In the root's bytes, by the rule of the global state
{
    Pipeline* owner = root ? root : this;
    return reserveStateBytes(owner->localStateSize, size, alignment);
}
//---------------------------------------------------------------------------
Pipeline& Pipeline::addTranslator(OperatorTranslator* translator, uint8_t mode)
// Parallel once any member is
{
    translators.push_back(translator);
    executionMode |= mode;
    if (root) root->executionMode |= mode;
    return *this;
}
//---------------------------------------------------------------------------
Pipeline& Pipeline::addSource(OperatorTranslator* translator, uint8_t mode)
// Then marked
{
    addTranslator(translator, mode);
    hasSource = 1;
    return *this;
}
//---------------------------------------------------------------------------
void Pipeline::prepareState()
// The row of required IUs and the analysed pipeline's clocks come with the
// pipeline generation; until then a pipeline reserves nothing here
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

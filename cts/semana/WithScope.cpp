#include "cts/semana/WithScope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
WithScope::WithScope(SemanticAnalysis& context)
    : context(&context), previous(context.withScope)
// The WITH-clause analysis installs the scope itself
{
    definitions.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
WithScope::~WithScope()
// Restores the enclosing scope before the definitions go
{
    context->withScope = previous;
}
//---------------------------------------------------------------------------
void WithScope::define(std::string name, TableBinding binding, uint8_t state, std::function<OperatorPtr()> referenceBuilder)
// Replaces an existing definition in place, dropping its builder and plan
{
    auto& definition = definitions[std::move(name)];
    if (!definition) definition = std::make_unique<CteDefinition>();
    definition->binding = std::move(binding);
    definition->referenceBuilder = nullptr;
    definition->referenceBuilder = std::move(referenceBuilder);
    definition->state = state;
    definition->plan.reset();
}
//---------------------------------------------------------------------------
void WithScope::remove(const std::string& name)
// Erasing destroys the definition
{
    definitions.erase(name);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/semana/WithScope.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CteDefinition::~CteDefinition()
// The plan must not die while a temp scan reads it
{
    settlePlan();
}
//---------------------------------------------------------------------------
void settleMaterialization(OperatorPtr& plan)
// The first reader in the plan's reference list holds it from now on
{
    if (!plan) return;
    if (TempScan* reader = TempScan::firstTempScanOf(plan.get()))
        reader->holdPipelineBreaker(std::move(plan));
    else
        plan.reset();
}
//---------------------------------------------------------------------------
void CteDefinition::settlePlan()
// Settled like any materialisation
{
    settleMaterialization(plan);
}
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
void WithScope::end()
// The destructor repeats the restoration harmlessly
{
    context->withScope = previous;
    definitions.clear();
}
//---------------------------------------------------------------------------
void WithScope::define(std::string name, TableBinding binding, CteState state, CteReferenceBuilder referenceBuilder)
// Replaces an existing definition in place, settling its plan and dropping its builder
{
    auto& definition = definitions[std::move(name)];
    if (!definition) definition = std::make_unique<CteDefinition>();
    definition->settlePlan();
    definition->binding = std::move(binding);
    definition->referenceBuilder = nullptr;
    definition->referenceBuilder = std::move(referenceBuilder);
    definition->state = state;
    definition->subqueryDepth = 0;
    definition->recursiveScan = nullptr;
    definition->placeholderRefusal = nullptr;
}
//---------------------------------------------------------------------------
void WithScope::addMaterialized(std::string name, TableBinding binding, CteState state, OperatorPtr temp)
// Every reference is a temp scan of the held Temp
{
    Operator* scanned = temp.get();
    std::string key = name;
    define(std::move(name), std::move(binding), state, [scanned](std::vector<OutputMapping> mappings) { return OperatorPtr(new TempScan(scanned, std::move(mappings))); });
    definitions[key]->plan = std::move(temp);
}
//---------------------------------------------------------------------------
void WithScope::remove(const std::string& name)
// Erasing destroys the definition
{
    definitions.erase(name);
}
//---------------------------------------------------------------------------
CteDefinition* WithScope::find(const std::string& name)
// This scope only
{
    auto found = definitions.find(name);
    return (found == definitions.end()) ? nullptr : found->second.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

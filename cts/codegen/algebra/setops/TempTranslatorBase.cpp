#include "cts/codegen/algebra/setops/TempTranslatorBase.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The required IUs plus the source IUs of every temp-scan column whose output IU is used
IUSet tempStoredIUs(Temp* temp, const IUSet* requiredIUs)
// Walks the temp scans of the temp
{
    IUSet stored;
    if (requiredIUs) stored = *requiredIUs;
    for (TempScan* scan = TempScan::firstTempScanOf(temp); scan; scan = scan->nextTempScan())
        for (auto& mapping : scan->getOutput())
            if (mapping.iu->firstUse() && mapping.getOriginal()) stored.insert(mapping.getOriginal());
    return stored;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TempTranslatorBase::TempTranslatorBase(CompilationContext& context, Temp* op, Pipeline& pipeline, const IUSet* requiredIUs)
    : ParallelTranslator(context, op, pipeline), storedIUs(tempStoredIUs(op, requiredIUs))
// The input's translator exists before the temp joins its parent as source
{
    inputPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    {
        StateObjectGuard guard(context, inputPipeline.get(), false);
        IUSet required(storedIUs);
        context.createTranslator(op->getInput(0), inputPipeline.get(), std::move(required));
        pipeline.addInputPipeline(inputPipeline.get(), nullptr);
    }
    pipeline.addSource(this, inputPipeline->executionMode);
}
//---------------------------------------------------------------------------
TempTranslatorBase::~TempTranslatorBase()
// The members go in reverse order
{
}
//---------------------------------------------------------------------------
bool TempTranslatorBase::inputYieldsExactlyOne() const
// Asked of the temp, which forwards to its input
{
    return op->producesSingleTupleGuarded(true);
}
//---------------------------------------------------------------------------
std::vector<TypeWord> TempTranslatorBase::storedTypes() const
// In set order
{
    std::vector<TypeWord> types;
    for (IU* iu : storedIUs) types.push_back(iu->type);
    return types;
}
//---------------------------------------------------------------------------
uint32_t TempTranslatorBase::positionOf(const IU* iu) const
// Counts the IUs before it in set order
{
    uint32_t position = 0;
    for (IU* stored : storedIUs) {
        if (stored == iu) return position;
        ++position;
    }
    return ~0u;
}
//---------------------------------------------------------------------------
TempBindings TempTranslatorBase::ownBindings() const
// Position i for the i-th stored IU
{
    TempBindings bindings;
    uint32_t position = 0;
    for (IU* iu : storedIUs) bindings.emplace_back(iu, position++);
    return bindings;
}
//---------------------------------------------------------------------------
SQLValue TempTranslatorBase::plainBool(CodeGen& codegen, bool value)
// A constant without null indicator
{
    return SQLValue{&codegen, IRBool(codegen, value).id, SQLValue::noValue, plainBoolType, 2};
}
//---------------------------------------------------------------------------
void TempTranslatorBase::bindAndConsume(ConsumerContext& consumer, const TempBindings& bindings, const std::vector<SQLValue>& values)
// The bindings end with the consumer context of the caller
{
    for (auto& [iu, position] : bindings) consumer.bindIU(iu, values[position]);
    consumer.consume();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

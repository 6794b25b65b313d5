#include "cts/codegen/algebra/setops/LocalTempTranslator.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/execution/DummyJob.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of the conditional read
struct LocalTempRead {
    /// The translator
    const LocalTempTranslator* translator;
    /// The consumer
    ConsumerContext* consumer;
    /// The bindings
    const TempBindings* bindings;
    /// The value flag
    uint8_t flag;
};
//---------------------------------------------------------------------------
/// Loads the stored attributes, binds and consumes
void localTempBindRow(const LocalTempRead& read)
// Without the present flag
{
    const LocalTempTranslator& translator = *read.translator;
    std::vector<SQLValue> values;
    IRPtr row = translator.context->statePointer(translator.rowOffset);
    translator.layout.loadRowPrefix(values, translator.storedIUs.size(), read.flag, IRBytePtr(row.codegen, row.id, 0));
    ConsumerContext tuple(*read.consumer);
    TempTranslatorBase::bindAndConsume(tuple, *read.bindings, values);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
LocalTempTranslator::LocalTempTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
    : TempTranslatorBase(context, static_cast<Temp*>(op), *pipeline, requiredIUs)
// The layout, then the row last at its natural alignment
{
    std::vector<TypeWord> types = storedTypes();
    types.push_back(plainBoolType);
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    rowOffset = context.allocateState(layout.getTotalSize(), 0);
}
//---------------------------------------------------------------------------
LocalTempTranslator::~LocalTempTranslator()
// The layout goes first
{
}
//---------------------------------------------------------------------------
uint32_t LocalTempTranslator::storageKind() const
// One row
{
    return 1;
}
//---------------------------------------------------------------------------
std::string LocalTempTranslator::displayName()
// The operator's name
{
    return "temp";
}
//---------------------------------------------------------------------------
void LocalTempTranslator::finishPlan(Pipeline& target)
// The row becomes absent
{
    if (&target != inputPipeline.get()) return;
    CodeGen& codegen = *context->codegen;
    IRPtr row = context->statePointer(rowOffset);
    layout.updateAttribute(IRBytePtr(&codegen, row.id, 0), storedIUs.size(), plainBool(codegen, false));
}
//---------------------------------------------------------------------------
void LocalTempTranslator::consume(ConsumerContext& consumer)
// The values in set order and true, strings as owned copies
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> values;
    for (IU* iu : storedIUs) values.push_back(consumer.getIU(iu));
    values.push_back(plainBool(codegen, true));
    IRPtr row = context->statePointer(rowOffset);
    layout.storeRow(values.data(), IRBytePtr(&codegen, row.id, 0));
}
//---------------------------------------------------------------------------
void LocalTempTranslator::setupJob(IRPtr jobArea)
// A job of one morsel
{
    emitRuntimeCall(*context->codegen, DummyJob::Descriptors::init, {jobArea.id});
}
//---------------------------------------------------------------------------
void LocalTempTranslator::produceMorsel(ConsumerContext& consumer, IRPtr /*localState*/)
// The stored IUs bound to their own attributes
{
    emitRowRead(consumer, static_cast<uint8_t>(2 - insideStateObjectScope), ownBindings());
}
//---------------------------------------------------------------------------
void LocalTempTranslator::generateMorselLoop(Pipeline& /*pipeline*/)
// No loop over morsels
{
    emitSingleRead(*this);
}
//---------------------------------------------------------------------------
void LocalTempTranslator::emitRowRead(ConsumerContext& consumer, uint8_t flag, const TempBindings& bindings) const
// The present flag is tested unless the input yields exactly one tuple
{
    LocalTempRead read{this, &consumer, &bindings, flag};
    if (inputYieldsExactlyOne()) {
        localTempBindRow(read);
        return;
    }
    CodeGen& codegen = *context->codegen;
    IRPtr row = context->statePointer(rowOffset);
    NullByteCache cache(layout);
    SQLValue present = layout.loadAttribute(IRBytePtr(&codegen, row.id, 0), storedIUs.size(), cache, 0);
    codegen.ifThen(conditionValue(present, false), [read = &read]() { localTempBindRow(*read); });
}
//---------------------------------------------------------------------------
void LocalTempTranslator::emitSingleRead(ParallelTranslator& reader)
// "stepDone" ends the production, which runs once
{
    CompilationContext& context = *reader.context;
    CodeGen& codegen = *context.codegen;
    uint32_t done = codegen.createBlock("stepDone");
    {
        IUScope scope(context, reader.pipeline, done);
        ConsumerContext consumer(scope, &reader);
        reader.produceMorsel(consumer, IRPtr(codegen));
        codegen.branch(done);
    }
    codegen.setInsertBlock(done);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Generates the code that reads a stored temp back for one scan. Construction makes sure the temp
 * has a translator; after that, each step asks that translator for its storage kind and hands the
 * work to the matching class, so job, loop and morsel code must all choose by the same kind. The
 * scan itself adds only its column bindings and the value flag.
 */
#include "cts/codegen/algebra/setops/TempTempScanTranslator.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/setops/LocalTempTranslator.hpp"
#include "cts/codegen/algebra/setops/TempTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TempTempScanTranslator::TempTempScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
    : TempScanTranslator(context, static_cast<TempScan*>(op), *pipeline)
// The first scan of the temp creates the temp's translator
{
    // Has to follow the base constructor, as it links the temp's input pipeline to the pipeline
    // the base has joined as a source.
    prepareProducer();
}
//---------------------------------------------------------------------------
std::string TempTempScanTranslator::displayName()
// The operator's name
{
    return "tempscan";
}
//---------------------------------------------------------------------------
TempTranslatorBase* TempTempScanTranslator::producer() const
// The translator of a temp is a temp translator
{
    // The cast is unchecked: it holds only while the scanned operator's translator derives from
    // TempTranslatorBase.
    return static_cast<TempTranslatorBase*>(producerTranslator());
}
//---------------------------------------------------------------------------
TempBindings TempTempScanTranslator::columnBindings() const
// Looked up by IU, not by column position
{
    TempTranslatorBase* temp = producer();
    TempBindings bindings;
    // The position is an index into the attributes read from a stored row. If the temp stores a,
    // b, c and the scan outputs only c, the single binding is c's output IU with position 2.
    for (auto& mapping : static_cast<TempScan*>(op)->getOutput()) bindings.emplace_back(mapping.iu.get(), temp->positionOf(mapping.getOriginal()));
    return bindings;
}
//---------------------------------------------------------------------------
void TempTempScanTranslator::setupJob(IRPtr jobArea)
// By the temp's storage kind
{
    TempTranslatorBase* temp = producer();
    switch (temp->storageKind()) {
        case 0: static_cast<TempTranslator*>(temp)->emitScanJob(jobArea); break;
        case 1: static_cast<LocalTempTranslator*>(temp)->setupJob(jobArea); break;
        default: break;
    }
}
//---------------------------------------------------------------------------
void TempTempScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The temp's reading code with the scan's bindings
{
    TempTranslatorBase* temp = producer();
    // An insideStateObjectScope of 1 gives flag 1, the value TempTranslator::produceMorsel passes
    // too; 0 gives 2.
    auto flag = static_cast<uint8_t>(2 - insideStateObjectScope);
    switch (temp->storageKind()) {
        // localState serves as the morsel here: the tuple loop loads its start and end addresses
        // from it. The read of kind 1 needs no such pointer.
        case 0: static_cast<TempTranslator*>(temp)->emitTupleLoop(consumer, localState, flag, columnBindings()); break;
        case 1: static_cast<LocalTempTranslator*>(temp)->emitRowRead(consumer, flag, columnBindings()); break;
        default: break;
    }
}
//---------------------------------------------------------------------------
void TempTempScanTranslator::generateMorselLoop(Pipeline& target)
// A loop over morsels, or one read of the single row
{
    switch (producer()->storageKind()) {
        case 0: ParallelTranslator::generateMorselLoop(target); break;
        case 1: LocalTempTranslator::emitSingleRead(*this); break;
        default: break;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

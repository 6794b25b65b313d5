/*
 * Translates the two inputs of a recursive query into pipelines of their own and works out which
 * pipelines a further pass has to run again. The constructor translates the seed, then the
 * recursive step; scans built inside that step call the attach functions at the end, which append
 * their pipeline path to the iteration's reset list. A derived constructor then calls
 * registerPipelines, which removes duplicates from that list and puts both pipelines under the
 * parent. When code is emitted, the loop test uses emitPassPreparation to reset the listed
 * pipelines before another pass.
 */
#include "cts/codegen/algebra/setops/IterationTranslatorBase.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* iterationTranslatorBaseSource = "cts/codegen/algebra/setops/IterationTranslatorBase";
//---------------------------------------------------------------------------
/// Translates one input of the iteration and its column expressions in the pipeline
void translateIterationInput(CompilationContext& context, Operator* input, const std::vector<ExpressionPtr>& columns, Pipeline* pipeline)
// The input is asked for the IUs the column expressions read
{
    IUSet used;
    // The set is moved into createTranslator below, so the IUs of all column expressions must be
    // in it before that call.
    for (const ExpressionPtr& column : columns) column->collectIUs(used);
    context.createTranslator(input, pipeline, std::move(used));
    for (const ExpressionPtr& column : columns) context.createExpressionTranslator(column.get(), pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IterationTranslatorBase::IterationTranslatorBase(CompilationContext& context, Iteration* op, Pipeline& pipeline, IUSet* requiredIUs)
    : ParallelTranslator(context, op, pipeline)
// Only the recursive pipeline's guard collects the pipelines the increment scans reach
{
    pipeline.addSource(this, 1);
    initialPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    recursivePipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    // The caller's set is moved from; without one the member stays empty, and bindAndConsume then
    // passes tuples on without binding an IU.
    if (requiredIUs) this->requiredIUs = std::move(*requiredIUs);
    {
        StateObjectGuard guard(context, initialPipeline.get(), false);
        translateIterationInput(context, op->getInput(0), op->getLeftColumns(), initialPipeline.get());
    }
    {
        // Increment scans built in this block call back into this object through
        // attachIncrementScan. The derived constructor's body has not run yet, so they may use
        // members of this base alone, such as recursivePipeline and resetList, and both pipelines
        // must exist by now.
        StateObjectGuard guard(context, recursivePipeline.get(), true);
        translateIterationInput(context, op->getInput(1), op->getRightColumns(), recursivePipeline.get());
    }
}
//---------------------------------------------------------------------------
IterationTranslatorBase::~IterationTranslatorBase()
// The members go in reverse order
{
}
//---------------------------------------------------------------------------
Iteration& IterationTranslatorBase::iteration() const
// The translated operator
{
    return static_cast<Iteration&>(*op);
}
//---------------------------------------------------------------------------
std::vector<TypeWord> IterationTranslatorBase::columnTypes() const
// The types of the column IUs
{
    std::vector<TypeWord> types;
    for (auto& column : iteration().getColumns()) types.push_back(column.iu->type);
    return types;
}
//---------------------------------------------------------------------------
uint32_t IterationTranslatorBase::columnPosition(const IU* iu) const
// A linear search; iterations have few columns
{
    auto& columns = iteration().getColumns();
    // Pointer identity decides, so an increment scan must map its own IU to the iteration's IU
    // first. With columns a and b, b gives 1 and a foreign IU gives ~0u, which a caller must rule
    // out before indexing with it.
    for (uint32_t position = 0; position < columns.size(); ++position)
        if (columns[position].iu.get() == iu) return position;
    return ~0u;
}
//---------------------------------------------------------------------------
const std::vector<ExpressionPtr>* IterationTranslatorBase::columnsOf(const Pipeline& target) const
// By identity
{
    if (&target == initialPipeline.get()) return &iteration().getLeftColumns();
    if (&target == recursivePipeline.get()) return &iteration().getRightColumns();
    // Null tells the callbacks that the pipeline is neither input, for example the parent
    // pipeline, and that there is nothing to emit for it.
    return nullptr;
}
//---------------------------------------------------------------------------
bool IterationTranslatorBase::resetEmptiesResult(const Pipeline& target) const
// The parent pipeline's produced flag is set once around a whole outer
// loop, so its reset fires in the first outer pass only; the seed's
// pipeline is reset in every outer pass that runs it again
{
    // The recursive pipeline yields false on purpose: it is reset between passes, and emptying the
    // result there would drop the tuples of the earlier passes.
    return &target == pipeline || &target == initialPipeline.get();
}
//---------------------------------------------------------------------------
std::vector<SQLValue> IterationTranslatorBase::evaluateColumns(ConsumerContext& consumer, const std::vector<ExpressionPtr>& columns, std::vector<TransientValue>& owned) const
// In column order
{
    std::vector<TypeWord> types = columnTypes();
    std::vector<SQLValue> values;
    owned.reserve(columns.size());
    for (uint32_t index = 0; index < columns.size(); ++index) {
        // The types are indexed by expression, so there must be no more expressions than columns.
        // Seed and recursive step are both evaluated as these types, which gives their tuples one
        // common row format.
        owned.push_back(consumer.evaluateAs(columns[index].get(), types[index], nullptr, nullptr));
        values.push_back(owned.back().value);
    }
    return values;
}
//---------------------------------------------------------------------------
void IterationTranslatorBase::addResetPipelines()
// Bottom to top, the recursive pipeline included
{
    auto [position, count] = context->findStateObject(recursivePipeline.get());
    // With the recursive pipeline R on the stack below P1 and P2, the count is 3 and R, P1 and P2
    // are appended. A second scan under P3 appends R again together with P3; registerPipelines
    // removes the repeat. If R is not on the stack, the position is null and the list stays as it
    // is.
    if (position) resetList.insert(resetList.end(), position, position + count);
}
//---------------------------------------------------------------------------
void IterationTranslatorBase::emitPassPreparation()
// In reset-list order
{
    emitRuntimeCall(*context->codegen, RuntimeFunctions::Descriptors::checkForCancellation, {});
    // This loop runs while code is generated and emits one reset per listed pipeline, so the list
    // must be complete before the loop test is emitted.
    for (Pipeline* reset : resetList) reset->resetProduced(*context);
}
//---------------------------------------------------------------------------
void IterationTranslatorBase::bindAndConsume(ConsumerContext& consumer, const std::vector<SQLValue>& values) const
// In the set's order
{
    for (IU* iu : requiredIUs) {
        uint32_t position = columnPosition(iu);
        if (position != ~0u) consumer.bindIU(iu, values[position]);
    }
    // The tuple is passed on even when no IU was bound, so a parent that needs no column still
    // sees the right number of tuples.
    consumer.consume();
}
//---------------------------------------------------------------------------
void IterationTranslatorBase::registerPipelines(PipelineCondition loopTest)
// The seed first, then the loop
{
    // std::unique drops adjacent repeats only, hence the sort: R, P1, R, P2 shrinks to three
    // entries. Both inputs must be translated by now, since their scans fill the list.
    std::sort(resetList.begin(), resetList.end());
    resetList.erase(std::unique(resetList.begin(), resetList.end()), resetList.end());
    pipeline->addInputPipeline(initialPipeline.get(), nullptr);
    pipeline->addRepeatedInputPipeline(recursivePipeline.get(), initialPipeline.get(), loopTest);
}
//---------------------------------------------------------------------------
IncrementScanBindings::IncrementScanBindings(const IterationIncrementScan& scan, const IterationTranslatorBase& iteration, const IUSet& requiredIUs)
// Scan IU -> iteration IU -> column position
{
    for (IU* iu : requiredIUs)
        for (auto& mapping : scan.getOutput())
            if (mapping.iu.get() == iu) {
                // A scan IU that stands for the iteration's second column is stored with position
                // 1. The lookup is done once here, so binding a tuple needs no search; an IU
                // without a matching column is left out.
                uint32_t position = iteration.columnPosition(mapping.getOriginal());
                if (position != ~0u) bindings.emplace_back(iu, position);
                break;
            }
}
//---------------------------------------------------------------------------
void IncrementScanBindings::bindAndConsume(ConsumerContext& consumer, const std::vector<SQLValue>& values) const
// The bindings end with the caller's consumer context
{
    for (auto& [iu, position] : bindings) consumer.bindIU(iu, values[position]);
    consumer.consume();
}
//---------------------------------------------------------------------------
IterationTranslatorBase& attachIncrementScan(CompilationContext& context, IterationIncrementScan& scan)
// The iteration's translator registered itself before translating its inputs
{
    // The iteration may still be inside its base constructor, where a cast to this base succeeds
    // but one to the derived class would not. A null from findTranslator stays null through the
    // cast and ends in the exception as well.
    auto* iteration = dynamic_cast<IterationTranslatorBase*>(context.findTranslator(scan.getIteration()));
    if (!iteration) throw RuntimeException(sqlstate::InternalError, sourceMessage(iterationTranslatorBaseSource, "iteration increment scan outside of its iteration"));
    iteration->addResetPipelines();
    return *iteration;
}
//---------------------------------------------------------------------------
void attachPassDependentScan(CompilationContext& context, Operator& scanned, Pipeline& source)
// The enclosing iterations are those still constructing their inputs; a
// source outside a reset list holds the same rows in every pass
{
    for (Operator* ancestor = scanned.getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (ancestor->getKind() != OperatorKind::Iteration) continue;
        auto* iteration = dynamic_cast<IterationTranslatorBase*>(context.findTranslator(ancestor));
        // The list is still unsorted here, hence the linear search. The source's path must have
        // been added earlier, or the scan is not recognised as pass dependent. Once added, the
        // scan's own pipelines can in turn be found as the source of a later scan.
        if (iteration && std::find(iteration->resetList.begin(), iteration->resetList.end(), &source) != iteration->resetList.end()) iteration->addResetPipelines();
    }
}
//---------------------------------------------------------------------------
void attachProducerScan(CompilationContext& context, Operator& scan, Operator& producer)
// The producer's tree is walked with an explicit stack, temp scans leading
// on to their producers once each
{
    for (Operator* ancestor = scan.getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (ancestor->getKind() != OperatorKind::Iteration) continue;
        auto* iteration = dynamic_cast<IterationTranslatorBase*>(context.findTranslator(ancestor));
        if (!iteration) continue;
        bool reads = false;
        // The walk starts afresh for each enclosing iteration, because the same producer may read
        // the increment of one and not of another.
        std::vector<Operator*> pending{&producer};
        std::unordered_set<const Operator*> seen;
        while (!pending.empty() && !reads) {
            Operator* op = pending.back();
            pending.pop_back();
            // An operator reached a second time is skipped, which also ends the walk if a producer
            // leads back to itself.
            if (!seen.insert(op).second) continue;
            if (op->getKind() == OperatorKind::IterationIncrementScan) {
                // An increment scan of a different iteration gives false here, and the search goes
                // on with the remaining operators.
                reads = static_cast<IterationIncrementScan*>(op)->getIteration() == ancestor;
                continue;
            }
            if (op->getKind() == OperatorKind::TempScan) {
                if (Operator* scanned = static_cast<TempScan*>(op)->getScannedOperator()) pending.push_back(scanned);
                continue;
            }
            for (unsigned index = 0;; ++index) {
                Operator* input = op->getInput(index);
                // The first null input marks the end of an operator's inputs.
                if (!input) break;
                pending.push_back(input);
            }
        }
        if (reads) iteration->addResetPipelines();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

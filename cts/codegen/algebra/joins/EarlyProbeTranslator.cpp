#include "cts/codegen/algebra/joins/EarlyProbeTranslator.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/joins/EarlyProbeTarget.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/setops/IterationTranslatorBase.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The translator kind of a hash join
constexpr int32_t earlyProbeHashJoinKind = 1;
/// The largest estimated share of tuples passing for which a scan below
/// checks the test ahead over its batches
constexpr double batchEarlyProbeShare = 0.5;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
EarlyProbeTranslator::EarlyProbeTranslator(CompilationContext& context, EarlyProbe* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0))
// The build side's translator exists when the join creates its probe side
// after it; a join that died or has no build translator orders nothing. The
// probe reads the build side's table, so where an iteration runs the build
// side again in each pass, the probe's pipeline path runs again too
{
    IUSet required = requiredIUs ? std::move(*requiredIUs) : IUSet();
    for (const ExpressionPtr& key : op->getIUs()) key->collectIUs(required);
    context.createTranslator(op->getInputOperator(), pipeline, std::move(required));
    for (const ExpressionPtr& key : op->getIUs()) context.createExpressionTranslator(key.get(), pipeline);
    Join* join = op->getSource();
    Operator* build = join ? join->getInput(0) : nullptr;
    OperatorTranslator* buildTranslator = build ? context.findTranslator(build) : nullptr;
    if (!buildTranslator || buildTranslator->pipeline == this->pipeline) return;
    this->pipeline->addRunAfter(buildTranslator->pipeline);
    attachPassDependentScan(context, *join, *buildTranslator->pipeline);
}
//---------------------------------------------------------------------------
void EarlyProbeTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(static_cast<EarlyProbe*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
EarlyProbeTarget* EarlyProbeTranslator::target() const
// By the translator kind
{
    auto* probe = static_cast<EarlyProbe*>(op);
    OperatorTranslator* joinTranslator = probe->getSource() ? context->findTranslator(probe->getSource()) : nullptr;
    if (!joinTranslator || joinTranslator->translatorKind() != earlyProbeHashJoinKind) return nullptr;
    return dynamic_cast<EarlyProbeTarget*>(joinTranslator);
}
//---------------------------------------------------------------------------
void EarlyProbeTranslator::consume(ConsumerContext& consumer)
// The hash join tests its table; any other join method lets the tuple pass
{
    if (EarlyProbeTarget* join = target()) {
        join->emitEarlyProbe(consumer, *static_cast<EarlyProbe*>(op));
        return;
    }
    consumer.consume();
}
//---------------------------------------------------------------------------
std::vector<const IU*> EarlyProbeTranslator::filteredProbeKeys(const ConsumerContext& /*consumer*/, double& share) const
// Keys that are IUs: their evaluation raises nothing
{
    auto* probe = static_cast<EarlyProbe*>(op);
    EarlyProbeTarget* join = target();
    if (!join || !join->cheapProbeTest()) return {};
    double input = probe->getInputOperator()->getCardinality();
    share = input > 0 ? std::clamp(probe->getCardinality() / input, 0.0, 1.0) : 1.0;
    if (!(share <= batchEarlyProbeShare)) return {};
    return keyIUs();
}
//---------------------------------------------------------------------------
std::vector<const IU*> EarlyProbeTranslator::keyIUs() const
// Keys that are IUs: their evaluation raises nothing
{
    std::vector<const IU*> result;
    for (const ExpressionPtr& key : static_cast<EarlyProbe*>(op)->getIUs()) {
        if (key->getKind() != ExpressionKind::IURef) return {};
        result.push_back(static_cast<const IURefExpression*>(key.get())->getIU());
    }
    return result;
}
//---------------------------------------------------------------------------
std::vector<const IU*> EarlyProbeTranslator::prefetchedProbeKeys(const ConsumerContext& /*consumer*/) const
// The join decides by its table's estimated size
{
    EarlyProbeTarget* join = target();
    if (!join || !join->prefetchesEarlyProbes()) return {};
    return keyIUs();
}
//---------------------------------------------------------------------------
IRUInt64 EarlyProbeTranslator::probeHash(ConsumerContext& tuple)
// The join's hash
{
    return target()->earlyProbeHash(tuple, *static_cast<EarlyProbe*>(op));
}
//---------------------------------------------------------------------------
void EarlyProbeTranslator::emitProbePrefetch(IRPtr hashes, IRUInt64 count)
// The join's prefetch
{
    target()->emitEarlyProbePrefetch(hashes, count);
}
//---------------------------------------------------------------------------
IRBool EarlyProbeTranslator::probeFilter(ConsumerContext& tuple)
// The join's test
{
    return target()->earlyProbeCondition(tuple, *static_cast<EarlyProbe*>(op), true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

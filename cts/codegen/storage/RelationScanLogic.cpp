/*
 * Supplies the behaviour that table scan generators and their consumers inherit unless they
 * override it. By default a format keeps no local state and filters nothing, and a consumer does
 * its checking in consume, with no earlier conditions and no prefetching. Several defaults depend
 * on each other, so an override of one query usually needs its partner overridden too. The
 * remaining methods emit run-time calls for the scan job and the reader, and those calls take
 * effect when the generated code runs, not while these methods execute.
 */
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <stdexcept>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TupleValues::~TupleValues()
// Destructor
{
}
//---------------------------------------------------------------------------
AttributeAccessor::~AttributeAccessor()
// Destructor
{
}
//---------------------------------------------------------------------------
SQLValue AttributeAccessor::loadPathAttribute(uint32_t /*index*/, IRValue& /*accessKind*/, TypeWord type)
// Formats without path attributes never get here
{
    // Control comes back from this call, so the caller still needs a result to continue with. That
    // result carries only the generator and the type; its value is never set here.
    codegen->unreachable();
    SQLValue result;
    result.codegen = codegen;
    result.type = type;
    return result;
}
//---------------------------------------------------------------------------
bool AttributeAccessor::hasPathAttributes() const
// None by default
{
    // An accessor that answers true must also override loadPathAttribute, or its loads end in the
    // unreachable default.
    return false;
}
//---------------------------------------------------------------------------
TupleCallback::~TupleCallback()
// Destructor
{
}
//---------------------------------------------------------------------------
IRBool TupleCallback::batchCondition(AttributeAccessor& /*attributes*/)
// No checks ahead
{
    // Built without a generator, so no condition is emitted, not even a constant true.
    // hasBatchCondition tells a caller whether there is one.
    return IRBool();
}
//---------------------------------------------------------------------------
bool TupleCallback::hasBatchCondition() const
// No checks ahead
{
    return false;
}
//---------------------------------------------------------------------------
IRBool TupleCallback::refineCondition(AttributeAccessor& /*attributes*/, uint32_t /*stage*/)
// No further checks
{
    return IRBool();
}
//---------------------------------------------------------------------------
uint32_t TupleCallback::refineStageCount() const
// No further checks
{
    // With zero stages there is no stage to ask refineCondition for, so its empty result is never
    // needed.
    return 0;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> TupleCallback::prefetchedStringColumns() const
// Nothing to prefetch
{
    return {};
}
//---------------------------------------------------------------------------
std::vector<uint32_t> TupleCallback::prefetchedValueColumns() const
// Nothing to prefetch
{
    return {};
}
//---------------------------------------------------------------------------
double TupleCallback::passingDistance() const
// Every tuple passes
{
    return 1;
}
//---------------------------------------------------------------------------
bool TupleCallback::prefetchesProbes() const
// No probes
{
    // Answering true obliges a consumer to override both probeHash and emitProbePrefetch, whose
    // defaults throw.
    return false;
}
//---------------------------------------------------------------------------
IRUInt64 TupleCallback::probeHash(AttributeAccessor& /*attributes*/)
// Never asked without probes
{
    // Raised while code is being generated, so a wrong call stops the compilation and does not
    // surface in the running query.
    throw std::logic_error("probeHash without probes");
}
//---------------------------------------------------------------------------
void TupleCallback::emitProbePrefetch(IRPtr /*hashes*/, IRUInt64 /*count*/)
// Never asked without probes
{
    throw std::logic_error("emitProbePrefetch without probes");
}
//---------------------------------------------------------------------------
void TupleCallback::consumeBatched(IRUInt64 tupleId, AttributeAccessor& attributes)
// Without checks ahead, consume checks everything
{
    // Forwarding loses no check, because the defaults have tested nothing before this point.
    consume(tupleId, attributes);
}
//---------------------------------------------------------------------------
RelationScanLogic::~RelationScanLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
IRValue RelationScanLogic::emitRuntimeCall(CodeGen& codegen, const RuntimeFunctionDescriptor& descriptor, std::initializer_list<uint32_t> arguments)
// The arguments in order
{
    // The arguments are ids of generated values, not the values themselves: {job.id, end.id}
    // passes a pointer to two ids and the count 2. The list's storage lives only until the
    // caller's full expression ends.
    return IRValue(&codegen, codegen.callRuntime(descriptor, arguments.begin(), static_cast<uint32_t>(arguments.size())));
}
//---------------------------------------------------------------------------
void RelationScanLogic::setupTableScanJob(IRPtr job, IRValue end)
// One run-time call
{
    emitRuntimeCall(*job.codegen, TableScanOperator::Job::Descriptors::init, {job.id, end.id});
}
//---------------------------------------------------------------------------
IRValue RelationScanLogic::attachReader(IRPtr relation, IRPtr globalState)
// One run-time call
{
    // The format chooses the function through readerAttachment, which also names the matching
    // detach.
    return emitRuntimeCall(*relation.codegen, readerAttachment().attach, {relation.id, globalState.id});
}
//---------------------------------------------------------------------------
void RelationScanLogic::detachReader(IRPtr relation, IRPtr globalState)
// One run-time call
{
    emitRuntimeCall(*relation.codegen, readerAttachment().detach, {relation.id, globalState.id});
}
//---------------------------------------------------------------------------
void RelationScanLogic::destroyJob(IRPtr job, IRPtr /*globalState*/)
// One run-time call
{
    // Matches the init in setupTableScanJob. A format that sets up a different job type must
    // override this as well, as the paged scan does.
    emitRuntimeCall(*job.codegen, TableScanOperator::Job::Descriptors::destroy, {job.id});
}
//---------------------------------------------------------------------------
uint32_t RelationScanLogic::localStateSize() const
// No local state by default
{
    // A format that returns more than 0 must also override the init and destroy hooks below, since
    // their defaults emit nothing.
    return 0;
}
//---------------------------------------------------------------------------
void RelationScanLogic::initializeLocalState(IRPtr /*globalState*/, IRPtr /*localState*/, bool /*sampleScan*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void RelationScanLogic::destroyLocalState(IRPtr /*globalState*/, IRPtr /*localState*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void RelationScanLogic::preemptLocalState(IRPtr /*globalState*/, IRPtr /*localState*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
bool RelationScanLogic::consumerChecksRestrictions() const
// The format filters nothing by default
{
    // Kept opposite to supportsRestrictions: were both false, tuples that fail a restriction would
    // reach the consumer unchecked. The paged scan flips both together, giving false and true here
    // and there with its vectorized reader.
    return true;
}
//---------------------------------------------------------------------------
bool RelationScanLogic::supportsRestrictions() const
// The format filters nothing by default
{
    return false;
}
//---------------------------------------------------------------------------
bool RelationScanLogic::needsRequiredColumns() const
// Not needed by default
{
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/codegen/algebra/scans/SamplePredicateEvaluation.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/backend/Backend.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "cts/backend/adaptive/BackendFactory.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* samplePredicateEvaluationSource = "cts/codegen/algebra/scans/SamplePredicateEvaluation";
//---------------------------------------------------------------------------
/// What the body of the row loop reads
struct SampleLoop {
    /// The scan
    const Scan* scan;
    /// The sample
    const TableSample* sample;
    /// The sample's row layout
    const RowLayout* layout;
    /// The attributes read per row, ascending
    std::vector<uint32_t> needed;
    /// Per needed attribute a layout of its non-nullable type alone, to load one element
    std::vector<RowLayout> elementLayouts;
    /// The result
    SampleEvaluation* result;
    /// The context of the row
    ConsumerContext* consumer;
    /// The row number carried by the loop
    uint32_t values[1];
};
//---------------------------------------------------------------------------
/// The attributes whose values the predicates read: restricted ones and
/// those of the residuals' IUs, ascending and unique
std::vector<uint32_t> sampleNeededAttributes(const Scan& scan)
// IUs mapped to attribute positions
{
    std::vector<uint32_t> result;
    for (const ScanRestriction& restriction : scan.getRestrictions()) result.push_back(restriction.attribute);
    IUSet used;
    for (const ExpressionPtr& residual : scan.getResiduals()) residual->collectIUs(used);
    const auto& attributes = scan.getAttributes();
    for (uint32_t index = 0; index < attributes.size(); ++index)
        if (used.contains(attributes[index].iu.get())) result.push_back(index);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}
//---------------------------------------------------------------------------
/// Sets the row's bit of a predicate's set when the condition holds
void emitSampleHit(CodeGen& codegen, DynamicBitSet& hits, IRUInt64 row, IRBool condition)
// Byte row >> 3, bit row & 7
{
    IRPtr bytes(codegen, hits.data());
    IRPtr byte = bytes.elementAtValue(row >> uint64_t(3), IRType(IRTypeKind::Int8));
    IRUInt8 old(&codegen, byte.load(IRType(IRTypeKind::Int8)));
    IRUInt8 bit(row & uint64_t(7));
    byte.store(IRType(IRTypeKind::Int8), old | (IRUInt8(condition) << bit));
}
//---------------------------------------------------------------------------
/// Emits the evaluation of all predicates on one sample row
CodeGen::LoopBodyResult emitSampleTupleBody(SampleLoop& loop)
// Bind the needed attributes, then one bit per predicate and the count
{
    CodeGen& codegen = *loop.consumer->getContext().codegen;
    ConsumerContext row(*loop.consumer);
    IRUInt64 index(&codegen, loop.values[0]);
    const TableSample& sample = *loop.sample;
    const uint8_t* base = sample.bufferStart();
    IRPtr basePointer(codegen, base), limit(codegen, base + sample.buffer.size());
    uint32_t nullBytes = loop.layout->getNullByteCount();
    for (size_t position = 0; position < loop.needed.size(); ++position) {
        uint32_t attribute = loop.needed[position];
        TypeWord type = loop.layout->getTypes()[attribute];
        const RowLayout& element = loop.elementLayouts[position];
        IRPtr column(codegen, sample.columnData(*loop.layout, attribute));
        IRPtr address = column.elementAtValue(index * uint64_t(element.getDataSize()), IRType(IRTypeKind::Int8));
        NullByteCache cache(element);
        SQLValue value = element.loadAttributeRelocated(IRBytePtr(&codegen, address.id, 0), basePointer, 0, limit, cache, RuntimeString::Persistent);
        value.type = type;
        // The sample's strings are shared by every predicate, never freed by one
        value.lifetime = 1;
        if (typeword::isNullable(type)) {
            uint32_t bit = loop.layout->getEntries()[attribute].nullBit;
            IRPtr nulls(codegen, sample.nullIndicators(*loop.layout));
            IRPtr byte = nulls.elementAtValue(index * uint64_t(nullBytes) + uint64_t(bit >> 3), IRType(IRTypeKind::Int8));
            IRUInt8 bits(&codegen, byte.load(IRType(IRTypeKind::Int8)));
            value.isNull = ((bits & uint8_t(1u << (bit & 7))) != uint8_t(0)).id;
        }
        row.bindIU(loop.scan->getAttributes()[attribute].iu.get(), value);
    }
    IRBool all(codegen, true);
    uint32_t predicate = 0;
    for (const ScanRestriction& restriction : loop.scan->getRestrictions()) {
        IRBool condition = restrictionCondition(row, restriction, *loop.scan);
        all = all.andIfPresent(condition);
        emitSampleHit(codegen, loop.result->hits[predicate++], index, condition);
    }
    for (const ExpressionPtr& residual : loop.scan->getResiduals()) {
        IRBool condition = row.evaluateCondition(residual.get());
        all = all.andIfPresent(condition);
        emitSampleHit(codegen, loop.result->hits[predicate++], index, condition);
    }
    IRPtr count(codegen, &loop.result->qualifying);
    IRUInt64 counted(&codegen, count.load(IRType(IRTypeKind::Int64)));
    count.store(IRType(IRTypeKind::Int64), counted + IRUInt64(IRUInt8(all)));
    IRUInt64 next = index + uint64_t(1);
    loop.values[0] = next.id;
    return CodeGen::LoopBodyResult{next != uint64_t(sample.rowCount()), 0};
}
//---------------------------------------------------------------------------
/// Does an expression read a statement parameter? Its value is bound only
/// when the plan runs, so no evaluation before can compute it
bool readsParameter(const Expression* expression)
// On an explicit stack
{
    SmallVector<Expression*, 32> stack;
    if (expression) stack.push_back(const_cast<Expression*>(expression));
    while (!stack.empty()) {
        Expression* current = stack.back();
        stack.pop_back();
        if (current->getKind() == ExpressionKind::Param) return true;
        for (uint32_t index = 0;; ++index) {
            ExpressionPtr* slot = current->getChildSlot(index);
            if (!slot || !*slot) break;
            stack.push_back(slot->get());
        }
    }
    return false;
}
//---------------------------------------------------------------------------
/// Do the scan's predicates read a statement parameter?
bool predicatesReadParameters(const Scan& scan)
// Restriction bounds and residuals
{
    for (const ScanRestriction& restriction : scan.getRestrictions())
        if (readsParameter(restriction.value.get()) || readsParameter(restriction.upper.get())) return true;
    for (const ExpressionPtr& residual : scan.getResiduals())
        if (readsParameter(residual.get())) return true;
    return false;
}
//---------------------------------------------------------------------------
/// The evaluation as the optimizer's hook wants it: none for predicates
/// that read parameters, which planning must not raise and catch for
std::optional<SampleEvaluation> compileSampleEvaluation(const Scan& scan, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& sample)
// Other failures raise
{
    if (predicatesReadParameters(scan)) return std::nullopt;
    return evaluateSamplePredicates(scan, columnTypes, columnCount, sample);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SampleEvaluation evaluateSamplePredicates(const Scan& scan, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& sample)
// A function over all sample rows, compiled and run once
{
    SampleEvaluation result;
    size_t predicates = scan.getRestrictions().size() + scan.getResiduals().size();
    uint32_t rows = sample.rowCount();
    if (!predicates || !rows) return result;
    RowLayout layout;
    layout.setTypes(columnTypes, static_cast<uint32_t>(columnCount));
    SampleLoop loop{&scan, &sample, &layout, sampleNeededAttributes(scan), {}, &result, nullptr, {}};
    for (uint32_t attribute : loop.needed) {
        if (attribute >= columnCount) throw RuntimeException(sqlstate::InternalError, sourceMessage(samplePredicateEvaluationSource, "sample column missing"));
        TypeWord type = typeword::withNullable(columnTypes[attribute], false);
        loop.elementLayouts.emplace_back().setTypes(&type, 1);
    }
    for (size_t index = 0; index < predicates; ++index) result.hits.emplace_back(rows);

    registerRuntimeFunctions();
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    context.pipelines.push_back(&pipeline);
    uint64_t randomState = 1;
    codegen.setRandomStateSource([&codegen, &randomState]() { return IRPtr(codegen, &randomState); });
    for (const ScanRestriction& restriction : scan.getRestrictions()) {
        if (restriction.value) context.createExpressionTranslator(restriction.value.get(), &pipeline);
        if (restriction.upper) context.createExpressionTranslator(restriction.upper.get(), &pipeline);
    }
    for (const ExpressionPtr& residual : scan.getResiduals()) context.createExpressionTranslator(residual.get(), &pipeline);
    uint32_t function;
    {
        FunctionBuilder builder(codegen, FunctionName("evalSample", 1), IRType(), nullptr, 0, FunctionKind::Trampoline);
        function = builder.getFunctionIndex();
        IUScope scope(context, &pipeline, 0);
        ConsumerContext consumer(scope, nullptr);
        loop.consumer = &consumer;
        const CodeGen::CarriedValue first[] = {{IRUInt64(codegen, uint64_t(0)).id, "index"}};
        uint32_t phis[1];
        codegen.loopWithValues("SampleTuples", IRBool(codegen, true), 1, first, loop.values, phis, [state = &loop](LoopContext&) { return emitSampleTupleBody(*state); });
        codegen.returnVoid();
    }
    // The destination-driven machine-code mode, whatever the setting says;
    // createBackend runs it on the VM while it has no backend of its own
    std::unique_ptr<Backend> backend = createBackend(CompilationMode::DestinationDriven);
    backend->compileOne(codegen.finish(), function);
    backend->lookupTyped<CallSignature::Void>(function)();
    return result;
}
//---------------------------------------------------------------------------
void installSampleEvaluationCompiler()
// The optimizer's hook
{
    setSampleEvaluationCompiler(&compileSampleEvaluation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/codegen/algebra/scans/CSVScanTranslator.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/BitSet.hpp"
#include "rts/operator/CSVScanOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The size of a run-time type
uint32_t csvRuntimeTypeSize(const IRType& type, uint32_t* alignment)
// As the class was built
{
    return static_cast<uint32_t>(type.sizeAndAlignment(alignment));
}
//---------------------------------------------------------------------------
/// Converts one column of the current row when an operator first asks for its IU
class CSVColumnProvider final : public IUProvider {
    /// The values of the current row
    IRPtr fields;
    /// The NULL flags of the current row; absent when no used column is nullable
    IRPtr nulls;
    /// The column
    uint32_t column;

    public:
    /// Constructor
    CSVColumnProvider(IRPtr fields, IRPtr nulls, uint32_t column) : fields(fields), nulls(nulls), column(column) {}
    /// The field's text (a view of the reader's buffer) cast to the IU's
    /// type; NULL without the cast when the flag is set
    SQLValue provide(ConsumerContext& context, IU* iu) override;
};
//---------------------------------------------------------------------------
SQLValue CSVColumnProvider::provide(ConsumerContext& /*context*/, IU* iu)
// A nullable column branches around the conversion
{
    CodeGen& codegen = *fields.codegen;
    TypeWord type = iu->type;
    auto convert = [&] {
        uint32_t text = fields.loadAt(static_cast<int32_t>(column), IRType(IRTypeKind::Data128));
        return castValue(SQLValue{&codegen, text, SQLValue::noValue, typeword::make(SqlTypeId::Text), 1}, type, 0);
    };
    if (!typeword::isNullable(type)) return convert();
    IRUInt8 flag(&codegen, nulls.loadAt(static_cast<int32_t>(column), IRType(IRTypeKind::Int8)));
    IRBool isNull = flag != 0;
    SQLValue null = nullValue(codegen, type);
    uint32_t before = codegen.currentBlock();
    uint32_t elseBlock = codegen.createBlock("else");
    uint32_t cont = codegen.createBlock("cont");
    codegen.conditionalBranch(isNull, cont, elseBlock);
    codegen.setInsertBlock(elseBlock);
    SQLValue converted = convert();
    uint32_t elseEnd = codegen.currentBlock();
    bool elseTerminated = codegen.isTerminated();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    if (elseTerminated) return null;
    return mergeNullable(codegen, isNull.id, before, elseEnd, null, converted);
}
//---------------------------------------------------------------------------
/// The state of the loop "Rows"
struct CSVRowLoop {
    /// The translator's scan
    CSVScan* scan;
    /// The context of the morsel
    ConsumerContext* consumer;
    /// The reader
    IRPtr reader;
    /// The values of the current row
    IRPtr fields;
    /// The NULL flags of the current row, absent when not needed
    IRPtr nulls;
    /// The reader's function for the next row
    const RuntimeFunctionDescriptor* next;
    /// The providers of the current row; reserved so that their addresses stay fixed
    std::vector<CSVColumnProvider> providers;
    /// The columns that the row's users or the scan's restrictions read
    std::vector<uint32_t> required;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CSVScanTranslator::CSVScanTranslator(CompilationContext& context, CSVScan* op, Pipeline& pipeline)
    : ParallelTranslator(context, op, pipeline.addSource(this, 1))
// Expression translators of the scan, then the operator's and the reader's state
{
    createScanExpressionTranslators(context, *op, *this->pipeline);
    uint32_t alignment = 0;
    uint32_t size = csvRuntimeTypeSize(irTypeOfCSVScanOperator(), &alignment);
    globalStateOffset = context.allocateState(size, alignment);
    size = csvRuntimeTypeSize(irTypeOfCSVScanOperatorReader(), &alignment);
    localStateOffset = this->pipeline->allocateLocalState(size, alignment);
}
//---------------------------------------------------------------------------
CSVScanTranslator::~CSVScanTranslator()
// Nothing to free
{
}
//---------------------------------------------------------------------------
CSVScan& CSVScanTranslator::scan() const
// The operator
{
    return *static_cast<CSVScan*>(op);
}
//---------------------------------------------------------------------------
void CSVScanTranslator::setupGlobalState()
// The descriptor is a constant; the client data source is fixed into the code
{
    CodeGen& codegen = *context->codegen;
    const CSVOptions& options = scan().getOptions();
    std::vector<bool> nullable;
    for (uint32_t index = 0; index < scan().getAttributes().size(); ++index) nullable.push_back(scan().isDeclaredNullable(index));
    std::vector<uint8_t> bytes;
    CSVScanOperator::serializeDescriptor(bytes, scan().getFileName(), options.null, nullable, options.delimiter, options.quote, options.escape, options.format == CSVFormat::CSV, options.header);
    IRPtr descriptor = codegen.globalData(bytes.data(), bytes.size(), 10, "descriptor");
    IRPtr dataSource = scan().getFileName().empty() ? IRPtr(codegen, context->acceptor->stdinStream()) : IRPtr(codegen);
    const uint32_t arguments[] = {context->statePointer(globalStateOffset).id, descriptor.id, dataSource.id};
    codegen.callRuntime(CSVScanOperator::Descriptors::init, arguments, 3);
}
//---------------------------------------------------------------------------
void CSVScanTranslator::cleanupGlobalState()
// The operator's destruction closes the file
{
    const uint32_t arguments[] = {context->statePointer(globalStateOffset).id};
    context->codegen->callRuntime(CSVScanOperator::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void CSVScanTranslator::initializeLocalState(Pipeline& target)
// Reader::init(reader, operator)
{
    const uint32_t arguments[] = {target.localStatePointer(*context, localStateOffset).id, context->statePointer(globalStateOffset).id};
    context->codegen->callRuntime(CSVScanOperator::Descriptors::readerInit, arguments, 2);
}
//---------------------------------------------------------------------------
void CSVScanTranslator::destroyLocalState(Pipeline& target)
// Reader::destroy(reader)
{
    const uint32_t arguments[] = {target.localStatePointer(*context, localStateOffset).id};
    context->codegen->callRuntime(CSVScanOperator::Descriptors::readerDestroy, arguments, 1);
}
//---------------------------------------------------------------------------
void CSVScanTranslator::setupJob(IRPtr jobArea)
// Job::init(job, operator) opens the input
{
    const uint32_t arguments[] = {jobArea.id, context->statePointer(globalStateOffset).id};
    context->codegen->callRuntime(CSVScanOperator::Descriptors::jobInit, arguments, 2);
}
//---------------------------------------------------------------------------
void CSVScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Reader set up on the morsel, then one row per iteration until the reader has none
{
    CodeGen& codegen = *context->codegen;
    IRPtr reader = pipeline->localStatePointer(*context, localStateOffset);
    const uint32_t setupArguments[] = {reader.id, localState.id};
    codegen.callRuntime(CSVScanOperator::Descriptors::readerSetup, setupArguments, 2);
    const IRType& readerType = irTypeOfCSVScanOperatorReader();
    CSVRowLoop state{&scan(), &consumer, reader, IRPtr(&codegen, reader.loadMember(1, readerType)), IRPtr(), nullptr, {}, computeRequiredColumns(scan())};
    for (uint32_t column : state.required)
        if (scan().isDeclaredNullable(column)) {
            state.nulls = IRPtr(&codegen, reader.loadMember(2, readerType));
            break;
        }
    state.next = scan().getOptions().format == CSVFormat::CSV ? &CSVScanOperator::Descriptors::readerNextCsv : &CSVScanOperator::Descriptors::readerNextText;
    codegen.loop("Rows", [loop = &state](LoopContext& loopContext) {
        CodeGen& codegen = *loop->reader.codegen;
        const uint32_t arguments[] = {loop->reader.id};
        IRBool more(&codegen, codegen.callRuntime(*loop->next, arguments, 1));
        codegen.branchIfNot(more, loopContext.doneBlock());
        ConsumerContext row(*loop->consumer);
        const auto& attributes = loop->scan->getAttributes();
        loop->providers.clear();
        loop->providers.reserve(loop->required.size());
        for (uint32_t column : loop->required) {
            IU* iu = attributes[column].iu.get();
            // A NULL in a column whose IU a predicate made non-nullable drops the row
            if (loop->scan->isDeclaredNullable(column) && !typeword::isNullable(iu->type)) {
                IRUInt8 flag(&codegen, loop->nulls.loadAt(static_cast<int32_t>(column), IRType(IRTypeKind::Int8)));
                codegen.branchIfNot(flag == 0, loopContext.headBlock());
            }
            loop->providers.emplace_back(loop->fields, loop->nulls, column);
            row.bindIUProvider(iu, &loop->providers.back());
        }
        emitScanPredicateChecks(row, loopContext.headBlock(), *loop->scan, true, DynamicBitSet());
        if (!codegen.isTerminated()) row.consume();
    });
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeCSVScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
// The scan decides by the IUs' users
{
    return std::make_unique<CSVScanTranslator>(context, static_cast<CSVScan*>(op), *pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

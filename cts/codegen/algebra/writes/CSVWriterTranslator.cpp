#include "cts/codegen/algebra/writes/CSVWriterTranslator.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/writes/OutputStreamProvider.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/CSVWriterOperator.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* csvWriterTranslatorSource = "cts/codegen/algebra/writes/CSVWriterTranslator";
//---------------------------------------------------------------------------
/// Is the text of a value of the type known to fit a FixedBufferTarget,
/// which drops what lies beyond its capacity? Other types are cast to text.
bool csvTextFitsFixedBuffer(TypeWord type)
// Bool, the integers, numeric (at most 38 digits), double, char(1) and the date and time types
{
    if (typeword::isArray(type)) return false;
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Bool:
        case SqlTypeId::SmallInt:
        case SqlTypeId::Integer:
        case SqlTypeId::BigInt:
        case SqlTypeId::Numeric:
        case SqlTypeId::Double:
        case SqlTypeId::Char1:
        case SqlTypeId::Date:
        case SqlTypeId::Time:
        case SqlTypeId::Timestamp:
        case SqlTypeId::TimestampTZ: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OutputStreamProvider::~OutputStreamProvider()
// Interface
{
}
//---------------------------------------------------------------------------
CSVWriterTranslator::CSVWriterTranslator(CompilationContext& context, CSVWriter* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0)), columnNames(op->getColumnNames()), provider(op->getProvider())
// The header callback, the input's translator for the values' IUs, the value translators, the state
{
    if (!provider) throw RuntimeException(sqlstate::InternalError, sourceMessage(csvWriterTranslatorSource, "CSVWriter is missing an OutputStreamProvider"));
    if (printsHeader()) this->pipeline->addCallback([this] { header.call(*this->context); });
    IUSet required;
    for (auto& value : op->getValues()) value->collectIUs(required);
    context.createTranslator(op->getInputOperator(), this->pipeline, std::move(required));
    for (auto& value : op->getValues()) context.createExpressionTranslator(value.get(), this->pipeline);
    uint32_t alignment = 0;
    auto size = static_cast<uint32_t>(irTypeOfCSVWriterOperator().sizeAndAlignment(&alignment));
    globalStateOffset = context.allocateState(size, alignment);
    size = static_cast<uint32_t>(irTypeOfCSVWriterOperatorPrinter().sizeAndAlignment(&alignment));
    printerOffset = this->pipeline->allocateLocalState(size, alignment);
    if (!op->getValues().empty()) targetsOffset = this->pipeline->allocateLocalState(static_cast<uint32_t>(op->getValues().size() * sizeof(FixedBufferTarget)), alignof(FixedBufferTarget));
}
//---------------------------------------------------------------------------
CSVWriterTranslator::~CSVWriterTranslator()
// The helper function goes with the translator
{
}
//---------------------------------------------------------------------------
CSVWriter& CSVWriterTranslator::writer() const
// The operator
{
    return *static_cast<CSVWriter*>(op);
}
//---------------------------------------------------------------------------
bool CSVWriterTranslator::printsHeader() const
// Both formats: the scan skips the first line of either under the option
{
    return writer().getOptions().header;
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::declareFunctions()
// (state, localState) -> bool
{
    if (printsHeader()) createHelperFunction(header, *context, "header");
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::generateFunctions()
// The header line, which the provider ends; it is no tuple, so the parent's
// consume (which other helper functions reach before the local state exists
// as well) never sees it
{
    if (!printsHeader()) return;
    CodeGen& codegen = *context->codegen;
    StepFunctionScope scope(*context, header);
    emitRuntimeCall(codegen, CSVWriterOperator::Descriptors::printHeader, {context->statePointer(globalStateOffset).id});
    provider->finishHeader();
    codegen.returnValue(IRBool(codegen, true));
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::setupGlobalState()
// The descriptor is a constant; the header goes to the global stream
{
    CodeGen& codegen = *context->codegen;
    const CSVOptions& options = writer().getOptions();
    std::vector<bool> nullable;
    for (auto& value : writer().getValues()) nullable.push_back(typeword::isNullable(value->getType()));
    std::vector<uint8_t> bytes;
    CSVWriterOperator::serializeDescriptor(bytes, columnNames, options.null, nullable, options.delimiter, options.quote, options.escape, options.format == CSVFormat::CSV, options.header);
    IRPtr descriptor = codegen.globalData(bytes.data(), bytes.size(), 10, "descriptor");
    emitRuntimeCall(codegen, CSVWriterOperator::Descriptors::init, {context->statePointer(globalStateOffset).id, descriptor.id, provider->globalStream().id});
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::cleanupGlobalState()
// The operator's destruction
{
    emitRuntimeCall(*context->codegen, CSVWriterOperator::Descriptors::destroy, {context->statePointer(globalStateOffset).id});
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::initializeLocalState(Pipeline& target)
// The printer over the worker's stream, then one empty text target per value
{
    CodeGen& codegen = *context->codegen;
    IRPtr stream = provider->localStream(target);
    emitRuntimeCall(codegen, CSVWriterOperator::Descriptors::printerInit, {target.localStatePointer(*context, printerOffset).id, context->statePointer(globalStateOffset).id, stream.id});
    IRPtr targets = target.localStatePointer(*context, targetsOffset);
    for (size_t index = 0; index < writer().getValues().size(); ++index)
        emitRuntimeCall(codegen, FixedBufferTarget::Descriptors::init, {targets.elementAt(static_cast<int32_t>(index), irTypeOfFixedBufferTarget()).id});
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::destroyLocalState(Pipeline& target)
// The printer holds nothing
{
    emitRuntimeCall(*context->codegen, CSVWriterOperator::Descriptors::printerDestroy, {target.localStatePointer(*context, printerOffset).id});
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(writer().getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void CSVWriterTranslator::consume(ConsumerContext& consumer)
// Texts, NULL flags and the types before conversion go to printTuple; the
// targets are emptied for the next tuple before the parent runs
{
    CodeGen& codegen = *context->codegen;
    auto& values = writer().getValues();
    auto count = static_cast<uint32_t>(values.size());
    std::vector<TransientValue> owned;
    owned.reserve(count);
    for (auto& value : values) owned.push_back(consumer.evaluateOwned(value.get()));
    IRType data128(IRTypeKind::Data128), int8(IRTypeKind::Int8);
    IRVariable texts = IRVariable::temp(codegen, IRType::makeArray(data128, count ? count : 1));
    IRVariable nulls = IRVariable::temp(codegen, IRType::makeArray(int8, count ? count : 1));
    std::vector<uint64_t> types;
    types.reserve(count);
    const IRType& targetType = irTypeOfFixedBufferTarget();
    IRPtr targets = pipeline->localStatePointer(*context, targetsOffset);
    IRPtr textSlots = texts.pointer(), nullSlots = nulls.pointer();
    for (uint32_t index = 0; index < count; ++index) {
        const SQLValue& value = owned[index].value;
        TypeWord type = value.type;
        uint32_t text;
        uint8_t id = typeword::id(type);
        if (physicalClassOf(type) == PhysicalClass::String && (id == static_cast<uint8_t>(SqlTypeId::Char) || id == static_cast<uint8_t>(SqlTypeId::Text)) && !typeword::isArray(type)) {
            text = value.value;
        } else if (!csvTextFitsFixedBuffer(type)) {
            bool nullable = value.isNull != SQLValue::noValue;
            text = castValue(value, typeword::make(SqlTypeId::Text, 0, 0, nullable), 0).value;
        } else {
            IRPtr target = targets.elementAt(static_cast<int32_t>(index), targetType);
            emitOutputValue(value, target);
            IRUInt8 length(&codegen, target.loadMember(2, targetType));
            IRValue raw = emitRuntimeCall(codegen, TextRuntime::Descriptors::deserializeString, {target.memberAt(1, targetType).id, IRUInt32(length).id});
            text = emitRuntimeCall(codegen, TextRuntime::Descriptors::makePersistentTransient, {raw.id}).id;
        }
        textSlots.storeAt(static_cast<int32_t>(index), data128, IRValue(&codegen, text));
        IRBool isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
        nullSlots.storeAt(static_cast<int32_t>(index), int8, IRUInt8(isNull));
        types.push_back(type);
    }
    static const uint64_t noType = 0;
    IRPtr tupleTypes = codegen.globalData(types.empty() ? &noType : types.data(), 8 * types.size(), 10, "tupleTypes");
    emitRuntimeCall(codegen, CSVWriterOperator::Descriptors::printerPrintTuple,
                    {pipeline->localStatePointer(*context, printerOffset).id, textSlots.id, tupleTypes.id, nullSlots.id, IRUInt32(codegen, count).id});
    for (uint32_t index = 0; index < count; ++index)
        if (csvTextFitsFixedBuffer(owned[index].value.type) && physicalClassOf(owned[index].value.type) != PhysicalClass::String)
            targets.elementAt(static_cast<int32_t>(index), targetType).storeMember(2, targetType, IRUInt8(codegen, 0));
    consumer.consume();
    owned.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

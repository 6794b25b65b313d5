#include "cts/codegen/algebra/scans/SystemTableScanTranslator.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/SystemTableScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/BitSet.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/SystemTableScanOperator.hpp"
#include "rts/operator/SystemTables.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* systemTableScanTranslatorSource = "cts/codegen/algebra/scans/SystemTableScanTranslator";
//---------------------------------------------------------------------------
/// The state of the loop "Tuples"
struct SystemTableRowLoop {
    /// The translator
    SystemTableScanTranslator* translator;
    /// The consumer
    ConsumerContext* consumer;
    /// The row behind the morsel's last one
    IRUInt64 to;
    /// The offsets of the rows by row number
    IRPtr offsets;
    /// The serialised rows
    IRPtr data;
    /// The column types of the system table, by which the rows are encoded
    const std::vector<TypeWord>* storedTypes;
    /// The carried row number
    uint32_t values[1];
};
//---------------------------------------------------------------------------
/// Decodes the column at the cursor, which it moves past the column: the
/// null byte of a nullable type, then the value, which is always present
SQLValue decodeSystemTableColumn(CodeGen& codegen, IRPtr& cursor, TypeWord type)
// A string is a u32 length and its bytes; any other value is stored in the
// IR type of its physical class, unpadded
{
    const IRType int8(IRTypeKind::Int8);
    uint32_t isNull = SQLValue::noValue;
    if (typeword::isNullable(type)) {
        IRUInt8 flag(&codegen, cursor.load(int8));
        isNull = (flag != uint8_t(0)).id;
        cursor = cursor.elementAt(1, int8);
    }
    uint32_t value;
    if (isStringRepresentation(type)) {
        IRUInt32 length(&codegen, cursor.load(IRType(IRTypeKind::Int32)));
        IRPtr bytes = cursor.elementAt(sizeof(uint32_t), int8);
        value = emitRuntimeCall(codegen, TextRuntime::Descriptors::deserializeString, {bytes.id, length.id}).id;
        cursor = bytes.elementAtValue(IRUInt64(length), int8);
    } else {
        IRType valueType = logicForType(type).irType();
        value = cursor.load(valueType);
        cursor = cursor.elementAt(static_cast<int32_t>(valueType.sizeAndAlignment(nullptr)), int8);
    }
    return SQLValue{&codegen, value, isNull, type, 2};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SystemTableScanTranslator::SystemTableScanTranslator(CompilationContext& context, SystemTableScan* op, Pipeline* pipeline)
    : ParallelTranslator(context, op, pipeline->addSource(this, 1))
// The scan's expression translators, then the reader
{
    createScanExpressionTranslators(context, *op, *this->pipeline);
    readerOffset = context.allocateState(sizeof(SystemTableScanOperator::Reader), alignof(SystemTableScanOperator::Reader));
}
//---------------------------------------------------------------------------
SystemTableScanTranslator::~SystemTableScanTranslator()
// Nothing owned
{
}
//---------------------------------------------------------------------------
void SystemTableScanTranslator::setupGlobalState()
// Reader::init(reader, 0, table number)
{
    CodeGen& codegen = *context->codegen;
    IRUInt64 unused(codegen, uint64_t(0));
    IRUInt32 table(codegen, static_cast<SystemTableScan*>(op)->getTable());
    emitRuntimeCall(codegen, SystemTableScanOperator::Reader::Descriptors::init, {context->statePointer(readerOffset).id, unused.id, table.id});
}
//---------------------------------------------------------------------------
void SystemTableScanTranslator::cleanupGlobalState()
// Reader::destroy(reader)
{
    emitRuntimeCall(*context->codegen, SystemTableScanOperator::Reader::Descriptors::destroy, {context->statePointer(readerOffset).id});
}
//---------------------------------------------------------------------------
void SystemTableScanTranslator::setupJob(IRPtr jobArea)
// Job::init(job, reader)
{
    emitRuntimeCall(*context->codegen, SystemTableScanOperator::Job::Descriptors::init, {jobArea.id, context->statePointer(readerOffset).id});
}
//---------------------------------------------------------------------------
void SystemTableScanTranslator::destroyJob(IRPtr jobArea)
// Job::destroy(job)
{
    emitRuntimeCall(*context->codegen, SystemTableScanOperator::Job::Descriptors::destroy, {jobArea.id});
}
//---------------------------------------------------------------------------
void SystemTableScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// "Tuples" carries the row number "tid" over [from, to); every column is
// decoded by the table's column type, used or not, since the next one
// starts behind it. A tuple that fails a predicate continues at "contScan".
{
    CodeGen& codegen = *context->codegen;
    auto& scan = *static_cast<SystemTableScan*>(op);
    // The optimizer makes the IU of a column non-nullable when a predicate
    // rejects its NULLs; the rows keep the null byte of the table's type
    auto& columns = systemTableById(scan.getTable()).getTableObject().columns;
    if (columns.size() != scan.getAttributes().size()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(systemTableScanTranslatorSource, "system table {0} has {1} columns, the scan {2}"), scan.getTable(), columns.size(), scan.getAttributes().size()));
    std::vector<TypeWord> storedTypes;
    for (auto& column : columns) storedTypes.push_back(column.type);
    const IRType& morselType = irTypeOfSystemTableScanOperatorMorsel();
    IRUInt64 from(&codegen, localState.loadMember(0, morselType));
    IRUInt64 to(&codegen, localState.loadMember(1, morselType));
    IRPtr offsets(&codegen, localState.loadMember(2, morselType));
    IRPtr data(&codegen, localState.loadMember(3, morselType));
    CodeGen::CarriedValue carried[] = {{from.id, "tid"}};
    uint32_t phis[1];
    SystemTableRowLoop loop{this, &consumer, to, offsets, data, &storedTypes, {from.id}};
    codegen.loopWithValues("Tuples", from != to, 1, carried, loop.values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *loop->to.codegen;
        auto& scan = *static_cast<SystemTableScan*>(loop->translator->op);
        IRUInt64 tid(&codegen, loop->values[0]);
        IRUInt64 offset(&codegen, loop->offsets.loadAtValue(tid, IRType(IRTypeKind::Int64)));
        IRPtr cursor = loop->data.elementAtValue(offset, IRType(IRTypeKind::Int8));
        {
            ConsumerContext row(*loop->consumer);
            uint32_t contScan = codegen.createBlock("contScan");
            auto& attributes = scan.getAttributes();
            for (size_t column = 0; column < attributes.size(); ++column) {
                IU* iu = attributes[column].iu.get();
                SQLValue value = decodeSystemTableColumn(codegen, cursor, (*loop->storedTypes)[column]);
                // A NULL of a column that the IU declares non-nullable ends the row
                if (value.isNull != SQLValue::noValue && !typeword::isNullable(iu->type)) {
                    codegen.branchIfNot(!IRBool(&codegen, value.isNull), contScan);
                    value.isNull = SQLValue::noValue;
                }
                value.type = iu->type;
                row.bindIU(iu, value);
            }
            emitScanPredicateChecks(row, contScan, scan, true, DynamicBitSet());
            if (!codegen.isTerminated()) row.consume();
            codegen.branch(contScan);
            codegen.setInsertBlock(contScan);
        }
        IRUInt64 next = tid + uint64_t(1);
        loop->values[0] = next.id;
        return {next != loop->to, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Provides the defaults shared by the write generators and emits inserts that pass a whole row
 * image to the format. The values are written into a stack image, the format's callback stores it,
 * and the tuple id it yields feeds the index and foreign key work.
 */
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationWriteLogicSource[] = "cts/codegen/storage/RelationWriteLogic";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationWriteLogic::~RelationWriteLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationWriteLogic::preemptLocalState(IRPtr /*globalState*/, IRPtr /*localState*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
TaskGate* RelationWriteLogic::runGate(Relation* relation)
// The format's
{
    // A null gate is passed on unchanged and means that there is nothing to wait for.
    return logic->writerGate(relation);
}
//---------------------------------------------------------------------------
void RelationInsertLogic::insertRowImage(CodeGen& codegen, const RowLayout& rows, const SQLValue* values, uint32_t count, const std::function<IRUInt64(IRPtr row)>& store)
// The image is a stack temporary of at least one byte
{
    // Checked while generating code, before anything is emitted: storeRowTransient gets no count
    // and could not notice a short array.
    if (count != rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationWriteLogicSource, "insert value count does not match the relation"));
    // A layout of total size 0 still gets an array of one byte, while 24 stays 24.
    IRVariable row = IRVariable::temp(codegen, IRType::makeArray(IRType(IRTypeKind::Int8), std::max<uint32_t>(rows.getTotalSize(), 1)));
    IRBytePtr image(&codegen, row.id, 0);
    rows.storeRowTransient(values, image);
    // The callback runs once, during generation; tupleId is an IR value that differs per inserted
    // tuple.
    IRUInt64 tupleId = store(IRPtr(&codegen, row.id));
    logic->afterInsert(values, tupleId, {});
    // Must stay last, since the emitted store reads the image and its strings.
    rows.clearRow(values, image);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

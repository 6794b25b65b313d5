#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/database/CatalogObjects.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PartitionedIndexLogic::~PartitionedIndexLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::prepare(const CatalogTable& /*table*/, const CatalogIndex& /*index*/)
// Nothing is derived from the entries yet
{
}
//---------------------------------------------------------------------------
IRBool PartitionedIndexLogic::emitSkipsInserts(CodeGen& codegen, IRPtr index)
// Byte 0 of the run-time index, loaded by the generated code
{
    return IRUInt8(&codegen, index.loadAt(0, IRType(IRTypeKind::Int8))) != 0;
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::emitUnlessSkippingInserts(CodeGen& codegen, IRPtr index, const std::function<void()>& maintain)
// The maintenance in a block of its own, skipped while the flag is set
{
    uint32_t insertEntry = codegen.createBlock("insertEntry");
    uint32_t contIndex = codegen.createBlock("contIndex");
    codegen.conditionalBranch(emitSkipsInserts(codegen, index), contIndex, insertEntry);
    codegen.setInsertBlock(insertEntry);
    maintain();
    if (!codegen.isTerminated()) codegen.branch(contIndex);
    codegen.setInsertBlock(contIndex);
}
//---------------------------------------------------------------------------
std::unique_ptr<PartitionedIndexLogic> makePartitionedIndexLogic(IndexMethod /*method*/, uint32_t indexNumber)
// B-trees are the only method
{
    return std::make_unique<PartitionedIndexLogic>(indexNumber);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

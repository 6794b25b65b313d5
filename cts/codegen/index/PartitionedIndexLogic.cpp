#include "cts/codegen/index/PartitionedIndexLogic.hpp"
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
std::unique_ptr<PartitionedIndexLogic> makePartitionedIndexLogic(IndexMethod /*method*/, uint32_t indexNumber)
// B-trees are the only method
{
    return std::make_unique<PartitionedIndexLogic>(indexNumber);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

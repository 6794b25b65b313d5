#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Installs what the catalog needs of the relation storage (StorageFactory):
/// the page kinds of the paged formats' trees, the roots of opened
/// partitions an undo unregistered, the samples of the statistics cache
void installRelationStorageServices();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Installs what the catalog needs of the index layer (StorageFactory):
/// the segment directory as a B-tree, the page kind of B-tree nodes, the
/// roots of index partitions an undo unregistered
void installIndexStorageServices();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

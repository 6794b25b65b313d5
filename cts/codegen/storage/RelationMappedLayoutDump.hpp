#pragma once
//---------------------------------------------------------------------------
#include <iosfwd>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogTableObject;
class RowLayout;
//---------------------------------------------------------------------------
/// Writes the block and file structure of a mapped relation as type
/// declarations: a block of 65536 tuples column by column with its null
/// indicators, and the relation's header words followed by the blocks. A
/// diagnostic text; nothing reads it back. Each line is flushed.
void dumpMappedLayout(std::ostream& out, const CatalogTableObject& entry, const RowLayout& rows);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

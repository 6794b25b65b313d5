#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileAnalysis.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void RelationTiles::reorganiseTileGroup(Writer& /*writer*/, TileGroup& /*group*/)
// Not built yet
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileAnalysis.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void RelationTiles::writeTileExtraction(Writer& /*writer*/, TileAnalysis& /*state*/, TileInfo& /*info*/)
// Not built yet
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

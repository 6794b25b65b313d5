#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/RelationTiles.hpp"
#include <cstdint>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RelationLayout;
//---------------------------------------------------------------------------
// The steps of RelationTiles::buildTileGroup. A tile group is reordercount
// consecutive complete tiles, the first one's number a multiple of it: its
// jsonb documents are turned into path ids once, each tile's frequent key
// paths and the closed sets of them that occur together are found (with a
// grouping pass over all tiles of the group first when it has more than one
// tile), and each tile's extracted columns are the paths of its itemsets.
//---------------------------------------------------------------------------
/// The first tile of the group that the complete tiles below tuple n end,
/// when their number is a positive multiple of groupTiles; none otherwise
std::optional<uint64_t> tileGroupFirstTile(uint64_t n, uint32_t tileShift, uint64_t groupTiles);
/// The relation columns whose documents are analysed: jsonb, not arrays, ascending
std::vector<uint32_t> tileGroupColumns(const RelationLayout& layout);
/// The documents a key path must occur in to be frequent in a tile of T
/// tuples: trunc(T x threshold% / divisor), where divisor is the number of
/// tiles that share the pass (the group's tiles in the grouping pass, else 1)
uint32_t tileMinimumSupport(uint64_t tuplesPerTile, uint32_t threshold, uint64_t divisor);
/// The most paths of the itemsets mined from I kept paths: the largest L <= I
/// with C(I,1) + ... + C(I,L) <= 1024
uint64_t itemsetDepthLimit(uint64_t keptPaths);
/// Creates the analysis states of the tiles firstTile to firstTile + groupTiles - 1
/// for columns and converts their documents into path ids (then empties
/// pathIds). Returns an empty group when a stored document is no jsonb document.
RelationTiles::TileGroup collectTileGroup(RelationTiles::Writer& writer, std::vector<uint32_t> columns, uint64_t firstTile, uint64_t groupTiles);
/// Converts the documents of the state's tile into path ids. A stored
/// document that is not jsonb, or that lies outside the string file, raises
/// 22P03; the documents converted before keep their ids
void collectPaths(RelationTiles::Writer& writer, TileAnalysis& state);
/// Fills the state's tileItemsets: per column, the closed sets of its
/// frequent paths (at least tileMinimumSupport documents). A string path
/// whose sampled values all read as timestamps becomes kind 8; one failing
/// sample drops it from this pass. Objects and arrays are never frequent
void selectTileItemsets(RelationTiles::Writer& writer, TileAnalysis& state, uint32_t threshold, uint64_t divisor);
/// Moves every tile's itemsets into the group's batchItemsets and empties its counts and itemsets
void mergeTileItemsets(RelationTiles::TileGroup& group);
/// Appends the extracted columns of the state's tile to info: per column, the
/// paths of its itemsets, each once, in itemset order
void chooseExtractedColumns(const TileAnalysis& state, TileInfo& info);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

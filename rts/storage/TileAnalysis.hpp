#pragma once
//---------------------------------------------------------------------------
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A key path of a jsonb document with the kind of the value found there.
/// The path is encoded as u16 component count, then each component (a member
/// key, or an element index in decimal) followed by a zero byte; it stays in
/// the inline buffer up to 64 bytes
struct KeyPath {
    /// The value kind: low byte kind (32 string, 64 integer, 128 object, 160
    /// array, 5 float, 6 numeric string, 8 timestamp, other scalars their
    /// own kind), high byte modifier (the scale of kind 6)
    uint16_t kind = 0;
    /// The encoded path
    SmallVector<uint8_t, 64> path;

    /// Constructor; empty
    KeyPath() = default;
    /// Constructor; copies the encoded path
    KeyPath(uint16_t kind, std::string_view bytes) : kind(kind) { path.assign(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    /// Copy constructor; the bytes are inline when they fit
    KeyPath(const KeyPath& other) : kind(other.kind), path(other.path.begin(), other.path.size()) {}
    /// Move constructor; takes over a heap buffer, copies inline bytes
    KeyPath(KeyPath&& other) noexcept = default;
    /// Copy assignment
    KeyPath& operator=(const KeyPath& other) {
        kind = other.kind;
        path.assign(other.path.begin(), other.path.size());
        return *this;
    }
    /// Move assignment
    KeyPath& operator=(KeyPath&& other) noexcept = default;

    /// The encoded path
    std::string_view bytes() const { return {reinterpret_cast<const char*>(path.begin()), path.size()}; }
    /// Equal kind and bytes
    bool operator==(const KeyPath& other) const { return kind == other.kind && bytes() == other.bytes(); }
};
//---------------------------------------------------------------------------
/// The hash of a KeyPath: the kind xor the hash of the path bytes
struct KeyPathHash {
    uint64_t operator()(const KeyPath& keyPath) const;
};
//---------------------------------------------------------------------------
/// Path ids hash as themselves: they are dense from 0
struct PathIdHash {
    uint64_t operator()(uint64_t id) const { return id; }
};
//---------------------------------------------------------------------------
/// The path ids of one jsonb document, in the order its paths were met;
/// empty for a SQL NULL
using PathIdList = SmallVectorU64<64>;
//---------------------------------------------------------------------------
/// A set of path ids and the number of documents (weighted) that hold all of them
struct Itemset {
    /// The support
    uint32_t support = 0;
    /// The path ids, ascending and distinct
    std::vector<uint64_t> ids;

    /// By support, then by the ids lexicographically (a proper prefix first)
    bool operator<(const Itemset& other) const { return (support != other.support) ? support < other.support : ids < other.ids; }
    /// Same support and ids
    bool operator==(const Itemset& other) const = default;
};
//---------------------------------------------------------------------------
/// Distinct itemsets by ascending support, then ids
using ItemsetSet = std::set<Itemset>;
//---------------------------------------------------------------------------
/// The analysis state of one tile of a tile group. The tiles of a group share
/// the document lists, the path dictionaries, the document counts and the
/// group's itemsets (the group's first tile creates them); each has its own
/// path counts and itemsets. Used by one thread; the shared objects live
/// until the group's last state is gone
class TileAnalysis {
    public:
    /// The dictionary from key paths to path ids
    using PathIds = tsl::hopscotch_map<KeyPath, uint64_t, KeyPathHash>;
    /// The inverse dictionary
    using PathsById = tsl::hopscotch_map<uint64_t, KeyPath, PathIdHash>;
    /// Occurrence counts by path id
    using PathCounts = tsl::hopscotch_map<uint64_t, uint64_t, PathIdHash>;
    /// One itemset set per column position
    using ItemsetSets = std::vector<std::unique_ptr<ItemsetSet>>;

    /// The relation column numbers of the jsonb columns that are not arrays, ascending; never empty
    std::shared_ptr<const std::vector<uint32_t>> columns;
    /// One list per (tile of the group, column position, tuple index): see documentIndex
    std::shared_ptr<std::vector<std::unique_ptr<PathIdList>>> documentPaths;
    /// Key path -> path id; emptied once the group's documents are converted
    std::shared_ptr<PathIds> pathIds;
    /// Path id -> key path; keeps every id of the group
    std::shared_ptr<PathsById> pathsById;
    /// By path id: the occurrences over all documents of the group; its length is the next free id
    std::shared_ptr<std::vector<uint64_t>> pathDocumentCounts;
    /// Occurrence counts of path ids in this tile (countFrequentPaths)
    PathCounts tilePathCounts;
    /// The itemsets collected from all tiles of the group, one set per column position
    std::shared_ptr<ItemsetSets> batchItemsets;
    /// The itemsets of this tile, one set per column position
    ItemsetSets tileItemsets;
    /// The tile number
    uint64_t tile;
    /// The tuples per tile
    uint64_t tuplesPerTile;
    /// The tiles per group
    uint64_t groupTiles;

    /// Constructor; the state of a group's first tile, which creates the
    /// shared objects. columns is moved in; tuplesPerTile is 2^tuplespertileshift
    /// and groupTiles the reordercount, both as read once for the whole group
    TileAnalysis(std::vector<uint32_t>&& columns, uint64_t tuplesPerTile, uint64_t groupTiles, uint64_t tile);
    /// Constructor; the state of another tile of first's group, sharing its objects
    TileAnalysis(const TileAnalysis& first, uint64_t tile);
    /// Destructor
    ~TileAnalysis();
    TileAnalysis(const TileAnalysis&) = delete;
    TileAnalysis& operator=(const TileAnalysis&) = delete;

    /// The number of column positions
    uint64_t columnCount() const { return columns->size(); }
    /// The index in documentPaths of tuple index tuple of this tile for column position column
    uint64_t documentIndex(uint64_t column, uint64_t tuple) const { return tuplesPerTile * (column + (tile % groupTiles) * columnCount()) + tuple; }
    /// The tuplesPerTile document lists of this tile for column position column, in tuple order
    std::vector<PathIdList*> tileDocuments(uint64_t column) const;

    /// Converts the jsonb document of tuple index tuple of this tile for
    /// column position column into path ids: a new key path gets the next
    /// id; every path's document count grows by one and its id is appended to
    /// the document's list. A value that is not a document raises 22P03
    /// and changes nothing
    void addDocument(uint64_t column, uint64_t tuple, RuntimeString document);
    /// Ends the conversion of the group's documents: empties pathIds
    void finishConversion() { pathIds->clear(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

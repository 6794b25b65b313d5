#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileAnalysis.hpp"
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The shape of a document that matches no itemset of the group
constexpr uint64_t noShape = ~uint64_t(0);
/// Tuple counts by shape; shapes hash as themselves, like path ids
using ShapeCounts = tsl::hopscotch_map<uint64_t, int64_t, PathIdHash>;
//---------------------------------------------------------------------------
/// A shape and a number of its tuples
struct ShapeCount {
    /// The shape
    uint64_t shape;
    /// The tuples
    uint64_t count;

    /// Most tuples first; equal counts by ascending shape, so that every shape is placed in a fixed order
    bool operator<(const ShapeCount& other) const { return (count != other.count) ? count > other.count : shape < other.shape; }
};
//---------------------------------------------------------------------------
/// The shapes of documents: the number of the itemset sharing most of a
/// document's path ids, the smaller id sum among equals, the first itemset
/// among those. The itemsets are indexed by path id once, so that a document
/// visits only the itemsets that hold one of its ids
class ShapeIndex {
    /// By path id: the numbers of the itemsets that hold it, ascending
    std::vector<std::vector<uint32_t>> itemsetsOfId;
    /// Per itemset: the shared ids and their sum for the current document
    std::vector<int64_t> counts, sums;
    /// The itemsets the current document touched
    std::vector<uint32_t> touched;

    public:
    /// Constructor
    explicit ShapeIndex(const ItemsetSet& itemsets) : counts(itemsets.size()), sums(itemsets.size()) {
        uint32_t number = 0;
        for (const Itemset& itemset : itemsets) {
            for (uint64_t id : itemset.ids) {
                if (id >= itemsetsOfId.size()) itemsetsOfId.resize(id + 1);
                itemsetsOfId[id].push_back(number);
            }
            ++number;
        }
    }

    /// The shape of a document; noShape when it shares no id with any itemset.
    /// Sums are compared as signed numbers
    uint64_t shapeOf(const PathIdList& document) {
        for (uint64_t id : document) {
            if (id >= itemsetsOfId.size()) continue;
            for (uint32_t number : itemsetsOfId[id]) {
                if (!counts[number]) touched.push_back(number);
                ++counts[number];
                sums[number] = static_cast<int64_t>(static_cast<uint64_t>(sums[number]) + id);
            }
        }
        uint64_t best = noShape;
        int64_t bestCount = 0, bestSum = 0;
        for (uint32_t number : touched) {
            int64_t count = counts[number], sum = sums[number];
            if (count > bestCount || (count == bestCount && (sum < bestSum || (sum == bestSum && number < best)))) {
                best = number;
                bestCount = count;
                bestSum = sum;
            }
            counts[number] = sums[number] = 0;
        }
        touched.clear();
        return best;
    }
};
//---------------------------------------------------------------------------
/// The tuples of a shape in a tile's counts; 0 when it has none
int64_t countOf(const ShapeCounts& counts, uint64_t shape)
// Absent entries count 0
{
    auto found = counts.find(shape);
    return (found == counts.end()) ? 0 : found->second;
}
//---------------------------------------------------------------------------
/// Adds to the entry of a shape when the tile has one
void addIfPresent(ShapeCounts& counts, uint64_t shape, int64_t delta)
// Absent entries stay absent
{
    auto found = counts.find(shape);
    if (found != counts.end()) found.value() += delta;
}
//---------------------------------------------------------------------------
/// Keeps scans out of the relation while tuples move; opens on every exit
class ScanGateClosure {
    /// The relation
    RelationTiles& relation;

    public:
    /// Constructor; the gate must be closed already
    explicit ScanGateClosure(RelationTiles& relation) : relation(relation) {}
    /// Destructor; opens the gate
    ~ScanGateClosure() { relation.openScanGate(); }
    ScanGateClosure(const ScanGateClosure&) = delete;
    ScanGateClosure& operator=(const ScanGateClosure&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationTiles::reorganiseTileGroup(Writer& writer, TileGroup& group)
// Only while no scan is attached to the relation, and new scans wait until
// the exchanges are done: a scan that read one tile of the group before them
// and another after them would see a tuple twice or miss one. With a scan
// attached the group stays as it is (tuples are placed, not lost). A tuple's shape is that of its document in the first jsonb
// column (matched against that column's itemsets); an exchange moves the
// document lists of every column with the tuple.
{
    RelationTiles& relation = *writer.relation;
    uint64_t tiles = group.size();
    if (tiles < 2 || relation.keepsTupleNumbers()) return;
    const TileAnalysis& first = *group[0];
    uint64_t tileSize = relation.tuplesPerTile(), columns = first.columnCount();
    for (uint64_t position = 0; position < tiles; ++position)
        if (!group[position] || group[position]->tile != first.tile + position || group[position]->documentPaths != first.documentPaths) throw RuntimeException(sqlstate::InternalError, sourceMessage(RelationTiles::sourcePath, "malformed tile group"));
    if (first.tile % tiles || first.tuplesPerTile != tileSize || first.groupTiles != tiles || first.documentPaths->size() != tiles * columns * tileSize || first.batchItemsets->size() != columns) throw RuntimeException(sqlstate::InternalError, sourceMessage(RelationTiles::sourcePath, "malformed tile group"));
    auto& documents = *first.documentPaths;

    if (TileFormat::tileBlockOffset(first.tile + tiles, relation.getTileShift(), relation.layout->tupleSize) > relation.dataMapping()->getLength()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(RelationTiles::sourcePath, "tile {0} lies outside the data file"), first.tile + tiles - 1));

    // Shapes and their counts, per group and per tile; members orders each
    // tile's tuples by shape, so that the first tuple of a shape is found at once
    std::vector<uint64_t> shapes(tiles * tileSize);
    ShapeCounts groupCounts;
    std::vector<ShapeCounts> tileCounts(tiles);
    std::vector<std::set<std::pair<uint64_t, uint64_t>>> members(tiles);
    ShapeIndex shapeIndex(*(*first.batchItemsets)[0]);
    for (uint64_t position = 0; position < tiles; ++position)
        for (uint64_t tuple = 0; tuple < tileSize; ++tuple) {
            uint64_t shape = shapeIndex.shapeOf(*documents[group[position]->documentIndex(0, tuple)]);
            shapes[position * tileSize + tuple] = shape;
            ++groupCounts[shape];
            ++tileCounts[position][shape];
            members[position].emplace(shape, tuple);
        }

    // First pass: every shape takes as many whole free tiles as its count
    // fills; a full tile records for every later shape the tuples that
    // should leave it
    std::vector<ShapeCount> order;
    for (auto& entry : groupCounts) order.push_back({entry.first, static_cast<uint64_t>(entry.second)});
    std::sort(order.begin(), order.end());
    std::vector<uint64_t> capacity(tiles, tileSize);
    std::vector<ShapeCounts> targets(tiles);
    std::vector<ShapeCount> leftovers;
    for (auto& entry : order) {
        uint64_t rest = entry.count;
        for (uint64_t position = 0; position < tiles; ++position) {
            if (capacity[position] > rest) continue;
            rest -= capacity[position];
            targets[position].try_emplace(entry.shape, static_cast<int64_t>(capacity[position]) - countOf(tileCounts[position], entry.shape));
            capacity[position] = 0;
        }
        if (rest) leftovers.push_back({entry.shape, rest});
    }

    // Second pass: a rest of at least the threshold's share of a tile takes
    // the first tile with room for it
    std::sort(leftovers.begin(), leftovers.end());
    double threshold = (globalThresholdSetting.get() / 100.0) * static_cast<double>(tileSize);
    for (auto& entry : leftovers) {
        if (static_cast<double>(entry.count) < threshold) continue;
        for (uint64_t position = 0; position < tiles; ++position) {
            if (capacity[position] < entry.count) continue;
            targets[position].try_emplace(entry.shape, static_cast<int64_t>(entry.count) - countOf(tileCounts[position], entry.shape));
            capacity[position] -= entry.count;
            break;
        }
    }

    // Exchanges: a tuple its tile does not want is swapped for the first
    // tuple of a wanted shape from a tile that does not want that shape
    // A snapshot that does not see every tuple of the group would find the
    // tuples of later commits in the places of its own
    if (!relation.writerLock.everySnapshotSees((group.back()->tile + 1) * tileSize)) return;
    if (!relation.tryCloseScanGate()) return;
    ScanGateClosure closure(relation);
    // An index created since the check above may have filled its entries
    // while the shapes were counted: its scan has left the gate, so its
    // table's flag is seen now
    if (relation.keepsTupleNumbers()) return;
    std::vector<uint8_t> row(relation.layout->tupleSize), partnerRow(relation.layout->tupleSize);
    // Files get a journal record for the exchanges, reserved at the first
    uint64_t journal = noExchangeJournal;
    for (uint64_t position = 0; position < tiles; ++position)
        for (uint64_t tuple = 0; tuple < tileSize; ++tuple) {
            uint64_t shape = shapes[position * tileSize + tuple];
            auto own = targets[position].find(shape);
            if (own != targets[position].end() && own->second >= 0) continue;

            uint64_t wanted = 0, partner = 0, partnerTuple = 0;
            bool found = false;
            for (auto& need : targets[position]) {
                if (need.second <= 0) continue;
                for (uint64_t other = 0; other < tiles && !found; ++other) {
                    if (other == position || !tileCounts[other].count(need.first)) continue;
                    auto otherNeed = targets[other].find(need.first);
                    if (otherNeed != targets[other].end() && otherNeed->second >= 0) continue;
                    auto member = members[other].lower_bound({need.first, 0});
                    if (member == members[other].end() || member->first != need.first) continue;
                    wanted = need.first;
                    partner = other;
                    partnerTuple = member->second;
                    found = true;
                }
                if (found) break;
            }
            if (!found) continue;

            uint64_t n = (group[position]->tile * tileSize) + tuple, partnerN = (group[partner]->tile * tileSize) + partnerTuple;
            if (journal == noExchangeJournal && relation.writerLock.hasFiles) {
                std::lock_guard lock(relation.relationMutex);
                journal = reserveBuildingString(writer, 2 * (sizeof(uint64_t) + relation.layout->tupleSize));
            }
            loadTuple(writer, row.data(), n);
            loadTuple(writer, partnerRow.data(), partnerN);
            exchangeTuples(writer, n, partnerRow.data(), partnerN, row.data(), journal);
            for (uint64_t column = 0; column < columns; ++column) std::swap(documents[group[position]->documentIndex(column, tuple)], documents[group[partner]->documentIndex(column, partnerTuple)]);

            --tileCounts[position][shape];
            ++tileCounts[partner][shape];
            --tileCounts[partner][wanted];
            ++tileCounts[position][wanted];
            shapes[partner * tileSize + partnerTuple] = shape;
            shapes[position * tileSize + tuple] = wanted;
            members[position].erase({shape, tuple});
            members[position].emplace(wanted, tuple);
            members[partner].erase({wanted, partnerTuple});
            members[partner].emplace(shape, partnerTuple);
            // The need of this tile for the shape it took stays: it keeps taking tuples of it while partners remain
            addIfPresent(targets[partner], wanted, 1);
            addIfPresent(targets[position], shape, 1);
            addIfPresent(targets[partner], shape, -1);
        }
}
//---------------------------------------------------------------------------
void RelationTiles::exchangeTuples(Writer& writer, uint64_t a, const uint8_t* rowA, uint64_t b, const uint8_t* rowB, uint64_t journal)
// The record is complete before the journal word names it, and the word is
// cleared only after both writes: a crash in between leaves the record for
// completeExchange. The record goes through the current string mapping,
// which shares the file's bytes with every other
{
    RelationTiles& relation = *writer.relation;
    uint64_t width = relation.layout->tupleSize;
    bool journaled = journal != noExchangeJournal;
    if (journaled) {
        auto strings = relation.stringView.mapping();
        uint8_t* record = reinterpret_cast<uint8_t*>(strings->getAddress()) + TileFormat::stringHeaderSize + journal;
        std::memcpy(record, &a, sizeof(a));
        std::memcpy(record + sizeof(a), &b, sizeof(b));
        std::memcpy(record + 2 * sizeof(uint64_t), rowA, width);
        std::memcpy(record + 2 * sizeof(uint64_t) + width, rowB, width);
        headerWord(*relation.dataView.mapping(), TileFormat::exchangeJournalOffset / 8).store(journal + 1, std::memory_order_release);
    }
    rewriteTuple(writer, rowA, a);
    if (relation.exchangeObserver) relation.exchangeObserver(relation);
    rewriteTuple(writer, rowB, b);
    if (journaled) headerWord(*relation.dataView.mapping(), TileFormat::exchangeJournalOffset / 8).store(0, std::memory_order_release);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/storage/RelationTilesGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/TileAnalysis.hpp"
#include "rts/storage/TilePathSets.hpp"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The value kinds that matter to the analysis
enum PathKind : uint16_t { TimestampPathKind = 8, StringKind = 32, ObjectKind = 128, ArrayKind = 160 };
/// The most frequent paths a tile's path tree keeps per column
constexpr uint64_t maxTreePaths = 64;
/// The most path combinations the depth limit allows
constexpr uint64_t maxPathCombinations = 1024;
//---------------------------------------------------------------------------
/// The jsonb documents of one tile, read through snapshots of both mappings
/// taken at construction (the data first: every string of a stored tuple
/// was written before the tuple)
class TileDocuments {
    /// The data snapshot
    std::shared_ptr<FileViewMapping> dataSnapshot;
    /// The string snapshot
    std::shared_ptr<FileViewMapping> stringSnapshot;
    /// The relation layout
    const RelationLayout& layout;
    /// The tuples per tile
    uint64_t tuplesPerTile;
    /// The tile data
    const uint8_t* tileData;
    /// The string area
    const uint8_t* strings;
    /// The mapped bytes of the string area
    uint64_t stringAreaSize;

    public:
    /// Constructor; a tile beyond the data mapping raises XX000
    TileDocuments(const RelationTiles& relation, uint64_t tile);

    /// The document of a relation column in tuple index j, a long one
    /// referring to the string snapshot; false for NULL. A document that
    /// runs past the string area raises 22P03
    bool find(uint32_t column, uint64_t j, RuntimeString& document) const;
};
//---------------------------------------------------------------------------
TileDocuments::TileDocuments(const RelationTiles& relation, uint64_t tile)
    : dataSnapshot(relation.dataMapping()), stringSnapshot(relation.stringMapping()), layout(*relation.layout), tuplesPerTile(relation.tuplesPerTile())
// Only complete tiles are analysed, so the block lies inside the mapping
{
    uint64_t blockOffset = TileFormat::tileBlockOffset(tile, relation.getTileShift(), layout.tupleSize);
    if (blockOffset > dataSnapshot->getLength() || relation.tileBlockSize() > dataSnapshot->getLength() - blockOffset) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(RelationTiles::sourcePath, "tile {0} lies outside the data file"), tile));
    tileData = reinterpret_cast<const uint8_t*>(dataSnapshot->getAddress()) + blockOffset + TileFormat::tileHeaderSize;
    strings = reinterpret_cast<const uint8_t*>(stringSnapshot->getAddress()) + TileFormat::stringHeaderSize;
    stringAreaSize = stringSnapshot->getLength() - TileFormat::stringHeaderSize;
}
//---------------------------------------------------------------------------
bool TileDocuments::find(uint32_t column, uint64_t j, RuntimeString& document) const
// A stored long string holds its string offset where a value holds its address
{
    const RelationLayout::Column& entry = layout.columns[column];
    if (RelationLayout::isNullableKind(entry.kind) && RelationLayout::testNullBit(tileData + uint64_t(layout.nullOffset) * tuplesPerTile + j * layout.nullBytes, entry.nullBit)) return false;
    std::memcpy(&document, tileData + uint64_t(entry.blockOffset >> 16) * tuplesPerTile + j * sizeof(RuntimeString), sizeof(RuntimeString));
    if (document.isInline()) return true;
    uint64_t offset = document.word1;
    if (offset > stringAreaSize || document.length() > stringAreaSize - offset) throw RuntimeException(sqlstate::InvalidBinaryRepresentation, sourceMessage(RelationTiles::sourcePath, "jsonb document outside the string file"));
    document.word1 = reinterpret_cast<uint64_t>(strings + offset) | (uint64_t(RuntimeString::Persistent) << RuntimeString::classShift);
    return true;
}
//---------------------------------------------------------------------------
/// The timestamp test of a string path of a column: draws tuples of the tile
/// (with replacement) until the value at the path of one does not read as a
/// timestamp (false: a NULL document, a missing path or other text) or more
/// than T / 256 did (true). JSON null and numbers read as timestamps
bool readsAsTimestamps(const TileDocuments& documents, uint32_t column, const KeyPath& path, uint64_t tuplesPerTile, std::mt19937& generator)
// The path's components are applied one by one: member names, or element indexes in decimal
{
    std::vector<std::string> components = TileKeyPath::decode(path.bytes());
    std::uniform_int_distribution<uint64_t> draw(0, tuplesPerTile - 1);
    uint64_t successes = 0;
    while (true) {
        RuntimeString value;
        if (!documents.find(column, draw(generator), value)) return false;
        for (const std::string& component : components) value = JSONBRuntime::lookupByKeyText(value, RuntimeString::create(component.data(), static_cast<uint32_t>(component.size()), RuntimeString::Transient));
        uint8_t status = 1;
        JSONBRuntime::extractTimestamp(value, &status);
        if (status == 4) return false;
        if (++successes > (tuplesPerTile >> 8)) return true;
    }
}
//---------------------------------------------------------------------------
/// Does a tile have a tile info?
bool hasTileInfo(const FileViewMapping& data, const RelationTiles& relation, uint64_t tile)
// The offset is published last, by the writer of the tile info
{
    auto block = reinterpret_cast<uint8_t*>(data.getAddress()) + TileFormat::tileBlockOffset(tile, relation.getTileShift(), relation.layout->tupleSize);
    return TileHeader::tileInfoOffset(block).load(std::memory_order_acquire) != TileFormat::noTileInfo;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::optional<uint64_t> tileGroupFirstTile(uint64_t n, uint32_t tileShift, uint64_t groupTiles)
// A group size of 0 makes no groups
{
    uint64_t tiles = n >> (tileShift % 32);
    if (!groupTiles || tiles < groupTiles || tiles % groupTiles) return std::nullopt;
    return tiles - groupTiles;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> tileGroupColumns(const RelationLayout& layout)
// Arrays of jsonb are not analysed
{
    std::vector<uint32_t> columns;
    for (uint32_t column = 0; column < layout.columns.size(); ++column)
        if (isTypeId(layout.columns[column].type, SqlTypeId::JSONB)) columns.push_back(column);
    return columns;
}
//---------------------------------------------------------------------------
uint32_t tileMinimumSupport(uint64_t tuplesPerTile, uint32_t threshold, uint64_t divisor)
// In double precision, as countFrequentPaths computes its threshold; a
// support beyond 32 bits is reached by no tile
{
    double support = static_cast<double>(tuplesPerTile) * ((threshold / 100.0) / static_cast<double>(divisor));
    return (support >= 4294967295.0) ? ~uint32_t(0) : static_cast<uint32_t>(support);
}
//---------------------------------------------------------------------------
uint64_t itemsetDepthLimit(uint64_t keptPaths)
// C(I, k + 1) = C(I, k) x (I - k) / (k + 1), exact; the product fits 128 bits
// because C(I, k) stays at most 1024 while the sum does
{
    uint64_t depth = 0, combinations = 0, binomial = 1;
    while (depth < keptPaths) {
        unsigned __int128 next = static_cast<unsigned __int128>(binomial) * (keptPaths - depth) / (depth + 1);
        if (next > maxPathCombinations - combinations) break;
        binomial = static_cast<uint64_t>(next);
        combinations += binomial;
        ++depth;
    }
    return depth;
}
//---------------------------------------------------------------------------
RelationTiles::TileGroup collectTileGroup(RelationTiles::Writer& writer, std::vector<uint32_t> columns, uint64_t firstTile, uint64_t groupTiles)
// The first tile's state creates the objects that the others share
{
    RelationTiles::TileGroup group(groupTiles);
    if (!groupTiles) return group;
    try {
        for (uint64_t position = 0; position < groupTiles; ++position) {
            if (position)
                group[position] = std::make_unique<TileAnalysis>(*group[0], firstTile + position);
            else
                group[position] = std::make_unique<TileAnalysis>(std::move(columns), writer.relation->tuplesPerTile(), groupTiles, firstTile);
            collectPaths(writer, *group[position]);
        }
    } catch (const RuntimeException& error) {
        if (error.getCode() != sqlstate::InvalidBinaryRepresentation) throw;
        return {};
    }
    group[0]->finishConversion();
    return group;
}
//---------------------------------------------------------------------------
void collectPaths(RelationTiles::Writer& writer, TileAnalysis& state)
// Tuple by tuple, and within a tuple column by column, which fixes the order of the path ids
{
    TileDocuments documents(*writer.relation, state.tile);
    const std::vector<uint32_t>& columns = *state.columns;
    for (uint64_t j = 0; j < state.tuplesPerTile; ++j)
        for (uint64_t position = 0; position < columns.size(); ++position) {
            RuntimeString document;
            if (documents.find(columns[position], j, document)) state.addDocument(position, j, document);
        }
}
//---------------------------------------------------------------------------
void selectTileItemsets(RelationTiles::Writer& writer, TileAnalysis& state, uint32_t threshold, uint64_t divisor)
// Fresh snapshots: a reorganisation may have exchanged tuples since the
// documents were converted. The counts of earlier columns of the tile stay
// in tilePathCounts and count for the later ones too
{
    uint64_t tuplesPerTile = state.tuplesPerTile;
    double fraction = (threshold / 100.0) / static_cast<double>(divisor);
    uint32_t minimumSupport = tileMinimumSupport(tuplesPerTile, threshold, divisor);
    TileDocuments documents(*writer.relation, state.tile);
    for (uint64_t position = 0; position < state.columnCount(); ++position) {
        uint32_t column = (*state.columns)[position];
        std::vector<PathIdList*> lists = state.tileDocuments(position);
        std::set<uint64_t> frequent;
        countFrequentPaths(lists.data(), tuplesPerTile, frequent, state.tilePathCounts, fraction);

        // Containers are never extracted; strings may turn out to be timestamps
        std::optional<std::mt19937> generator;
        for (auto id = frequent.begin(); id != frequent.end();) {
            auto path = state.pathsById->find(*id);
            if (path == state.pathsById->end()) {
                ++id;
                continue;
            }
            uint16_t kind = path->second.kind;
            if (kind == ObjectKind || kind == ArrayKind) {
                id = frequent.erase(id);
                continue;
            }
            if (kind == StringKind) {
                if (!generator) {
                    std::random_device device("default");
                    generator.emplace(device());
                }
                if (!readsAsTimestamps(documents, column, path->second, tuplesPerTile, *generator)) {
                    id = frequent.erase(id);
                    continue;
                }
                path.value().kind = TimestampPathKind;
            }
            ++id;
        }

        // The tree prunes and sorts its lists: it gets copies
        std::vector<PathIdList> copies;
        copies.reserve(tuplesPerTile);
        std::vector<PathIdList*> copyLists(tuplesPerTile);
        for (uint64_t j = 0; j < tuplesPerTile; ++j) {
            copies.emplace_back(lists[j]->begin(), lists[j]->size());
            copyLists[j] = &copies.back();
        }
        PathHeaderTable header;
        uint64_t keptPaths = buildPathTree(copyLists.data(), tuplesPerTile, minimumSupport, header, nullptr, &frequent, maxTreePaths);
        std::vector<PathPattern> patterns;
        minePathSets(tuplesPerTile, header, minimumSupport, patterns, itemsetDepthLimit(keptPaths));
        ItemsetSet& itemsets = *state.tileItemsets[position];
        for (PathPattern& pattern : patterns) {
            Itemset itemset{pattern.support, std::move(pattern.ids)};
            std::sort(itemset.ids.begin(), itemset.ids.end());
            itemsets.insert(std::move(itemset));
        }
        keepClosedItemsets(itemsets);
    }
}
//---------------------------------------------------------------------------
void mergeTileItemsets(RelationTiles::TileGroup& group)
// The final pass counts from zero
{
    for (auto& state : group) {
        for (uint64_t position = 0; position < state->columnCount(); ++position) {
            ItemsetSet& batch = *(*state->batchItemsets)[position];
            for (const Itemset& itemset : *state->tileItemsets[position]) batch.insert(itemset);
            state->tileItemsets[position] = std::make_unique<ItemsetSet>();
        }
        state->tilePathCounts.clear();
    }
}
//---------------------------------------------------------------------------
void chooseExtractedColumns(const TileAnalysis& state, TileInfo& info)
// A path in the itemsets of two jsonb columns is extracted for each of them
{
    for (uint64_t position = 0; position < state.columnCount(); ++position) {
        uint32_t column = (*state.columns)[position];
        std::set<uint64_t> seen;
        for (const Itemset& itemset : *state.tileItemsets[position])
            for (uint64_t id : itemset.ids) {
                if (!seen.insert(id).second) continue;
                const KeyPath& path = state.pathsById->at(id);
                info.entries.emplace_back(column, static_cast<uint8_t>(path.kind), static_cast<uint8_t>(path.kind >> 8), path.bytes());
            }
    }
}
//---------------------------------------------------------------------------
void RelationTiles::buildTileGroup(Writer& writer, uint64_t n)
// The settings are read once for the whole group; T is the relation's own
{
    RelationTiles& relation = *writer.relation;
    uint64_t groupTiles = reorderCountSetting.get();
    uint32_t threshold = globalThresholdSetting.get();
    std::optional<uint64_t> firstTile = tileGroupFirstTile(n, relation.tileShift, groupTiles);
    if (!firstTile) return;
    std::vector<uint32_t> columns = tileGroupColumns(*relation.layout);
    if (columns.empty()) return;
    // A caller may offer a boundary before its tuples were all counted
    if ((relation.tupleCount() >> relation.tileShift) < *firstTile + groupTiles) return;

    // One builder per group; the claim is dropped on every way out
    {
        std::lock_guard lock(relation.relationMutex);
        if (std::find(relation.groupsInBuild.begin(), relation.groupsInBuild.end(), *firstTile) != relation.groupsInBuild.end()) return;
        relation.groupsInBuild.push_back(*firstTile);
    }
    struct GroupClaim {
        RelationTiles& relation;
        uint64_t firstTile;
        ~GroupClaim() {
            std::lock_guard lock(relation.relationMutex);
            relation.groupsInBuild.erase(std::find(relation.groupsInBuild.begin(), relation.groupsInBuild.end(), firstTile));
        }
    } claim{relation, *firstTile};

    // A tile info is final: a group whose earlier build ended part-way
    // gets the tiles it lacks, without moving tuples of the others
    std::vector<bool> built(groupTiles);
    bool anyBuilt = false, allBuilt = true;
    {
        auto data = relation.dataMapping();
        for (uint64_t position = 0; position < groupTiles; ++position) {
            built[position] = hasTileInfo(*data, relation, *firstTile + position);
            anyBuilt = anyBuilt || built[position];
            allBuilt = allBuilt && built[position];
        }
    }
    if (allBuilt) return;

    // Conversions of the analysis and the extraction allocate their
    // temporaries in the pool of the current work, or in one of their own
    std::optional<StandaloneValueContext> standalone;
    if (!currentValueContext()) standalone.emplace();

    TileGroup group = collectTileGroup(writer, std::move(columns), *firstTile, groupTiles);
    if (group.empty()) return;
    if (groupTiles > 1 && !anyBuilt) {
        for (auto& state : group) selectTileItemsets(writer, *state, threshold, groupTiles);
        mergeTileItemsets(group);
        reorganiseTileGroup(writer, group);
    }
    for (uint64_t position = 0; position < groupTiles; ++position) {
        if (built[position]) continue;
        selectTileItemsets(writer, *group[position], threshold, 1);
        TileInfo info;
        chooseExtractedColumns(*group[position], info);
        writeTileExtraction(writer, *group[position], info);
    }
    relation.syncTileGroup(*firstTile, groupTiles);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/storage/TileAnalysis.hpp"
#include "infra/osdep/MemoryBudget.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t KeyPathHash::operator()(const KeyPath& keyPath) const
// The kind keeps paths of different kinds apart even where the bytes agree
{
    return uint64_t(keyPath.kind) ^ hashBytes(keyPath.path.begin(), keyPath.path.size(), 0);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// count new empty itemset sets
TileAnalysis::ItemsetSets newItemsetSets(uint64_t count)
// Reserved first, so that only the sets themselves allocate afterwards
{
    TileAnalysis::ItemsetSets sets;
    sets.reserve(count);
    for (uint64_t index = 0; index < count; ++index) sets.push_back(std::make_unique<ItemsetSet>());
    return sets;
}
//---------------------------------------------------------------------------
/// The empty vector of a group's document lists, whose lists are charged to
/// the memory account of all statements until the vector goes: a group
/// holds tuples x jsonb columns lists of over 512 bytes each, and groups are
/// built side by side, so wide relations would otherwise take memory
/// without bound. A refused charge raises 53200 and the group stays unbuilt.
std::shared_ptr<std::vector<std::unique_ptr<PathIdList>>> chargedDocumentLists(uint64_t tuplesPerTile, uint64_t groupTiles, uint64_t columnCount)
// The charge is released with the vector, also when filling it fails
{
    uint64_t lists = 0, bytes = 0;
    bool overflow = __builtin_mul_overflow(tuplesPerTile, groupTiles, &lists) || __builtin_mul_overflow(lists, columnCount, &lists) || __builtin_mul_overflow(lists, sizeof(PathIdList) + sizeof(std::unique_ptr<PathIdList>), &bytes);
    MemoryBudget& budget = statementsMemoryBudget();
    budget.charge(overflow ? MemoryBudget::unlimited : bytes);
    try {
        return std::shared_ptr<std::vector<std::unique_ptr<PathIdList>>>(new std::vector<std::unique_ptr<PathIdList>>(), [&budget, bytes](std::vector<std::unique_ptr<PathIdList>>* lists) {
            delete lists;
            budget.release(bytes);
        });
    } catch (...) {
        budget.release(bytes);
        throw;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TileAnalysis::TileAnalysis(std::vector<uint32_t>&& columns, uint64_t tuplesPerTile, uint64_t groupTiles, uint64_t tile)
    : columns(std::make_shared<const std::vector<uint32_t>>(std::move(columns))), documentPaths(chargedDocumentLists(tuplesPerTile, groupTiles, this->columns->size())), pathIds(std::make_shared<PathIds>()), pathsById(std::make_shared<PathsById>()), pathDocumentCounts(std::make_shared<std::vector<uint64_t>>()), batchItemsets(std::make_shared<ItemsetSets>(newItemsetSets(this->columns->size()))), tileItemsets(newItemsetSets(this->columns->size())), tile(tile), tuplesPerTile(tuplesPerTile), groupTiles(groupTiles)
// Every document list exists up front, so that the conversion only appends
{
    columns.clear();
    uint64_t lists = tuplesPerTile * groupTiles * columnCount();
    documentPaths->reserve(lists);
    for (uint64_t index = 0; index < lists; ++index) documentPaths->push_back(std::make_unique<PathIdList>());
}
//---------------------------------------------------------------------------
TileAnalysis::TileAnalysis(const TileAnalysis& first, uint64_t tile)
    : columns(first.columns), documentPaths(first.documentPaths), pathIds(first.pathIds), pathsById(first.pathsById), pathDocumentCounts(first.pathDocumentCounts), batchItemsets(first.batchItemsets), tileItemsets(newItemsetSets(columnCount())), tile(tile), tuplesPerTile(first.tuplesPerTile), groupTiles(first.groupTiles)
// Only the counts and itemsets of the tile are its own
{
}
//---------------------------------------------------------------------------
TileAnalysis::~TileAnalysis() = default;
//---------------------------------------------------------------------------
std::vector<PathIdList*> TileAnalysis::tileDocuments(uint64_t column) const
// The lists of a tile and column are consecutive
{
    std::vector<PathIdList*> lists(tuplesPerTile);
    uint64_t first = documentIndex(column, 0);
    for (uint64_t tuple = 0; tuple < tuplesPerTile; ++tuple) lists[tuple] = (*documentPaths)[first + tuple].get();
    return lists;
}
//---------------------------------------------------------------------------
void TileAnalysis::addDocument(uint64_t column, uint64_t tuple, RuntimeString document)
// The whole document is walked before any id is given, so a rejected one leaves no trace
{
    std::vector<JSONBPathRecord> records;
    JSONBRuntime::collectPaths(document, records);
    PathIdList& list = *(*documentPaths)[documentIndex(column, tuple)];
    for (JSONBPathRecord& record : records) {
        KeyPath keyPath(record.typeCode, record.path);
        auto found = pathIds->find(keyPath);
        uint64_t id;
        if (found != pathIds->end()) {
            id = found->second;
        } else {
            id = pathDocumentCounts->size();
            pathDocumentCounts->push_back(0);
            pathsById->emplace(id, keyPath);
            pathIds->emplace(std::move(keyPath), id);
        }
        ++(*pathDocumentCounts)[id];
        list.push_back(id);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

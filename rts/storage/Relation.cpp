/*
 * Keeps a relation's statistics object and passes the counting and sampling work on to it, and
 * fills in the common part of a reader. openStatistics comes first and picks between
 * loadStatistics and resetStatistics, which both read the layout, so that must be set before. The
 * remaining statistics calls dereference the installed object without a null check. A worker's
 * local state is initialized before its first tuple and handed back at the end, both against the
 * skip pool of the installed statistics.
 */
#include "rts/storage/Relation.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/RestrictionFilter.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Relation::Relation()
    : layout(nullptr), logic(nullptr)
// Constructor
{
}
//---------------------------------------------------------------------------
Relation::~Relation()
// Destructor
{
}
//---------------------------------------------------------------------------
void Relation::resetStatistics()
// Builds the new statistics completely before the exchange; the old ones die with fresh
{
    auto fresh = std::make_unique<RelationStatistics>(layout->tupleSize, 0, *layout);
    // On the first call fresh comes out null and nothing is destroyed.
    statistics.swap(fresh);
}
//---------------------------------------------------------------------------
void Relation::loadStatistics(const TableSample& sample)
// Checks the sample against the layout, then builds and exchanges
{
    // openStatistics has made this check already; it matters for callers that come here directly.
    if (!sample.fitsLayout(*layout)) throw RuntimeException(sqlstate::SystemError, sourceMessage("rts/storage/Relation", "statistics could not be loaded"));
    // The sample's cardinality becomes the starting count: with 1000 here, cardinality() reports
    // 1001 after one more counted tuple.
    auto fresh = std::make_unique<RelationStatistics>(layout->tupleSize, sample.cardinality, *layout);
    // Runs before the swap, so an exception frees the half-loaded object and the relation keeps
    // its old statistics.
    fresh->loadSample(sample);
    statistics.swap(fresh);
}
//---------------------------------------------------------------------------
bool Relation::openStatistics(const std::string& databasePath, uint64_t tableObjectId, bool loadExisting, TableSample* sample)
// Loads the stored sample when asked for, else starts fresh
{
    // With loadExisting but a null sample the relation still opens, with a count of 0 and a result
    // of true.
    if (loadExisting && sample) {
        // The read must come first, since the two checks look at what it filled in. After a false
        // result the caller's sample may therefore have changed.
        if (!SampleFile::read(databasePath, tableObjectId, *sample) || !sample->fitsLayout(*layout) || !sample->holdsSketches(layout->columns.size())) return false;
        loadStatistics(*sample);
        return true;
    }
    resetStatistics();
    return true;
}
//---------------------------------------------------------------------------
void Relation::computeSample(TableSample& sample)
// Forwards to the statistics
{
    statistics->computeSample(sample);
}
//---------------------------------------------------------------------------
uint64_t Relation::cardinality() const
// The statistics' count
{
    return statistics->getTupleCount();
}
//---------------------------------------------------------------------------
uint64_t Relation::addToStatistics(const void* tuple, StatisticsLocalState& state)
// Forwards to the statistics
{
    return statistics->addTuple(tuple, state);
}
//---------------------------------------------------------------------------
void Relation::initializeStatisticsLocalState(StatisticsLocalState& state)
// Clears the 24 bytes, then starts filling with the current skip
{
    // Must precede initialize: clearing afterwards would wipe the skip just claimed.
    std::memset(static_cast<void*>(&state), 0, sizeof(state));
    state.initialize(statistics->getSkipPool());
}
//---------------------------------------------------------------------------
int64_t Relation::destroyStatisticsLocalState(StatisticsLocalState& state)
// Hands the skip back
{
    return state.returnSkip(statistics->getSkipPool(), *statistics);
}
//---------------------------------------------------------------------------
void RelationReader::init(RelationReader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount)
// Checks the restrictions, then stores the five fields
{
    // Value i belongs to restriction i. Checking ahead of the stores means an exception from a
    // check leaves the reader untouched; a count of 0 reads neither array.
    for (uint32_t index = 0; index < restrictionCount; ++index) checkRestriction(restrictions[index], restrictionValues[index]);
    // Only pointers are kept, so the arrays must outlive the reader's use of them.
    reader->columns = columns;
    reader->columnCount = columnCount;
    reader->restrictions = restrictions;
    reader->restrictionValues = restrictionValues;
    reader->restrictionCount = restrictionCount;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

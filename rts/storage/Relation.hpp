#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogRelationLogic;
class RelationStatistics;
class TableSample;
struct RelationLayout;
struct StatisticsLocalState;
//---------------------------------------------------------------------------
/// The common first part of every storage format's relation object: the
/// layout, the statistics and the logic that created it. There is no
/// virtual interface over the formats; each format's run-time functions
/// forward the statistics work to these operations. A format's object is
/// created and destroyed by its logic (CatalogRelationLogic) through the format's own type,
/// never through a Relation pointer.
///
/// Concurrency: addToStatistics and the local-state operations run on many
/// workers at once and are lock-free; resetStatistics and loadStatistics run
/// only while the relation is opened, with no inserts or readers active.
class Relation {
    public:
    /// The layout; not owned (it belongs to the logic)
    const RelationLayout* layout;
    /// The statistics; never null once the relation is open
    std::unique_ptr<RelationStatistics> statistics;
    /// The logic that created the relation; not owned
    CatalogRelationLogic* logic;

    protected:
    /// Constructor; no layout, no statistics, no logic
    Relation();
    /// Destructor; destroys the statistics. Protected: a format is destroyed through its own type.
    ~Relation();

    public:
    Relation(const Relation&) = delete;
    Relation& operator=(const Relation&) = delete;

    /// Installs fresh statistics for the layout with cardinality 0
    void resetStatistics();
    /// Installs statistics rebuilt from a sample, with the sample's
    /// cardinality. Raises "statistics could not be loaded" (58030) when the
    /// sample does not fit the layout; the previous statistics then stay.
    void loadStatistics(const TableSample& sample);
    /// Opens the statistics by the rule of the base: with loadExisting and a
    /// sample, fills the sample from the relation's sample file and loads
    /// it; otherwise resets. Returns false, leaving the statistics as they
    /// were, when the stored sample cannot be read, does not fit the layout
    /// or lost its sketches; the format then decides (rebuild or raise).
    bool openStatistics(const std::string& databasePath, uint64_t tableObjectId, bool loadExisting, TableSample* sample);
    /// Writes the current statistics as a sample
    void computeSample(TableSample& sample);
    /// The statistics' tuple count: the cardinality given at creation plus every tuple counted since
    uint64_t cardinality() const;

    /// Feeds one tuple in the layout to the statistics before it is stored;
    /// returns the statistics' slot result (RelationStatistics::addTuple)
    uint64_t addToStatistics(const void* tuple, StatisticsLocalState& state);
    /// The size of a statistics local state
    static constexpr uint32_t statisticsLocalStateSize() { return 24; }
    /// Clears a local state and claims its first skip
    void initializeStatisticsLocalState(StatisticsLocalState& state);
    /// Hands a local state's skip back; returns the number of tuples it added to the count
    int64_t destroyStatisticsLocalState(StatisticsLocalState& state);
};
//---------------------------------------------------------------------------
/// The common first part of every storage format's reader: what the scan
/// reads and which restrictions it applies. The arrays are the scan's, not
/// the reader's.
struct RelationReader {
    /// One restriction a reader evaluates on a single column
    struct Restriction {
        /// The column index
        uint32_t column;
        /// The restriction kind (0 none qualifies, 1 IS NOT NULL, 2 =, ...)
        uint32_t kind;
        /// The column's type
        TypeWord type;
        /// Two words passed unchanged to the selection primitives
        uint64_t operands[2];
    };
    /// The constants of one restriction
    struct RestrictionValue {
        /// The constant or the lower bound, then the upper bound, in the column's representation
        alignas(8) uint8_t constants[2][16];
        /// Non-zero when the constant (or the lower bound) is NULL
        uint8_t isNull;
        /// Non-zero when the upper bound is NULL
        uint8_t upperIsNull;
    };

    /// The column indexes the scan requires
    const uint32_t* columns;
    /// The number of column indexes
    uint32_t columnCount;
    /// The restriction records
    const Restriction* restrictions;
    /// The constants, one block per restriction
    const RestrictionValue* restrictionValues;
    /// The number of restrictions
    uint32_t restrictionCount;

    /// Stores the five fields; the format clears its own fields after it
    static void init(RelationReader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount);
};
static_assert(sizeof(RelationReader::Restriction) == 32);
static_assert(sizeof(RelationReader::RestrictionValue) == 40);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

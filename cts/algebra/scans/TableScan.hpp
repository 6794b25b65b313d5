#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/SchemaAccess.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class CatalogIndex;
//---------------------------------------------------------------------------
/// How an index nested-loop join looks rows of a table scan up: per leading
/// key column of the index, where the lookup value comes from. Empty (no
/// key sources) when no index serves.
struct IndexLookup {
    /// Per fixed key column in key order: a join-key position, or the
    /// position of a restriction "=" or "is" of the scan
    std::vector<uint32_t> keySources;
    /// Per key source: is it a join-key position (else a restriction)?
    std::vector<bool> fromJoinKey;
    /// The index's position in the catalog's index array
    uint32_t indexId = 0;
};
//---------------------------------------------------------------------------
/// How an index search takes a value as the key of a column: the search
/// compares keys in the column's own representation
enum class IndexKeyConversion : uint8_t {
    /// The value is used as it is
    None,
    /// The value is cast to the column's type, which keeps it exactly
    Cast,
    /// A text value of a char column loses its trailing blanks, which a
    /// comparison of char with text ignores and stored char values lack
    Trim,
    /// The value cannot be a key: the cast could change it or fail
    Refused,
    /// An exact number compared by "=" is cast to the column's type where
    /// that holds it exactly; any other value equals no key
    Exact
};
/// The conversion of a value of a type into a key of a column of a type
IndexKeyConversion indexKeyConversion(TypeWord columnType, TypeWord valueType);
/// The conversion of a value compared with the column by "=": that of
/// indexKeyConversion, else Exact between exact numbers
IndexKeyConversion indexEqualityKeyConversion(TypeWord columnType, TypeWord valueType);
//---------------------------------------------------------------------------
/// Reads the rows of one base table of the catalog. The attributes are the
/// table's columns in catalog order, so that an attribute's position is its
/// column number. Besides them the scan produces three pseudo-columns: the
/// tuple id, the table's catalog index and a row state that is always 0.
/// The catalog owns the table; a plan read from JSON binds it anew by its
/// position in the reader's catalog.
class TableScan : public Scan {
    public:
    /// The index access path chosen for the scan
    struct IndexScan {
        /// The index, not owned; always the catalog's index at indexId
        const CatalogIndex* index = nullptr;
        /// The index's position in the catalog's index array
        uint32_t indexId = 0;
        /// Per bound leading key column the position of its restriction "=" or "is"
        std::vector<uint32_t> prefixRestrictionIndexes;
        /// The position of the restriction bounding the key column after the
        /// prefix: ">=" on an ascending column, "<=" on a descending one; the
        /// scan starts at the bound and runs to the end of the index order
        std::optional<uint32_t> rangeRestrictionIndex;
        /// Do the prefix columns form a key, so that at most one row qualifies?
        bool singleton = false;
        /// The most rows delivered; 0 for no limit
        uint64_t limit = 0;
        /// The rows skipped in index order before the first delivered; 0 for none
        uint64_t offset = 0;
    };

    private:
    /// The scanned table, not owned; null only while an operator is being read
    CatalogTable* table = nullptr;
    /// The table's catalog id
    TableObjectId tableId;
    /// The table's row count from the last cardinality estimate; 0 before it
    double tableSize = 0;
    /// The index access path; absent unless chosen or read
    std::optional<IndexScan> indexScan;
    /// The tuple id pseudo-column ("tid", bigint)
    std::unique_ptr<IU> tid;
    /// The table's catalog index as a pseudo-column ("tableoid", integer)
    std::unique_ptr<IU> tableoid;
    /// The row state pseudo-column ("rowstate", integer, always 0)
    std::unique_ptr<IU> rowstate;

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);
    /// Binds the table and the index access path to the reader's catalog;
    /// a position outside the catalog rejects the plan
    void bindCatalogObjects(Catalog* catalog);
    /// A shared access to the catalog of the current transaction's database
    static SchemaAccess::Shared readSchema();
    /// Does the index access path still describe the restrictions?
    bool indexScanFitsRestrictions() const;

    public:
    /// Constructor; takes the table's columns as attributes and makes the pseudo-columns
    TableScan(CatalogTable* table, std::vector<NamedIU> attributes, TableObjectId tableId);
    /// Constructor for reading
    explicit TableScan(PlanReader& reader);
    /// Destructor; the table belongs to the catalog
    ~TableScan() override;

    /// The scanned table
    CatalogTable* getTable() const { return table; }
    /// The table's catalog id
    TableObjectId getTableId() const { return tableId; }
    /// The table's row count from the last estimate
    double getTableSize() const { return tableSize; }
    /// The index access path, if any
    const std::optional<IndexScan>& getIndexScan() const { return indexScan; }
    /// The index access path, to fold a limit and offset into
    std::optional<IndexScan>& getIndexScan() { return indexScan; }
    /// The tuple id pseudo-column
    IU* getTid() const { return tid.get(); }
    /// The table oid pseudo-column
    IU* getTableOid() const { return tableoid.get(); }
    /// The row state pseudo-column
    IU* getRowState() const { return rowstate.get(); }

    using Scan::addComputation;
    /// Turns the JSON access expression in the slot into a computation of the
    /// scan (an equal one is shared) and puts a reference to its IU in the
    /// slot; a reference to a computation IU only updates skipNullValues. A
    /// non-zero filterFlag lets the scan skip rows whose value is NULL.
    void addComputation(OptimizerOptions& context, ExpressionPtr& slot, ComputationMode mode, uint32_t filterFlag);

    //--- Index access (TableScanIndexes.cpp) ----------------------------------
    /// Chooses the index access path from the restrictions (ChoosePhysicalForms)
    void chooseIndexScan(OptimizerOptions& context);
    /// The index through which an index nested-loop join can look rows up by
    /// the join keys (keyed by the attribute IUs they compare with) and the
    /// scan's "=" and "is" restrictions; scanRows and rowsPerLookup are set
    /// only when an index serves
    IndexLookup buildIndexLookup(OptimizerOptions& context, const IUKeyPositions& keys, double& scanRows, double& rowsPerLookup);
    /// May the current transaction read through the index and rely on its
    /// uniqueness? Not when it cannot see the index in any state (dropped
    /// by it or before its snapshot, or created and rolled back)
    static bool seesIndex(const Catalog& catalog, const CatalogIndex& index);
    //--- End of index access --------------------------------------------------

    uint64_t hash(OperatorHashMap* records) const override;
    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    double baseCardinality() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
    void estimateComputation(OptimizerOptions& context, uint32_t index) override;
    bool findIndexLookup(OptimizerOptions& context, const IUKeyPositions& keys, double& scanRows, double& rowsPerLookup) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

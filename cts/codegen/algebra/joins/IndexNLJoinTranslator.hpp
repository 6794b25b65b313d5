#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/joins/JoinTranslator.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "infra/util/BitSet.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class PartitionedIndex;
class PartitionedIndexLogic;
class Relation;
class TableScan;
struct JoinKeys;
//---------------------------------------------------------------------------
/// The index nested-loop join: the right input is a scan of a table with a
/// B-tree index on (a prefix of) the join keys. The join runs inside the
/// left input's pipeline: per left tuple it evaluates the lookup key, searches
/// the index, reads each matching row by its tuple id, checks the remaining
/// keys, the scan's predicates and the residuals, and emits by join type.
/// No translator exists for the right input.
class IndexNLJoinTranslator : public JoinTranslator {
    public:
    /// Global-state offset of the table reader
    uint32_t scanGlobalOffset = 0;
    /// Local-state offset of the reader's per-thread state; 0 for none
    uint32_t scanLocalOffset = 0;
    /// Local-state offset of the index lookup iterator, which the local
    /// state's destruction releases when an error ends a lookup midway
    uint32_t lookupLocalOffset = 0;
    /// IUs of the required set and of the condition that the left input produces
    IUSet leftRequiredIUs;
    /// IUs of the right table scan that the join's consumers need
    IUSet rightRequiredIUs;
    /// The run-time index
    PartitionedIndex* index = nullptr;
    /// The code generation of the index
    const PartitionedIndexLogic* indexLogic = nullptr;
    /// The columns the fetched rows provide; the scan logic refers to them
    ScanColumns columns;
    /// The reader of the right table
    std::unique_ptr<RelationScanLogic> scanLogic;
    /// Per lookup value: its equi-key number or its table-scan restriction number
    std::vector<uint32_t> prefixRestrictionIndexes;
    /// Per lookup value: does it come from an equi-key?
    std::vector<bool> prefixIsJoinKey;
    /// The chosen index's position in the catalog
    uint32_t indexId = 0;
    /// Per lookup value: the expression giving it
    std::vector<Expression*> lookupValues;
    /// Per lookup value: can a NULL value not match?
    std::vector<bool> nullRejecting;
    /// The split join condition
    std::unique_ptr<JoinKeys> keys;
    /// Equi-keys not covered by the lookup; checked on every fetched row
    DynamicBitSet residualKeys;
    /// Table-scan restrictions covered by the lookup; not re-checked
    DynamicBitSet usedRestrictions;
    /// The table column of each index key column
    std::vector<uint32_t> indexKeyColumns;
    /// leftmark in mode 1: set when a check of a fetched row was NULL; per left tuple
    std::optional<IRVariable> leftMarker;
    /// leftmark only: 0 two-valued marks; 1 some residual predicate may be NULL
    uint32_t indexMarkMode = 0;
    /// leftmark only: the lookup value of the last equi-key when a NULL in
    /// its index column makes an unmatched mark unknown; -1 when none
    int32_t nullableKeyPosition = -1;

    /// Constructor; creates the left input's translators in the parent pipeline
    IndexNLJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~IndexNLJoinTranslator() override;

    /// Produces the left input only
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    void setupGlobalState() override;
    void cleanupGlobalState() override;
    void initializeLocalState(Pipeline& pipeline) override;
    void destroyLocalState(Pipeline& pipeline) override;
    void finishPipeline(Pipeline& pipeline) override;
    void afterPipeline(Pipeline& pipeline) override;
    /// Per left tuple: the lookup and the output by join type
    void consume(ConsumerContext& consumer) override;

    /// The action run on a fetched row that passed every check
    using RowAction = std::function<void(ConsumerContext&)>;
    /// Emits the checks of a fetched row bound in the context: restrictions
    /// not covered by the lookup, the scan's residuals, the uncovered
    /// equi-keys and the join's residual predicates; runs action when all pass
    void emitEntryCheck(ConsumerContext& row, const RowAction& action);

    private:
    /// The join
    Join& join() const;
    /// The right table scan
    TableScan& rightScan() const;
    /// The run-time relation of the right table
    Relation* relation() const;
    /// Emits one lookup with the key values; action runs per qualifying row
    void emitLookup(ConsumerContext& consumer, const SQLValue* values, uint32_t count, const RowAction& action);
    /// Binds the right IUs to NULL and consumes
    void consumeNullPadded(ConsumerContext& consumer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include "cts/codegen/algebra/tuples/TupleLayoutVariant.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class Sort;
//---------------------------------------------------------------------------
/// The translator of ORDER BY with LIMIT/OFFSET, top-k, DISTINCT on a key
/// prefix and per-group limits. A pipeline breaker: every worker stores its
/// input tuples (order-group values and sort keys as the key part, the
/// required IUs as payload) into a thread-local run-time SortOperator;
/// after the input pipeline the local runs are sorted ("sortLocal"),
/// donated to the global operator and merged partition by partition
/// ("sortGlobal"); the translator then produces the sorted tuples in
/// morsels. The order comes from the generated helpers "compare",
/// "partition", "isDuplicate" and "isSameGroup", named in the constant
/// record "sortDescriptor".
class SortTranslator : public ParallelTranslator {
    public:
    /// The pipeline of the input, owned
    std::unique_ptr<Pipeline> inputPipeline;
    /// The global-state offset of the shared SortOperator
    uint32_t sortStateOffset = 0;
    /// The local-state offset in inputPipeline of each thread's SortOperator
    uint32_t localSortStateOffset = 0;
    /// The global-state offset of the u64 count of tuples that all workers
    /// stored for a LIMIT without order (the limit is reached once it holds
    /// offset + limit); 0 for other sorts
    uint32_t storedCountOffset = 0;
    /// The stored tuple: order groups and order values as keys, then the required IUs
    TupleLayoutVariant layout;
    /// Function ids of the helpers; 0 where one is not generated
    uint32_t compareFunction = 0;
    uint32_t partitionFunction = 0;
    uint32_t isDuplicateFunction = 0;
    uint32_t isSameGroupFunction = 0;
    /// The tuple size when tuples are sorted in place, else 0
    uint32_t inPlaceSize = 0;
    /// Must the sorted output go out as one morsel (the root pipeline without a morsel-ordering consumer)?
    bool singleMorselOutput = false;
    /// Is the partition function generated?
    bool generatePartitioner = false;

    /// Constructor; joins the parent as its source and creates the input's translator in the input pipeline
    SortTranslator(CompilationContext& context, Sort* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~SortTranslator() override;

    /// 2: a sort
    int32_t translatorKind() override;
    /// Generates "compare" and, as needed, "partition", "isDuplicate" and "isSameGroup"
    void generateFunctions() override;
    /// Emits the initialisation of the global sort operator and of the stored count
    void setupGlobalState() override;
    /// Emits the destruction of the global sort operator
    void cleanupGlobalState() override;
    /// Emits the initialisation of the thread's sort operator of the input pipeline
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the thread's sort operator of the input pipeline
    void destroyLocalState(Pipeline& pipeline) override;
    /// After the input pipeline: "sortLocal", the donation, "sortGlobal" and the finishing calls
    void afterPipeline(Pipeline& pipeline) override;
    /// Empties the global sort operator and clears the stored count for a re-run of the input pipeline
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the store of one input tuple (and the top-k filter); a LIMIT
    /// without order stops its input once reached
    void consume(ConsumerContext& consumer) override;
    /// Emits the construction of the output job over the sorted positions
    void setupJob(IRPtr jobArea) override;
    /// Emits the loop "Tuples" over the sorted tuples of a morsel
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// The key descriptions by key position: order groups (ascending, no collation), then the order criteria
    std::vector<SortKeyInfo> keyInfos() const;
    /// Emits the "sortDescriptor" constant record
    IRPtr buildSortDescriptor() const;
    /// Emits the store of 0 into the stored count of a plain LIMIT
    void clearStoredCount();
    /// The end of the delivered positions: offset + limit, saturated; 0 without limit
    uint64_t deliveredEnd() const;

    /// Emits a "sortDescriptor" constant record for SortOperator::init: function
    /// ids (0 = none), the delivered positions [offset, end) (end 0 = no
    /// limit), the in-place record size (0 = chunked) and whether offset and
    /// limit apply per order group
    static IRPtr emitSortDescriptor(CodeGen& codegen, uint32_t comparator, uint32_t partitioner, uint32_t equality = 0, uint32_t peer = 0, uint64_t offset = 0, uint64_t end = 0, uint32_t inPlaceSize = 0, bool perGroupLimit = false);
    /// The tuple size for in-place sorting: size when at most 64 bytes and the setting sortinplace is on, else 0
    static uint32_t sortInPlaceSize(uint32_t size);
    /// Emits SortOperator::getData: the array of tuple pointers in sorted order
    static IRPtr emitGetData(CodeGen& codegen, IRPtr sortOperator);
    /// Emits the load of the tuple pointer at an index of that array
    static IRBytePtr loadTuplePointer(IRPtr array, IRUInt64 index);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/scans/ReaderStateSlots.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ContinuousViewScan;
class ContinuousViewState;
class Relation;
//---------------------------------------------------------------------------
/// The translator of a scan of a continuous view: the parallel source of its
/// pipeline over the view's relation, read like a stored table through the
/// format's scan logic. Before the pipeline runs, an exclusive-prepare step
/// materialises the view (cheap when no tuple arrived since the last time)
/// and captures the returned version in the plan's global state; the scan
/// passes on only the rows whose hidden version column, the relation's last
/// column, equals the captured version. Comparing with the captured value
/// rather than the state's live version keeps one answer to one version
/// while other readers materialise concurrently.
class ContinuousViewScanTranslator : public ParallelTranslator, public ReaderStateSlots {
    public:
    /// Offset of the captured version (u32) in the global state
    uint32_t versionOffset = 0;
    /// The view columns the scan's consumers use or restrict; the reader's
    /// columns are these and the version column
    std::vector<uint32_t> requiredColumns;
    /// The relation's hidden version column
    uint32_t versionColumn = 0;
    /// The view's run-time state
    ContinuousViewState* state = nullptr;

    /// Constructor; joins the pipeline as its parallel source and registers
    /// the materialisation as an exclusive-prepare step
    ContinuousViewScanTranslator(CompilationContext& context, ContinuousViewScan* op, Pipeline* pipeline);
    /// Destructor
    ~ContinuousViewScanTranslator() override;

    /// The scanned operator
    ContinuousViewScan& scan() const;
    /// The view's relation, looked up in the current database
    Relation* relation() const;

    /// Emits the materialisation of the view and the capture of its version
    void emitMaterialization();
    /// Emits the reader set-up with the delivered columns
    void setupGlobalState() override;
    /// Emits the reader's destruction
    void cleanupGlobalState() override;
    /// Emits the set-up of the reader's local state, if any
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the reader's local state, if any
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the preemption of the reader's local state, if any
    void preemptLocalState(Pipeline& pipeline) override;
    /// Emits the attachment of the reader and the job's construction
    void setupJob(IRPtr jobArea) override;
    /// Emits the job's destruction and the detachment of the reader
    void destroyJob(IRPtr jobArea) override;
    /// Emits the loop over the tuples of the morsel in the local state
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
    /// The view's name
    std::string displayName() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class Pipeline;
class Relation;
//---------------------------------------------------------------------------
/// The reader of a stored relation in a plan, shared by the translators that
/// scan one in morsels: the format's scan logic over the delivered columns,
/// the reader's global state, its per-worker state when the format has one,
/// and the code of the reader's life cycle. The reader is told the columns
/// but no restrictions; the consumer checks them.
class ReaderStateSlots {
    public:
    /// Offset of the reader's global state
    uint32_t globalStateOffset = 0;
    /// Offset of the reader's per-worker state in the pipeline's local state; 0 for none
    uint32_t localStateOffset = 0;
    /// The columns the reader delivers; the scan logic refers to them
    ScanColumns columns;
    /// The scan generator of the relation's format
    std::unique_ptr<RelationScanLogic> scanLogic;

    /// Creates the scan logic over columns and reserves its states
    /// (natural alignment), the local one in the pipeline
    void reserveReader(CompilationContext& context, Pipeline& pipeline, RelationLogic& logic);
    /// The reader's global state
    IRPtr readerGlobalState(CompilationContext& context) const;
    /// The reader's local state in pipeline; null without one
    IRPtr readerLocalState(CompilationContext& context, const Pipeline& pipeline) const;
    /// Emits the reader's set-up with the delivered columns
    void emitReaderSetup(CompilationContext& context) const;
    /// Emits the reader's destruction
    void emitReaderCleanup(CompilationContext& context) const;
    /// Emits the set-up of the reader's local state in target, if any
    void emitReaderLocalSetup(CompilationContext& context, Pipeline& target, bool sampleScan) const;
    /// Emits the destruction of the reader's local state in target, if any
    void emitReaderLocalDestroy(CompilationContext& context, Pipeline& target) const;
    /// Emits the preemption of the reader's local state in target, if any
    void emitReaderLocalPreempt(CompilationContext& context, Pipeline& target) const;
    /// Emits the attachment of the reader to the relation and the format's
    /// job over what it sees
    void emitReaderJobSetup(CompilationContext& context, IRPtr jobArea, Relation* relation) const;
    /// Emits the job's destruction and the detachment of the reader
    void emitReaderJobDestroy(CompilationContext& context, IRPtr jobArea, Relation* relation) const;
    /// Emits the production of every tuple of the morsel to callback
    void emitReaderMorsel(CompilationContext& context, const Pipeline& pipeline, TupleCallback& callback, IRPtr morsel) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

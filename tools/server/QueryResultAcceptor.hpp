#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/MorselObserver.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class QueryStatement;
class QueryTarget;
//---------------------------------------------------------------------------
/// The output translator of a QueryTarget: emits the code that encodes every
/// result tuple as a DataRow through the thread's PgQueryResultCollector in
/// the local state, writes the RowDescription once when the target asks for
/// it, brackets the morsels of a parallel output and finishes the result
/// after the pipeline.
class QueryResultAcceptor : public OutputTranslator {
    /// The statement being compiled
    QueryStatement* statement;
    /// The target; its queue and response are compiled in as constants
    QueryTarget* target;
    /// Global-state offset of the RowDescription flag byte
    uint32_t flagOffset;
    /// Local-state offset of the collector
    uint32_t collectorOffset;
    /// The estimated number of result rows
    uint64_t rowHint;
    /// Set when the pipeline announces morsel-driven output
    uint8_t parallel = 0;
    /// The morsel observer
    ForwardingMorselObserver<QueryResultAcceptor> observer{this};

    /// The collector of the current local state
    IRPtr collectorPointer();
    /// Emits the RowDescription into the current collector
    void emitRowDescription();

    public:
    /// Constructor; reserves the flag and the collector
    QueryResultAcceptor(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, QueryTarget& target);
    /// Destructor
    ~QueryResultAcceptor() override;

    /// The morsel observer
    MorselObserver* morselOutput() override;
    /// Copies the target's includeRowDescription into the flag byte at every run
    void setupGlobalState() override;
    /// Initialises the collector; a serial output's first thread writes the RowDescription
    void initializeLocalState(Pipeline& pipeline) override;
    /// Destroys the collector
    void destroyLocalState(Pipeline& pipeline) override;
    /// Finishes the result with every thread's collector
    void afterPipeline(Pipeline& pipeline) override;
    /// Encodes the tuple as a DataRow; "can't consume non-query" (XX000) for statements without rows
    void consume(ConsumerContext& consumer) override;

    /// Morsel-driven output: morsel order, the RowDescription with morsel 0
    void prepareMorselOutput();
    /// Emits the start of a morsel
    void startMorsel(IRUInt64 morsel);
    /// Emits the end of a morsel
    void finishMorsel();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/MorselObserver.hpp"
#include "cts/codegen/algebra/writes/OutputStreamProvider.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CopyAcceptor;
class QueryStatement;
//---------------------------------------------------------------------------
/// The output translator of COPY TO STDOUT over the plan's CSV writer: it
/// provides the writer's streams as the streams of CopyResultCollectors and
/// frames every printed line as one CopyData message. The setup collector
/// in the global state starts with the CopyOutResponse and the header line;
/// exactly one thread takes it over (serial: the first to initialise, by an
/// atomic exchange of the flag byte; parallel: the one running morsel 0).
/// When nobody took it over, the clean-up sends it through the response, so
/// the CopyOutResponse always reaches the client; CopyDone ends the output.
class CopyResultAcceptor : public OutputTranslator, public OutputStreamProvider {
    /// The statement being compiled
    QueryStatement* statement;
    /// The COPY acceptor; its queue and response are compiled in as constants
    CopyAcceptor* acceptor;
    /// The number of columns the CSV writer prints
    int16_t columnCount;
    /// Set when the pipeline announces morsel-driven output
    uint8_t parallel = 0;
    /// Global-state offset of the flag byte: 1 while the setup collector was not taken over
    uint32_t flagOffset;
    /// Global-state offset of the setup collector
    uint32_t setupCollectorOffset;
    /// Local-state offset of the thread's collector
    uint32_t collectorOffset;
    /// The morsel observer
    ForwardingMorselObserver<CopyResultAcceptor> observer{this};

    /// The setup collector
    IRPtr setupCollector();
    /// The collector of the current local state
    IRPtr collectorPointer();

    public:
    /// Constructor; "copy statement should have CSV input" (XX000) unless the
    /// plan root is a CSV writer, into which it installs itself as the provider
    CopyResultAcceptor(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, CopyAcceptor& acceptor);
    /// Destructor
    ~CopyResultAcceptor() override;

    /// The morsel observer
    MorselObserver* morselOutput() override;
    /// The setup collector with the CopyOutResponse
    void setupGlobalState() override;
    /// Sends the setup collector when no thread took it over, then CopyDone; destroys it
    void cleanupGlobalState() override;
    /// The thread's collector; a serial output's first thread takes the setup collector over
    void initializeLocalState(Pipeline& pipeline) override;
    /// Destroys the collector
    void destroyLocalState(Pipeline& pipeline) override;
    /// Finishes the result with every thread's collector
    void afterPipeline(Pipeline& pipeline) override;
    /// Closes the printed line as a CopyData message
    void consume(ConsumerContext& consumer) override;

    /// Morsel-driven output: morsel order, the setup collector with morsel 0
    void prepareMorselOutput();
    /// Emits the start of a morsel
    void startMorsel(IRUInt64 morsel);
    /// Emits the end of a morsel
    void finishMorsel();

    /// The setup collector's stream
    IRPtr globalStream() override;
    /// The thread's collector's stream
    IRPtr localStream(Pipeline& pipeline) override;
    /// Closes the header line in the setup collector as a CopyData message that is no row
    void finishHeader() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/MorselObserver.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/writes/OutputStreamProvider.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FileOutput;
class IUSet;
//---------------------------------------------------------------------------
/// The translator of a file output over a CSV writer: it provides the
/// writer's streams through a "talvo::FileOutputOperator" (the operator's
/// buffer for the header, a Writer per worker for the lines) and decides
/// after every line whether the written bytes go to the file now. The
/// header, printed into the global stream, is written when the writer ends it.
/// A producer of ordered morsels (a sort) brackets each morsel through
/// morselOutput(): the writer takes the morsel's number as its place in the
/// file and writes the morsel's lines when it ends.
class FileOutputTranslator : public OperatorTranslator, public OutputStreamProvider {
    /// The file name; empty for standard output
    std::string fileName;
    /// The chunk size of the run-time operator's buffers
    uint32_t currentStreamSize;
    /// Offset of the "talvo::FileOutputOperator" in the global state
    uint32_t globalStateOffset = 0;
    /// Offset of the "talvo::FileOutputOperator::Writer" in the local state
    uint32_t localStateOffset = 0;
    /// The morsel notifications, forwarded to this translator
    ForwardingMorselObserver<FileOutputTranslator> observer{this};

    public:
    /// Constructor; "Invalid input operator for FileOutput" (0A000) unless
    /// the input is a CSV writer, whose streams this translator provides
    FileOutputTranslator(CompilationContext& context, FileOutput* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~FileOutputTranslator() override;

    /// Emits the opening of the output
    void setupGlobalState() override;
    /// Emits the operator's destruction, which closes the file
    void cleanupGlobalState() override;
    /// Emits the worker's writer
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the writer's destruction, which writes what is left
    void destroyLocalState(Pipeline& pipeline) override;
    /// The input produces
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the worker's early write, then the parent
    void consume(ConsumerContext& consumer) override;

    /// The morsel notifications of ordered input
    MorselObserver* morselOutput() override;
    /// Nothing to prepare: the writers are ordered by the numbers they are given
    void prepareMorselOutput();
    /// Emits the store of the morsel's number as the worker's place in the file
    void startMorsel(IRUInt64 morsel);
    /// Emits the writing of the morsel's lines, which passes the turn on
    void finishMorsel();

    /// The operator's buffer
    IRPtr globalStream() override;
    /// The worker's writer's buffer
    IRPtr localStream(Pipeline& pipeline) override;
    /// Emits the flush of the global stream, which holds the header
    void finishHeader() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

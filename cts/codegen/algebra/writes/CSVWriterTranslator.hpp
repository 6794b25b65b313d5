#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CSVWriter;
class IUSet;
class OutputStreamProvider;
//---------------------------------------------------------------------------
/// The translator of a CSV writer (COPY ... TO, file output): every input
/// tuple's values become texts that the worker's run-time printer writes as
/// one csv or text line into the worker's stream; the parent translator
/// provides the streams and runs after every line. A csv header is printed
/// once into the global stream by the helper function "header", which the
/// pipeline calls before its steps, so it does not depend on any morsel.
class CSVWriterTranslator : public OperatorTranslator {
    /// The header names
    std::vector<std::string> columnNames;
    /// The parent's streams, not owned
    OutputStreamProvider* provider;
    /// Offset of the "talvo::CSVWriterOperator" in the global state
    uint32_t globalStateOffset = 0;
    /// Offset of the "talvo::CSVWriterOperator::Printer" in the local state
    uint32_t printerOffset = 0;
    /// Offset of one "talvo::FixedBufferTarget" per value in the local state
    uint32_t targetsOffset = 0;
    /// The function that prints the header; declared only when one is printed
    HelperFunction header;

    /// The writer
    CSVWriter& writer() const;
    /// Is a header printed? (header option in the csv format)
    bool printsHeader() const;

    public:
    /// Constructor; creates the input's translator for the IUs of the values.
    /// Without a stream provider "CSVWriter is missing an OutputStreamProvider" (XX000).
    CSVWriterTranslator(CompilationContext& context, CSVWriter* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~CSVWriterTranslator() override;

    /// Declares "header" when a header is printed
    void declareFunctions() override;
    /// Generates "header": the header line into the global stream, then the parent
    void generateFunctions() override;
    /// Emits the operator's initialisation over the global stream
    void setupGlobalState() override;
    /// Emits the operator's destruction
    void cleanupGlobalState() override;
    /// Emits the printer's and the text targets' initialisation
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the printer's destruction
    void destroyLocalState(Pipeline& pipeline) override;
    /// The input produces
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the printing of the tuple, then the parent's code
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

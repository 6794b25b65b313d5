#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/CSVScanOperator.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class OutputTranslator;
class Pipeline;
class QueryStatement;
//---------------------------------------------------------------------------
/// The result target of a statement: creates the output translator on top
/// of its plan and carries the parameter types read at compile time
class ResultAcceptor {
    public:
    /// The parameter types, one per parameter; not owned
    const TypeWord* parameterTypes = nullptr;
    /// The number of parameters
    uint32_t parameterCount = 0;
    /// The bound parameter values that generated code reads: parameterCount
    /// slots of 16 bytes, then one null byte per parameter; set by the
    /// statement before each execution, not owned
    const uint8_t* parameterBuffer = nullptr;
    /// Tells acceptors apart, also one made where a destroyed one was: code
    /// compiled against an acceptor refers to its address, so a plan runs
    /// only with the acceptor of this identity
    const uint64_t identity;

    /// Constructor; a new identity
    ResultAcceptor();
    /// Destructor
    virtual ~ResultAcceptor();
    ResultAcceptor(const ResultAcceptor&) = delete;
    ResultAcceptor& operator=(const ResultAcceptor&) = delete;

    /// A new output translator for the statement on the root pipeline
    virtual std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) = 0;
    /// A plan seed replacing the code generator's; none by default
    virtual std::optional<uint64_t> planSeed();
    /// The compilation mode the statement asks for; 0 (the setting decides) by default
    virtual int32_t compilationModeOverride();
    /// The client data that COPY ... FROM STDIN reads, fixed into the
    /// generated code as a constant: it must stay valid until the plan is
    /// dropped. XX000 for targets without one.
    virtual CSVScanOperator::DataSource* stdinStream();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

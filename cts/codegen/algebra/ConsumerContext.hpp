#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class OperatorTranslator;
class Pipeline;
//---------------------------------------------------------------------------
/// The state shared by the consumer contexts of one producing translator:
/// the compilation context, the pipeline and the block that ends the
/// producing loop early. The IU bindings and the expression cache join it
/// with the expression evaluation.
class IUScope {
    public:
    /// The compilation context
    CompilationContext* context;
    /// The pipeline being produced into
    Pipeline* pipeline;
    /// The block that ends the current producing loop early; 0 = none
    uint32_t exitBlock;

    /// Constructor
    IUScope(CompilationContext& context, Pipeline& pipeline, uint32_t exitBlock);
};
//---------------------------------------------------------------------------
/// Hands the current tuple up the pipeline, from translator to translator.
/// This holds the position in the pipeline; IU bindings and expression
/// evaluation join it with the expression translators.
class ConsumerContext {
    public:
    /// The scope, not owned
    IUScope* scope;
    /// The translator holding the context; may be null
    OperatorTranslator* translator;
    /// Entries after the holder in the pipeline's list; 0 designates the source
    uint32_t position;

    /// Constructor; a null or unlisted translator consumes as the pipeline's source
    ConsumerContext(IUScope& scope, OperatorTranslator* translator);
    /// Copy constructor; same scope, translator and position
    ConsumerContext(const ConsumerContext& other);
    ConsumerContext& operator=(const ConsumerContext&) = delete;

    /// Generates the consumption of the current tuple by the next translator up
    void consume();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

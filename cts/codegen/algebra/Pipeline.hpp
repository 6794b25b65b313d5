#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionTranslator;
class OperatorTranslator;
//---------------------------------------------------------------------------
/// A chain of operator translators through which tuples flow without being
/// materialised: the first translator owns the pipeline, the last one is its
/// source. Each pipeline has a per-thread local state whose bytes its
/// translators reserve while they are constructed. This holds the record
/// that the compilation context needs; events, nesting lists, the row of
/// required IUs and the code generation of steps come with the pipeline
/// generation.
class Pipeline {
    public:
    /// The translators; the first is the owner, the last the source
    std::vector<OperatorTranslator*> translators;
    /// The expression translators whose local state lives here
    std::vector<ExpressionTranslator*> expressionTranslators;
    /// Offset of the one-byte produced flag in the global state; 0: none
    uint32_t producedFlagOffset = 0;
    /// Local-state bytes used so far; a root pipeline starts behind its 32-byte morsel area
    uint32_t localStateSize = 32;
    /// 0 serial, 1 parallel
    uint8_t executionMode = 0;
    /// Set when a translator joined through addSource
    uint8_t hasSource = 0;
    /// The local-state slot number assigned by the plan generator
    uint32_t localStateSlot = 0xFFFFFFFF;
    /// The outermost pipeline of a nesting; null when not nested
    Pipeline* root = nullptr;

    /// Constructor; appends owner (even when null) and, with an owner,
    /// registers the pipeline with the owner's compilation context
    Pipeline(OperatorTranslator* owner, uint8_t mode, Pipeline* parent);
    /// Destructor
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    /// Reserves local-state bytes (alignment 0: natural alignment) in the
    /// root's state; "state size exceeded" past 4 GiB
    uint32_t allocateLocalState(uint32_t size, uint32_t alignment);
    /// Appends a translator and merges its execution mode
    Pipeline& addTranslator(OperatorTranslator* translator, uint8_t mode);
    /// addTranslator for the translator producing the tuples
    Pipeline& addSource(OperatorTranslator* translator, uint8_t mode);
    /// Lays out the pipeline's state before code generation
    void prepareState();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

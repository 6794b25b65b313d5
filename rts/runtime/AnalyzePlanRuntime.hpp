#pragma once
//---------------------------------------------------------------------------
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The run-time side of EXPLAIN ANALYZE: merges the tuple counters and
/// pipeline clocks that generated code kept in the query state into the plan
/// JSON prepared at compile time. The compile-time descriptor is a sequence
/// of unsigned 32-bit words followed by the plan text: the operator count n;
/// per operator its text offset and counter slot (0: no counter); the slot of
/// the query's start clock; the pipeline count; per pipeline its start and
/// stop clock slots, a parallel flag, its operator count k and k operator
/// ids; the keep-JSON flag; the text length; the text. Slots are byte
/// offsets into the state. The descriptor is trusted, not checked.
struct AnalyzePlanRuntime {
    /// Renders an analysed plan JSON as the text EXPLAIN ANALYZE shows
    using Renderer = std::string (*)(std::string_view json);

    /// Installs the renderer of the statements layer (null removes it) and
    /// returns the one it replaces
    static Renderer setRenderer(Renderer renderer);
    /// The merged JSON text; keepJson receives the descriptor's flag
    static std::string mergeJson(const void* state, const void* descriptor, bool& keepJson);
    /// The merged JSON, or its rendering when the descriptor does not keep
    /// the JSON. Without an installed renderer the rendering raises 0A000.
    static std::string build(const void* state, const void* descriptor);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The run-time functions of the json type. For now only what the planner
/// needs: the element count of an array text.
struct JSONRuntime {
    /// Counts the elements of a JSON array text. Returns false, with the count
    /// in *count, when the text after leading whitespace is one well-formed
    /// JSON array ("[]" gives 0), optionally followed by whitespace; returns
    /// true (failure) for an empty text, another JSON value or malformed text.
    /// The text is not released.
    static bool arrayLength(RuntimeString text, uint64_t* count);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CollationKeyIterator;
struct ResolvedCollation;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The collation-aware text comparisons and hashing: they compare and hash
/// the collation elements of the texts instead of their bytes. Generated
/// code reaches them under the keys of the text runtime
/// ("talvo::TextRuntime::compareCollate" and so on). Each releases the
/// bytes of temporary arguments before it returns, and keeps its element
/// buffers on the stack.
struct TextCollation {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Are a and b equal under the collation?
    static bool compareEqCollate(RuntimeString a, RuntimeString b, const ResolvedCollation* collation);
    /// -1, 0 or 1 under the collation: primary weights first, then
    /// secondary (from the end for a backwards-secondary locale), then
    /// tertiary, as far as the mask keeps them
    static int32_t compareCollate(RuntimeString a, RuntimeString b, const ResolvedCollation* collation);
    /// The seeded hash of the collation elements; texts equal under the
    /// collation hash equally
    static uint64_t hashCollate(RuntimeString value, uint64_t seed, const ResolvedCollation* collation);
    /// Do the prefix's collation elements begin the text's? No character
    /// boundary is required after them.
    static bool startsWithCollate(RuntimeString text, RuntimeString prefix, const ResolvedCollation* collation);
    /// Does text match the LIKE pattern under the collation? Literal runs
    /// match by their collation elements and must end on a character
    /// boundary; '_' takes one character (an element with primary weight
    /// and the elements without one after it), '%' any characters. The
    /// escape is as for TextRuntime::like ("invalid escape string", 22019);
    /// a segment between '%'s of more than 1024 entries raises "limit
    /// pattern too long" (54000). Without a locale the bytes are matched by
    /// TextRuntime::like.
    static bool likeWithCollate(RuntimeString text, RuntimeString pattern, RuntimeString escape, const ResolvedCollation* collation);
    /// Finds the leftmost match of a LIKE segment [segment, segmentEnd)
    /// (no unescaped '%'; escape -1 for none) in the text's elements from
    /// where text stands, on character boundaries; pattern is the
    /// iterator that turns the segment's literal runs into elements. A
    /// final segment must also end the text; textAtStart tells that text
    /// stands at its first element, the one place where a segment that
    /// begins with a continuation element can match. On a match text moves
    /// behind it. More than 1024 entries raise "limit pattern too long"
    /// (54000).
    static bool findLikeSegmentCollated(CollationKeyIterator& text, CollationKeyIterator& pattern, const char* segment, const char* segmentEnd, int escape, bool final, bool textAtStart);
};
//---------------------------------------------------------------------------
/// The descriptors of TextCollation
struct TextCollation::Descriptors {
    static const RuntimeFunctionDescriptor compareEqCollate;
    static const RuntimeFunctionDescriptor compareCollate;
    static const RuntimeFunctionDescriptor hashCollate;
    static const RuntimeFunctionDescriptor startsWithCollate;
    static const RuntimeFunctionDescriptor likeWithCollate;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

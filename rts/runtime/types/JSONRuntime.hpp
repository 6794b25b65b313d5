#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The run-time functions of the json type. A json value is its validated
/// text. Apart from input, every function trusts the text to be valid and
/// reads it in place without building a tree. Temporary arguments are
/// released; a result that is a part of an argument is a view with the
/// argument's storage class, or a temporary copy when the argument was
/// temporary. Lookups that find nothing return RuntimeString::nullMarker.
struct JSONRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The most containers that may be open at once in an input text
    static constexpr uint32_t maxDepth = 1024;

    /// The text, unchanged, when it is empty or one JSON value with
    /// whitespace around it. Invalid text raises "invalid input syntax for
    /// type json" (22P02), or with an error flag sets it, releases a
    /// temporary text and returns the empty string. More than maxDepth open
    /// containers raise "stack depth limit exceeded" (54001) either way.
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the text
    static void output(OutputTarget* target, TypeWord type, RuntimeString value);
    /// -1, 0 or 1: the shorter text first, texts of equal length bytewise
    static int32_t compare(RuntimeString a, RuntimeString b);
    /// The element at index (from 0) of an array, without surrounding
    /// whitespace; the null marker for a negative index, a missing element or
    /// a value that is no array
    static RuntimeString lookupInArray(RuntimeString value, int32_t index);
    /// The value of the last member of an object whose decoded key equals
    /// key; the null marker when none matches or the value is no object
    static RuntimeString lookupInObject(RuntimeString value, RuntimeString key);
    /// Counts the elements of a JSON array text. Returns false, with the count
    /// in *count, when the text after leading whitespace is one well-formed
    /// JSON array ("[]" gives 0), optionally followed by whitespace; returns
    /// true (SQL NULL) for an empty text, another JSON value or malformed
    /// text. Nesting depth is not limited.
    static bool arrayLength(RuntimeString value, uint64_t* count);
    /// The content of a JSON string with its escapes decoded; the null marker
    /// for JSON null (SQL NULL); any other value unchanged. The escape
    /// \u0000 raises "invalid escape sequence" (22P02).
    static RuntimeString extractText(RuntimeString value);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of JSONRuntime that generated code calls
struct JSONRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor lookupInArray;
    static const RuntimeFunctionDescriptor lookupInObject;
    static const RuntimeFunctionDescriptor extractText;
    static const RuntimeFunctionDescriptor arrayLength;
};
//---------------------------------------------------------------------------
/// Iterates over the elements of a json array for the table function that
/// expands it into rows. It lives in the state of generated code and must
/// not move between init and destroy. Elements are views of the array's
/// text, valid until destroy.
struct JSONArrayScanner {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The array's text, owned from init to destroy when temporary
    RuntimeString text;
    /// The start of the next element
    const char* cursor;
    /// Are the elements exhausted?
    bool done;

    /// Starts on a value; a value that is no array has no elements
    static void init(JSONArrayScanner* scanner, RuntimeString value);
    /// Writes the next element to *element and returns false; returns true
    /// when there is none
    static bool getNextElement(JSONArrayScanner* scanner, RuntimeString* element);
    /// Releases a temporary text
    static void destroy(JSONArrayScanner* scanner);
};
static_assert(sizeof(JSONArrayScanner) == 32 && alignof(JSONArrayScanner) == 8);
//---------------------------------------------------------------------------
/// The descriptors of the functions of JSONArrayScanner
struct JSONArrayScanner::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor getNextElement;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
class Value;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Run-time functions of the array types. An array value is a string of
/// packed little-endian fields: u32 ndims, u32 dims[ndims], i32
/// lbounds[ndims], one slot per element in row-major order, a null bitmap of
/// (total + 7) / 8 bytes (bit i mod 8 of byte i / 8) and, for string element
/// types, the element bytes back to back with the slots holding u32 end
/// offsets into them. Fixed-width slots hold the register bytes of the
/// element. A length-0 value, ndims 0 or any dimension of size 0 has no
/// elements. Temporary string arguments are released by every function.
struct ArrayRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The number of dimensions; 0 for an empty array
    static uint32_t ndims(RuntimeString array);
    /// The total element count; 0 when ndims is 0
    static uint32_t cardinality(RuntimeString array);
    /// The size of a dimension (1-based); is-null when it does not exist
    static bool length(RuntimeString array, int32_t dimension, int32_t* out);
    /// The lower bound of a dimension (1-based); is-null when it does not exist
    static bool lowerbound(RuntimeString array, int32_t dimension, int32_t* out);
    /// The upper bound of a dimension (1-based); is-null when it does not exist
    static bool upperbound(RuntimeString array, int32_t dimension, int32_t* out);
    /// The text "[lb:ub]" for each dimension; empty when ndims is 0
    static RuntimeString dims(RuntimeString array);
    /// Reads the element at subscripts (one per dimension; the array is
    /// overwritten as scratch) into a 16-byte slot; is-null of the element,
    /// also for missing elements
    static bool accessArray(RuntimeString array, TypeWord element, int32_t* subscripts, uint32_t count, uint8_t* out);
    /// Reads the element at a zero-based storage position into a 16-byte
    /// slot; is-null of the element, also for missing elements
    static bool accessArrayStringByPosition(RuntimeString array, TypeWord element, uint32_t position, uint8_t* out);

    /// Parses the brace text form, optionally decorated with bounds
    /// ("[0:2]={1,2,3}"). Either the array's or the element's type word may
    /// be passed. Syntax errors raise 22P02, or with a non-null error flag set
    /// it and give the length-0 value; so do the data errors (class 22) of
    /// an element's input.
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// The bytes of the value that input gives, built without the string
    /// pool, for conversions outside a transaction
    static std::string inputBytes(std::string_view text, TypeWord type, bool* error);
    /// Writes the brace text form; elements that would not read back as
    /// themselves are double-quoted with '"' and '\' escaped
    static void output(OutputTarget* target, TypeWord type, RuntimeString array);

    /// The array with the element (a 16-byte slot; a string is moved out and
    /// the slot cleared) added last; arrays of more than one dimension raise
    /// 2202E
    static RuntimeString appendElement(RuntimeString array, bool isNull, TypeWord element, uint8_t* slot);
    /// The array with the element added first; as appendElement
    static RuntimeString prependElement(RuntimeString array, bool isNull, TypeWord element, uint8_t* slot);
    /// b joined as the last sub-array of a
    static RuntimeString appendArray(RuntimeString a, RuntimeString b, TypeWord element);
    /// a joined as the first sub-array of b
    static RuntimeString prependArray(RuntimeString a, RuntimeString b, TypeWord element);
    /// a || b of arrays with the same number of dimensions
    static RuntimeString concatArrays(RuntimeString a, RuntimeString b, TypeWord element);
    /// a || b, choosing the join by the numbers of dimensions
    static RuntimeString concatSwitch(RuntimeString a, RuntimeString b, TypeWord element);
    /// An array of the given sizes and optional lower bounds (int32 arrays)
    /// holding copies of one value; negative sizes raise 54000
    static RuntimeString fill(uint8_t* slot, RuntimeString dims, RuntimeString lbounds, bool isNull, TypeWord element);

    /// The block between lower and upper bounds (a pair per dimension,
    /// clamped to the array in place) with all lower bounds 1; the length-0
    /// value when count is not twice the dimensions or the block is empty
    static RuntimeString slice(RuntimeString array, TypeWord element, int32_t* bounds, uint32_t count);
    /// The array without the last n entries of its first dimension; n
    /// outside 0 ... size raises 22027
    static RuntimeString trim(RuntimeString array, TypeWord element, int32_t n);
    /// A one-dimensional array without the elements equal to the search
    /// value (a 16-byte slot; a string is moved out); more dimensions raise
    /// XX000
    static RuntimeString remove(RuntimeString array, bool searchIsNull, TypeWord element, uint8_t* search);
    /// The array with the elements equal to the search value replaced
    static RuntimeString replace(RuntimeString array, bool searchIsNull, bool replacementIsNull, TypeWord element, uint8_t* search, uint8_t* replacement);
    /// The element texts in storage order between delimiters, NULLs as
    /// nullText, or left out when nullText is the null marker
    static RuntimeString arrayToString(RuntimeString array, RuntimeString delimiter, RuntimeString nullText, TypeWord element);
    /// A one-dimensional text array of the fields between the delimiters;
    /// fields equal to a non-empty nullText are NULL
    static RuntimeString stringToArray(RuntimeString text, RuntimeString delimiter, RuntimeString nullText);
    /// A one-dimensional text array of the characters of text; characters
    /// equal to nullText are NULL
    static RuntimeString charsToArray(RuntimeString text, RuntimeString nullText);

    /// The order of two arrays: elements in storage order (NULL last), then
    /// the numbers and sizes of dimensions; only the sign counts
    static int32_t compare(RuntimeString a, RuntimeString b, TypeWord element);
    /// The string hash of an array from seed, equal for arrays that compare
    /// equal: lower bounds, NULL slots and the zeros and NaNs of doubles
    /// hashed in one form; the null marker as the string hash has it. The
    /// element type is passed by address, as the call shapes allow
    static uint64_t hash(RuntimeString array, uint64_t seed, const TypeWord* element);
    /// Does every element of b occur in a? A NULL in b never does
    static bool contains(RuntimeString a, RuntimeString b, TypeWord element);
    /// Does some non-NULL element of a occur in b?
    static bool overlaps(RuntimeString a, RuntimeString b, TypeWord element);
    /// The subscript of the first element at or behind start that equals
    /// the search value (NULL matching NULL elements); is-null without a
    /// match. More than one dimension raises 0A000
    static bool position(RuntimeString array, bool searchIsNull, TypeWord element, uint8_t* search, int32_t start, int32_t* out);
    /// The int32 array of the subscripts of all matches, as position
    static RuntimeString positions(RuntimeString array, bool searchIsNull, TypeWord element, uint8_t* search);

    /// Appends a u32 byte length and a one-dimensional text array of the
    /// strings to buffer; only a length of 0 for an empty list
    static void appendTextArrayValue(const std::vector<std::string_view>& strings, std::string& buffer);
    /// The length of a one-dimensional text array of count non-NULL elements
    /// of bytes bytes together, without the u32 length; 0 for no elements
    static uint64_t textArrayValueLength(uint64_t count, uint64_t bytes);
    /// Writes that array of count elements to out, element(index) giving the
    /// text of each in order; the caller makes sure out has the length
    template <typename Element>
    static void writeTextArrayValue(char* out, uint32_t count, Element&& element);
};
//---------------------------------------------------------------------------
template <typename Element>
void ArrayRuntime::writeTextArrayValue(char* out, uint32_t count, Element&& element)
// Header (dimensions, count, lower bound), end offsets, a zero bitmap and the bytes
{
    if (!count) return;
    const uint32_t header[3] = {1, count, 1};
    std::memcpy(out, header, sizeof(header));
    char* ends = out + sizeof(header);
    uint64_t bitmapBytes = (uint64_t(count) + 7) / 8;
    std::memset(ends + 4 * uint64_t(count), 0, bitmapBytes);
    char* bytes = ends + 4 * uint64_t(count) + bitmapBytes;
    uint32_t end = 0;
    for (uint32_t index = 0; index < count; ++index) {
        std::string_view text = element(index);
        if (!text.empty()) std::memcpy(bytes + end, text.data(), text.size());
        end += static_cast<uint32_t>(text.size());
        std::memcpy(ends + 4 * uint64_t(index), &end, sizeof(end));
    }
}
//---------------------------------------------------------------------------
/// The descriptors of the functions of ArrayRuntime
struct ArrayRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor accessArray;
    static const RuntimeFunctionDescriptor accessArrayStringByPosition;
    static const RuntimeFunctionDescriptor appendArray;
    static const RuntimeFunctionDescriptor appendElement;
    static const RuntimeFunctionDescriptor arrayToString;
    static const RuntimeFunctionDescriptor cardinality;
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor concatSwitch;
    static const RuntimeFunctionDescriptor contains;
    static const RuntimeFunctionDescriptor dims;
    static const RuntimeFunctionDescriptor hash;
    static const RuntimeFunctionDescriptor fill;
    static const RuntimeFunctionDescriptor length;
    static const RuntimeFunctionDescriptor lowerbound;
    static const RuntimeFunctionDescriptor ndims;
    static const RuntimeFunctionDescriptor overlaps;
    static const RuntimeFunctionDescriptor position;
    static const RuntimeFunctionDescriptor positions;
    static const RuntimeFunctionDescriptor prependArray;
    static const RuntimeFunctionDescriptor prependElement;
    static const RuntimeFunctionDescriptor remove;
    static const RuntimeFunctionDescriptor replace;
    static const RuntimeFunctionDescriptor slice;
    static const RuntimeFunctionDescriptor stringToArray;
    static const RuntimeFunctionDescriptor trim;
    static const RuntimeFunctionDescriptor charsToArray;
    static const RuntimeFunctionDescriptor upperbound;
};
//---------------------------------------------------------------------------
/// Adds elements one after another to the end of an array with the checks
/// and errors of ArrayRuntime::appendElement, but lays the array out only
/// once: folding a long chain of appends stays linear
class ArrayElementAppender {
    /// The array taken apart and its laid-out size
    struct State;
    /// Owned
    std::unique_ptr<State> state;

    public:
    /// Takes the bytes of a non-NULL array apart
    ArrayElementAppender(std::string_view array, TypeWord element);
    /// Destructor
    ~ArrayElementAppender();

    /// Adds a value of the element type; raises what appendElement raises
    /// and then leaves the array unchanged
    void append(const Value& value);
    /// The bytes of the array built so far
    std::string bytes() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

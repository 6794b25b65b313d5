#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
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
    /// it and give the length-0 value; element input errors always raise.
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the brace text form; elements that would not read back as
    /// themselves are double-quoted with '"' and '\' escaped
    static void output(OutputTarget* target, TypeWord type, RuntimeString array);

    /// The array with the element (a 16-byte slot; a string is moved out and
    /// the slot cleared) added last; arrays of more than one dimension raise
    /// 2202E
    static RuntimeString appendElement(RuntimeString array, uint8_t isNull, TypeWord element, uint8_t* slot);
    /// The array with the element added first; as appendElement
    static RuntimeString prependElement(RuntimeString array, uint8_t isNull, TypeWord element, uint8_t* slot);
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
    static RuntimeString fill(uint8_t* slot, RuntimeString dims, RuntimeString lbounds, uint8_t isNull, TypeWord element);

    /// Appends a u32 byte length and a one-dimensional text array of the
    /// strings to buffer; only a length of 0 for an empty list
    static void appendTextArrayValue(const std::vector<std::string_view>& strings, std::string& buffer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

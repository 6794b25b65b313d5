#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <boost/container/small_vector.hpp>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Value;
//---------------------------------------------------------------------------
/// The bound parameter values of a portal or of an EXECUTE, in the form the
/// executing statement receives them: one 16-byte slot per parameter (the
/// value's fixed-size bits or a RuntimeString) followed by one null byte per
/// parameter (1 = null). String slots refer to the bytes of the Values they
/// were set from, which must outlive them.
class ParameterValues {
    public:
    /// How a parameter is stored
    enum Kind : uint32_t {
        /// The value's 16 payload bytes
        Fixed = 0,
        /// A RuntimeString over the value's text
        String = 1
    };
    /// The size of a value slot
    static constexpr uint32_t slotSize = 16;

    /// The kind of every parameter
    boost::container::small_vector<uint32_t, 8> kinds;
    /// slotSize x n value bytes, then n null bytes
    boost::container::small_vector<uint8_t, 64> bytes;

    /// Constructor; no parameters
    ParameterValues() = default;
    /// Constructor; zeroed parameters of the given types
    ParameterValues(const TypeWord* types, uint32_t count);

    /// Stores values[0 .. count()) into the slots and null bytes
    void set(const Value* values);

    /// The number of parameters
    uint32_t count() const { return static_cast<uint32_t>(kinds.size()); }
    /// The slot of parameter i
    const uint8_t* slot(uint32_t i) const { return bytes.data() + slotSize * i; }
    /// Is parameter i null?
    bool isNull(uint32_t i) const { return bytes[slotSize * count() + i] != 0; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

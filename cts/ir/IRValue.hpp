#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
/// A handle of one value of the program that a CodeGen builds: the code
/// generator and the value id. Copied freely, owns nothing; id noValue means
/// that no value is present. The typed handles below have the same layout,
/// their class is the value's static type.
class IRValue {
    public:
    /// The id that names no value
    static constexpr uint32_t noValue = ~uint32_t(0);

    /// The code generator
    CodeGen* codegen = nullptr;
    /// The value id
    uint32_t id = noValue;

    /// Constructor, no value
    constexpr IRValue() = default;
    /// Constructor wrapping an existing value id
    constexpr IRValue(CodeGen* codegen, uint32_t id) : codegen(codegen), id(id) {}

    /// Is a value present?
    bool isPresent() const { return id != noValue; }
};
//---------------------------------------------------------------------------
/// A pointer value
class IRPtr : public IRValue {
    public:
    using IRValue::IRValue;
};
//---------------------------------------------------------------------------
/// A 16-byte value (string values and other wide SQL values)
class IRData128 : public IRValue {
    public:
    using IRValue::IRValue;
};
//---------------------------------------------------------------------------
/// An unsigned 32-bit integer value
class IRUInt32 : public IRValue {
    public:
    using IRValue::IRValue;
};
//---------------------------------------------------------------------------
/// An unsigned 64-bit integer value
class IRUInt64 : public IRValue {
    public:
    using IRValue::IRValue;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

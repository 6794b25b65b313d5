#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include <cstdint>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class IRInt64;
class IRUInt32;
class IRUInt64;
class IRVariable;
class IRTypedPtr;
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
/// A truth value
class IRBool : public IRValue {
    public:
    using IRValue::IRValue;
    /// The constant true or false
    IRBool(CodeGen& codegen, bool value);

    /// 0 when not a constant, 1 for the constant true, 2 for the constant false
    uint32_t constantValue() const;
    /// The operand when the value is a "not" record
    std::optional<IRBool> notOperand() const;
    /// whenTrue or whenFalse by the condition; a constant condition needs no record
    uint32_t select(uint32_t whenTrue, uint32_t whenFalse) const;
    /// The address of slot a or b by the condition, typed as a pointer to a's type
    IRTypedPtr select(const IRVariable& a, const IRVariable& b) const;

    /// Negation
    IRBool operator!() const;
    /// Comparisons; false is less than true
    IRBool operator==(IRBool rhs) const;
    IRBool operator!=(IRBool rhs) const;
    IRBool operator<(IRBool rhs) const;
    IRBool operator<=(IRBool rhs) const;
    IRBool operator>(IRBool rhs) const;
    IRBool operator>=(IRBool rhs) const;

    /// The conjunction; an absent side gives the other side
    IRBool andIfPresent(IRBool other) const;
    /// The disjunction; an absent side gives the other side
    IRBool orIfPresent(IRBool other) const;
    /// The disjunction of two values that may be absent
    static IRBool orIfPresentPair(IRBool a, IRBool b) { return a.orIfPresent(b); }
};
//---------------------------------------------------------------------------
/// A 64-bit floating-point value
class IRDouble : public IRValue {
    public:
    using IRValue::IRValue;
    /// A constant
    IRDouble(CodeGen& codegen, double value);

    /// "sitofp" of an integer read as signed
    static IRDouble fromInt(IRValue integer);

    /// Ordered comparisons
    IRBool operator==(IRDouble rhs) const;
    IRBool operator!=(IRDouble rhs) const;
    IRBool operator<(IRDouble rhs) const;
    IRBool operator<=(IRDouble rhs) const;
    IRBool operator>(IRDouble rhs) const;
    IRBool operator>=(IRDouble rhs) const;
    /// Less than, or unordered
    IRBool lessOrUnordered(IRDouble rhs) const;
    /// Less or equal, or unordered
    IRBool lessOrEqualOrUnordered(IRDouble rhs) const;

    /// 0.0 minus the value
    IRDouble operator-() const;
    /// Arithmetic; the remainder is fmod
    IRDouble operator+(IRDouble rhs) const;
    IRDouble operator-(IRDouble rhs) const;
    IRDouble operator*(IRDouble rhs) const;
    IRDouble operator/(IRDouble rhs) const;
    IRDouble operator%(IRDouble rhs) const;
    /// Power
    IRDouble pow(IRDouble rhs) const;

    /// True when the value is NaN, below low or above high
    IRBool outOfRange(double low, double high) const;
    /// Leaves to the function's "overflow" trap when outOfRange(low, high)
    void checkRange(double low, double high) const;
};
//---------------------------------------------------------------------------
/// A 16-byte value (string values and other wide SQL values)
class IRData128 : public IRValue {
    public:
    using IRValue::IRValue;
    /// A constant
    IRData128(CodeGen& codegen, uint64_t low, uint64_t high);

    /// The value of two halves
    static IRData128 build(IRUInt64 low, IRUInt64 high);
    /// Half 0 (low) or 1 (high)
    IRUInt64 extract(uint32_t half) const;
};
//---------------------------------------------------------------------------
/// A pointer. Every memory access names the accessed type; the first index
/// steps over the pointer, further indices step into the type.
class IRPtr : public IRValue {
    public:
    using IRValue::IRValue;
    /// The null pointer
    explicit IRPtr(CodeGen& codegen);
    /// A fixed address of the running process
    IRPtr(CodeGen& codegen, const void* address);

    /// "inttoptr"
    static IRPtr fromUInt64(IRUInt64 address);

    /// The address of element index of type t; index 0 gives the pointer
    IRPtr elementAt(int32_t index, const IRType& t) const;
    /// The address of element index (an integer value of any width)
    IRPtr elementAtValue(IRValue index, const IRType& t) const;
    /// The address of element index, zero-extended
    IRPtr elementAtUnsigned(IRUInt32 index, const IRType& t) const;
    /// Loads element index
    uint32_t loadAt(int32_t index, const IRType& t) const;
    uint32_t loadAtValue(IRValue index, const IRType& t) const;
    uint32_t loadAtUnsigned(IRUInt32 index, const IRType& t) const;
    /// Stores element index
    void storeAt(int32_t index, const IRType& t, IRValue value) const;
    void storeAtValue(IRValue index, const IRType& t, IRValue value) const;
    void storeAtUnsigned(IRUInt32 index, const IRType& t, IRValue value) const;

    /// Loads the pointee
    uint32_t load(const IRType& t) const;
    /// Loads the pointee atomically
    uint32_t atomicLoad(const IRType& t) const;
    /// Stores the pointee
    void store(const IRType& t, IRValue value) const;
    /// Stores the pointee atomically
    void atomicStore(const IRType& t, IRValue value) const;
    /// Atomic add; the previous contents
    uint32_t atomicAdd(const IRType& t, IRValue value) const;
    /// Atomic exchange; the previous contents
    uint32_t atomicExchange(const IRType& t, IRValue value) const;
    /// Atomic unsigned maximum; the previous contents
    uint32_t atomicMax(const IRType& t, IRValue value) const;
    /// Atomic compare-and-exchange; the success flag, the previous contents in previous
    uint32_t atomicCompareExchange(const IRType& t, IRValue expected, IRValue desired, uint32_t& previous) const;

    /// The address of a member of the struct or object t
    IRPtr memberAt(int32_t member, const IRType& t) const;
    /// The address of the first element of an array member of t
    IRPtr memberElementAt(int32_t member, const IRType& t) const;
    /// Loads a member of t
    uint32_t loadMember(int32_t member, const IRType& t) const;
    /// Stores a member of t
    void storeMember(int32_t member, const IRType& t, IRValue value) const;

    /// The number of elements of type t from other to this
    IRInt64 distance(IRPtr other, const IRType& t) const;

    /// Address comparisons (unsigned)
    IRBool operator==(IRPtr rhs) const;
    IRBool operator!=(IRPtr rhs) const;
    IRBool operator<(IRPtr rhs) const;
    IRBool operator<=(IRPtr rhs) const;
    /// Is it the null pointer?
    IRBool isNull() const;
    /// Is it not the null pointer?
    IRBool isNotNull() const;
};
//---------------------------------------------------------------------------
/// A pointer that carries the type it points to
class IRTypedPtr : public IRValue {
    public:
    /// The type of the pointer
    IRType type;

    /// Constructor, empty
    IRTypedPtr() = default;
    /// Constructor
    IRTypedPtr(CodeGen* codegen, uint32_t id, IRType type) : IRValue(codegen, id), type(std::move(type)) {}

    /// The untyped pointer
    IRPtr pointer() const { return IRPtr(codegen, id); }
};
//---------------------------------------------------------------------------
/// A pointer plus a compile-time byte offset, as used for the fields of a row
class IRBytePtr : public IRValue {
    public:
    /// The byte offset
    int32_t offset = 0;

    /// Constructor, empty
    IRBytePtr() = default;
    /// Constructor
    IRBytePtr(CodeGen* codegen, uint32_t id, int32_t offset) : IRValue(codegen, id), offset(offset) {}

    /// Loads the t at base + own offset + offset
    uint32_t load(int32_t offset, const IRType& t) const;
    /// Stores the t at base + own offset + offset
    void store(int32_t offset, const IRType& t, IRValue value) const;
};
//---------------------------------------------------------------------------
/// A slot in the current function's frame. Move-only; when destroyed, the
/// slot goes to the temporary pool of the CodeGen's current FunctionBuilder,
/// which must be the builder of the slot's function.
class IRVariable : public IRValue {
    public:
    /// The type of the slot's contents
    IRType type;

    private:
    /// Constructor from the parts
    IRVariable(CodeGen* codegen, uint32_t id, IRType type) : IRValue(codegen, id), type(std::move(type)) {}
    /// Returns the slot to the pool, if any
    void release();

    public:
    /// A new slot named name
    IRVariable(CodeGen& codegen, const IRType& t, const char* name);
    /// Move constructor; the other is left without slot
    IRVariable(IRVariable&& other) noexcept : IRValue(other.codegen, other.id), type(std::move(other.type)) { other.id = noValue; }
    /// Move assignment; returns the own slot to the pool first
    IRVariable& operator=(IRVariable&& other) noexcept;
    IRVariable(const IRVariable&) = delete;
    IRVariable& operator=(const IRVariable&) = delete;
    /// Destructor; returns the slot to the pool
    ~IRVariable() { release(); }

    /// A slot for t from the pool, or a new slot "temp"
    static IRVariable temp(CodeGen& codegen, const IRType& t);
    /// The slot address
    IRPtr pointer() const { return IRPtr(codegen, id); }
    /// Loads the contents
    uint32_t load() const { return pointer().load(type); }
    /// Stores the contents
    void store(IRValue value) const { pointer().store(type, value); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
//---------------------------------------------------------------------------

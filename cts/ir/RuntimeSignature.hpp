#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Names the IR object type of a run-time class that generated code holds
/// pointers to. Specialised next to the class's declaration (top-level
/// classes of the run-time folders in rts/runtime/RuntimeTypes.hpp) by
/// TALVO_RUNTIME_OBJECT_TYPE; a pointer to any other class is untyped (int8*).
template <typename T>
struct RuntimeObjectType {
    /// Not a declared run-time class
    static constexpr bool declared = false;
};
//---------------------------------------------------------------------------
/// Makes Class a declared run-time class whose IR type getter returns;
/// pointers to it then appear as pointers to that type in signatures and
/// member lists. Place it next to the class (namespace talvo).
#define TALVO_RUNTIME_OBJECT_TYPE(Class, getter) \
    template <> \
    struct RuntimeObjectType<Class> { \
        static constexpr bool declared = true; \
        static const IRType& get() { return getter(); } \
    }
//---------------------------------------------------------------------------
/// How one C++ type travels between generated code and a run-time function
/// under the System V AMD64 calling convention
enum class RuntimeSlotKind : uint8_t {
    /// No value (results only)
    Void,
    /// bool: zero-extended by the caller
    Bool,
    /// An 8-bit integer
    Int8,
    /// A 16-bit integer
    Int16,
    /// A 32-bit integer
    Int32,
    /// A 64-bit integer
    Int64,
    /// A 16-byte value in two integer registers
    Data128,
    /// A double in a vector register
    Double,
    /// Any pointer
    Pointer
};
static_assert(static_cast<uint32_t>(RuntimeSlotKind::Data128) == static_cast<uint32_t>(IRTypeKind::Data128) && static_cast<uint32_t>(RuntimeSlotKind::Double) == static_cast<uint32_t>(IRTypeKind::Double), "the scalar slot kinds are the IR's scalar kinds");
//---------------------------------------------------------------------------
namespace runtimesignature {
//---------------------------------------------------------------------------
/// Is T a declared run-time class?
template <typename T>
inline constexpr bool isDeclaredObject = RuntimeObjectType<std::remove_cv_t<T>>::declared;
//---------------------------------------------------------------------------
/// Is T a 16-byte value that generated code passes as data128: a 128-bit
/// integer, or a complete, trivially copyable 16-byte record of integer
/// words (such as RuntimeString), which the convention passes in two
/// integer registers and returns in RAX:RDX (a record of doubles would
/// travel in vector registers; run-time functions take none)
template <typename T, typename = void>
struct IsSixteenByteRecord : std::false_type {};
template <typename T>
struct IsSixteenByteRecord<T, std::enable_if_t<(sizeof(T) > 0)>> : std::bool_constant<sizeof(T) == 16 && alignof(T) <= 16 && std::is_trivially_copyable_v<T>> {};
template <typename T>
inline constexpr bool isData128 = std::is_same_v<std::remove_cv_t<T>, __int128> || std::is_same_v<std::remove_cv_t<T>, unsigned __int128> ||
                                  std::conjunction_v<std::is_class<T>, std::negation<std::bool_constant<isDeclaredObject<T>>>, IsSixteenByteRecord<T>>;
//---------------------------------------------------------------------------
/// The slot kind of a parameter or result type
template <typename T>
constexpr RuntimeSlotKind slotKind() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U>) {
        return RuntimeSlotKind::Void;
    } else if constexpr (std::is_same_v<U, bool>) {
        return RuntimeSlotKind::Bool;
    } else if constexpr (std::is_enum_v<U>) {
        return slotKind<std::underlying_type_t<U>>();
    } else if constexpr (std::is_integral_v<U>) {
        if constexpr (sizeof(U) == 1) return RuntimeSlotKind::Int8;
        if constexpr (sizeof(U) == 2) return RuntimeSlotKind::Int16;
        if constexpr (sizeof(U) == 4) return RuntimeSlotKind::Int32;
        if constexpr (sizeof(U) == 8) return RuntimeSlotKind::Int64;
        if constexpr (sizeof(U) == 16) return RuntimeSlotKind::Data128;
    } else if constexpr (std::is_same_v<U, double>) {
        return RuntimeSlotKind::Double;
    } else if constexpr (std::is_pointer_v<U>) {
        return RuntimeSlotKind::Pointer;
    } else {
        static_assert(!isDeclaredObject<U>, "run-time objects are passed by pointer");
        static_assert(isData128<U>, "a value passed by value must be an integer, a double, a pointer or a 16-byte trivially copyable record");
        return RuntimeSlotKind::Data128;
    }
}
//---------------------------------------------------------------------------
/// Is T a signed integer (after enums are replaced by their underlying type)?
template <typename T>
constexpr bool isSignedInteger() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_enum_v<U>) return isSignedInteger<std::underlying_type_t<U>>();
    else return std::is_signed_v<U>;
}
//---------------------------------------------------------------------------
/// The attribute letters of a signature, result first, zero-terminated: a
/// blank for the result and for every slot without an attribute, "z" for a
/// bool or an unsigned 8- or 16-bit integer, "s" for a signed one, "d" for a
/// 16-byte value that still gets two of the six integer argument registers,
/// "i" for one that goes to memory
template <typename Result, typename... Parameters>
constexpr std::array<char, sizeof...(Parameters) + 2> deriveLetters() {
    std::array<char, sizeof...(Parameters) + 2> letters{};
    constexpr RuntimeSlotKind kinds[] = {RuntimeSlotKind::Void, slotKind<Parameters>()...};
    constexpr bool signedness[] = {false, isSignedInteger<Parameters>()...};
    letters[0] = ' ';
    unsigned registersLeft = 6;
    for (std::size_t index = 1; index <= sizeof...(Parameters); ++index) {
        char letter = ' ';
        switch (kinds[index]) {
            case RuntimeSlotKind::Bool:
                letter = 'z';
                if (registersLeft) --registersLeft;
                break;
            case RuntimeSlotKind::Int8:
            case RuntimeSlotKind::Int16:
                letter = signedness[index] ? 's' : 'z';
                if (registersLeft) --registersLeft;
                break;
            case RuntimeSlotKind::Data128:
                if (registersLeft >= 2) {
                    letter = 'd';
                    registersLeft -= 2;
                } else {
                    letter = 'i';
                }
                break;
            case RuntimeSlotKind::Double:
            case RuntimeSlotKind::Void: break;
            default:
                if (registersLeft) --registersLeft;
                break;
        }
        letters[index] = letter;
    }
    letters[sizeof...(Parameters) + 1] = 0;
    return letters;
}
//---------------------------------------------------------------------------
template <typename T>
IRType pointeeType();
//---------------------------------------------------------------------------
/// The IR type of a parameter or result type: the scalar kinds by size,
/// data128 for 16-byte values, pointers by their pointee
template <typename T>
IRType slotType() {
    using U = std::remove_cv_t<T>;
    constexpr RuntimeSlotKind kind = slotKind<U>();
    if constexpr (kind == RuntimeSlotKind::Pointer) return pointeeType<std::remove_pointer_t<U>>().pointerTo();
    else return IRType(static_cast<IRTypeKind>(kind));
}
//---------------------------------------------------------------------------
/// The IR type that a pointer to T points to: bool, int32, int64, data128 or
/// a declared run-time class; a pointer for a pointer to a pointer; int8 for
/// everything else (bytes, rows, untyped state)
template <typename T>
IRType pointeeType() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_pointer_v<U>) {
        return slotType<U>();
    } else if constexpr (std::is_void_v<U> || std::is_function_v<U>) {
        return IRType(IRTypeKind::Int8);
    } else if constexpr (isDeclaredObject<U>) {
        return RuntimeObjectType<U>::get();
    } else if constexpr (std::is_same_v<U, bool>) {
        return IRType(IRTypeKind::Bool);
    } else if constexpr (std::is_integral_v<U>) {
        if constexpr (sizeof(U) == 4) return IRType(IRTypeKind::Int32);
        else if constexpr (sizeof(U) == 8) return IRType(IRTypeKind::Int64);
        else if constexpr (sizeof(U) == 16) return IRType(IRTypeKind::Data128);
        else return IRType(IRTypeKind::Int8);
    } else if constexpr (isData128<U>) {
        return IRType(IRTypeKind::Data128);
    } else {
        return IRType(IRTypeKind::Int8);
    }
}
//---------------------------------------------------------------------------
/// The IR type of a field of C++ type T
template <typename T>
struct FieldType {
    /// As a parameter, except for run-time objects embedded by value
    static IRType get() {
        if constexpr (isDeclaredObject<T>) return RuntimeObjectType<std::remove_cv_t<T>>::get();
        else return slotType<T>();
    }
};
template <typename T, std::size_t N>
struct FieldType<T[N]> {
    /// An array of the element's type
    static IRType get() { return IRType::makeArray(FieldType<T>::get(), static_cast<uint32_t>(N)); }
};
template <typename T>
struct FieldType<std::atomic<T>> {
    /// An atomic field is read as its value
    static_assert(sizeof(std::atomic<T>) == sizeof(T));
    static IRType get() { return FieldType<T>::get(); }
};
template <typename T>
struct FieldType<const T> : FieldType<T> {};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The IR form of a C++ function type: result and parameter types and the
/// attribute letters of the calling convention
template <typename Function>
struct RuntimeSignature;
//---------------------------------------------------------------------------
template <typename Result, typename... Parameters>
struct RuntimeSignature<Result(Parameters...)> {
    /// The attribute letters, result first, zero-terminated
    static constexpr std::array<char, sizeof...(Parameters) + 2> letters = runtimesignature::deriveLetters<Result, Parameters...>();
    /// The IR types, result first
    static std::vector<IRType> irTypes() { return {runtimesignature::slotType<Result>(), runtimesignature::slotType<Parameters>()...}; }
};
//---------------------------------------------------------------------------
template <typename Result, typename... Parameters>
struct RuntimeSignature<Result(Parameters...) noexcept> : RuntimeSignature<Result(Parameters...)> {};
//---------------------------------------------------------------------------
/// The IR type of a field of a run-time class, as its member list shows it
template <typename T>
IRType irTypeOfField() {
    return runtimesignature::FieldType<T>::get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Executes VM bytecode by direct threading: a handler ends by jumping straight to the handler of
 * the next instruction, with no central loop. Operands are byte offsets into a register area that
 * belongs to one invocation, while code and constant data come from the shared program. Control
 * enters from native code through signature-specific stubs or the resume entry, which pack their
 * arguments without padding and hand them to the interpreter loop, which copies them into
 * registers before the first instruction runs. It leaves through native calls, whose C signature
 * is derived at compile time from the opcode name, or through a nested run of another VM function.
 * The opcode list drives both the label table and a compile-time check of its order against the
 * opcode enum.
 */
#include "cts/backend/Backend.hpp"
#include "cts/backend/vm/VMDataRecords.hpp"
#include "cts/backend/vm/VMProgram.hpp"
#include "cts/backend/vm/VMShapes.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <type_traits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A 16-byte value as native calls pass it: two 64-bit words, low first
struct Data128 {
    /// The low word
    uint64_t low;
    /// The high word
    uint64_t high;
};
// The 128-bit loads, stores, copies and selects move sizeof(Data128) bytes, so padding in the
// struct would make them touch bytes beyond the value.
static_assert(sizeof(Data128) == 16);
//---------------------------------------------------------------------------
/// Register areas up to this size live on the native stack
constexpr uint32_t maxStackRegisterSize = 2048;
//---------------------------------------------------------------------------
template <typename T>
inline T readAt(const void* address)
// Reads a value at any alignment
{
    // Going through memcpy avoids the undefined behaviour of dereferencing a misaligned or
    // differently typed pointer. Packed argument blocks and data records give no alignment
    // guarantee, so registers and tables are read this way. T must be trivially copyable.
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
template <typename T>
inline void writeAt(void* address, T value)
// Writes a value at any alignment
{
    // Writes exactly sizeof(T) bytes. A narrow result therefore leaves the remaining bytes of a
    // wider register as they were.
    memcpy(address, &value, sizeof(T));
}
//---------------------------------------------------------------------------
template <typename T>
inline T loadMemory(uint64_t address)
// A plain load from memory
{
    // The access is neither atomic nor ordered against other threads; loadAtomic is the variant
    // for shared data. The address may be misaligned.
    return readAt<T>(reinterpret_cast<const void*>(address));
}
//---------------------------------------------------------------------------
template <typename T>
inline void storeMemory(uint64_t address, T value)
// A plain store to memory
{
    writeAt<T>(reinterpret_cast<void*>(address), value);
}
//---------------------------------------------------------------------------
template <typename T>
inline T loadAtomic(uint64_t address)
// A single load of the full width
{
    // Unlike loadMemory, this needs an address aligned to T, because the builtin works on a real T
    // pointer and relies on the alignment for a single untorn access.
    return __atomic_load_n(reinterpret_cast<T*>(address), __ATOMIC_SEQ_CST);
}
//---------------------------------------------------------------------------
template <typename T>
inline void storeAtomic(uint64_t address, T value)
// A sequentially consistent store (an exchange on x86-64)
{
    // The same alignment rule as in loadAtomic applies here.
    __atomic_store_n(reinterpret_cast<T*>(address), value, __ATOMIC_SEQ_CST);
}
//---------------------------------------------------------------------------
/// The type in which arithmetic of T wraps without promotion to int
template <typename T>
using Wide = std::conditional_t<(sizeof(T) < 4), uint32_t, T>;
/// The signed view of an unsigned width type
template <typename T>
using Signed = std::make_signed_t<T>;
/// The unsigned view (the registers' own)
template <typename T>
using Unsigned = T;
/// The width of T in bits
template <typename T>
constexpr unsigned bitsOf = 8 * sizeof(T);
//---------------------------------------------------------------------------
template <typename T>
inline T signedDivide(T x, T y)
// Quotient toward zero; the most negative value divided by -1 wraps to itself
{
    // The divisor -1 is taken out first because the most negative value divided by -1 overflows,
    // which is undefined in C++ and faults in the x86 divide instruction. Negating in the unsigned
    // wide type wraps instead: for 32 bits, 0 - 0x80000000 is 0x80000000 again.
    if (static_cast<Signed<T>>(y) == -1) return static_cast<T>(Wide<T>(0) - Wide<T>(x));
    // The divisor must not be zero. Both operands are viewed as signed, so the 8-bit patterns 0xF9
    // and 0x02 divide as -7 / 2 and give -3.
    return static_cast<T>(static_cast<Signed<T>>(x) / static_cast<Signed<T>>(y));
}
//---------------------------------------------------------------------------
template <typename T>
inline T signedRemainder(T x, T y)
// Remainder with the dividend's sign; 0 for the divisor -1
{
    // The x86 divide instruction computes quotient and remainder together, so the most negative
    // value would fault here too, although the remainder is simply 0. As in signedDivide, the
    // divisor must not be zero.
    if (static_cast<Signed<T>>(y) == -1) return 0;
    return static_cast<T>(static_cast<Signed<T>>(x) % static_cast<Signed<T>>(y));
}
//---------------------------------------------------------------------------
/// The shift count mask: modulo 32 up to 32 bits, modulo 64 for 64 bits
template <typename T>
constexpr uint32_t shiftMask = (sizeof(T) == 8) ? 63 : 31;
//---------------------------------------------------------------------------
template <typename T>
inline T shiftLeft(T x, T count)
// Shift of the zero-extended value, truncated to the width
{
    // The count is masked to 31 even for 8 and 16 bits, so counts from the width up to 31 shift
    // everything out, while 32 counts as 0. For 8 bits, 0x81 shifted by 1 is 0x102, truncated to
    // 0x02; shifted by 9 it gives 0. The mask also keeps the C++ shift defined, since its count
    // must stay below the width of the wide type.
    return static_cast<T>(Wide<T>(x) << (static_cast<uint32_t>(count) & shiftMask<T>));
}
//---------------------------------------------------------------------------
template <typename T>
inline T shiftRightLogical(T x, T count)
// Shift of the zero-extended value
{
    // The value is zero-extended, so 8-bit 0x80 shifted by 3 gives 0x10, and by 9 gives 0.
    return static_cast<T>(Wide<T>(x) >> (static_cast<uint32_t>(count) & shiftMask<T>));
}
//---------------------------------------------------------------------------
template <typename T>
inline T shiftRightArithmetic(T x, T count)
// Shift of the sign-extended value, truncated to the width
{
    // The inner cast to the signed narrow type has to come before the widening, or the sign bit
    // would be lost. For 8 bits, 0x80 is -128 and shifted by 3 gives -16, stored as 0xF0; counts
    // from 8 to 31 leave only copies of the sign.
    return static_cast<T>(static_cast<Signed<Wide<T>>>(static_cast<Signed<T>>(x)) >> (static_cast<uint32_t>(count) & shiftMask<T>));
}
//---------------------------------------------------------------------------
template <typename T>
inline T rotateLeft(T x, T count)
// Rotation by the count modulo the width
{
    // Rotation reduces the count by the operand width, not by 32 as the shifts do: for 8 bits, a
    // count of 9 rotates by 1 and turns 0x81 into 0x03.
    return std::rotl(x, static_cast<int>(count % bitsOf<T>));
}
//---------------------------------------------------------------------------
template <typename T>
inline T rotateRight(T x, T count)
// Rotation by the count modulo the width
{
    // The count is reduced first, so it stays small enough for the int parameter of std::rotr. For
    // 8 bits, 0x81 rotated by 9 or by 1 becomes 0xC0.
    return std::rotr(x, static_cast<int>(count % bitsOf<T>));
}
//---------------------------------------------------------------------------
template <typename T>
inline uint8_t testBit(T x, T bit)
// Bit (bit mod 32) of the value sign-extended to 32 bits, or (bit mod 64) at
// 64 bits; below the width this is the plain bit
{
    // The sign extension only matters for narrow types and bit numbers from the width upward. For
    // 8-bit 0x80 the extended value is 0xFFFFFF80: bit 12 reads as 1, bit 3 as 0, and bit 40 is
    // taken modulo 32 and reads bit 8, which is 1.
    auto extended = static_cast<Unsigned<Wide<T>>>(static_cast<Signed<Wide<T>>>(static_cast<Signed<T>>(x)));
    return static_cast<uint8_t>((extended >> (static_cast<uint32_t>(bit) & shiftMask<T>)) & 1);
}
//---------------------------------------------------------------------------
template <typename T, int adjust>
inline T magicDivide(T x, Signed<T> multiplier, uint32_t shift)
// Signed division through the high half of the product with a multiplier,
// an optional correction by the dividend and an arithmetic shift
{
    using S = Signed<T>;
    // Holds the upper half of the signed double-width product, that is x * multiplier / 2^width
    // rounded down.
    T high;
    if constexpr (sizeof(T) == 8) {
        // The 128-bit product is needed because a 64-bit one would drop exactly the half that is
        // wanted. The cast to unsigned before the shift only extracts bits; the sign is still
        // contained in the upper word.
        high = static_cast<T>(static_cast<unsigned __int128>(static_cast<__int128>(static_cast<S>(x)) * multiplier) >> 64);
    } else {
        // Up to 32 bits the full product fits in 64 bits. For a 32-bit division by 3 with
        // multiplier 0x55555556 and shift 0, x = 100 gives the high half 33.
        high = static_cast<T>(static_cast<uint64_t>(static_cast<int64_t>(static_cast<S>(x)) * multiplier) >> bitsOf<T>);
    }
    // Needed when the intended multiplier is too large for the signed type and appears as a
    // negative number, 2^width too small. Adding x restores the lost part. For a 32-bit division
    // by 7 with 0x92492493 and shift 2, x = 100 gives a high half of -43, then 57 after the
    // addition, and 57 >> 2 is 14.
    if constexpr (adjust > 0) high = static_cast<T>(Wide<T>(high) + Wide<T>(x));
    // The mirrored case: a multiplier that reads as positive but stands for a value 2^width lower,
    // so x is taken away once.
    if constexpr (adjust < 0) high = static_cast<T>(Wide<T>(high) - Wide<T>(x));
    // An arithmetic shift rounds down, so a negative quotient comes out one too low before the
    // last step. Dividing -7 by 7 with the numbers above gives 2 - 7 = -5, shifted to -2; the sign
    // bit added in the return statement makes it -1.
    auto quotient = static_cast<T>(static_cast<Signed<Wide<T>>>(static_cast<S>(high)) >> (shift & shiftMask<T>));
    // Negative quotients are one too small
    return static_cast<T>(Wide<T>(quotient) + (Wide<T>(quotient) >> (bitsOf<T> - 1)));
}
//---------------------------------------------------------------------------
template <typename T>
inline T powerOfTwoDivide(T x, uint32_t k)
// Signed division by 2^k (1 <= k < width) rounded toward zero
{
    using S = Signed<T>;
    // After this shift the top k bits are all copies of the sign. k = 0 would shift by -1 here and
    // by the full width in the next step, so k must be at least 1.
    auto sign = static_cast<T>(static_cast<Signed<Wide<T>>>(static_cast<S>(x)) >> (k - 1));
    // Keeps those top k bits as a number: 2^k - 1 for negative x and 0 otherwise. Adding it turns
    // the rounding down of the final shift into rounding toward zero without a branch.
    auto bias = static_cast<T>(Wide<T>(sign) >> (bitsOf<T> - k));
    // For 8 bits, x = -7 and k = 2, the sign value is 0xFC, the bias 3 and the sum -4, which
    // shifts to -1. Without the bias, -7 >> 2 would give -2.
    auto sum = static_cast<T>(Wide<T>(x) + Wide<T>(bias));
    return static_cast<T>(static_cast<Signed<Wide<T>>>(static_cast<S>(sum)) >> k);
}
//---------------------------------------------------------------------------
/// The checked arithmetic operations
enum class Checked { Add, Sub, Mul };
//---------------------------------------------------------------------------
template <typename View, Checked operation, typename T>
inline bool checkedOperation(T x, T y, T& result)
// The wrapped result in the signed or unsigned view; true on overflow
{
    // View decides only what counts as overflow for addition and subtraction; the stored bits are
    // the same. For 8 bits, 200 + 100 stores 44 either way: the unsigned view reports overflow,
    // while the signed view computes -56 + 100 = 44 and reports none.
    View out;
    bool overflow;
    // The operation is a template argument, so exactly one of the three branches is compiled in
    // and sets both out and overflow. The builtins store the wrapped result even when they report
    // overflow.
    if constexpr (operation == Checked::Add) overflow = __builtin_add_overflow(static_cast<View>(x), static_cast<View>(y), &out);
    if constexpr (operation == Checked::Sub) overflow = __builtin_sub_overflow(static_cast<View>(x), static_cast<View>(y), &out);
    if constexpr (operation == Checked::Mul) overflow = __builtin_mul_overflow(static_cast<View>(x), static_cast<View>(y), &out);
    result = static_cast<T>(out);
    return overflow;
}
//---------------------------------------------------------------------------
template <typename T>
inline T convertToSigned(double value)
// Truncation toward zero as the processor converts (8 and 16 bits through
// 32); NaN and out-of-range values give the most negative 32- or 64-bit value
{
    // The intrinsics are used because a C++ cast of a NaN or an out-of-range double is undefined,
    // whereas the instruction has a fixed result for it.
    if constexpr (sizeof(T) == 8) {
        return static_cast<T>(_mm_cvttsd_si64(_mm_set_sd(value)));
    } else {
        // For 8 and 16 bits the low part of the 32-bit result is kept, with no range check at the
        // narrow width. 300.0 becomes 300 and is stored as the byte 44; 1e10 becomes 0x80000000
        // and is stored as 0.
        return static_cast<T>(_mm_cvttsd_si32(_mm_set_sd(value)));
    }
}
//---------------------------------------------------------------------------
template <typename T>
inline T atomicUnsignedMax(T* target, T value)
// Raises memory to the unsigned maximum; returns the old value
{
    // This load is only a first guess, so relaxed order is enough: the compare-exchange below
    // succeeds only if memory still holds this value, and it provides the ordering.
    T current = __atomic_load_n(target, __ATOMIC_RELAXED);
    // A failed exchange reloads current with the value now in memory, so the maximum is recomputed
    // on the next round. The exchange takes place even if value is not larger, in which case it
    // writes back what was there. The comparison is unsigned because T is one of the unsigned
    // width types.
    while (!__atomic_compare_exchange_n(target, &current, std::max(current, value), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    return current;
}
//---------------------------------------------------------------------------
template <typename T>
inline void compareExchange(uint8_t* registers, const uint8_t* data, const VMInstruction& instruction)
// Compare-exchange with the value and success registers of a data record
{
    // The operation has five operands, so the two result registers are moved out to a record in
    // the data section. The offsets in it are relative to the register area, like those in the
    // instruction.
    auto places = readVMRecord<CmpXchgResult>(data + instruction.a);
    auto valueRegister = registers + places.valueRegister;
    auto successRegister = registers + places.successRegister;
    // The value register receives the expected value first, before the address in b and the new
    // value in d are read. Those two registers must therefore not overlap it.
    writeAt<T>(valueRegister, readAt<T>(registers + instruction.c));
    T expected = readAt<T>(valueRegister);
    auto target = reinterpret_cast<T*>(readAt<uint64_t>(registers + instruction.b));
    // A strong exchange: it fails only if memory really differs from the expected value, so the VM
    // code needs no retry for spurious failures.
    bool success = __atomic_compare_exchange_n(target, &expected, readAt<T>(registers + instruction.d), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    // On failure the builtin has replaced expected with the value found in memory; on success it
    // is unchanged and equals that value. Either way the register ends up with the previous memory
    // content, ready for another attempt.
    writeAt<T>(valueRegister, expected);
    *successRegister = success;
}
//---------------------------------------------------------------------------
template <typename T>
uint32_t sparseSwitch(const uint8_t* table, T value)
// The target of a value in a sorted key table: linear up to 9 entries,
// binary search above
{
    using Table = SwitchTable<T>;
    // Keys and targets are reached through separate offset functions of the table type, so the
    // layout is decided there and not here. The accesses go through readAt because the table lies
    // at some byte offset in the data section.
    auto head = readVMRecord<Table>(table);
    auto key = [table](uint32_t index) { return readAt<T>(table + Table::entryOffset(index) + offsetof(typename Table::Entry, key)); };
    auto target = [table](uint32_t index) { return readAt<uint32_t>(table + Table::targetOffset(index)); };
    // An empty table falls through the loop to the default target, so the binary search below can
    // rely on at least 10 entries.
    if (head.count <= 9) {
        for (uint32_t index = 0; index < head.count; ++index)
            if (key(index) == value) return target(index);
    } else {
        // The search keeps start + span within the count, and a key that is present stays inside
        // that range. The entries must be sorted as unsigned numbers, since T is unsigned here: a
        // signed -1 in 8 bits sorts last, as 255.
        uint32_t start = 0, span = head.count;
        while (span > 1) {
            uint32_t half = span / 2;
            if (key(start + half) <= value) start += half;
            // The span shrinks by half whether or not start moved. From 10 entries it goes 10, 5,
            // 3, 2, 1, so the number of rounds depends only on the count. If start did not move,
            // an odd span keeps one entry more than needed, which is harmless.
            span -= half;
        }
        // The loop only narrows the range to one candidate and never tests for equality, so a
        // value between two keys, or below the first one, is detected here.
        if (key(start) == value) return target(start);
    }
    return head.defaultTarget;
}
//---------------------------------------------------------------------------
template <typename T>
uint32_t denseSwitch(const uint8_t* table, T value)
// The target of a value in a table of consecutive keys
{
    using Table = DenseSwitchTable<T>;
    auto head = readVMRecord<Table>(table);
    // The subtraction is done in 64 bits and wraps for values below the base, so a single unsigned
    // comparison checks both ends. With base 10 and count 3, value 12 gives index 2, while value 9
    // gives 2^64 - 1 and takes the default target.
    uint64_t index = uint64_t(value) - uint64_t(head.base);
    if (index < head.count) return readAt<uint32_t>(table + Table::targetOffset(static_cast<uint32_t>(index)));
    return head.defaultTarget;
}
//---------------------------------------------------------------------------
/// How a value of a call type is held in its register, passed as an
/// argument (i1 zero-extended, i8 and i16 sign-extended to 32 bits) and
/// returned by a native function
template <typename StoredType, typename PassType, typename ResultType>
struct CallTypeOf {
    /// The register's own type
    using Stored = StoredType;
    /// The argument type of the native function
    using Pass = PassType;
    /// The result type of the native function
    using Result = ResultType;
};
// The primary template is left undefined, so a call type without a specialization below stops the
// build instead of being passed in some default way.
template <VMCallType type>
struct CallType;
template <>
struct CallType<VMCallType::Void> : CallTypeOf<void, void, void> {};
// The only type with three different views: a byte in the register, a zero-extended 32-bit
// argument, and bool as the result, so that only the byte the calling convention defines is looked
// at.
template <>
struct CallType<VMCallType::Int1> : CallTypeOf<uint8_t, uint32_t, bool> {};
// Signed stored types make the widening in readArgument a sign extension: the register byte 0xFF
// is passed as the 32-bit value -1. The native result is taken at 8 bits again.
template <>
struct CallType<VMCallType::Int8> : CallTypeOf<int8_t, int32_t, int8_t> {};
template <>
struct CallType<VMCallType::Int16> : CallTypeOf<int16_t, int32_t, int16_t> {};
template <>
struct CallType<VMCallType::Int32> : CallTypeOf<int32_t, int32_t, int32_t> {};
template <>
struct CallType<VMCallType::Int64> : CallTypeOf<int64_t, int64_t, int64_t> {};
template <>
struct CallType<VMCallType::Pointer> : CallTypeOf<uint64_t, uint64_t, uint64_t> {};
template <>
struct CallType<VMCallType::Double> : CallTypeOf<double, double, double> {};
// A struct of two 64-bit integers travels as two integer words in the System V x86-64 convention,
// so native functions see low and high as a pair of general registers where enough are free.
template <>
struct CallType<VMCallType::Data128> : CallTypeOf<Data128, Data128, Data128> {};
//---------------------------------------------------------------------------
template <VMCallType type>
inline typename CallType<type>::Pass readArgument(const uint8_t* reg)
// Reads an argument at its own width and extends it as it is passed
{
    // The cast does the extension, its kind following from the signedness of Stored. Only the
    // bytes of Stored are read, so leftovers from an earlier, wider value in the same register do
    // not reach the callee.
    return static_cast<typename CallType<type>::Pass>(readAt<typename CallType<type>::Stored>(reg));
}
//---------------------------------------------------------------------------
template <VMCallSignature signature, size_t... index>
inline void invokeNative(uint8_t* registers, const VMInstruction& instruction, const uint32_t* argumentRegisters, std::index_sequence<index...>)
// Calls the function at the instruction's address with the C signature
{
    using Result = typename CallType<signature.result>::Result;
    using Function = Result (*)(typename CallType<signature.arguments[index]>::Pass...);
    // The address is stored as a constant in the instruction. The call is correct only if the
    // function there really has the signature that the opcode name spells out, since nothing
    // checks it at run time.
    auto function = reinterpret_cast<Function>(instruction.immediate());
    if constexpr (std::is_void_v<Result>) {
        // The pack expands signature.arguments and argumentRegisters with the same index, so entry
        // i of the register list must belong to parameter i.
        function(readArgument<signature.arguments[index]>(registers + argumentRegisters[index])...);
    } else {
        Result result = function(readArgument<signature.arguments[index]>(registers + argumentRegisters[index])...);
        // A narrow result changes only its own bytes of the destination register. For bool this is
        // one byte holding 0 or 1, the form in which the comparisons also leave their results.
        if constexpr (std::is_same_v<Result, bool>) {
            registers[instruction.a] = result;
        } else {
            writeAt<Result>(registers + instruction.a, result);
        }
    }
}
//---------------------------------------------------------------------------
template <VMCallSignature signature>
[[gnu::noinline]] void callNative(uint8_t* registers, const uint8_t* data, const VMInstruction& instruction)
// Finds the argument registers by the call's shape and calls
{
    // The signature is a template value parsed from the opcode name, so a misspelled name in the
    // opcode list is caught during compilation.
    static_assert(signature.valid, "malformed call signature name");
    constexpr uint32_t count = signature.argumentCount;
    constexpr VMShape shape = vmCallShape(signature);
    // C++ has no zero-length arrays, hence the single unused entry for calls without arguments.
    // The entries are byte offsets into the register area, not values.
    uint32_t argumentRegisters[count ? count : 1] = {};
    if constexpr (shape == VMShape::RRQ) {
        // One argument in b after a result, or two in a and b without one
        if constexpr (count == 1) {
            // Register a receives the result in this form and is therefore not an argument.
            argumentRegisters[0] = instruction.b;
        } else {
            argumentRegisters[0] = instruction.a;
            argumentRegisters[1] = instruction.b;
        }
    } else if constexpr (shape == VMShape::RQ && count == 1) {
        // With one argument and this shape there is no result, so a is free to name the argument.
        // Without arguments a names the result, and the list stays unused.
        argumentRegisters[0] = instruction.a;
    } else if constexpr (shape == VMShape::RIQ || shape == VMShape::DQ) {
        // Calls with too many operands for the instruction words keep their argument offsets in
        // the data section. The list is found through b if a is taken by the result register,
        // otherwise through a. Its length is fixed by the signature, so it needs no count.
        auto list = readVMRecord<ArgumentSlotList<count>>(data + ((shape == VMShape::RIQ) ? instruction.b : instruction.a));
        memcpy(argumentRegisters, list.registers, sizeof(list.registers));
    }
    // The index sequence lets invokeNative expand all arguments in one call expression; for a
    // count of 0 it expands to an empty argument list.
    invokeNative<signature>(registers, instruction, argumentRegisters, std::make_index_sequence<count>());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
// The opcode table of the dispatch, in opcode order. Width families expand
// to their members: VM_W8_64(X, Load, Ind32) is Load8Ind32 .. Load64Ind32.
#define VM_W8_32(X, prefix, suffix) X(prefix##8##suffix) X(prefix##16##suffix) X(prefix##32##suffix)
#define VM_W8_64(X, prefix, suffix) VM_W8_32(X, prefix, suffix) X(prefix##64##suffix)
// Only plain moves have a 128-bit member; the atomic and arithmetic families use the narrower
// expansions.
#define VM_W8_128(X, prefix, suffix) VM_W8_64(X, prefix, suffix) X(prefix##128##suffix)
// The 1-bit member shares the byte representation of the 8-bit one but has its own opcode, so it
// needs its own entry ahead of the family.
#define VM_W1_64(X, prefix, suffix) X(prefix##1##suffix) VM_W8_64(X, prefix, suffix)
// The spelling of these names is functional: parseVMCallSignature reads the result and argument
// types from them. Their order follows the opcode enum, not the alphabet, as the entries after
// Call_v show. A new signature needs the enumerator at the same position; its handler is then
// generated from this list.
#define VM_CALL_OPCODES(X) \
    X(Call_d128_d128d128d128d128) X(Call_d128_d128d128d128i1) X(Call_d128_d128d128d128i64) X(Call_d128_d128d128d128) \
    X(Call_d128_d128d128i32i32) X(Call_d128_d128d128i32p) X(Call_d128_d128d128i32) X(Call_d128_d128d128i64) \
    X(Call_d128_d128d128p) X(Call_d128_d128d128) X(Call_d128_d128d) X(Call_d128_d128i1i1i64pp) \
    X(Call_d128_d128i1i64p) X(Call_d128_d128i1) X(Call_d128_d128i32d128) X(Call_d128_d128i32i32i32) \
    X(Call_d128_d128i32i32) X(Call_d128_d128i32p) X(Call_d128_d128i32) X(Call_d128_d128i64i32) \
    X(Call_d128_d128i64pi32) X(Call_d128_d128i64p) X(Call_d128_d128i64) X(Call_d128_d128pi32i32i32) X(Call_d128_d128) \
    X(Call_d128_di32i1) X(Call_d128_di32p) X(Call_d128_i32i32) X(Call_d128_i32) X(Call_d128_i64i32p) \
    X(Call_d128_i64i32) X(Call_d128_i64i64) X(Call_d128_pd128d128i1i64) X(Call_d128_pi32) X(Call_d128_pi64i64i32) \
    X(Call_d128_pi64) X(Call_d128_ppi32) X(Call_d128_pppi32) X(Call_d128_pp) X(Call_d128) X(Call_d_d128d128) \
    X(Call_d_d128i32) X(Call_d_d128i64p) X(Call_d_d128p) X(Call_d_d128) X(Call_d_dd) X(Call_d_di32) X(Call_d_d) \
    X(Call_d_pi64i64i32) X(Call_i16_d128i64p) X(Call_i1_d128d128d128p) X(Call_i1_d128d128d128) X(Call_i1_d128d128i32) \
    X(Call_i1_d128d128i64) X(Call_i1_d128d128p) X(Call_i1_d128d128) X(Call_i1_d128i1i64pi32p) X(Call_i1_d128i32p) \
    X(Call_i1_d128i64i32p) X(Call_i1_d128i64pi32p) X(Call_i1_d128i64p) X(Call_i1_d128i64) X(Call_i1_d128p) \
    X(Call_i1_i32i32i32i32) X(Call_i1_i64i64i64i64) X(Call_i1_pd128) X(Call_i1_pi32) X(Call_i1_pi64) \
    X(Call_i1_ppi64i1) X(Call_i1_ppp) X(Call_i1_pp) X(Call_i1_p) X(Call_i32_d128d128i32i32) X(Call_i32_d128d128i32) \
    X(Call_i32_d128d128i64) X(Call_i32_d128d128p) X(Call_i32_d128d128) X(Call_i32_d128di32) X(Call_i32_d128i32) \
    X(Call_i32_d128i64i32) X(Call_i32_d128i64p) X(Call_i32_d128i64) X(Call_i32_d128p) X(Call_i32_d128) \
    X(Call_i32_dddi32) X(Call_i32_dd) X(Call_i32_i32d128) X(Call_i32_i32i32i32) X(Call_i32_i32i32) X(Call_i32_i32) \
    X(Call_i32) X(Call_i64_d128i1) X(Call_i64_d128i32i1i1) X(Call_i64_d128i32i1p) X(Call_i64_d128i32i1) \
    X(Call_i64_d128i32p) X(Call_i64_d128i64p) X(Call_i64_d128i64) X(Call_i64_d128p) X(Call_i64_i32i32d) \
    X(Call_i64_i32i32i32i32i32d) X(Call_i64_i32) X(Call_i64_i64d128) X(Call_i64_i64i32i32) X(Call_i64_i64i32) \
    X(Call_i64_i64i64i32) X(Call_i64_i64i64) X(Call_i64_i64) X(Call_i64_pi64i64i32i64) X(Call_i64_pi64i64i32) \
    X(Call_i64_pi64i64i64i64) X(Call_i64_pi64i64p) X(Call_i64_pi64i64) X(Call_i64_ppi32) X(Call_i64_pppi1) \
    X(Call_i64_pppp) X(Call_i64_ppp) X(Call_i64_pp) X(Call_i64_p) X(Call_i64) X(Call_i8_pi32p) X(Call_i8_p) \
    X(Call_p_pd128i1) X(Call_p_pi32) X(Call_p_pi64i32) X(Call_p_pi64i64) X(Call_p_pi64) X(Call_p_ppp) X(Call_p_pp) \
    X(Call_p_p) X(Call_v_d128) X(Call_v_d) X(Call_v_i16) X(Call_v_i1) X(Call_v_i32d128) X(Call_v_i32) X(Call_v_i64) \
    X(Call_v_i8) X(Call_v_pd128d128) X(Call_v_pd128d128i32) X(Call_v_pd128i1) X(Call_v_pd128i32) X(Call_v_pd128) \
    X(Call_v_pi16) X(Call_v_pi1) X(Call_v_pi32i32) X(Call_v_pi32i32i32i32) X(Call_v_pi32) X(Call_v_pi64d128) \
    X(Call_v_pi64d) X(Call_v_pi64i16) X(Call_v_pi64i1) X(Call_v_pi64i32) X(Call_v_pi64i32i32i1) X(Call_v_pi64i32p) \
    X(Call_v_pi64i64) X(Call_v_pi64i64i32i32) X(Call_v_pi64i64i64) X(Call_v_pi64p) X(Call_v_pi64pi1) \
    X(Call_v_pi64pi64) X(Call_v_pi64pp) X(Call_v_pi64) X(Call_v_pi8i8) X(Call_v_ppd128i64) X(Call_v_ppi1) \
    X(Call_v_ppi1i1i32) X(Call_v_ppi1i1i32i32) X(Call_v_ppi32) X(Call_v_ppi32i32) X(Call_v_ppi32pi1) \
    X(Call_v_ppi32pi32) X(Call_v_ppi32ppi32) X(Call_v_ppi64) X(Call_v_ppi64i32) X(Call_v_ppi64i64) \
    X(Call_v_ppi64pi64pi32i1) X(Call_v_ppi64ppi64pi32i1) X(Call_v_ppp) X(Call_v_pppi32) X(Call_v_pppi32pi32) \
    X(Call_v_pppi64) X(Call_v_ppppi32) X(Call_v_ppppi32i1) X(Call_v_pp) X(Call_v_p) X(Call_v) X(Call_v_pppi32i64) \
    X(Call_d128_ppi64i32) X(Call_d_ppi64i32) X(Call_i1_ppi64) X(Call_i64_i64i64i64) X(Call_i64_ppi64i32) X(Call_i64_ppi64i32i64)
// Expanded once to enumerators and once to label addresses, so both follow the same order. An
// entry without a handler in runInterpreter fails to compile because its label is missing. An
// empty last argument pastes nothing onto the name, as in Load8, while SI with the suffix ToFP
// gives SI8ToFP.
#define VM_OPCODES(X) \
    X(Unreachable) X(Comment) X(Br) X(CondBr) X(RegPtr) X(ConstPtr) X(GEP) X(GEP32) X(GEP64) X(CLoad) \
    VM_W8_128(X, CLoad, ) X(CLoadZero128) X(Copy) VM_W8_128(X, Copy, ) X(Load) VM_W8_128(X, Load, ) \
    VM_W8_64(X, AtomicLoad, ) VM_W8_128(X, Load, Ind32) VM_W8_64(X, AtomicLoad, Ind32) VM_W8_128(X, Load, Ind64) \
    VM_W8_64(X, AtomicLoad, Ind64) X(Store) VM_W8_128(X, Store, ) VM_W8_64(X, AtomicStore, ) \
    VM_W8_128(X, Store, Ind32) VM_W8_64(X, AtomicStore, Ind32) VM_W8_128(X, Store, Ind64) \
    VM_W8_64(X, AtomicStore, Ind64) VM_W8_64(X, CStore, ) VM_W8_64(X, AtomicCStore, ) VM_W8_32(X, CStore, Ind32) \
    VM_W8_32(X, AtomicCStore, Ind32) VM_W8_32(X, CStore, Ind64) VM_W8_32(X, AtomicCStore, Ind64) X(Return) \
    VM_W8_64(X, Return, ) X(ReturnVoid) VM_W8_64(X, Add, ) VM_W8_64(X, Sub, ) VM_W8_64(X, Mul, ) \
    VM_W8_64(X, SDiv, ) VM_W8_64(X, SDiv, Magic) VM_W8_64(X, SDiv, MagicAdd) VM_W8_64(X, SDiv, MagicSub) \
    VM_W8_64(X, SDiv, Pow2) VM_W8_64(X, UDiv, ) VM_W8_64(X, SRem, ) VM_W8_64(X, URem, ) VM_W8_64(X, Shl, ) \
    VM_W8_64(X, LShr, ) VM_W8_64(X, AShr, ) VM_W8_64(X, Rotl, ) VM_W8_64(X, Rotr, ) VM_W1_64(X, And, ) \
    VM_W1_64(X, Or, ) VM_W1_64(X, Xor, ) VM_W8_64(X, TestBit, ) X(FAdd) X(FSub) X(FMul) X(FDiv) X(FRem) X(FPow) \
    VM_W1_64(X, ICmpEq, ) VM_W1_64(X, ICmpNe, ) VM_W8_64(X, ICmpSLt, ) VM_W8_64(X, ICmpSLe, ) \
    VM_W1_64(X, ICmpULt, ) VM_W1_64(X, ICmpULe, ) X(FCmpOEq) X(FCmpONe) X(FCmpOLt) X(FCmpOLe) X(FCmpOrd) \
    X(FCmpUEq) X(FCmpUNe) X(FCmpULt) X(FCmpULe) X(FCmpUno) VM_W8_64(X, FPToSI, ) VM_W8_64(X, SI, ToFP) \
    VM_W8_64(X, SExt1_, ) X(SExt8_16) X(SExt8_32) X(SExt8_64) X(SExt16_32) X(SExt16_64) X(SExt32_64) \
    VM_W8_64(X, ZExt1_, ) X(ZExt8_16) X(ZExt8_32) X(ZExt8_64) X(ZExt16_32) X(ZExt16_64) X(ZExt32_64) X(Trunc8_1) \
    X(Trunc16_1) X(Trunc16_8) X(Trunc32_1) X(Trunc32_8) X(Trunc32_16) X(Trunc64_1) X(Trunc64_8) X(Trunc64_16) \
    X(Trunc64_32) VM_W8_128(X, Select, ) X(Extract128_64) X(Build128_64) X(CmpXchg32) X(CmpXchg64) \
    VM_W8_64(X, AtomicAdd, ) VM_W8_64(X, AtomicXchg, ) VM_W8_64(X, AtomicUMax, ) VM_W8_64(X, Switch, ) \
    VM_W8_64(X, SwitchDense, ) X(Memcpy) X(Memset) VM_W1_64(X, Not, ) VM_W8_64(X, Neg, ) VM_W8_64(X, IsNull, ) \
    VM_W8_64(X, IsNotNull, ) VM_W8_64(X, Bswap, ) VM_W8_64(X, Ctlz, ) X(LongMulFold) X(Crc32) \
    VM_W8_64(X, SAdd, Trap) VM_W8_64(X, UAdd, Trap) VM_W8_64(X, SSub, Trap) VM_W8_64(X, USub, Trap) \
    VM_W8_64(X, SMul, Trap) VM_W8_64(X, UMul, Trap) VM_W8_64(X, SAdd, Overflow) VM_W8_64(X, UAdd, Overflow) \
    VM_W8_64(X, SSub, Overflow) VM_W8_64(X, USub, Overflow) VM_W8_64(X, SMul, Overflow) \
    VM_W8_64(X, UMul, Overflow) X(LaunchCoro) X(CallInternal) VM_CALL_OPCODES(X)
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
#define VM_ENUMERATOR(name) VMOpcode::name,
/// The opcodes in dispatch table order
constexpr VMOpcode dispatchOrder[] = {VM_OPCODES(VM_ENUMERATOR)};
#undef VM_ENUMERATOR
//---------------------------------------------------------------------------
constexpr bool isInOpcodeOrder()
// Is entry i of the dispatch table the handler of opcode i?
{
    // Runs at compile time. A swapped or misplaced entry would otherwise send an opcode to the
    // handler of another one without any error.
    for (uint32_t index = 0; index < sizeof(dispatchOrder) / sizeof(dispatchOrder[0]); ++index)
        if (static_cast<uint32_t>(dispatchOrder[index]) != index) return false;
    return true;
}
// The order check looks only at the entries listed. This one rules out missing entries at the end,
// which would leave null pointers in the label table.
static_assert(sizeof(dispatchOrder) / sizeof(dispatchOrder[0]) == vmOpcodeCount);
static_assert(isInOpcodeOrder());
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void runInterpreter(const VMFunction& function, void* result, const void* packedArguments)
// Executes the function by direct threading over its instructions
{
#define VM_LABEL_ADDRESS(name) &&L_##name,
    // Uses the GNU extension for label addresses. The labels are local to this function, so all
    // handlers must stay in its body, and the table has to be indexed by the opcode number itself.
    static const void* const labels[vmOpcodeCount] = {VM_OPCODES(VM_LABEL_ADDRESS)};
#undef VM_LABEL_ADDRESS

    // The register area: on the stack up to 2 KB, else zero-filled on the heap
    std::unique_ptr<uint8_t[]> heapArea;
    uint8_t* registers;
    // The minimum of 16 bytes makes room for the two constants stored below, even if the function
    // needs no registers at all.
    uint32_t registerSize = std::max<uint32_t>(function.registerSize, 16);
    if (registerSize <= maxStackRegisterSize) {
        // Memory from alloca lives until the function returns, not just to the end of this block.
        // The size is rounded up to a multiple of 16, so 20 becomes 32. The area is not cleared:
        // apart from the constants and the parameters, VM code must write a register before
        // reading it.
        registers = static_cast<uint8_t*>(__builtin_alloca((registerSize + 15) & ~15u));
    } else {
        // The unique_ptr releases the area on a return as well as when an exception passes
        // through, for example from the unreachable handler.
        heapArea.reset(new uint8_t[registerSize]());
        registers = heapArea.get();
    }
    // Offsets 0 and 8 hold the 64-bit constants 0 and 1, which instructions can name like other
    // registers. Nothing protects them from being overwritten, so VM code has to leave the first
    // 16 bytes alone if it relies on them.
    writeAt<uint64_t>(registers, 0);
    writeAt<uint64_t>(registers + 8, 1);
    auto argument = static_cast<const uint8_t*>(packedArguments);
    // Arguments lie back to back in parameter order without padding: sizes 8, 4 and 8 are read at
    // offsets 0, 8 and 12. After this loop the packed block is no longer used, so a caller may let
    // the result overwrite it.
    for (auto& parameter : function.parameters) {
        memcpy(registers + parameter.offset, argument, parameter.size);
        argument += parameter.size;
    }

    // The raw pointers below are kept for the whole run, so the program's code and data must not
    // be moved or resized while one of its functions executes.
    const VMProgram& program = *function.program;
    const VMInstruction* const code = program.code.data();
    const uint8_t* const data = program.data.data();
    // The entry is an index into the code shared by all functions of the program. Branch targets
    // are absolute indices into the same array, not distances from here.
    const VMInstruction* ip = code + function.entry;

// Dispatch, operand access and the handler families
#define NEXT                                             \
    do {                                                 \
        ++ip;                                            \
        goto* labels[static_cast<uint32_t>(ip->opcode)]; \
    } while (0)
// The target expression is evaluated before ip changes, so it may read operands of the current
// instruction. Wrapping the body in do-while lets the macro stand as the single statement after an
// if.
#define JUMP(target)                                     \
    do {                                                 \
        ip = code + (target);                            \
        goto* labels[static_cast<uint32_t>(ip->opcode)]; \
    } while (0)
// Operand words are byte offsets, not register numbers, so values of different sizes can be placed
// freely in the area and may overlap.
#define REG(word) (registers + ip->word)
#define GET(Type, word) readAt<Type>(REG(word))
// The value argument is computed completely before the write, so the destination may be the same
// register as a source.
#define SET(Type, word, value) writeAt<Type>(REG(word), static_cast<Type>(value))
#define ADDR(word) GET(uint64_t, word)
// The word is read as a signed 32-bit number and sign-extended: 0xFFFFFFF8 becomes -8, and adding
// it to an address moves 8 bytes down by wrapping.
#define DISP(word) static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ip->word)))
// The index is unsigned and is not sign-extended. The widening to 64 bits comes after the
// multiplication, so the product is formed in the operands' own type.
#define IND32 static_cast<uint64_t>(GET(uint32_t, c) * ip->d)
// Negative indices work through wrapping: an index of -1 with scale 8 adds 2^64 - 8, which is the
// same as subtracting 8.
#define IND64 (GET(uint64_t, c) * ip->d)
// These helpers hand H the width, for pasting into the label name, and the matching register type,
// followed by the remaining arguments unchanged. One line thus defines the handlers of a whole
// family.
#define VM_T8_32(H, ...) H(8, uint8_t, __VA_ARGS__) H(16, uint16_t, __VA_ARGS__) H(32, uint32_t, __VA_ARGS__)
#define VM_T8_64(H, ...) VM_T8_32(H, __VA_ARGS__) H(64, uint64_t, __VA_ARGS__)
#define VM_T8_128(H, ...) VM_T8_64(H, __VA_ARGS__) H(128, Data128, __VA_ARGS__)
#define VM_T1_64(H, ...) H(1, uint8_t, __VA_ARGS__) VM_T8_64(H, __VA_ARGS__)
// R(a) = the value at an address
#define VM_LOAD(N, Type, prefix, suffix, access, address) \
    L_##prefix##N##suffix : {                             \
        using T = Type;                                   \
        SET(T, a, access<T>(address));                    \
        NEXT;                                             \
    }
// Stores a value at an address
#define VM_STORE(N, Type, prefix, suffix, access, address, value) \
    L_##prefix##N##suffix : {                                     \
        using T = Type;                                           \
        access<T>(address, value);                                \
        NEXT;                                                     \
    }
// R(a) = expression of x = R(b) and y = R(c), written as R
#define VM_BINARY(N, Type, prefix, suffix, R, expression) \
    L_##prefix##N##suffix : {                             \
        using T = Type;                                   \
        T x = GET(T, b), y = GET(T, c);                   \
        SET(R, a, expression);                            \
        NEXT;                                             \
    }
// R(a) = expression of x = R(b), written as R
#define VM_UNARY(N, Type, prefix, suffix, R, expression) \
    L_##prefix##N##suffix : {                            \
        using T = Type;                                  \
        T x = GET(T, b);                                 \
        SET(R, a, expression);                           \
        NEXT;                                            \
    }
// R(a) = expression, written as T
#define VM_SET(N, Type, prefix, suffix, expression) \
    L_##prefix##N##suffix : {                       \
        using T = Type;                             \
        SET(T, a, expression);                      \
        NEXT;                                       \
    }
// A conversion from Source to Target
#define VM_CONVERT(name, Source, Target, expression) \
    L_##name : {                                     \
        Source x = GET(Source, b);                   \
        SET(Target, a, expression);                  \
        NEXT;                                        \
    }
// Signed division by a multiplier
#define VM_MAGIC(N, Type, suffix, adjust, multiplier)                      \
    L_SDiv##N##suffix : {                                                  \
        using T = Type;                                                    \
        using S = Signed<T>;                                               \
        SET(T, a, (magicDivide<T, adjust>(GET(T, b), multiplier, ip->d))); \
        NEXT;                                                              \
    }
// Checked arithmetic that jumps to d on overflow
#define VM_TRAP(N, Type, prefix, View, operation)                                                     \
    L_##prefix##N##Trap : {                                                                           \
        using T = Type;                                                                               \
        T wrapped;                                                                                    \
        bool overflow = checkedOperation<View<T>, Checked::operation>(GET(T, b), GET(T, c), wrapped); \
        SET(T, a, wrapped);                                                                           \
        if (overflow) JUMP(ip->d);                                                                    \
        NEXT;                                                                                         \
    }
// Checked arithmetic that writes an overflow flag to d
#define VM_OVERFLOW(N, Type, prefix, View, operation)                                                 \
    L_##prefix##N##Overflow : {                                                                       \
        using T = Type;                                                                               \
        T wrapped;                                                                                    \
        bool overflow = checkedOperation<View<T>, Checked::operation>(GET(T, b), GET(T, c), wrapped); \
        SET(T, a, wrapped);                                                                           \
        SET(uint8_t, d, overflow);                                                                    \
        NEXT;                                                                                         \
    }
// Takes the handler macro as its parameter, so the trapping and the flag-writing variants cover
// the same operations. Signed and Unsigned are passed as template names and applied to the operand
// type inside the handler.
#define VM_CHECKED(H)                \
    VM_T8_64(H, SAdd, Signed, Add)   \
    VM_T8_64(H, UAdd, Unsigned, Add) \
    VM_T8_64(H, SSub, Signed, Sub)   \
    VM_T8_64(H, USub, Unsigned, Sub) \
    VM_T8_64(H, SMul, Signed, Mul)   \
    VM_T8_64(H, UMul, Unsigned, Mul)
// A native call, its C signature read from the opcode name
#define VM_CALL(name)                                                  \
    L_##name : {                                                       \
        callNative<parseVMCallSignature(#name)>(registers, data, *ip); \
        NEXT;                                                          \
    }

    // The first dispatch must not advance ip, so NEXT cannot be used here. From now on nothing
    // checks the end of the code: each path has to finish in a return, a coroutine launch or the
    // unreachable instruction.
    goto* labels[static_cast<uint32_t>(ip->opcode)];

L_Unreachable:
    throw RuntimeException(sqlstate::InternalError, sourceMessage("cts/backend/vm/VMInterpreter.cpp", "unreachable code executed"));
// Has no effect but still occupies a code slot and costs one dispatch, so it counts when branch
// targets are computed.
L_Comment:
    NEXT;
L_Br:
    JUMP(ip->a);
// Only one byte of the condition is tested, and a nonzero value takes the branch to b.
L_CondBr:
    JUMP(GET(uint8_t, a) ? ip->b : ip->c);
// The pointer refers to this invocation's register area and dangles once the function returns. It
// is valid for native calls and nested VM runs made in the meantime.
L_RegPtr:
    SET(uint64_t, a, reinterpret_cast<uint64_t>(registers + ip->b));
    NEXT;
// This pointer goes into the program's data section and stays valid across invocations, as long as
// the program itself exists.
L_ConstPtr:
    SET(uint64_t, a, reinterpret_cast<uint64_t>(data + ip->b));
    NEXT;
L_GEP:
    SET(uint64_t, a, ADDR(b) + DISP(c));
    NEXT;
L_GEP32:
    SET(uint64_t, a, ADDR(b) + IND32);
    NEXT;
L_GEP64:
    SET(uint64_t, a, ADDR(b) + IND64);
    NEXT;

    // Constants and register copies
L_CLoad:
    memcpy(REG(a), data + static_cast<int32_t>(ip->b), ip->c);
    NEXT;
    // Constants of up to 32 bits are held in the instruction word b and truncated to the width, so
    // no data access is needed.
    VM_T8_32(VM_SET, CLoad, , ip->b)
L_CLoad64:
    // A 64-bit constant does not fit in one operand word and comes from the instruction's
    // immediate; 128-bit constants have to be fetched from the data section.
    SET(uint64_t, a, ip->immediate());
    NEXT;
L_CLoad128:
    memcpy(REG(a), data + ip->b, 16);
    NEXT;
L_CLoadZero128:
    memset(REG(a), 0, 16);
    NEXT;
// Source and destination are both in the register area and may overlap, hence memmove. The
// fixed-width copies below read the value into a local first and so tolerate overlap as well.
L_Copy:
    memmove(REG(a), REG(b), ip->c);
    NEXT;
    VM_T8_128(VM_UNARY, Copy, , T, x)

    // Memory
L_Load:
    // The length d is a constant in bytes. The memory range must not overlap the destination
    // register, which matters if the address was made by RegPtr.
    memcpy(REG(a), reinterpret_cast<const void*>(ADDR(b) + DISP(c)), ip->d);
    NEXT;
    // Loads keep the base address in b. The plain forms add the signed displacement in c, while
    // the indexed forms take an index register in c and a constant scale in d. The atomic variants
    // use the same operands but need aligned addresses.
    VM_T8_128(VM_LOAD, Load, , loadMemory, ADDR(b) + DISP(c))
    VM_T8_64(VM_LOAD, AtomicLoad, , loadAtomic, ADDR(b) + DISP(c))
    VM_T8_128(VM_LOAD, Load, Ind32, loadMemory, ADDR(b) + IND32)
    VM_T8_64(VM_LOAD, AtomicLoad, Ind32, loadAtomic, ADDR(b) + IND32)
    VM_T8_128(VM_LOAD, Load, Ind64, loadMemory, ADDR(b) + IND64)
    VM_T8_64(VM_LOAD, AtomicLoad, Ind64, loadAtomic, ADDR(b) + IND64)
L_Store:
    // Stores have the base address in register a and the value in b, the other way round from
    // loads, while c and d keep their roles.
    memcpy(reinterpret_cast<void*>(ADDR(a) + DISP(c)), REG(b), ip->d);
    NEXT;
    VM_T8_128(VM_STORE, Store, , storeMemory, ADDR(a) + DISP(c), GET(T, b))
    VM_T8_64(VM_STORE, AtomicStore, , storeAtomic, ADDR(a) + DISP(c), GET(T, b))
    VM_T8_128(VM_STORE, Store, Ind32, storeMemory, ADDR(a) + IND32, GET(T, b))
    VM_T8_64(VM_STORE, AtomicStore, Ind32, storeAtomic, ADDR(a) + IND32, GET(T, b))
    VM_T8_128(VM_STORE, Store, Ind64, storeMemory, ADDR(a) + IND64, GET(T, b))
    VM_T8_64(VM_STORE, AtomicStore, Ind64, storeAtomic, ADDR(a) + IND64, GET(T, b))
    VM_T8_32(VM_STORE, CStore, , storeMemory, ADDR(a) + DISP(c), static_cast<T>(ip->b))
    VM_T8_32(VM_STORE, AtomicCStore, , storeAtomic, ADDR(a) + DISP(c), static_cast<T>(ip->b))
L_CStore64:
    // Here the displacement sits in b, the word in which the narrower constant stores keep their
    // constant, because the 64-bit value is taken from the immediate.
    storeMemory<uint64_t>(ADDR(a) + DISP(b), ip->immediate());
    NEXT;
L_AtomicCStore64:
    storeAtomic<uint64_t>(ADDR(a) + DISP(b), ip->immediate());
    NEXT;
    // Base, constant, index and scale already use all four operand words, so the indexed constant
    // stores exist only for widths whose constant fits in one word.
    VM_T8_32(VM_STORE, CStore, Ind32, storeMemory, ADDR(a) + IND32, static_cast<T>(ip->b))
    VM_T8_32(VM_STORE, AtomicCStore, Ind32, storeAtomic, ADDR(a) + IND32, static_cast<T>(ip->b))
    VM_T8_32(VM_STORE, CStore, Ind64, storeMemory, ADDR(a) + IND64, static_cast<T>(ip->b))
    VM_T8_32(VM_STORE, AtomicCStore, Ind64, storeAtomic, ADDR(a) + IND64, static_cast<T>(ip->b))

    // Returns
L_Return:
    // The result has to be copied out before returning, since the register area ends with this
    // call. The caller's buffer must hold b bytes; the native entry stubs provide 16.
    memcpy(result, REG(a), ip->b);
    return;
L_Return8:
    writeAt<uint8_t>(result, GET(uint8_t, a));
    return;
L_Return16:
    writeAt<uint16_t>(result, GET(uint16_t, a));
    return;
L_Return32:
    writeAt<uint32_t>(result, GET(uint32_t, a));
    return;
L_Return64:
    writeAt<uint64_t>(result, GET(uint64_t, a));
    return;
// The result pointer is not touched, which is why the stub of a void signature can pass null.
L_ReturnVoid:
    return;

    // Integer arithmetic
    VM_T8_64(VM_BINARY, Add, , T, Wide<T>(x) + Wide<T>(y))
    VM_T8_64(VM_BINARY, Sub, , T, Wide<T>(x) - Wide<T>(y))
    VM_T8_64(VM_BINARY, Mul, , T, Wide<T>(x) * Wide<T>(y))
    VM_T8_64(VM_BINARY, SDiv, , T, signedDivide(x, y))
    VM_T8_32(VM_MAGIC, Magic, 0, static_cast<S>(static_cast<T>(ip->c)))
    VM_MAGIC(64, uint64_t, Magic, 0, static_cast<S>(GET(T, c)))
    VM_T8_32(VM_MAGIC, MagicAdd, 1, static_cast<S>(static_cast<T>(ip->c)))
    VM_MAGIC(64, uint64_t, MagicAdd, 1, static_cast<S>(GET(T, c)))
    VM_T8_32(VM_MAGIC, MagicSub, -1, static_cast<S>(static_cast<T>(ip->c)))
    VM_MAGIC(64, uint64_t, MagicSub, -1, static_cast<S>(GET(T, c)))
    VM_T8_64(VM_UNARY, SDiv, Pow2, T, powerOfTwoDivide(x, ip->c))
    VM_T8_64(VM_BINARY, UDiv, , T, x / y)
    VM_T8_64(VM_BINARY, SRem, , T, signedRemainder(x, y))
    VM_T8_64(VM_BINARY, URem, , T, x % y)
    VM_T8_64(VM_BINARY, Shl, , T, shiftLeft(x, y))
    VM_T8_64(VM_BINARY, LShr, , T, shiftRightLogical(x, y))
    VM_T8_64(VM_BINARY, AShr, , T, shiftRightArithmetic(x, y))
    VM_T8_64(VM_BINARY, Rotl, , T, rotateLeft(x, y))
    VM_T8_64(VM_BINARY, Rotr, , T, rotateRight(x, y))
    VM_T1_64(VM_BINARY, And, , T, x & y)
    VM_T1_64(VM_BINARY, Or, , T, x | y)
    VM_T1_64(VM_BINARY, Xor, , T, x ^ y)
    // The result is a bool: one byte, whatever the operand width
    VM_T8_64(VM_BINARY, TestBit, , uint8_t, testBit(x, y))

    // Doubles
    VM_BINARY(, double, FAdd, , double, x + y)
    VM_BINARY(, double, FSub, , double, x - y)
    VM_BINARY(, double, FMul, , double, x * y)
    VM_BINARY(, double, FDiv, , double, x / y)
    VM_BINARY(, double, FRem, , double, std::fmod(x, y))
    VM_BINARY(, double, FPow, , double, std::pow(x, y))

    // Comparisons
    VM_T1_64(VM_BINARY, ICmpEq, , uint8_t, x == y)
    VM_T1_64(VM_BINARY, ICmpNe, , uint8_t, x != y)
    VM_T8_64(VM_BINARY, ICmpSLt, , uint8_t, static_cast<Signed<T>>(x) < static_cast<Signed<T>>(y))
    VM_T8_64(VM_BINARY, ICmpSLe, , uint8_t, static_cast<Signed<T>>(x) <= static_cast<Signed<T>>(y))
    VM_T1_64(VM_BINARY, ICmpULt, , uint8_t, x < y)
    VM_T1_64(VM_BINARY, ICmpULe, , uint8_t, x <= y)
    VM_BINARY(, double, FCmpOEq, , uint8_t, x == y)
    VM_BINARY(, double, FCmpONe, , uint8_t, std::islessgreater(x, y))
    VM_BINARY(, double, FCmpOLt, , uint8_t, std::isless(x, y))
    VM_BINARY(, double, FCmpOLe, , uint8_t, std::islessequal(x, y))
    VM_BINARY(, double, FCmpOrd, , uint8_t, !std::isunordered(x, y))
    VM_BINARY(, double, FCmpUEq, , uint8_t, !std::islessgreater(x, y))
    VM_BINARY(, double, FCmpUNe, , uint8_t, x != y)
    VM_BINARY(, double, FCmpULt, , uint8_t, !std::isgreaterequal(x, y))
    VM_BINARY(, double, FCmpULe, , uint8_t, !std::isgreater(x, y))
    VM_BINARY(, double, FCmpUno, , uint8_t, std::isunordered(x, y))

    // Conversions
#define VM_FROM_DOUBLE(N, Type) VM_CONVERT(FPToSI##N, double, Type, convertToSigned<Type>(x))
    VM_FROM_DOUBLE(8, uint8_t)
    VM_FROM_DOUBLE(16, uint16_t)
    VM_FROM_DOUBLE(32, uint32_t)
    VM_FROM_DOUBLE(64, uint64_t)
#undef VM_FROM_DOUBLE
    VM_T8_64(VM_UNARY, SI, ToFP, double, static_cast<double>(static_cast<Signed<T>>(x)))
    VM_T8_64(VM_SET, SExt1_, , Wide<T>(0) - Wide<T>(GET(uint8_t, b)))
    VM_CONVERT(SExt8_16, int8_t, uint16_t, x)
    VM_CONVERT(SExt8_32, int8_t, uint32_t, x)
    VM_CONVERT(SExt8_64, int8_t, uint64_t, x)
    VM_CONVERT(SExt16_32, int16_t, uint32_t, x)
    VM_CONVERT(SExt16_64, int16_t, uint64_t, x)
    VM_CONVERT(SExt32_64, int32_t, uint64_t, x)
    VM_T8_64(VM_SET, ZExt1_, , GET(uint8_t, b))
    VM_CONVERT(ZExt8_16, uint8_t, uint16_t, x)
    VM_CONVERT(ZExt8_32, uint8_t, uint32_t, x)
    VM_CONVERT(ZExt8_64, uint8_t, uint64_t, x)
    VM_CONVERT(ZExt16_32, uint16_t, uint32_t, x)
    VM_CONVERT(ZExt16_64, uint16_t, uint64_t, x)
    VM_CONVERT(ZExt32_64, uint32_t, uint64_t, x)
    VM_CONVERT(Trunc8_1, uint8_t, uint8_t, x & 1)
    VM_CONVERT(Trunc16_1, uint16_t, uint8_t, x & 1)
    VM_CONVERT(Trunc16_8, uint16_t, uint8_t, x)
    VM_CONVERT(Trunc32_1, uint32_t, uint8_t, x & 1)
    VM_CONVERT(Trunc32_8, uint32_t, uint8_t, x)
    VM_CONVERT(Trunc32_16, uint32_t, uint16_t, x)
    VM_CONVERT(Trunc64_1, uint64_t, uint8_t, x & 1)
    VM_CONVERT(Trunc64_8, uint64_t, uint8_t, x)
    VM_CONVERT(Trunc64_16, uint64_t, uint16_t, x)
    VM_CONVERT(Trunc64_32, uint64_t, uint32_t, x)
#define VM_SELECT(N, Type, prefix)                          \
    L_##prefix##N : {                                       \
        using T = Type;                                     \
        SET(T, a, GET(uint8_t, b) ? GET(T, c) : GET(T, d)); \
        NEXT;                                               \
    }
    VM_T8_128(VM_SELECT, Select)
#undef VM_SELECT
L_Extract128_64:
    // c is a constant selector, not a register: zero picks the low word and a nonzero value the
    // high word, 8 bytes further on.
    SET(uint64_t, a, readAt<uint64_t>(REG(b) + (ip->c ? 8 : 0)));
    NEXT;
L_Build128_64:
    // The extra parentheses are required, because the preprocessor does not treat braces as
    // grouping and would split the macro argument at the comma. Both words are read before the
    // write, so the destination may overlap the sources.
    SET(Data128, a, (Data128{GET(uint64_t, b), GET(uint64_t, c)}));
    NEXT;

    // Atomic read-modify-write
L_CmpXchg32:
    compareExchange<uint32_t>(registers, data, *ip);
    NEXT;
L_CmpXchg64:
    compareExchange<uint64_t>(registers, data, *ip);
    NEXT;
#define VM_ATOMIC(N, Type, prefix, expression)       \
    L_##prefix##N : {                                \
        using T = Type;                              \
        auto target = reinterpret_cast<T*>(ADDR(b)); \
        T y = GET(T, c);                             \
        SET(T, a, expression);                       \
        NEXT;                                        \
    }
    // All three deliver the value from before the operation. The operand is read before the result
    // is written, so a and c may be the same register. The addresses must be aligned to the width.
    VM_T8_64(VM_ATOMIC, AtomicAdd, __atomic_fetch_add(target, y, __ATOMIC_SEQ_CST))
    VM_T8_64(VM_ATOMIC, AtomicXchg, __atomic_exchange_n(target, y, __ATOMIC_SEQ_CST))
    VM_T8_64(VM_ATOMIC, AtomicUMax, atomicUnsignedMax(target, y))
#undef VM_ATOMIC

    // Switches
#define VM_SWITCH(N, Type, prefix, lookup)        \
    L_##prefix##N : {                             \
        using T = Type;                           \
        JUMP(lookup<T>(data + ip->b, GET(T, a))); \
    }
    VM_T8_64(VM_SWITCH, Switch, sparseSwitch)
    VM_T8_64(VM_SWITCH, SwitchDense, denseSwitch)
#undef VM_SWITCH

    // Memory blocks
L_Memcpy:
    // The displacement applies to the destination only. The length is a 64-bit register value, not
    // a constant, and the two ranges must not overlap.
    memcpy(reinterpret_cast<void*>(ADDR(a) + DISP(d)), reinterpret_cast<const void*>(ADDR(b)), GET(uint64_t, c));
    NEXT;
L_Memset:
    // Only the low byte of register b is read and used as the fill value.
    memset(reinterpret_cast<void*>(ADDR(a) + DISP(d)), GET(uint8_t, b), GET(uint64_t, c));
    NEXT;

    // Unary integer operations
L_Not1:
    // A bool needs its own handler: the bitwise complement of 1 is 0xFE, which a conditional
    // branch would still treat as true. Flipping the lowest bit keeps the value at 0 or 1.
    SET(uint8_t, a, GET(uint8_t, b) ^ 1);
    NEXT;
    VM_T8_64(VM_UNARY, Not, , T, ~Wide<T>(x))
    VM_T8_64(VM_UNARY, Neg, , T, Wide<T>(0) - Wide<T>(x))
    VM_T8_64(VM_UNARY, IsNull, , uint8_t, x == 0)
    VM_T8_64(VM_UNARY, IsNotNull, , uint8_t, x != 0)
    VM_UNARY(8, uint8_t, Bswap, , T, x)
    VM_UNARY(16, uint16_t, Bswap, , T, __builtin_bswap16(x))
    VM_UNARY(32, uint32_t, Bswap, , T, __builtin_bswap32(x))
    VM_UNARY(64, uint64_t, Bswap, , T, __builtin_bswap64(x))
    // A zero operand gives the width
    VM_T8_64(VM_UNARY, Ctlz, , T, std::countl_zero(x))
L_LongMulFold: {
    // One operand is widened before the multiplication, otherwise the high half would be lost. For
    // 2^63 and 6 the product is 3 * 2^64, so the high word 3 and the low word 0 fold to 3.
    auto product = static_cast<unsigned __int128>(GET(uint64_t, b)) * GET(uint64_t, c);
    SET(uint64_t, a, static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product));
    NEXT;
}
L_Crc32:
    // The running checksum uses only the low 32 bits of b, while all 8 bytes of c are fed in. The
    // result is zero-extended, so it can serve directly as the next b. The instruction requires a
    // processor with SSE4.2.
    SET(uint64_t, a, static_cast<uint32_t>(_mm_crc32_u64(static_cast<uint32_t>(GET(uint64_t, b)), GET(uint64_t, c))));
    NEXT;

    // Checked arithmetic
    VM_CHECKED(VM_TRAP)
    VM_CHECKED(VM_OVERFLOW)

    // Calls
L_LaunchCoro: {
    // The body is the function right before this one; it runs with the
    // registers from a on as its arguments and ends this invocation. The
    // header goes to the state, the second argument (the first is the handle).
    const VMFunction& body = program.functions[static_cast<size_t>(&function - program.functions.data()) - 1];
    // The layout is shared with resumeEntry, which fetches the function pointer from the second
    // word. Since the address of the body is stored, the program's function array must stay in
    // place for as long as the state can be resumed. The index computed above also requires this
    // function to be an element of that array and not its first.
    const uint64_t record[3] = {reinterpret_cast<uint64_t>(&resumeEntry), reinterpret_cast<uint64_t>(&body), 0};
    // The state address is the second 8-byte argument, at a + 8. The record is written before the
    // body runs, so the body already finds its header in place.
    memcpy(reinterpret_cast<void*>(readAt<uint64_t>(REG(a) + 8)), record, sizeof(record));
    // The arguments are read directly from this register area, which stays alive during the nested
    // run. The body writes its result straight into the caller's buffer.
    runInterpreter(body, result, REG(a));
    return;
}
L_CallInternal: {
    // Packs the listed argument registers at b and runs function d there
    const uint8_t* list = data + ip->c;
    // The count may be 0; the callee then receives the address of b but has no parameters to read
    // there.
    auto count = readVMRecord<InternalCallArguments>(list).count;
    uint8_t* packed = REG(b);
    for (uint32_t index = 0; index < count; ++index) {
        auto argument = readVMRecord<InternalCallArguments::Argument>(list + InternalCallArguments::argumentOffset(index));
        // Memmove handles an argument that overlaps its own packed position. The packed area must
        // still not cover argument registers that are listed later, since they would be
        // overwritten before being read. The sizes and order must match the callee's parameters,
        // which are unpacked the same way.
        memmove(packed, registers + argument.offset, argument.size);
        packed += argument.size;
    }
    // The callee copies its parameters before it runs and writes the result only when it returns,
    // so the result register may overlap the packed area. Each nested VM call uses another native
    // stack frame, including its register area if that is small enough.
    runInterpreter(program.functions[ip->d], REG(a), REG(b));
    NEXT;
}
    // Generates one handler per listed signature. The stringized name is a template argument of
    // callNative, so parsing happens at compile time and the handler itself only makes the call.
    VM_CALL_OPCODES(VM_CALL)

#undef NEXT
#undef JUMP
#undef REG
#undef GET
#undef SET
#undef ADDR
#undef DISP
#undef IND32
#undef IND64
#undef VM_T8_32
#undef VM_T8_64
#undef VM_T8_128
#undef VM_T1_64
#undef VM_LOAD
#undef VM_STORE
#undef VM_BINARY
#undef VM_UNARY
#undef VM_SET
#undef VM_CONVERT
#undef VM_MAGIC
#undef VM_TRAP
#undef VM_OVERFLOW
#undef VM_CHECKED
#undef VM_CALL
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The native entry of a call signature: packs the handle address and the
/// arguments at their own widths and runs the handle's VM function
template <typename Function>
struct EntryStub;
// Matches function pointer types whose first parameter is the handle. Another form of signature
// has no definition and fails to compile.
template <typename Result, typename... Arguments>
struct EntryStub<Result (*)(FunctionHandle*, Arguments...)> {
    static Result enter(FunctionHandle* handle, Arguments... arguments) {
        // The size is the plain sum of the argument sizes without padding: with a 32-bit and a
        // 64-bit argument it is 8 + 4 + 8 = 20 bytes.
        uint8_t block[sizeof(FunctionHandle*) + (sizeof(Arguments) + ... + 0)];
        uint8_t* out = block;
        auto pack = [&out](auto value) {
            memcpy(out, &value, sizeof(value));
            out += sizeof(value);
        };
        // The handle comes first, so the VM function must declare an 8-byte first parameter for
        // it. The comma fold then packs the remaining arguments strictly from left to right, the
        // order in which runInterpreter unpacks them.
        pack(handle);
        (pack(arguments), ...);
        // The handle's context must point to the VM function, which has to outlive the handle's
        // use through this stub.
        const auto& function = *static_cast<const VMFunction*>(handle->context);
        if constexpr (std::is_void_v<Result>) {
            runInterpreter(function, nullptr, block);
        } else {
            // Sixteen bytes hold the largest result, a 128-bit value. Clearing them means that
            // bytes the function does not write read as zero.
            uint64_t resultBuffer[2] = {};
            runInterpreter(function, resultBuffer, block);
            return readAt<Result>(resultBuffer);
        }
    }
};
//---------------------------------------------------------------------------
template <size_t... signature>
const std::array<void*, callSignatureCount>& entryStubs(std::index_sequence<signature...>)
// The stubs of all signatures, by number
{
    // A function-local static, built once on first use with thread-safe initialization. The pack
    // expands in numeric order, so the array index equals the signature number, and each entry has
    // the native type belonging to that signature.
    static const std::array<void*, callSignatureCount> stubs = {reinterpret_cast<void*>(&EntryStub<typename CallSignatureType<static_cast<CallSignature>(signature)>::type>::enter)...};
    return stubs;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void* vmEntryStub(uint32_t signature)
// The stub of a signature, or null above 11
{
    // The bounds check comes before the array access, so an unknown number yields null, which the
    // caller has to test before using the entry.
    if (signature >= callSignatureCount) return nullptr;
    return entryStubs(std::make_index_sequence<callSignatureCount>())[signature];
}
//---------------------------------------------------------------------------
uint64_t resumeEntry(void* input, void* state)
// Runs the function in the state's second word with {input, state}
{
    // The function pointer is the second word of the record that the coroutine launch writes into
    // the state.
    const VMFunction* body;
    memcpy(&body, static_cast<const uint8_t*>(state) + 8, sizeof(body));
    // Has the same form as the register block at the launch: two 8-byte words with the state
    // second. The body is started at its entry with fresh registers on every resume, so whatever
    // must survive between runs has to be kept in the state.
    void* const block[2] = {input, state};
    // Cleared so that a body that returns nothing yields 0, and a result narrower than 8 bytes
    // comes back zero-extended. Only the first word is handed on.
    uint64_t resultBuffer[2] = {};
    runInterpreter(*body, resultBuffer, block);
    return resultBuffer[0];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

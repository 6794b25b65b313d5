/*
 * Evaluates a two-operand IR operation on two constant records and interns the result as a new
 * constant of the program. Control starts in forOpcode, which picks a shared folder object; its
 * fold checks the type codes, unpacks both payloads and calls the virtual slot of that type.
 * OperationFolder forwards each slot it overrides to a static function of an operation struct, and
 * what a struct does not define falls through to NoFold. A slot that returns false means no
 * constant is made and the caller's out stays unwritten. Integer slots receive signed operands, so
 * unsigned and wrapping operations go through bitsOf first.
 */
#include "cts/ir/ConstantFolder.hpp"
#include "cts/ir/IRProgram.hpp"
#include <bit>
#include <cmath>
#include <cstring>
#include <nmmintrin.h>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unsigned form of a width
template <typename T>
using Unsigned = std::make_unsigned_t<T>;
//---------------------------------------------------------------------------
/// The bits of a value zero-extended to 64 bits
template <typename T>
uint64_t bitsOf(T value) {
    // The step through the unsigned type of the same width prevents sign extension: an int8_t of
    // -1 gives 255, where a direct cast to uint64_t would give 2^64 - 1.
    return static_cast<Unsigned<T>>(value);
}
//---------------------------------------------------------------------------
/// The width in bits
template <typename T>
constexpr uint32_t bitWidthOf = sizeof(T) * 8;
//---------------------------------------------------------------------------
/// The defaults of an operation: nothing folds
struct NoFold {
    // An operation struct that declares its own integer, boolean or floating hides the version
    // here; those it leaves out keep refusing. OperationFolder can therefore call all three on any
    // operation struct.
    template <typename T>
    static bool integer(T, T, T&) {
        return false;
    }
    static bool boolean(bool, bool, bool&) { return false; }
    static bool floating(double, double, double&) { return false; }
};
//---------------------------------------------------------------------------
struct AddOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Adding as uint64_t keeps the wrap defined even for int64_t, where signed overflow would
        // be undefined. The cast back keeps the low bits of the width: for int8_t, 127 + 1 gives
        // 128, stored as -128.
        out = static_cast<T>(bitsOf(a) + bitsOf(b));
        return true;
    }
    static bool floating(double a, double b, double& out) {
        out = a + b;
        return true;
    }
};
//---------------------------------------------------------------------------
struct SubOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        out = static_cast<T>(bitsOf(a) - bitsOf(b));
        return true;
    }
    static bool floating(double a, double b, double& out) {
        out = a - b;
        return true;
    }
};
//---------------------------------------------------------------------------
struct MulOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // The low bits of a product are the same for signed and unsigned operands, so one
        // multiplication serves both. For int16_t, -1 * -1 is computed as 65535 * 65535 =
        // 0xFFFE0001, whose low 16 bits are 1.
        out = static_cast<T>(bitsOf(a) * bitsOf(b));
        return true;
    }
    static bool floating(double a, double b, double& out) {
        out = a * b;
        return true;
    }
};
//---------------------------------------------------------------------------
struct SDivOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Integer division by zero has no value to intern, so it is refused. The floating version
        // has no such test, because IEEE division by zero yields an infinity or NaN.
        if (b == 0) return false;
        // The minimum divided by -1 wraps to itself
        out = (b == -1) ? static_cast<T>(0 - bitsOf(a)) : static_cast<T>(a / b);
        return true;
    }
    static bool floating(double a, double b, double& out) {
        out = a / b;
        return true;
    }
};
//---------------------------------------------------------------------------
struct UDivOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        if (b == 0) return false;
        // Zero-extended operands make this an unsigned division of the width: for int8_t, -1 / 2
        // is computed as 255 / 2 = 127.
        out = static_cast<T>(bitsOf(a) / bitsOf(b));
        return true;
    }
};
//---------------------------------------------------------------------------
struct SRemOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        if (b == 0) return false;
        // A remainder by -1 is 0 for every dividend. Answering it directly avoids evaluating the
        // minimum % -1, which is undefined in C++ for int32_t and int64_t.
        out = (b == -1) ? T(0) : static_cast<T>(a % b);
        return true;
    }
    static bool floating(double a, double b, double& out) {
        // Like the integer % above, fmod gives the result the sign of the dividend: -7 and 3 give
        // -1 in both.
        out = std::fmod(a, b);
        return true;
    }
};
//---------------------------------------------------------------------------
struct URemOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        if (b == 0) return false;
        // Unsigned remainder of the width: for int8_t, -1 and 10 are computed as 255 % 10 = 5,
        // where the signed form gives -1.
        out = static_cast<T>(bitsOf(a) % bitsOf(b));
        return true;
    }
};
//---------------------------------------------------------------------------
struct PowOperation : NoFold {
    // Only doubles fold; integer operands reach the refusing slot of NoFold.
    static bool floating(double a, double b, double& out) {
        out = std::pow(a, b);
        return true;
    }
};
//---------------------------------------------------------------------------
/// The shift amount: b mod 32 for widths up to 32, b mod 64 for 64
template <typename T>
uint32_t shiftAmount(T b) {
    // Masking the zero-extended bits also maps negative amounts into range: an int32_t of -1 gives
    // 31. For 8 and 16 bits the amount can exceed the width, so callers shift in 64 bits, where up
    // to 63 is defined.
    return static_cast<uint32_t>(bitsOf(b) & ((bitWidthOf<T> == 64) ? 63 : 31));
}
//---------------------------------------------------------------------------
struct ShlOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Bits pushed past the width are cut off by the cast. An int8_t of 1 shifted by 9 becomes
        // 512 in 64 bits and 0 after the cast.
        out = static_cast<T>(bitsOf(a) << shiftAmount(b));
        return true;
    }
};
//---------------------------------------------------------------------------
struct AShrOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Sign extension to 64 bits supplies the copies of the sign bit that are shifted in, also
        // for amounts beyond a narrow width: an int8_t of -128 shifted by 9 gives -1.
        out = static_cast<T>(static_cast<int64_t>(a) >> shiftAmount(b));
        return true;
    }
};
//---------------------------------------------------------------------------
struct LShrOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Zero extension makes zeros come in from the top. An int8_t of -128 is 128 here, and
        // shifted by 1 it gives 64; from a sign-extended value the result would be -64.
        out = static_cast<T>(bitsOf(a) >> shiftAmount(b));
        return true;
    }
};
//---------------------------------------------------------------------------
struct RotlOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // The count is reduced by the real width, unlike shiftAmount, which masks 8 and 16 bits
        // with 31. An int8_t of 0x81 rotated by 9 rotates by 1 and gives 0x03. A negative count
        // still works, as the widths are powers of two: -1 becomes 255 % 8 = 7 for int8_t.
        out = static_cast<T>(std::rotl(static_cast<Unsigned<T>>(a), static_cast<int>(bitsOf(b) % bitWidthOf<T>)));
        return true;
    }
};
//---------------------------------------------------------------------------
struct RotrOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // std::rotr accepts only unsigned types, hence the cast of the operand; an int8_t of 1
        // rotated by 1 gives 0x80, stored as -128.
        out = static_cast<T>(std::rotr(static_cast<Unsigned<T>>(a), static_cast<int>(bitsOf(b) % bitWidthOf<T>)));
        return true;
    }
};
//---------------------------------------------------------------------------
struct AndOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        out = a & b;
        return true;
    }
    // Bool records reach foldBool and not an integer slot, so the logical operations need this
    // separate form.
    static bool boolean(bool a, bool b, bool& out) {
        out = a && b;
        return true;
    }
};
//---------------------------------------------------------------------------
struct OrOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        out = a | b;
        return true;
    }
    static bool boolean(bool a, bool b, bool& out) {
        out = a || b;
        return true;
    }
};
//---------------------------------------------------------------------------
struct XorOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        out = a ^ b;
        return true;
    }
    static bool boolean(bool a, bool b, bool& out) {
        out = a != b;
        return true;
    }
};
//---------------------------------------------------------------------------
struct TestBitOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Widths up to 32 test a sign-extended to 32 bits
        out = static_cast<T>((static_cast<int64_t>(a) >> shiftAmount(b)) & 1);
        return true;
    }
};
//---------------------------------------------------------------------------
struct LongMulFoldOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Both operands are sign-extended to 64 bits, then multiplied as unsigned numbers to
        // obtain the full 128-bit product.
        unsigned __int128 product = static_cast<unsigned __int128>(static_cast<uint64_t>(static_cast<int64_t>(a))) * static_cast<uint64_t>(static_cast<int64_t>(b));
        // The high and low halves are combined by xor and cut to the width. For -1 and -1 the
        // halves are 2^64 - 2 and 1, so the result has all bits set, which is -1.
        out = static_cast<T>(static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product));
        return true;
    }
};
//---------------------------------------------------------------------------
struct Crc32Operation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // Only the low 32 bits of the sign-extended left operand enter the checksum as its start
        // value, even for int64_t.
        auto start = static_cast<uint32_t>(static_cast<int64_t>(a));
        // The right operand is sign-extended and always consumed as eight bytes, so a narrow value
        // does not give the checksum of its own bytes alone. The intrinsic needs SSE 4.2 on the
        // machine that runs the folding.
        auto crc = static_cast<uint32_t>(_mm_crc32_u64(start, static_cast<uint64_t>(static_cast<int64_t>(b))));
        out = static_cast<T>(crc);
        return true;
    }
};
//---------------------------------------------------------------------------
struct SAddOverflowOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        // The wrapped sum is written before the test, also when the result is then refused;
        // foldWidth drops it in that case.
        out = static_cast<T>(bitsOf(a) + bitsOf(b));
        // Without overflow the sum is below a exactly when b is negative. For int8_t, 100 + 100
        // wraps to -56, which is below 100 although b is positive, so the fold is refused.
        return (out < a) == (b < 0);
    }
};
//---------------------------------------------------------------------------
struct UAddOverflowOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        out = static_cast<T>(bitsOf(a) + bitsOf(b));
        // An unsigned sum that wrapped is smaller than either operand. In 8 bits, 200 + 100 wraps
        // to 44, which is below 200, so it is refused. The comparison must use bitsOf, since T is
        // signed.
        return bitsOf(out) >= bitsOf(a);
    }
};
//---------------------------------------------------------------------------
struct SSubOverflowOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        out = static_cast<T>(bitsOf(a) - bitsOf(b));
        // The sign of an exact difference agrees with a < b. For int8_t, -100 - 100 wraps to 56:
        // not negative although a < b, so it is refused.
        return (out < 0) == (a < b);
    }
};
//---------------------------------------------------------------------------
struct USubOverflowOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        out = static_cast<T>(bitsOf(a) - bitsOf(b));
        // An unsigned difference fits exactly when nothing has to be borrowed: 5 - 10 is refused,
        // 10 - 5 folds.
        return bitsOf(a) >= bitsOf(b);
    }
};
//---------------------------------------------------------------------------
struct SMulOverflowOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        __int128 product = static_cast<__int128>(a) * static_cast<__int128>(b);
        out = static_cast<T>(product);
        // The 128-bit product is exact for every width; if narrowing and widening again changes
        // it, it did not fit. For int8_t, 16 * 8 = 128 comes back as -128 and is refused.
        return product == static_cast<__int128>(out);
    }
};
//---------------------------------------------------------------------------
struct UMulOverflowOperation : NoFold {
    template <typename T>
    static bool integer(T a, T b, T& out) {
        unsigned __int128 product = static_cast<unsigned __int128>(bitsOf(a)) * bitsOf(b);
        out = static_cast<T>(product);
        // Any bit above the width means overflow: in 8 bits, 16 * 16 = 256 leaves 1 after the
        // shift. The 128-bit type also keeps the shift by 64 defined for int64_t.
        return !(product >> bitWidthOf<T>);
    }
};
//---------------------------------------------------------------------------
/// The folding class of one operation
template <typename Operation>
class OperationFolder : public ConstantFolder {
    public:
    // The operation structs take the result by reference, so out must not be null. foldData128 is
    // not overridden, which leaves 128-bit operands refused by the base class.
    bool foldBool(bool a, bool b, bool* out) const override { return Operation::boolean(a, b, *out); }
    bool foldInt8(int8_t a, int8_t b, int8_t* out) const override { return Operation::integer(a, b, *out); }
    bool foldInt16(int16_t a, int16_t b, int16_t* out) const override { return Operation::integer(a, b, *out); }
    bool foldInt32(int32_t a, int32_t b, int32_t* out) const override { return Operation::integer(a, b, *out); }
    bool foldInt64(int64_t a, int64_t b, int64_t* out) const override { return Operation::integer(a, b, *out); }
    bool foldDouble(double a, double b, double* out) const override { return Operation::floating(a, b, *out); }
};
//---------------------------------------------------------------------------
/// The folding class of "testbit", whose result is bool
class TestBitFolder : public OperationFolder<TestBitOperation> {
    public:
    // The operands may be of any integer width, so the left operand's type code, which the base
    // class returns, would be wrong here.
    IRTypeCode resultType(const uint8_t*, const uint8_t*) const override { return IRTypeCode::Bool; }
};
//---------------------------------------------------------------------------
/// Reads a payload of a width
template <typename T>
T payloadOf(const uint8_t* record) {
    T value;
    // The payload follows the header at an offset that need not suit the alignment of T, so it is
    // copied and not read through a cast pointer.
    memcpy(&value, record + IRInstruction::headerSize, sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
/// Runs an integer slot and stores its result bytes
template <typename T, typename Slot>
bool foldWidth(const uint8_t* left, const uint8_t* right, uint8_t* result, Slot slot) {
    // The slot writes to a local, and result is touched only after success, so a wrapped value
    // from a refused operation never reaches it. fold uses this for doubles as well.
    T out{};
    if (!slot(payloadOf<T>(left), payloadOf<T>(right), &out)) return false;
    memcpy(result, &out, sizeof(T));
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ConstantFolder::~ConstantFolder()
// Destructor
{
}
//---------------------------------------------------------------------------
IRTypeCode ConstantFolder::resultType(const uint8_t* left, const uint8_t*) const
// The type code of the result
{
    // The left record is enough, since fold has already refused operands of different type codes
    // when it asks.
    return IRInstruction::typeCode(left);
}
//---------------------------------------------------------------------------
bool ConstantFolder::fold(IRProgram& program, const uint8_t* left, const uint8_t* right, uint32_t* out) const
// Folds two constant records of the same type code
{
    IRTypeCode type = IRInstruction::typeCode(left);
    if (type != IRInstruction::typeCode(right)) return false;
    // Large enough for the widest payload, the 16 bytes of Data128; narrower slots fill only the
    // first bytes.
    uint8_t result[16] = {};
    bool folded = false;
    switch (type) {
        case IRTypeCode::Bool: {
            bool value = false;
            // Any non-zero payload byte counts as true, while the result is stored as exactly 0 or
            // 1.
            folded = foldBool(left[6] != 0, right[6] != 0, &value);
            result[0] = value;
            break;
        }
        // The generic lambda only routes the unpacked operands to the virtual slot, so foldWidth
        // can serve every width and still reach the override of the operation's class.
        case IRTypeCode::Int8: folded = foldWidth<int8_t>(left, right, result, [this](auto a, auto b, auto* o) { return foldInt8(a, b, o); }); break;
        case IRTypeCode::Int16: folded = foldWidth<int16_t>(left, right, result, [this](auto a, auto b, auto* o) { return foldInt16(a, b, o); }); break;
        case IRTypeCode::Int32: folded = foldWidth<int32_t>(left, right, result, [this](auto a, auto b, auto* o) { return foldInt32(a, b, o); }); break;
        case IRTypeCode::Int64: folded = foldWidth<int64_t>(left, right, result, [this](auto a, auto b, auto* o) { return foldInt64(a, b, o); }); break;
        // The words are copied into aligned arrays first. None of the folders returned by
        // forOpcode overrides foldData128, so this case refuses for them.
        case IRTypeCode::Data128: {
            uint64_t a[2], b[2], value[2] = {};
            memcpy(a, left + IRInstruction::headerSize, 16);
            memcpy(b, right + IRInstruction::headerSize, 16);
            folded = foldData128(a, b, value);
            memcpy(result, value, 16);
            break;
        }
        case IRTypeCode::Double: folded = foldWidth<double>(left, right, result, [this](auto a, auto b, auto* o) { return foldDouble(a, b, o); }); break;
        default: return false;
    }
    if (!folded) return false;
    // The result type can differ from the operand type and decides both the header and the number
    // of payload bytes interned. For "testbit" on the Int32 values 5 and 2, the slot gives 1 and
    // the record becomes a Bool.
    IRTypeCode resultCode = resultType(left, right);
    uint8_t header[IRInstruction::headerSize] = {static_cast<uint8_t>(IROpcode::Const), static_cast<uint8_t>(resultCode), 0, 0, 0, 0};
    *out = program.internConstant(header, result, constantPayloadSize(resultCode));
    return true;
}
//---------------------------------------------------------------------------
bool ConstantFolder::foldBool(bool, bool, bool*) const
// Not foldable
{
    return false;
}
//---------------------------------------------------------------------------
bool ConstantFolder::foldInt8(int8_t, int8_t, int8_t*) const
// Not foldable
{
    return false;
}
//---------------------------------------------------------------------------
bool ConstantFolder::foldInt16(int16_t, int16_t, int16_t*) const
// Not foldable
{
    return false;
}
//---------------------------------------------------------------------------
bool ConstantFolder::foldInt32(int32_t, int32_t, int32_t*) const
// Not foldable
{
    return false;
}
//---------------------------------------------------------------------------
bool ConstantFolder::foldInt64(int64_t, int64_t, int64_t*) const
// Not foldable
{
    return false;
}
//---------------------------------------------------------------------------
bool ConstantFolder::foldData128(const uint64_t*, const uint64_t*, uint64_t*) const
// Not foldable
{
    return false;
}
//---------------------------------------------------------------------------
bool ConstantFolder::foldDouble(double, double, double*) const
// Not foldable
{
    return false;
}
//---------------------------------------------------------------------------
const ConstantFolder& ConstantFolder::forOpcode(IROpcode opcode)
// The folder of an operation
{
    // Function-local statics are created once, on the first call, in a thread-safe way. The
    // folders hold no data, so the returned references can be shared freely.
    static const OperationFolder<AddOperation> add;
    static const OperationFolder<SubOperation> sub;
    static const OperationFolder<MulOperation> mul;
    static const OperationFolder<SDivOperation> sdiv;
    static const OperationFolder<UDivOperation> udiv;
    static const OperationFolder<SRemOperation> srem;
    static const OperationFolder<URemOperation> urem;
    static const OperationFolder<PowOperation> pow;
    static const OperationFolder<ShlOperation> shl;
    static const OperationFolder<AShrOperation> ashr;
    static const OperationFolder<LShrOperation> lshr;
    static const OperationFolder<RotlOperation> rotl;
    static const OperationFolder<RotrOperation> rotr;
    static const OperationFolder<AndOperation> bitAnd;
    static const OperationFolder<OrOperation> bitOr;
    static const OperationFolder<XorOperation> bitXor;
    static const TestBitFolder testBit;
    static const OperationFolder<LongMulFoldOperation> longMulFold;
    static const OperationFolder<Crc32Operation> crc32;
    static const OperationFolder<SAddOverflowOperation> sAdd;
    static const OperationFolder<UAddOverflowOperation> uAdd;
    static const OperationFolder<SSubOverflowOperation> sSub;
    static const OperationFolder<USubOverflowOperation> uSub;
    static const OperationFolder<SMulOverflowOperation> sMul;
    static const OperationFolder<UMulOverflowOperation> uMul;
    // The base class itself refuses every type, so an opcode without a folder gets a valid object
    // and the caller need not test for null.
    static const ConstantFolder none;
    switch (opcode) {
        case IROpcode::Add: return add;
        case IROpcode::Sub: return sub;
        case IROpcode::Mul: return mul;
        case IROpcode::SDiv: return sdiv;
        case IROpcode::UDiv: return udiv;
        case IROpcode::SRem: return srem;
        case IROpcode::URem: return urem;
        case IROpcode::Pow: return pow;
        case IROpcode::Shl: return shl;
        case IROpcode::AShr: return ashr;
        case IROpcode::LShr: return lshr;
        case IROpcode::Rotl: return rotl;
        case IROpcode::Rotr: return rotr;
        case IROpcode::And: return bitAnd;
        case IROpcode::Or: return bitOr;
        case IROpcode::Xor: return bitXor;
        case IROpcode::TestBit: return testBit;
        case IROpcode::LongMulFold: return longMulFold;
        case IROpcode::Crc32: return crc32;
        case IROpcode::SAddOverflow: return sAdd;
        case IROpcode::UAddOverflow: return uAdd;
        case IROpcode::SSubOverflow: return sSub;
        case IROpcode::USubOverflow: return uSub;
        case IROpcode::SMulOverflow: return sMul;
        case IROpcode::UMulOverflow: return uMul;
        default: return none;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

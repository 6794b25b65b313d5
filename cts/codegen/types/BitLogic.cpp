#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The length a bit-string function receives for an operand: bit(n) its n
/// (0 for an array), bit varying the marker that reads the stored count
uint32_t bitLengthArgument(TypeWord type)
// The count of bit varying is in the value
{
    if (typeword::id(type) == tableId(SqlTypeId::BitVar)) return 0xFFFFFFFFu;
    return typeword::isArray(type) ? 0 : typeword::modifier1(type);
}
//---------------------------------------------------------------------------
/// The flags of BitRuntime::cast from source into target
uint32_t bitCastFlags(TypeWord source, TypeWord target)
// Bit 0 a counted source, bit 1 a varying target
{
    uint32_t flags = 0;
    if (typeword::id(source) == tableId(SqlTypeId::BitVar)) flags |= BitRuntime::SourceCounted;
    if (typeword::id(target) == tableId(SqlTypeId::BitVar)) flags |= BitRuntime::TargetVarying;
    return flags;
}
//---------------------------------------------------------------------------
/// The bits of a literal as a non-owning run-time string
RuntimeString bitStringOf(const Value& value)
// Borrows the literal's bytes
{
    return RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Borrowed);
}
//---------------------------------------------------------------------------
/// The bit count of a literal: its type's n for bit, the stored count for
/// bit varying; none for any other type, arrays included
std::optional<uint32_t> bitCountOf(const Value& value)
// BitRuntime reads the prefix
{
    if (isTypeId(value.type, SqlTypeId::Bit)) return typeword::modifier1(value.type);
    if (isTypeId(value.type, SqlTypeId::BitVar)) return BitRuntime::bitLengthVar(bitStringOf(value));
    return std::nullopt;
}
//---------------------------------------------------------------------------
/// Replaces a literal by BitRuntime::cast of it into target, evaluated now
void castBitLiteral(Value& value, TypeWord target, uint32_t sourceBits, uint32_t targetBits, uint32_t flags)
// The run-time result is copied into the literal and released; outside a
// transaction one of its own holds the temporary
{
    auto run = [&] {
        RuntimeString result = BitRuntime::cast(bitStringOf(value), sourceBits, targetBits, flags);
        Value cast = Value::makeText(target, result.view());
        RuntimeString::releaseTemporary(result);
        value = std::move(cast);
    };
    if (hasCurrentTransaction()) return run();
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    run();
}
//---------------------------------------------------------------------------
/// A cast between bit and bit varying: pads or cuts, never fails; the
/// checked cast fails where the lengths cannot match
class BitCast final : public ValueCast {
    public:
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t /*mode*/) const override {
        CodeGen& codegen = *from.codegen;
        IRValue result = emitRuntimeCall(codegen, BitRuntime::Descriptors::cast, {from.value, IRUInt32(codegen, bitLengthArgument(from.type)).id, IRUInt32(codegen, typeword::isArray(to) ? 0 : typeword::modifier1(to)).id, IRUInt32(codegen, bitCastFlags(from.type, to)).id});
        return SQLValue{&codegen, result.id, SQLValue::noValue, to, 0};
    }
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override {
        CodeGen& codegen = *from.codegen;
        IRVariable noMatch = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
        IRValue result = emitRuntimeCall(codegen, BitRuntime::Descriptors::castForEq, {from.value, noMatch.id, IRUInt32(codegen, bitLengthArgument(from.type)).id, IRUInt32(codegen, typeword::isArray(to) ? 0 : typeword::modifier1(to)).id, IRUInt32(codegen, bitCastFlags(from.type, to)).id});
        failure = IRBool(&codegen, noMatch.load());
        return SQLValue{&codegen, result.id, SQLValue::noValue, to, 0};
    }
};
//---------------------------------------------------------------------------
/// Bit strings of either type: shorter first, then by the first differing bit
class BitComparison final : public OrderComparison {
    public:
    IRInt32 order(const SQLValue& l, const SQLValue& r) const override {
        CodeGen& codegen = *l.codegen;
        return IRInt32(&codegen, emitRuntimeCall(codegen, BitRuntime::Descriptors::compare, {l.value, r.value, IRUInt32(codegen, bitLengthArgument(l.type)).id, IRUInt32(codegen, bitLengthArgument(r.type)).id}).id);
    }
};
//---------------------------------------------------------------------------
/// bitlength or octetlength of a bit string: constants for bit(n), a
/// run-time count for bit varying (whose octets include the 4-byte count)
class BitLengthFunction final : public ValueUnary {
    /// Octets instead of bits?
    bool octets;
    /// Is the operand bit varying?
    bool varying;

    public:
    /// Constructor
    constexpr BitLengthFunction(bool octets, bool varying) : octets(octets), varying(varying) {}

    TypeWord resultType(TypeWord argument) const override { return typeword::make(SqlTypeId::Integer, 0, 0, typeword::isNullable(argument)); }
    double distinctCount(double argumentDistinct) const override { return varying ? std::min(argumentDistinct, 100.0) : 1; }
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override {
        CodeGen& codegen = *argument.codegen;
        if (!varying) {
            // In 64 bits: the octets of the longest bit(n) overflow 32 bits before the shift
            int64_t bits = bitLengthArgument(argument.type);
            return SQLValue{&codegen, IRInt32(codegen, static_cast<int32_t>(octets ? (bits + 7) >> 3 : bits)).id, SQLValue::noValue, resultType, 0};
        }
        IRInt32 bits(&codegen, emitRuntimeCall(codegen, BitRuntime::Descriptors::bitLengthVar, {argument.value}).id);
        IRInt32 length = octets ? ((bits + 7) >> 3) + 4 : bits;
        return SQLValue{&codegen, length.id, SQLValue::noValue, resultType, 0};
    }
};
//---------------------------------------------------------------------------
constinit const BitCast bitCast{};
constinit const BitComparison bitComparison{};
constinit const BitLengthFunction bitFixedBitLength{false, false}, bitFixedOctetLength{true, false};
constinit const BitLengthFunction bitVaryingBitLength{false, true}, bitVaryingOctetLength{true, true};
//---------------------------------------------------------------------------
/// The casts into either bit-string type
constexpr CastEntry bitCasts[] = {{&bitCast, tableId(SqlTypeId::Bit), 0}, {&bitCast, tableId(SqlTypeId::BitVar), 0}};
/// The comparisons with either bit-string type on the right
constexpr ComparisonEntry bitComparisons[] = {{&bitComparison, tableId(SqlTypeId::Bit), 0}, {&bitComparison, tableId(SqlTypeId::BitVar), 0}};
/// The unary functions of bit(n)
constexpr FunctionEntry bitFunctions[] = {{operation::BitLength, &bitFixedBitLength}, {operation::OctetLength, &bitFixedOctetLength}};
/// The unary functions of bit varying
constexpr FunctionEntry bitVaryingFunctions[] = {{operation::BitLength, &bitVaryingBitLength}, {operation::OctetLength, &bitVaryingOctetLength}};
//---------------------------------------------------------------------------
/// What bit(n) and bit varying(n) share: the representation, text input and
/// output, the casts and comparisons with either type and the literal order
class BitStringLogic : public TypeLogic {
    public:
    /// Constructor
    constexpr BitStringLogic(SelectionTableKind selection, std::span<const FunctionEntry> functions) : TypeLogic(PhysicalClass::String, selection, {bitCasts, bitComparisons, functions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &BitRuntime::Descriptors::output : &BitRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
};
//---------------------------------------------------------------------------
int32_t BitStringLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// BitRuntime::compare on the borrowed bytes
{
    if (!isTypeId(b.type, SqlTypeId::Bit) && !isTypeId(b.type, SqlTypeId::BitVar)) return -2;
    return BitRuntime::compare(bitStringOf(a), bitStringOf(b), static_cast<int32_t>(bitLengthArgument(a.type)), static_cast<int32_t>(bitLengthArgument(b.type)));
}
//---------------------------------------------------------------------------
/// The result of coerceConstant for a literal of another length than the
/// target's values: it lies above all of them (longer) or below (shorter),
/// so a comparison rounded towards it always holds and any other never
int32_t bitLiteralBeyond(bool above, int32_t rounding)
// Downward is 1, upward 2
{
    return rounding == (above ? 1 : 2) ? 4 : 5;
}
//---------------------------------------------------------------------------
/// The logic of bit(n): n bits, the count in the type
class BitLogic final : public BitStringLogic {
    public:
    /// Constructor
    constexpr BitLogic() : BitStringLogic(SelectionTableKind::Bit, bitFunctions) {}

    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t BitLogic::coerceConstant(Value& value, TypeWord target, int32_t rounding) const
// Bit strings order by length first, so a literal of another length lies beyond all n-bit values
{
    std::optional<uint32_t> length = bitCountOf(value);
    if (!length) return 0;
    uint32_t n = typeword::modifier1(target);
    if (*length != n) return bitLiteralBeyond(*length > n, rounding);
    if (isTypeId(value.type, SqlTypeId::Bit)) {
        value.type = target;
        return 1;
    }
    // A bit varying literal of exactly n bits equals an n-bit value, whatever its type's maximum
    castBitLiteral(value, target, n, n, BitRuntime::SourceCounted);
    return 1;
}
//---------------------------------------------------------------------------
/// The logic of bit varying(n): at most n bits (any number for 0), the count in the value
class BitVaryingLogic final : public BitStringLogic {
    public:
    /// Constructor
    constexpr BitVaryingLogic() : BitStringLogic(SelectionTableKind::BitVarying, bitVaryingFunctions) {}

    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t BitVaryingLogic::coerceConstant(Value& value, TypeWord target, int32_t rounding) const
// A literal longer than the maximum lies above every value; any other keeps its bits and gains the count
{
    std::optional<uint32_t> length = bitCountOf(value);
    if (!length) return 0;
    uint32_t n = typeword::modifier1(target);
    if (n && *length > n) return bitLiteralBeyond(true, rounding);
    uint32_t flags = isTypeId(value.type, SqlTypeId::Bit) ? BitRuntime::TargetVarying : BitRuntime::SourceCounted | BitRuntime::TargetVarying;
    castBitLiteral(value, target, *length, 0, flags);
    return 1;
}
//---------------------------------------------------------------------------
constinit const BitLogic bitLogicObject{};
constinit const BitVaryingLogic bitVaryingLogicObject{};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& bitLogic()
// The unit's object for bit(n)
{
    return bitLogicObject;
}
//---------------------------------------------------------------------------
const TypeLogic& bitVaryingLogic()
// The unit's object for bit varying(n)
{
    return bitVaryingLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

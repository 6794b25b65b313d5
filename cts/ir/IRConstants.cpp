/*
 * Turns typed values into constant records that exist once per type and bit pattern, so equal
 * constants share one id. Each creator builds a little-endian or raw payload and passes it with a
 * small header to internConstant, which looks for a match in the constant pool and appends a
 * record to the program's buffer only when there is none. The integer creators all go through
 * constInt, which picks the payload width from the type code.
 */
#include "cts/ir/IRProgram.hpp"
#include "infra/util/HashBytes.hpp"
#include <cstring>
//---------------------------------------------------------------------------
// The constant pool of IRProgram: interning and the constant creators
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The header of a constant of a type code, as the pool hashes it
struct ConstantHeader {
    uint8_t bytes[IRInstruction::headerSize];

    // Only the opcode and the type vary; the remaining bytes stay zero, so the hash is the same
    // whatever a stored record later holds there.
    explicit ConstantHeader(IRTypeCode type) : bytes{static_cast<uint8_t>(IROpcode::Const), static_cast<uint8_t>(type), 0, 0, 0, 0} {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t IRProgram::internConstant(const uint8_t* header, const void* payload, uint32_t length)
// The id of the constant {header, payload}
{
    // The header's hash seeds the payload's, which lets the type take part in the hash.
    uint64_t hash = hashBytes(payload, length, hashBytes(header, IRInstruction::headerSize, 0));
    uint32_t found = constantPool.find(hash, [&](uint32_t id) {
        // A candidate near the buffer's end may be shorter than this constant, and comparing it
        // would read past the end. The sum is made in 64 bits so that it cannot wrap.
        if (uint64_t(id) + IRInstruction::headerSize + length > buffer.size()) return false;
        const uint8_t* r = record(id);
        // The payload length is not compared: the creators below give each type code a single
        // length, so an equal type implies an equal length.
        return r[0] == header[0] && r[1] == header[1] && !memcmp(r + IRInstruction::headerSize, payload, length);
    });
    if (found != noValue) return found;
    uint32_t id = appendRecord(IROpcode::Const, header[1], IRInstruction::headerSize + length, -1, {});
    if (length) memcpy(record(id) + IRInstruction::headerSize, payload, length);
    constantPool.insert(hash, id);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constBool(bool value)
// A bool constant
{
    uint8_t payload = value;
    return internConstant(ConstantHeader(IRTypeCode::Bool).bytes, &payload, 1);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constInt8(int8_t value)
// An i8 constant
{
    return constInt(IRTypeCode::Int8, static_cast<uint8_t>(value));
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constInt16(int16_t value)
// An i16 constant
{
    return constInt(IRTypeCode::Int16, static_cast<uint16_t>(value));
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constInt32(int32_t value)
// An i32 constant
{
    return constInt(IRTypeCode::Int32, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constInt64(int64_t value)
// An i64 constant
{
    return constInt(IRTypeCode::Int64, static_cast<uint64_t>(value));
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constData128(uint64_t low, uint64_t high)
// A d128 constant
{
    uint8_t payload[16];
    // The words go in from lowest to highest, so low = 1 and high = 0 gives a byte 01 followed by
    // fifteen zero bytes.
    storeLittleEndian32(payload, static_cast<uint32_t>(low));
    storeLittleEndian32(payload + 4, static_cast<uint32_t>(low >> 32));
    storeLittleEndian32(payload + 8, static_cast<uint32_t>(high));
    storeLittleEndian32(payload + 12, static_cast<uint32_t>(high >> 32));
    return internConstant(ConstantHeader(IRTypeCode::Data128).bytes, payload, 16);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constDouble(double value)
// A double constant, by its bits
{
    // Interning compares bits, not values: 0.0 and -0.0 get different ids, and a NaN matches a NaN
    // with the same bits.
    return internConstant(ConstantHeader(IRTypeCode::Double).bytes, &value, 8);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constPointer(uint64_t address)
// A pointer constant
{
    uint8_t payload[8];
    storeLittleEndian32(payload, static_cast<uint32_t>(address));
    storeLittleEndian32(payload + 4, static_cast<uint32_t>(address >> 32));
    return internConstant(ConstantHeader(IRTypeCode::Ptr).bytes, payload, 8);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::constInt(IRTypeCode type, uint64_t value)
// An integer constant of a type code, cut to its width
{
    uint8_t payload[8];
    // With the low byte first, the first bytes of the payload are the value cut to a narrower
    // width: 0x134 as Int8 stores just 34 and shares its id with 0x34.
    storeLittleEndian32(payload, static_cast<uint32_t>(value));
    storeLittleEndian32(payload + 4, static_cast<uint32_t>(value >> 32));
    switch (type) {
        // Only bit 0 counts, so a value of 2 becomes false.
        case IRTypeCode::Bool: return constBool(value & 1);
        case IRTypeCode::Int8: return internConstant(ConstantHeader(type).bytes, payload, 1);
        case IRTypeCode::Int16: return internConstant(ConstantHeader(type).bytes, payload, 2);
        case IRTypeCode::Int32: return internConstant(ConstantHeader(type).bytes, payload, 4);
        // Any type code not listed above also ends up as an Int64 constant.
        default: return internConstant(ConstantHeader(IRTypeCode::Int64).bytes, payload, 8);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/DDCGModule.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
#include <cstring>
//---------------------------------------------------------------------------
// The handles of IR values: constants, globals and header-pointer pairs
// become constants, everything else refers to the value's location.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::operandOf(int32_t pos)
// Part 0 of a 16-byte value
{
    return operandOfHalf(pos, 0);
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::operandOfHalf(int32_t pos, unsigned part)
// Constants are zero-extended from their width; a data128 constant is taken
// one 8-byte half at a time
{
    const uint8_t* record = getProgram().record(static_cast<uint32_t>(pos));
    auto typeCode = static_cast<uint8_t>(IRInstruction::typeCode(record));
    switch (IRInstruction::opcode(record)) {
        case IROpcode::GlobalRef: return ValueRef::makeConstant(globalDataAddress(static_cast<uint32_t>(pos)), 8, typeCode);
        case IROpcode::HeaderPtrPair: {
            IRHeaderPtrPairOperands pair(record);
            uint64_t bits = part ? globalDataAddress(pair.global()) : pair.header();
            return ValueRef::makeConstant(bits, 8, typeCode);
        }
        case IROpcode::Const: {
            IRTypeCode type = IRInstruction::typeCode(record);
            if (type == IRTypeCode::Void) return ValueRef();
            if (type == IRTypeCode::Data128) return ValueRef::makeConstant(IRConstantOperands(record).payloadWord(part), 8, typeCode);
            return ValueRef::makeConstant(constantUnsignedValue(record), static_cast<uint16_t>(constantPayloadSize(type)), typeCode);
        }
        default: return makeValueRef(pos, part);
    }
}
//---------------------------------------------------------------------------
uint64_t DDCGFunctionCompiler::globalDataAddress(uint32_t globalPos)
// One copy per module and global; the map's nodes never move and the vector
// is never resized after the copy, so the address stays valid
{
    if (!module) throw RuntimeException(sqlstate::InternalError, "DDCGBackend has no module for the data of global " + std::to_string(globalPos));
    if (auto* node = module->globalData.find(globalPos)) return reinterpret_cast<uint64_t>(node->value.data());
    const uint8_t* record = getProgram().record(globalPos);
    uint64_t size = IRGlobalOperands(record).length();
    std::vector<uint8_t> bytes(size);
    // An empty global still gets an address of its own
    bytes.reserve(1);
    if (size) std::memcpy(bytes.data(), globalDataBytes(record, getProgram()), size);
    return reinterpret_cast<uint64_t>(module->globalData.insert(globalPos, std::move(bytes))->value.data());
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::resultOperand(int32_t pos)
// The register is not loaded: the instruction writes it
{
    ValueRef result = makeValueRef(pos, 0);
    result.assignRegister(true, false, true);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

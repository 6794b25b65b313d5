#include "cts/ir/IRProgram.hpp"
#include "infra/util/HashBytes.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The fixed size of a "functionargument" record
constexpr uint32_t functionArgumentSize = 14;
/// The fixed size of a "functionvar" record
constexpr uint32_t functionVarSize = 10;
/// The fixed size of a "headerptrpair" record
constexpr uint32_t headerPtrPairSize = 18;
/// The fixed size of a "globalref" record before its data
constexpr uint32_t globalHeaderSize = 15;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRProgram::IRProgram(bool keepNames) : functionNames(true), globalNames(keepNames)
// Room for the functions and blocks of a typical statement, so that
// building one does not move the tables over and over
{
    functionTable.reserve(64);
    blockTable.reserve(256);
    blockTable.emplace_back(&instructionPool, std::string_view(), 0);
}
//---------------------------------------------------------------------------
IRProgram::~IRProgram()
// Destructor
{
    // The blocks give their chunks back to the pool, which must still exist
    blockTable.clear();
}
//---------------------------------------------------------------------------
uint32_t IRProgram::appendRecord(IROpcode opcode, uint8_t typeByte, uint64_t fixedSize, int32_t number, std::string_view name)
// Appends a record: header, then the name
{
    uint64_t size = fixedSize + (name.empty() ? 0 : name.size() + 1);
    uint32_t id = buffer.grow(size);
    uint8_t* r = record(id);
    r[0] = static_cast<uint8_t>(opcode);
    r[1] = typeByte | (name.empty() ? 0 : IRInstruction::namedBit);
    IRInstruction::setValueNumber(r, number);
    memset(r + IRInstruction::headerSize, 0, fixedSize - IRInstruction::headerSize);
    if (!name.empty()) {
        memcpy(r + fixedSize, name.data(), name.size());
        r[fixedSize + name.size()] = 0;
    }
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::appendInstruction(IROpcode opcode, IRTypeCode type, uint64_t fixedSize, std::string_view name)
// Appends an instruction to the insertion block
{
    IRFunction& function = functionTable[blockTable[insertionBlock].function];
    std::string_view taken = function.names.take(name);
    uint32_t id = appendRecord(opcode, static_cast<uint8_t>(type), fixedSize, static_cast<int32_t>(function.valueCounter), taken);
    ++function.valueCounter;
    blockTable[insertionBlock].instructions.append(id);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::internType(const IRType& type)
// The index of a type in the type table; the common scalar types skip the map
{
    uint32_t* scalar = nullptr;
    if (!type.getDetail() && static_cast<uint32_t>(type.kind()) < 8 && type.pointerDepth() < scalarDepthLimit) {
        scalar = &scalarTypeIndex[static_cast<uint32_t>(type.kind())][type.pointerDepth()];
        if (*scalar) return *scalar - 1;
    }
    uint32_t index;
    if (auto it = typeIndex.find(type); it != typeIndex.end()) {
        index = it->second;
    } else {
        index = static_cast<uint32_t>(types.size());
        types.push_back(type);
        typeIndex.emplace(type, index);
    }
    if (scalar) *scalar = index + 1;
    return index;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createGlobal(std::string_view name, const void* data, uint64_t length)
// A constant global holding the data
{
    bool small = length <= maxInlineGlobalSize;
    uint64_t hash = 0;
    if (small) {
        hash = hashBytes(data, length, 0);
        uint32_t found = constantPool.find(hash, [&](uint32_t id) {
            const uint8_t* r = record(id);
            return IRInstruction::opcode(r) == IROpcode::GlobalRef && IRInstruction::doubleWord(r, 6) == length && r[14] && !memcmp(r + globalHeaderSize, data, length);
        });
        if (found != noValue) return found;
    }
    std::string_view taken = globalNames.take(name);
    uint32_t fixedSize = globalHeaderSize + (small ? static_cast<uint32_t>(length) : 4);
    uint32_t id = appendRecord(IROpcode::GlobalRef, static_cast<uint8_t>(IRTypeCode::Ptr), fixedSize, -1, taken);
    uint8_t* r = record(id);
    IRInstruction::setDoubleWord(r, 6, length);
    r[14] = 1;
    if (small) {
        if (length) memcpy(r + globalHeaderSize, data, length);
        constantPool.insert(hash, id);
    } else {
        auto bytes = static_cast<const uint8_t*>(data);
        IRInstruction::setWord(r, globalHeaderSize, static_cast<uint32_t>(largeGlobals.size()));
        largeGlobals.emplace_back(bytes, bytes + length);
    }
    globalList.push_back(id);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createHeaderPtrPair(uint64_t header, uint32_t global)
// A d128 value of a header word and the address of a global
{
    uint64_t key[3] = {4, header, global};
    uint64_t hash = hashBytes(key, sizeof(key), 0);
    uint32_t found = constantPool.find(hash, [&](uint32_t id) {
        const uint8_t* r = record(id);
        return IRInstruction::opcode(r) == IROpcode::HeaderPtrPair && IRInstruction::doubleWord(r, 6) == header && IRInstruction::word(r, 14) == global;
    });
    if (found != noValue) return found;
    uint32_t id = appendRecord(IROpcode::HeaderPtrPair, static_cast<uint8_t>(IRTypeCode::Data128), headerPtrPairSize, -1, {});
    uint8_t* r = record(id);
    IRInstruction::setDoubleWord(r, 6, header);
    IRInstruction::setWord(r, 14, global);
    constantPool.insert(hash, id);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createFunction(std::string_view name, const IRType& returnType, const IRFunction::Parameter* parameters, uint32_t parameterCount, uint8_t entry,
                                   const void* runtimeAddress, const char* descriptorText, uint32_t flags)
// Declares or defines a function
{
    auto declare = [&](std::string_view functionName, const IRType& result, const IRFunction::Parameter* params, uint32_t count, const void* address, const char* text, uint32_t functionFlags) {
        auto index = static_cast<uint32_t>(functionTable.size());
        functionTable.emplace_back(std::string(functionNames.take(functionName)), globalNames.keepsNames());
        IRFunction& function = functionTable.back();
        function.returnType = internType(result);
        for (uint32_t position = 0; position < count; ++position) {
            const IRType& type = params[position].type;
            uint32_t typeIndex = internType(type);
            std::string_view taken = function.names.take(params[position].name);
            uint32_t id = appendRecord(IROpcode::FunctionArgument, static_cast<uint8_t>(type.typeCode()), functionArgumentSize, static_cast<int32_t>(function.valueCounter++), taken);
            IRInstruction::setWord(record(id), 6, typeIndex);
            IRInstruction::setWord(record(id), 10, position);
            function.arguments.push_back(id);
        }
        function.entry = entry;
        function.runtimeAddress = address;
        function.descriptorText = text;
        function.flags = functionFlags;
        return index;
    };
    if (flags & IRFunction::coroutineFlag) {
        const IRFunction::Parameter companionParameters[2] = {{IRType(IRTypeKind::Int8, 1), {}}, {IRType(IRTypeKind::Int8, 1), {}}};
        std::string companionName = "coro_";
        companionName += name;
        declare(companionName, IRType(), companionParameters, 2, nullptr, nullptr, IRFunction::coroutineFlag);
    }
    return declare(name, returnType, parameters, parameterCount, runtimeAddress, descriptorText, flags);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createBlock(uint32_t function, std::string_view name)
// A new block at the end of the function's block order
{
    auto id = static_cast<uint32_t>(blockTable.size());
    IRFunction& owner = functionTable[function];
    blockTable.emplace_back(&instructionPool, owner.names.take(name), function);
    IRBlock& block = blockTable.back();
    block.previous = owner.lastBlock;
    if (owner.lastBlock)
        blockTable[owner.lastBlock].next = id;
    else
        owner.firstBlock = id;
    owner.lastBlock = id;
    return id;
}
//---------------------------------------------------------------------------
void IRProgram::placeBlockAfter(uint32_t block, uint32_t after)
// Moves a block behind another block of its function
{
    IRBlock& moved = blockTable[block];
    IRFunction& owner = functionTable[moved.function];
    if (block == after || block == owner.firstBlock || blockTable[after].next == block) return;
    // Unlink
    blockTable[moved.previous].next = moved.next;
    if (moved.next)
        blockTable[moved.next].previous = moved.previous;
    else
        owner.lastBlock = moved.previous;
    // Link behind after
    IRBlock& target = blockTable[after];
    moved.previous = after;
    moved.next = target.next;
    target.next = block;
    if (moved.next)
        blockTable[moved.next].previous = block;
    else
        owner.lastBlock = block;
}
//---------------------------------------------------------------------------
IRWordRange IRProgram::blockSuccessors(uint32_t block) const
// The target blocks of the block's last instruction
{
    const IRInstructionList& instructions = blockTable[block].instructions;
    if (instructions.empty()) return {};
    const uint8_t* r = record(instructions.back());
    switch (IRInstruction::opcode(r)) {
        case IROpcode::Br: return IRWordRange(r + 6, r + 10);
        case IROpcode::CondBr: return IRWordRange(r + 10, r + 18);
        case IROpcode::CheckedSAdd:
        case IROpcode::CheckedUAdd:
        case IROpcode::CheckedSSub:
        case IROpcode::CheckedUSub:
        case IROpcode::CheckedSMul:
        case IROpcode::CheckedUMul: return IRWordRange(r + 14, r + 22);
        case IROpcode::Switch: {
            uint32_t n = IRInstruction::word(r, 6);
            return IRWordRange(r + 14 + 4 * n, r + 18 + 8 * n);
        }
        default: return {};
    }
}
//---------------------------------------------------------------------------
uint64_t IRProgram::instructionCount() const
// The number of instructions in all blocks
{
    uint64_t count = 0;
    for (auto& block : blockTable) count += block.instructions.size();
    return count;
}
//---------------------------------------------------------------------------
void IRProgram::FunctionIterator::skip()
// Moves to the next match from index on
{
    for (uint32_t count = program->functionCount(); index < count; ++index) {
        const IRFunction& function = program->function(index);
        if (mode == 0 ? function.isDefined() : (mode == 1 ? (function.runtimeAddress || function.firstBlock) : true)) return;
    }
}
//---------------------------------------------------------------------------
IRInstructionMark::IRInstructionMark(IRProgram& program) : program(program), block(program.insertBlock()), count(program.block(program.insertBlock()).instructions.size())
// Constructor
{
}
//---------------------------------------------------------------------------
void IRInstructionMark::moveTo(uint32_t target)
// Moves the instructions appended since the mark to target
{
    IRInstructionList& source = program.block(block).instructions;
    if (target == block || source.size() <= count) return;
    std::vector<uint32_t> moved;
    moved.reserve(source.size() - count);
    auto it = source.begin();
    for (uint32_t index = 0; index < count; ++index) ++it;
    for (; it != source.end(); ++it) moved.push_back(*it);
    source.truncate(count);
    IRInstructionList& destination = program.block(target).instructions;
    uint32_t terminator = IRProgram::noValue;
    if (!destination.empty() && isTerminator(program.opcodeOf(destination.back()))) {
        terminator = destination.back();
        destination.removeLast();
    }
    for (uint32_t id : moved) destination.append(id);
    if (terminator != IRProgram::noValue) destination.append(terminator);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

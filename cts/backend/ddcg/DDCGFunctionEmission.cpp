#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRBlock.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The placeholder of the frame size in the prologue's sub rsp; it forces the four-byte immediate
constexpr uint32_t frameSizePlaceholder = 0x12345678;
/// The callee-saved registers every prologue stores, with their places below rbp
constexpr struct {
    unsigned number;
    int32_t offset;
} savedRegisterSlots[] = {{gpr::rbx, -8}, {gpr::r12, -16}, {gpr::r13, -24}, {gpr::r14, -32}, {gpr::r15, -40}};
/// Integer argument registers of the calling convention, in order
constexpr unsigned launcherIntegerRegisters[] = {gpr::rdi, gpr::rsi, gpr::rdx, gpr::rcx, gpr::r8, gpr::r9};
/// Double argument registers: xmm0-xmm7
constexpr unsigned launcherDoubleRegisterCount = 8;
//---------------------------------------------------------------------------
/// A 64-bit general register
constexpr RegisterCode qwordRegister(unsigned number) { return registerCodeFor(number, SizeCode::Qword); }
//---------------------------------------------------------------------------
/// Appends raw bytes at the cursor
void appendBytes(CodeBuffer& code, std::initializer_list<uint8_t> bytes) {
    uint8_t* out = code.reserve(CodeBuffer::instructionSpace);
    for (uint8_t byte : bytes) *out++ = byte;
    code.setCursor(out);
}
//---------------------------------------------------------------------------
/// The debug text that opens a function: its symbol, type and CFI start
void writeFunctionHeader(OutputStream* text, const std::string& name) {
    if (!text) return;
    text->write(".globl\t" + name + "\n.type\t" + name + ", @function\n.cfi_startproc\n" + name + ":\n");
}
//---------------------------------------------------------------------------
/// The debug text that closes a function
void writeFunctionTrailer(OutputStream* text, const std::string& name) {
    if (!text) return;
    text->write(".cfi_endproc\n.size\t" + name + ", .-" + name + "\n");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t DDCGFunctionCompiler::maxFrameSize()
// Generated code runs on threads with the default stack size, which the
// stack resource limit sets: 8 MiB usually, 2 MiB when it is unlimited
{
    uint64_t threadStack = getThreadStackSize();
    if (!threadStack || threadStack / 2 >= largestFrameSize) return largestFrameSize;
    return static_cast<uint32_t>(threadStack / 2);
}
//---------------------------------------------------------------------------
bool DDCGFunctionCompiler::emitFunction(uint32_t functionIndex)
// Analyses, prologue, parameter binding, blocks, then the frame size is known
{
    IRProgram& program = getProgram();
    const IRFunction& function = program.function(functionIndex);
    if (!function.isDefined()) throw RuntimeException(sqlstate::InternalError, "DDCGBackend cannot compile the declared function " + function.name);
    currentFunction = functionIndex;
    blockPositionCounter = 0;
    resumeCounter = 0;

    // Constants and globals the function uses are numbered after its own values
    numberConstants(functionIndex);
    if (optimizationLevel == OptimizationLevel::Base) {
        computeBlockOrder(functionIndex);
        prepareFunction(functionIndex);
    } else {
        analyzeLoops(functionIndex);
        computeLiveness(functionIndex);
    }
    choosePinThresholds();
    beginFunction(function.valueCounter + static_cast<uint32_t>(function.constants.size()));

    // A coroutine's blocks form its body, which runs under its companion's entry
    bool coroutine = function.isCoroutine();
    if (coroutine) emitCoroutineLauncher(functionIndex);
    uint32_t bodyIndex = coroutine ? functionIndex - 1 : functionIndex;
    FunctionSymbol& symbol = symbolOf(bodyIndex);
    uint64_t entryOffset = code->offset();
    writeFunctionHeader(text, symbol.name);
    code->bindLabel(symbol.label, text);
    if (unwindWriter) unwindWriter->startFunction(entryOffset);

    // Prologue: frame pointer, the callee-saved registers below it, the frame
    appendBytes(*code, {0x55});
    traceInstruction(text, "push", Operand::reg(qwordRegister(gpr::rbp)));
    if (text) text->write(".cfi_def_cfa_offset 16\n.cfi_offset 6, -16\n");
    appendBytes(*code, {0x48, 0x89, 0xE5});
    traceInstruction(text, "mov", Operand::reg(qwordRegister(gpr::rbp)), Operand::reg(qwordRegister(gpr::rsp)));
    for (auto [number, offset] : savedRegisterSlots) {
        savedRegisters.push_back(SavedRegister{qwordRegister(number), offset});
        // rsp still equals rbp: the stores go below it before it is lowered
        emitStoreRegister(Operand::memory(SizeCode::Qword, qwordRegister(gpr::rsp), offset), qwordRegister(number));
        if (text) text->write(".cfi_offset " + std::to_string(number) + ", " + std::to_string(offset - 16) + "\n");
    }
    appendBytes(*code, {0x48, 0x81, 0xEC, 0x78, 0x56, 0x34, 0x12});
    static_assert(frameSizePlaceholder == 0x12345678);
    frameSizePatchEnd = code->offset();
    if (text) text->write("sub rsp, 0\n");
    auto* textBuffer = dynamic_cast<TextBufferSink*>(text);
    frameTextPosition = textBuffer ? textBuffer->text().size() : 0;

    for (uint32_t block : blockOrder) blockLabels.findOrInsert(block) = code->newLabel();

    if (coroutine) {
        const CoroutineFrame& frame = *function.coroutineFrame;
        for (auto [value, offset] : frame.savedValues) {
            ValueLocation& l = locationAt(static_cast<int32_t>(value));
            IRTypeCode type = program.typeCodeOf(value);
            l = ValueLocation{};
            l.frameOffset = static_cast<int32_t>(offset);
            l.byteSize = typeSize(static_cast<uint32_t>(type));
            l.lastBlock = ~uint32_t(0);
            l.flags = type == IRTypeCode::Double ? ValueLocation::doubleFlag : 0;
            for (unsigned part = 0; part < l.partCount(); ++part) l.set(part, ValueLocation::stateFrameFlag);
        }
        for (uint32_t index = 0; index < function.variables.size() && index < frame.variableOffsets.size(); ++index) {
            ValueLocation& l = locationAt(static_cast<int32_t>(function.variables[index]));
            l = ValueLocation{};
            l.frameOffset = static_cast<int32_t>(frame.variableOffsets[index]);
            l.byteSize = 8;
            l.lastBlock = ~uint32_t(0);
            l.flags = ValueLocation::slotAddressFlag | ValueLocation::stateFrameFlag;
        }
        for (uint32_t argument : function.arguments) {
            ValueRef parameter = makeValueRef(static_cast<int32_t>(argument));
            bindStatePointer(parameter, static_cast<int32_t>(argument));
        }
        emitResumeDispatch(functionIndex);
    } else {
        ParameterCursor cursor;
        for (uint32_t argument : function.arguments) {
            unsigned parts = program.typeCodeOf(argument) == IRTypeCode::Data128 ? 2 : 1;
            for (unsigned part = 0; part < parts; ++part) {
                ValueRef parameter = makeValueRef(static_cast<int32_t>(argument), part);
                storeIncomingParameter(cursor, parameter);
            }
        }
        // A variable's value is the address of its slot; it is never released
        for (uint32_t variable : function.variables) {
            ValueLocation& l = locationAt(static_cast<int32_t>(variable));
            l = ValueLocation{};
            l.frameOffset = static_cast<int32_t>(valueSlot(variable));
            l.byteSize = 8;
            l.lastBlock = ~uint32_t(0);
            l.flags = ValueLocation::slotAddressFlag;
        }
    }

    for (size_t position = 0; position < blockOrder.size(); ++position) {
        emitBlock(blockOrder[position], position + 1 < blockOrder.size() ? blockOrder[position + 1] : 0xFFFFFFFF);
        // The flag is a byte that other threads set
        if (stopFlag && __atomic_load_n(stopFlag, __ATOMIC_RELAXED)) return false;
    }
    emitEdgeStubs();

    // Compared before the rounding, which could wrap near the end of the slot range
    if (uint64_t(slotTop) + 40 > maxFrameSize()) throw RuntimeException(sqlstate::StatementTooComplex, "query too complex, stack frame of generated code too large");
    uint32_t frameSize = frameSizeFor(slotTop);
    // The encoder wrote the placeholder; the buffer is ours to patch
    uint8_t* field = const_cast<uint8_t*>(code->data()) + frameSizePatchEnd - 4;
    for (unsigned index = 0; index < 4; ++index) field[index] = static_cast<uint8_t>(frameSize >> (8 * index));

    if (text) {
        if (textBuffer) insertCfaAdjustText(textBuffer->buffer(), frameTextPosition, frameSize);
        writeFunctionTrailer(text, symbol.name);
        return true;
    }
    if (unwindWriter) {
        FunctionEntry& entry = functionEntries.findOrInsert(bodyIndex);
        entry.codeOffset = entryOffset;
        unwindWriter->writeFunction(code->offset(), entry.recordPositions, savedRegisters, frameSize);
    }
    return true;
}
//---------------------------------------------------------------------------
FunctionSymbol& DDCGFunctionCompiler::symbolOf(uint32_t functionIndex)
// The driver names every function of the compile up front; a function
// emitted on its own gets an unnamed label here
{
    if (auto* node = functionSymbols.find(functionIndex)) return node->value;
    return functionSymbols.insert(functionIndex, FunctionSymbol{code->newLabel(), {}})->value;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitCoroutineLauncher(uint32_t functionIndex)
// Stores the body's entry and this state into the state's header and jumps
// to the body, which dispatches on state 0 to its first block
{
    const IRProgram& program = getProgram();
    const IRFunction& function = program.function(functionIndex);
    uint32_t bodyLabel = symbolOf(functionIndex - 1).label;
    FunctionSymbol& symbol = symbolOf(functionIndex);
    uint64_t entryOffset = code->offset();
    writeFunctionHeader(text, symbol.name);
    code->bindLabel(symbol.label, text);
    if (unwindWriter) unwindWriter->startFunction(entryOffset);

    auto saved = function.coroutineFrame->savedValues;
    std::sort(saved.begin(), saved.end());
    auto savedOffset = [&](uint32_t value) -> int64_t {
        auto it = std::lower_bound(saved.begin(), saved.end(), std::pair<uint32_t, uint32_t>(value, 0));
        return (it != saved.end() && it->first == value) ? static_cast<int64_t>(it->second) : -1;
    };
    // The state pointer is the second integer parameter; the launcher has no
    // frame, so stack parameters are found above the return address
    RegisterCode stateBase = qwordRegister(launcherIntegerRegisters[1]);
    unsigned nextInteger = 0, nextXmm = 0;
    int32_t stackOffset = 8;
    for (uint32_t argument : function.arguments) {
        IRTypeCode type = program.typeCodeOf(argument);
        int64_t offset = savedOffset(argument);
        unsigned parts = type == IRTypeCode::Data128 ? 2 : 1;
        for (unsigned part = 0; part < parts; ++part) {
            RegisterCode source;
            if (type == IRTypeCode::Double && nextXmm < launcherDoubleRegisterCount) {
                source = xmmCodeForMaskIndex(16 + nextXmm++);
            } else if (type != IRTypeCode::Double && nextInteger < std::size(launcherIntegerRegisters)) {
                source = qwordRegister(launcherIntegerRegisters[nextInteger++]);
            } else {
                source = qwordRegister(gpr::rax);
                if (offset >= 0) emitLoadOperand(source, Operand::memory(SizeCode::Qword, qwordRegister(gpr::rsp), stackOffset));
                stackOffset += 8;
            }
            if (offset >= 0) emitStoreRegister(Operand::memory(SizeCode::Qword, stateBase, static_cast<int32_t>(offset + 8 * part)), source);
        }
    }

    RegisterCode rax = qwordRegister(gpr::rax);
    emitLoadLabelAddress(rax, bodyLabel);
    emitStoreRegister(Operand::memory(SizeCode::Qword, stateBase, 0), rax);
    emitStoreRegister(Operand::memory(SizeCode::Qword, stateBase, 8), stateBase);
    appendBytes(*code, {0x48, 0x31, 0xC0});
    traceInstruction(text, "xor", Operand::reg(rax), Operand::reg(rax));
    emitStoreRegister(Operand::memory(SizeCode::Qword, stateBase, 16), rax);
    emitJumpToLabel(JumpKind::Jmp, bodyLabel);

    if (text) {
        writeFunctionTrailer(text, symbol.name);
        return;
    }
    if (unwindWriter) {
        FunctionEntry& entry = functionEntries.findOrInsert(functionIndex);
        entry.codeOffset = entryOffset;
        unwindWriter->writeFunction(code->offset(), entry.recordPositions, savedRegisters, 0);
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitResumeDispatch(uint32_t functionIndex)
// jmp through a table of 32-bit distances from the table to each resume
// point; entry 0, the first block, serves a fresh state
{
    const CoroutineFrame& frame = *getProgram().function(functionIndex).coroutineFrame;
    uint32_t table = code->newLabel();
    TempRegister a(*this), b(*this);
    RegisterCode index = a.acquireGPR(8), target = b.acquireGPR(8);
    emitLoadOperand(index, Operand::memory(SizeCode::Qword, stateBaseRegister, 16));
    emitLoadLabelAddress(target, table);
    Operand entry = Operand::memory(SizeCode::Dword, target, index, 2, 0);
    code->movsxd(index, entry);
    traceInstruction(text, "movsxd", Operand::reg(index), entry);
    code->add(Operand::reg(target), Operand::reg(index));
    traceInstruction(text, "add", Operand::reg(target), Operand::reg(index));
    unsigned number = registerNumber(target);
    if (number >= 8) appendBytes(*code, {0x41});
    appendBytes(*code, {0xFF, static_cast<uint8_t>(0xE0 | (number & 7))});
    traceInstruction(text, "jmp", Operand::reg(target));

    resumeLabels.clear();
    resumeLabels.push_back(blockLabels.findOrInsert(blockOrder.front()));
    for (uint32_t point = 0; point < frame.resumePointCount; ++point) resumeLabels.push_back(code->newLabel());
    code->bindLabel(table, text);
    uint64_t tableOffset = code->offset();
    for (uint32_t label : resumeLabels) {
        int64_t distance = code->isBound(label) ? static_cast<int64_t>(code->labelOffset(label)) - static_cast<int64_t>(tableOffset) : 0;
        auto value = static_cast<uint32_t>(static_cast<int32_t>(distance));
        appendBytes(*code, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
        // The field receives label offset + kind: the distance from the table
        if (!code->isBound(label)) code->addFixup(label, code->offset(), -static_cast<int64_t>(tableOffset));
        if (text) text->write(".long .L" + std::to_string(label) + "-.L" + std::to_string(table) + "\n");
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitBlock(uint32_t block, uint32_t nextBlock)
// Values whose last block this is die at its end
{
    const IRBlock& record = getProgram().block(block);
    if (text) text->write("## " + (record.name.empty() ? "block" + std::to_string(block) : std::string(record.name)) + "\n");
    code->bindLabel(blockLabels.findOrInsert(block), text);
    // A block the one before it does not lead to is entered by jumps only,
    // which keep values in registers only where pinned: what the block
    // before left in the others does not hold here
    if (blockPositionCounter != 0) {
        IRWordRange successors = getProgram().blockSuccessors(currentBlockIndex);
        if (std::find(successors.begin(), successors.end(), block) == successors.end()) evictRegisters(holdingMask);
    }
    currentBlockIndex = block;
    nextBlockIndex = nextBlock;
    beginBlock(blockPositionCounter);
    uint32_t headerLabel = blockLabels.find(block)->value;
    if (uint32_t body = pinLoopInvariants(block, headerLabel); body != headerLabel) loopBodyLabels.findOrInsert(block) = body;
    else loopBodyLabels.erase(block);
    InstructionCursor cursor{record.instructions.begin(), record.instructions.end()};
    while (!cursor.atEnd()) {
        uint32_t instruction = cursor.next();
        cursor.advance();
        emitInstruction(instruction, cursor);
    }
    releaseDeferredLocations();
    unpinLoopInvariants(blockPositionCounter);
    ++blockPositionCounter;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::resetFunctionState()
// The function compiler serves the next function of the module
{
    reset();
    slotTop = reservedBytes;
    savedRegisters.clear();
    resumeLabels.clear();
    valueLocations.clear();
    keptOperands.clear();
    edgeStubs.clear();
    stubStores.clear();
    blockPositionCounter = 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

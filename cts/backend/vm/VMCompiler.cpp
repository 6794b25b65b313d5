/*
 * Translates IR functions into one array of VM instructions and a data segment, and hands the
 * finished program to the backend. compile registers the functions first, then translates the
 * requested ones block by block and writes absolute addresses into the data last. Operand helpers
 * give values registers, which are byte offsets whose use counts live in the shared analysis; in a
 * coroutine body some values also have a home in the coroutine state and are loaded and written
 * back on demand. Jumps to blocks without a start yet become fix-ups, patched when the block
 * begins. With IR tracing on, print calls are emitted around the translated instructions.
 */
#include "cts/backend/vm/VMCompiler.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/backend/vm/VMProgram.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <algorithm>
#include <atomic>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of the next "vmdump" file of this process
std::atomic<uint32_t> vmDumpCounter{0};
//---------------------------------------------------------------------------
/// The bits of an immediate constant: its payload zero-extended from its type's width
uint64_t constantBits(const uint8_t* record)
// The payload; void constants have none
{
    return (IRInstruction::typeCode(record) == IRTypeCode::Void) ? 0 : constantUnsignedValue(record);
}
//---------------------------------------------------------------------------
/// Writes a little-endian u64
void storeLittleEndian64(uint8_t* p, uint64_t value)
// Two 32-bit halves, low first
{
    // For 0x0000000100000002 the first four bytes hold 2 and the next four hold 1.
    storeLittleEndian32(p, static_cast<uint32_t>(value));
    storeLittleEndian32(p + 4, static_cast<uint32_t>(value >> 32));
}
//---------------------------------------------------------------------------
/// Does the opcode end a block with a jump or a return (the traced terminators)?
bool isTracedTerminator(IROpcode opcode)
// br, condbr, switch and both returns
{
    // traceBefore ends the trace line for these opcodes because code placed after a jump or return
    // would not run; traceAfter leaves the line end out for the same set, so each line gets one.
    return opcode == IROpcode::Br || opcode == IROpcode::CondBr || opcode == IROpcode::Switch || opcode == IROpcode::Return || opcode == IROpcode::ReturnVoid;
}
//---------------------------------------------------------------------------
/// The letter of a value type in call signature names; "?" for types without one
const char* typeLetter(IRTypeCode code)
// i1, i8, i16, i32, i64, d128, d, p
{
    switch (code) {
        case IRTypeCode::Bool: return "i1";
        case IRTypeCode::Int8: return "i8";
        case IRTypeCode::Int16: return "i16";
        case IRTypeCode::Int32: return "i32";
        case IRTypeCode::Int64: return "i64";
        case IRTypeCode::Data128: return "d128";
        case IRTypeCode::Double: return "d";
        case IRTypeCode::Ptr: return "p";
        default: return "?";
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string vmCallSignatureName(IRTypeCode result, const IRTypeCode* arguments, uint32_t count)
// "Call_" + result letter (+ "_" + the argument letters)
{
    // Void with one Ptr argument gives "Call_v_p", and Int64 without arguments gives "Call_i64".
    // Argument letters follow each other without a separator: Int32 with Ptr and Int64 gives
    // "Call_i32_pi64". The string must match an opcode name exactly, as emitTraceValue looks the
    // opcode up by it.
    std::string name = "Call_";
    name += (result == IRTypeCode::Void) ? "v" : typeLetter(result);
    if (count) name += '_';
    for (uint32_t index = 0; index < count; ++index) name += typeLetter(arguments[index]);
    return name;
}
//---------------------------------------------------------------------------
VMCompiler::VMCompiler(IRProgram& program, VMProgram& vm)
    : program(program), vm(vm), analysis(&program, true)
// Constructor
{
}
//---------------------------------------------------------------------------
VMCompiler::~VMCompiler()
// Destructor
{
}
//---------------------------------------------------------------------------
bool VMCompiler::compile(const uint32_t* functionIds, uint32_t count, const volatile uint8_t* stopFlag)
// Registers the functions, compiles the requested ones and relocates the data
{
    irTracing = isIRTracing();
    // traceInfo has to exist before the first emit, which adds one line number per instruction
    // only when it is set; created later, the lines would no longer run parallel to the code.
    if (isVMTracing()) {
        vm.traceInfo = std::make_unique<VMTraceInfo>();
        // The atomic increment gives concurrent compile operations in one process different file
        // names.
        vm.traceInfo->fileName = "vmdump" + std::to_string(vmDumpCounter.fetch_add(1)) + ".ll";
        writeIRToFile(program, vm.traceInfo->fileName, &analysis);
    }
    // All functions are registered before any is translated, so a function's index is known even
    // if its own code comes later or is not requested.
    registerFunctions();
    for (uint32_t index = 0; index < count; ++index)
        if (!compileFunction(functionIds[index], stopFlag)) return false;
    // Reached only if every requested function was translated. After a stop the address fields in
    // the data are still zero, so a program for which compile returned false must not be run.
    applyRelocations();
    return true;
}
//---------------------------------------------------------------------------
void VMCompiler::registerFunctions()
// Native functions by address, every other function gets a VMFunction
{
    uint32_t count = program.functionCount(), defined = 0;
    for (uint32_t id = 0; id < count; ++id)
        if (program.function(id).isDefined()) ++defined;
    vm.functions.reserve(defined);
    registrations.assign(count, Registration());
    // Native functions keep noValue here, as they have no VMFunction.
    vm.functionIndexById.assign(count, noValue);
    for (uint32_t id = 0; id < count; ++id) {
        const IRFunction& function = program.function(id);
        if (function.runtimeAddress) {
            registrations[id] = {Registration::Runtime, reinterpret_cast<uint64_t>(function.runtimeAddress)};
            continue;
        }
        // Indexes are dense while ids are not: if id 0 is native and ids 1 and 2 are not, these
        // get indexes 0 and 1, and functionIndexById becomes {noValue, 0, 1}.
        auto index = static_cast<uint32_t>(vm.functions.size());
        registrations[id] = {Registration::Program, index};
        VMFunction& added = vm.functions.emplace_back();
        // The back pointer ties each function to the address of vm, so the VMProgram object must
        // stay where it is after registration.
        added.program = &vm;
        vm.functionIndexById[id] = index;
    }
}
//---------------------------------------------------------------------------
bool VMCompiler::compileFunction(uint32_t function, const volatile uint8_t* stopFlag)
// Analyses the function and compiles its blocks in order
{
    const IRFunction& irFunction = program.function(function);
    // A function without a body counts as success and emits nothing.
    if (!irFunction.isDefined()) return true;
    functionIndex = function;
    // Registers start above the reserved bytes; getOperandInSlot relies on the presets 0 and 1 at
    // offsets 0 and 8 there, which no value may overwrite.
    analysis.slotTop = IRAnalyzerBase::reservedBytes;
    // Zero means that there is no coroutine state. It cannot be confused with a real register, as
    // offset 0 is a preset.
    stateRegister = 0;
    dispatchOffset = 0;
    resumeCounter = 0;
    movesInProgress = false;
    currentLine = 0;

    beginFunction();
    // The loop analysis must come before the two tables are sized: blockStarts and fixups are
    // indexed by a block's position in blockOrder, not by its id.
    analysis.analyzeLoops(function);
    auto blockCount = static_cast<uint32_t>(analysis.blockOrder.size());
    // noValue marks a block whose start is not known yet; blockTarget records a fix-up for such a
    // block.
    blockStarts.assign(blockCount, noValue);
    fixups.assign(blockCount, {});
    analysis.computeLiveness(function);

    // A coroutine keeps its saved values and variables in its state
    if (irFunction.isCoroutine() && irFunction.coroutineFrame) {
        const CoroutineFrame& frame = *irFunction.coroutineFrame;
        // The homes must be set before the first block is compiled. assignRegister reads them to
        // mark saved results as resident, and materialized uses them to form a variable's address
        // inside the state. Because assignRegister tests the entry for nonzero, an offset of 0
        // counts as no home for a saved result. Values whose number lies outside the table are
        // skipped.
        auto setHome = [&](uint32_t value, uint32_t offset) {
            uint32_t number = analysis.valueNumber(value);
            if (number < analysis.valueSlots.size()) analysis.valueSlots[number] = offset;
        };
        for (auto& saved : frame.savedValues) setHome(saved.first, saved.second);
        for (uint32_t index = 0; index < irFunction.variables.size() && index < frame.variableOffsets.size(); ++index) setHome(irFunction.variables[index], frame.variableOffsets[index]);
    }

    for (uint32_t position = 0; position < blockCount; ++position) {
        compileBlock(position);
        // The flag is an atomic that other threads set
        if (stopFlag && __atomic_load_n(stopFlag, __ATOMIC_RELAXED)) return false;
    }

    // A coroutine's blocks form the body, the companion before it
    uint32_t body = irFunction.isCoroutine() ? function - 1 : function;
    // Taken after the last block, when every register of the function has been handed out. For a
    // coroutine with id 5 the size goes to the function registered under id 4.
    vm.functions[registrations[body].value].registerSize = analysis.slotTop;
    // Drops the per-function analysis only. constantOffsets belongs to the compiler and survives,
    // which lets later functions share constants already placed in the data.
    analysis.reset();
    return true;
}
//---------------------------------------------------------------------------
void VMCompiler::beginFunction()
// Entry, constant numbers and parameter registers
{
    const IRFunction& irFunction = program.function(functionIndex);
    analysis.numberConstants(functionIndex);
    if (irFunction.isCoroutine()) {
        beginCoroutine();
        return;
    }
    VMFunction& function = vm.functions[registrations[functionIndex].value];
    // No instruction is emitted between here and the first block, so the entry equals the start of
    // the block at position 0.
    function.entry = static_cast<uint32_t>(vm.code.size());
    function.parameters.clear();
    for (uint32_t argument : irFunction.arguments) {
        // A use count of 0 means uncounted: addUse and materialized leave such registers' counts
        // alone. The parameter list keeps argument order, with the register offset and byte size
        // of each.
        uint32_t reg = assignRegister(argument, 0, 0);
        function.parameters.push_back({reg, sizeOf(argument)});
    }
}
//---------------------------------------------------------------------------
void VMCompiler::compileBlock(uint32_t position)
// Resolves the jumps to the block, reserves the registers needed from its start and translates its instructions
{
    currentBlock = position;
    analysis.setCurrentBlock(position);
    // Execution may arrive from anywhere: resident values are reloaded before their first use
    if (stateRegister) clearMarks();
    auto start = static_cast<uint32_t>(vm.code.size());
    // Recorded before the instructions are translated, so a jump back to this block, even from
    // inside it, gets the address at once and needs no fix-up.
    blockStarts[position] = start;
    for (auto& fixup : fixups[position]) {
        // A selector of 0 to 3 names an operand word, and anything larger is a byte offset into
        // the data segment where the 32-bit start is stored. The fix-up (120, 2) with start 300
        // sets word c of instruction 120 to 300. A data offset used as a selector must therefore
        // be above 3.
        if (fixup.second <= 3) {
            patchWord(fixup.first, fixup.second, start);
        } else {
            storeLittleEndian32(vm.data.data() + fixup.second, start);
        }
    }
    fixups[position] = {};
    // Only values without a register get one here. Assigning again would move a value away from
    // the register that code already emitted reads or writes.
    if (auto* ranges = analysis.liveRangesAt(position))
        for (const LiveRangeEntry& entry : *ranges)
            if (analysis.slotOf(entry.instruction).offset == ValueSlot::noOffset) assignRegister(entry.instruction, entry.references, entry.end);

    const IRBlock& block = program.block(analysis.blockOrder[position]);
    for (auto it = block.instructions.begin(), end = block.instructions.end(); it != end;) {
        uint32_t id = *it;
        ++it;
        // The following instruction lets the overflow and compare-exchange translations look
        // ahead; it is noValue at the end of the block.
        uint32_t next = (it != end) ? *it : noValue;
        // A result of 0 means the instruction has no line of its own, and the code emitted for it
        // keeps the previous line.
        if (uint32_t line = analysis.lookupMapping(id)) currentLine = line;
        IROpcode opcode = program.opcodeOf(id);
        // This relies on the order of the enum: the opcodes up to HeaderPtrPair are constants,
        // arguments, variables and the like, which get their code where they are used.
        // assignRegister and traceBefore make the same comparison, so a new opcode must be put on
        // the correct side of HeaderPtrPair.
        if (opcode <= IROpcode::HeaderPtrPair || opcode == IROpcode::OverflowResult) continue;
        if (opcode == IROpcode::Phi) {
            // No operation is emitted for the phi itself, only its register is claimed. In a
            // coroutine body it is read like an operand, which loads a resident phi from the
            // state; getDestination would instead mark the state's copy as stale although nothing
            // new was written.
            VMOperand destination = stateRegister ? getOperandInSlot(id) : getDestination(id);
            continue;
        }
        if (irTracing) traceBefore(id);
        compileInstruction(id, next);
        // Checked arithmetic ends its line itself, on the success edge before its jump
        if (irTracing && !isCheckedArithmetic(opcode)) traceAfter(id);
    }
    analysis.releaseDeferred(position);
}
//---------------------------------------------------------------------------
void VMCompiler::compileInstruction(uint32_t id, uint32_t next)
// Dispatches on the IR opcode
{
    // The result type picks the floating-point form for arithmetic. It cannot do so for
    // comparisons, whose result is not a Double even when they compare doubles, so compileCompare
    // receives both opcodes.
    bool isDouble = typeOf(id) == IRTypeCode::Double;
    switch (program.opcodeOf(id)) {
        // The opcode passed is the narrowest member of its width family. The boolean is true
        // exactly where that family begins with a 1-bit form, such as And1, Not1 or ICmpEq1, so
        // the base opcode and the flag have to be changed together.
        case IROpcode::Add: return isDouble ? compileFloatBinary(id, VMOpcode::FAdd) : compileIntBinary(id, VMOpcode::Add8, false);
        case IROpcode::Sub: return isDouble ? compileFloatBinary(id, VMOpcode::FSub) : compileIntBinary(id, VMOpcode::Sub8, false);
        case IROpcode::Mul: return isDouble ? compileFloatBinary(id, VMOpcode::FMul) : compileIntBinary(id, VMOpcode::Mul8, false);
        case IROpcode::SDiv: return compileSDiv(id);
        case IROpcode::UDiv: return compileIntBinary(id, VMOpcode::UDiv8, false);
        case IROpcode::SRem: return isDouble ? compileFloatBinary(id, VMOpcode::FRem) : compileIntBinary(id, VMOpcode::SRem8, false);
        case IROpcode::URem: return compileIntBinary(id, VMOpcode::URem8, false);
        case IROpcode::Pow: return compileFloatBinary(id, VMOpcode::FPow);
        case IROpcode::Shl: return compileIntBinary(id, VMOpcode::Shl8, false);
        case IROpcode::AShr: return compileIntBinary(id, VMOpcode::AShr8, false);
        case IROpcode::LShr: return compileIntBinary(id, VMOpcode::LShr8, false);
        case IROpcode::Rotl: return compileIntBinary(id, VMOpcode::Rotl8, false);
        case IROpcode::Rotr: return compileIntBinary(id, VMOpcode::Rotr8, false);
        case IROpcode::And: return compileIntBinary(id, VMOpcode::And1, true);
        case IROpcode::Or: return compileIntBinary(id, VMOpcode::Or1, true);
        case IROpcode::Xor: return compileIntBinary(id, VMOpcode::Xor1, true);
        case IROpcode::TestBit: return compileIntBinary(id, VMOpcode::TestBit8, false);
        case IROpcode::SAddOverflow: return compileOverflow(id, next, VMOpcode::SAdd8Overflow);
        case IROpcode::UAddOverflow: return compileOverflow(id, next, VMOpcode::UAdd8Overflow);
        case IROpcode::SSubOverflow: return compileOverflow(id, next, VMOpcode::SSub8Overflow);
        case IROpcode::USubOverflow: return compileOverflow(id, next, VMOpcode::USub8Overflow);
        case IROpcode::SMulOverflow: return compileOverflow(id, next, VMOpcode::SMul8Overflow);
        case IROpcode::UMulOverflow: return compileOverflow(id, next, VMOpcode::UMul8Overflow);
        // These operations have a single 64-bit form. Width forms are counted in powers of two
        // from 8 bits, so 64 bits is step 3; starting three opcodes earlier makes that step land
        // on the operation itself. Crc32 works the same way.
        case IROpcode::LongMulFold: return compileIntBinary(id, vmOpcodeBefore(VMOpcode::LongMulFold, 3), false);
        case IROpcode::Crc32: return compileIntBinary(id, vmOpcodeBefore(VMOpcode::Crc32, 3), false);
        case IROpcode::Not: return compileUnary(id, VMOpcode::Not1, true);
        case IROpcode::Neg: return compileUnary(id, VMOpcode::Neg8, false);
        case IROpcode::IsNull: return compileUnary(id, VMOpcode::IsNull8, false);
        case IROpcode::IsNotNull: return compileUnary(id, VMOpcode::IsNotNull8, false);
        case IROpcode::BSwap: return compileUnary(id, VMOpcode::Bswap8, false);
        case IROpcode::Ctlz: return compileUnary(id, VMOpcode::Ctlz8, false);
        case IROpcode::CmpEq: return compileCompare(id, VMOpcode::ICmpEq1, true, VMOpcode::FCmpOEq);
        // Equality on doubles uses the ordered comparison and inequality the unordered one, so
        // with a NaN on either side CmpEq gives false and CmpNe gives true.
        case IROpcode::CmpNe: return compileCompare(id, VMOpcode::ICmpNe1, true, VMOpcode::FCmpUNe);
        case IROpcode::CmpSLt: return compileCompare(id, VMOpcode::ICmpSLt8, false, VMOpcode::FCmpOLt);
        // Differs from CmpSLt only for doubles: the unordered form is also true if an operand is
        // NaN, while integers use the same opcode in both cases.
        case IROpcode::CmpSUOLt: return compileCompare(id, VMOpcode::ICmpSLt8, false, VMOpcode::FCmpULt);
        case IROpcode::CmpULt: return compileCompare(id, VMOpcode::ICmpULt1, true, VMOpcode::FCmpOLt);
        case IROpcode::CmpSLe: return compileCompare(id, VMOpcode::ICmpSLe8, false, VMOpcode::FCmpOLe);
        case IROpcode::CmpSUOLe: return compileCompare(id, VMOpcode::ICmpSLe8, false, VMOpcode::FCmpULe);
        case IROpcode::CmpULe: return compileCompare(id, VMOpcode::ICmpULe1, true, VMOpcode::FCmpOLe);
        case IROpcode::ZExt:
        case IROpcode::SExt:
        case IROpcode::Trunc: return compileIntCast(id);
        case IROpcode::FPToSI:
        case IROpcode::SIToFP:
        case IROpcode::FPToBit:
        case IROpcode::PtrToInt:
        case IROpcode::IntToPtr: return compileOtherCast(id);
        case IROpcode::BuildData128: return compileFixed(id, VMOpcode::Build128_64, 2);
        case IROpcode::ExtractData128: return compileExtract(id);
        case IROpcode::Select: return compileSelect(id);
        case IROpcode::GetElementPtr: return compileGetElementPtr(id);
        case IROpcode::Load: return compileLoad(id, false);
        case IROpcode::AtomicLoad: return compileLoad(id, true);
        case IROpcode::Store: return compileStore(id, false);
        case IROpcode::AtomicStore: return compileStore(id, true);
        case IROpcode::AtomicRmwAdd: return compileAtomicRMW(id, VMOpcode::AtomicAdd8);
        case IROpcode::AtomicRmwXchg: return compileAtomicRMW(id, VMOpcode::AtomicXchg8);
        case IROpcode::AtomicRmwUMax: return compileAtomicRMW(id, VMOpcode::AtomicUMax8);
        case IROpcode::AtomicCmpXchg: return compileCmpXchg(id, next);
        case IROpcode::Br: return compileBr(id);
        case IROpcode::CondBr: return compileCondBr(id);
        case IROpcode::CheckedSAdd: return compileChecked(id, VMOpcode::SAdd8Trap);
        case IROpcode::CheckedUAdd: return compileChecked(id, VMOpcode::UAdd8Trap);
        case IROpcode::CheckedSSub: return compileChecked(id, VMOpcode::SSub8Trap);
        case IROpcode::CheckedUSub: return compileChecked(id, VMOpcode::USub8Trap);
        case IROpcode::CheckedSMul: return compileChecked(id, VMOpcode::SMul8Trap);
        case IROpcode::CheckedUMul: return compileChecked(id, VMOpcode::UMul8Trap);
        case IROpcode::Switch: return compileSwitch(id);
        case IROpcode::ReturnVoid:
        case IROpcode::Return: return compileReturn(id);
        case IROpcode::Unreachable: return emit(VMOpcode::Unreachable, 0, 0);
        case IROpcode::Call: return compileCall(id);
        case IROpcode::CallBuiltin: return compileCallBuiltin(id);
        case IROpcode::Resume: return compileResume(id);
        default: return;
    }
}
//---------------------------------------------------------------------------
void VMCompiler::applyRelocations()
// Writes absolute data addresses now that the data segment no longer moves
{
    // Each entry is a pair of data offsets: where the address is stored and what it points to.
    // Appending may reallocate the vector, so no data may be added after this loop, or the stored
    // pointers would refer to freed memory.
    for (auto& relocation : relocations) {
        auto address = reinterpret_cast<uint64_t>(vm.data.data() + relocation.second);
        storeLittleEndian64(vm.data.data() + relocation.first, address);
    }
}
//---------------------------------------------------------------------------
void VMCompiler::emit(VMOpcode op, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
// Appends one instruction and its trace line
{
    // The new instruction's index is the code size before this call. blockTarget counts on that
    // when it records a fix-up.
    vm.code.push_back({op, a, b, c, d});
    if (vm.traceInfo) vm.traceInfo->lines.push_back(currentLine);
}
//---------------------------------------------------------------------------
void VMCompiler::emitWide(VMOpcode op, uint32_t a, uint32_t b, uint64_t immediate)
// The immediate goes to c (low half) and d
{
    // The immediate 0x100000002 is stored as c = 2 and d = 1.
    emit(op, a, b, static_cast<uint32_t>(immediate), static_cast<uint32_t>(immediate >> 32));
}
//---------------------------------------------------------------------------
void VMCompiler::patchWord(uint32_t instruction, uint32_t word, uint32_t value)
// Word 0 to 3 are a to d
{
    VMInstruction& target = vm.code[instruction];
    // The table maps the word number to a field; the number is not checked, so it must be at most
    // 3.
    uint32_t* words[] = {&target.a, &target.b, &target.c, &target.d};
    *words[word] = value;
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::blockTarget(uint32_t block, uint32_t selector)
// The start of a compiled block, or a fix-up resolved when it starts
{
    uint32_t position = positionOf(block);
    if (blockStarts[position] != noValue) return blockStarts[position];
    // The recorded index is that of the next instruction to be emitted. The caller must therefore
    // ask for the target immediately before emitting the jump; any instruction in between would be
    // patched in its place. For a selector that is a data offset the index is not used.
    fixups[position].emplace_back(static_cast<uint32_t>(vm.code.size()), selector);
    // A placeholder, overwritten when compileBlock reaches the target.
    return 0;
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::alignData()
// Zero padding up to the next multiple of dataAlignment
{
    // The mask works only if dataAlignment is a power of two. With an alignment of 16, a size of
    // 21 becomes 36 & ~15 = 32, and a size of 32 stays 32.
    vm.data.resize((vm.data.size() + dataAlignment - 1) & ~uint64_t(dataAlignment - 1), 0);
    return static_cast<uint32_t>(vm.data.size());
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::appendData(const void* bytes, uint64_t length)
// Aligned, as run-time functions read constant records in place; offsets are 32-bit
{
    uint64_t size = alignData();
    // Tested before the insert and in 64 bits, so the sum cannot wrap and the end of the new bytes
    // still fits a 32-bit offset. The source bytes must not lie in vm.data, as both the padding
    // and the insert may reallocate it.
    if (size + length > 0xFFFFFFFFu) IRAnalyzerBase::fail("data segment too large");
    auto begin = static_cast<const uint8_t*>(bytes);
    vm.data.insert(vm.data.end(), begin, begin + length);
    return static_cast<uint32_t>(size);
}
//---------------------------------------------------------------------------
IRTypeCode VMCompiler::typeOf(uint32_t value) const
// The type code of the record
{
    return program.typeCodeOf(value);
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::sizeOf(uint32_t value) const
// The size of the record's type code
{
    return typeSize(static_cast<uint32_t>(program.typeCodeOf(value)));
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::assignRegister(uint32_t value, uint32_t remainingUses, uint32_t releaseBlock)
// A register of the value's size; instruction results saved in a coroutine's state are resident there
{
    uint32_t reg = analysis.assignValueSlot(value, remainingUses, releaseBlock);
    ValueSlot& slot = analysis.slotOf(value);
    // Clears what an earlier register of the same value left behind, such as a valid mark that
    // would suppress a needed load.
    slot.flags = 0;
    if (stateRegister && program.opcodeOf(value) > IROpcode::HeaderPtrPair) {
        uint32_t number = analysis.valueNumber(value);
        // The low three bits hold flags and the bits above them the state offset: offset 40 is
        // stored as 320 plus the resident flag. A new register starts neither valid nor stale, so
        // a first read loads it from the state. Constants, arguments and variables are excluded; a
        // variable's entry is the place of its storage, not of a saved value.
        if (number < analysis.valueSlots.size() && analysis.valueSlots[number]) slot.flags = (analysis.valueSlots[number] << 3) | ValueSlot::residentFlag;
    }
    return reg;
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::assignRegisterByLiveness(uint32_t value)
// references and end of the liveness; 1 and the current block without
{
    const ValueLiveness* liveness = analysis.livenessOf(value);
    // Without liveness information the register is given for a single use in the current block.
    if (liveness && liveness->seen) return assignRegister(value, liveness->references, liveness->end);
    return assignRegister(value, 1, currentBlock);
}
//---------------------------------------------------------------------------
void VMCompiler::addUse(uint32_t value)
// Only counted registers count
{
    ValueSlot& slot = analysis.slotOf(value);
    if (slot.offset != ValueSlot::noOffset && slot.remainingUses) ++slot.remainingUses;
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::constantData(uint32_t value)
// Places the value's bytes in the data segment once per compile operation
{
    // The key is the value's id, not its content, so two records with equal bytes are placed
    // twice.
    if (auto found = constantOffsets.find(value); found != constantOffsets.end()) return found->second;
    const uint8_t* record = program.record(value);
    uint32_t offset = 0;
    switch (IRInstruction::opcode(record)) {
        case IROpcode::GlobalRef: {
            auto size = static_cast<uint32_t>(IRGlobalOperands(record).length());
            // An empty global adds no bytes and keeps offset 0.
            if (size) offset = appendData(globalDataBytes(record, program), size);
            break;
        }
        case IROpcode::HeaderPtrPair: {
            IRHeaderPtrPairOperands headerPair(record);
            uint64_t header = headerPair.header();
            const uint8_t* global = program.record(headerPair.global());
            // The low 32 bits of the header are the payload length: header 0x0000000700000005
            // means 5 bytes. The upper half is not interpreted here and goes into the pair
            // unchanged.
            auto length = static_cast<uint32_t>(header);
            uint32_t payload = 0;
            if (length) {
                // The global holds the payload; a shorter global is padded with zeros
                std::vector<uint8_t> bytes(length, 0);
                // With length 8 and a global of 5 bytes, 5 are copied and 3 stay zero; of a longer
                // global only the first 8 are taken.
                uint64_t available = std::min<uint64_t>(length, IRGlobalOperands(global).length());
                std::memcpy(bytes.data(), globalDataBytes(global, program), available);
                payload = appendData(bytes.data(), length);
            }
            uint8_t pair[16] = {};
            storeLittleEndian64(pair, header);
            offset = appendData(pair, sizeof(pair));
            // The pair is the header in bytes 0 to 7 and the payload's address in bytes 8 to 15.
            // The address stays zero until applyRelocations, because the segment may still move.
            // With length 0 it will point to the start of the segment.
            addRelocation(offset + 8, payload);
            break;
        }
        // Copies 16 payload bytes whatever the type, so only 128-bit constants may come here.
        default: offset = appendData(record + IRInstruction::headerSize, 16); break;
    }
    constantOffsets.emplace(value, offset);
    return offset;
}
//---------------------------------------------------------------------------
VMOperand VMCompiler::materialized(uint32_t value)
// Reuses the register while it lives, else loads the value into a new one
{
    ValueSlot& slot = analysis.slotOf(value);
    if (slot.offset != ValueSlot::noOffset) {
        // The operand returned takes one use when it is released, so the count is raised to
        // balance it. Zero stays zero, as it means uncounted.
        if (slot.remainingUses) ++slot.remainingUses;
        return VMOperand(&analysis, value, slot.offset);
    }
    IROpcode opcode = program.opcodeOf(value);
    // A variable has no bytes in the data segment; its address is computed from its slot below.
    uint32_t data = (opcode == IROpcode::FunctionVar) ? 0 : constantData(value);
    // Counted for one use, so the register lasts as long as the operands that hold it, and a later
    // use loads the value again.
    uint32_t reg = assignRegister(value, 1, 0);
    switch (opcode) {
        case IROpcode::GlobalRef: emit(VMOpcode::ConstPtr, reg, data); break;
        case IROpcode::FunctionVar:
            // In a coroutine body variables live in the state, so the address is the state pointer
            // plus the variable's offset. Elsewhere they live among the registers of the function.
            if (stateRegister)
                emit(VMOpcode::GEP, reg, stateRegister, analysis.valueSlot(value));
            else
                emit(VMOpcode::RegPtr, reg, analysis.valueSlot(value));
            break;
        default: emit(VMOpcode::CLoad128, reg, data); break;
    }
    return VMOperand(&analysis, value, reg);
}
//---------------------------------------------------------------------------
VMOperand VMCompiler::getOperand(uint32_t value)
// Immediates for scalar constants, registers for everything else
{
    const uint8_t* record = program.record(value);
    switch (IRInstruction::opcode(record)) {
        case IROpcode::Const:
            // A 128-bit constant does not fit the 64-bit immediate of an operand and needs a
            // register.
            if (IRInstruction::typeCode(record) == IRTypeCode::Data128) return materialized(value);
            return VMOperand::immediate(constantBits(record));
        case IROpcode::FunctionVar:
        case IROpcode::GlobalRef:
        case IROpcode::HeaderPtrPair: return materialized(value);
        default: break;
    }
    ValueSlot* slot = &analysis.slotOf(value);
    if (slot->offset == ValueSlot::noOffset) {
        // The body of a coroutine receives only the handle and the state
        if (stateRegister && IRInstruction::opcode(record) == IROpcode::FunctionArgument) IRAnalyzerBase::fail("coroutine parameter not supported");
        assignRegisterByLiveness(value);
        slot = &analysis.slotOf(value);
    }
    // The first read of a resident value in a block loads it from the state; the valid flag then
    // lets later reads use the register. While moves are in progress the load is not remembered,
    // so the next read loads again.
    if (stateRegister && (slot->flags & ValueSlot::residentFlag) && !(slot->flags & ValueSlot::validFlag)) {
        emitSizedLoad(slot->offset, stateRegister, slot->stateOffset(), slot->size);
        if (!movesInProgress) {
            // A value is appended only when its valid flag is not yet set, here and in
            // getDestination, which keeps it from being listed twice.
            analysis.markedValues.push_back(value);
            slot->flags |= ValueSlot::validFlag;
        }
    }
    return VMOperand(&analysis, value, slot->offset);
}
//---------------------------------------------------------------------------
VMOperand VMCompiler::getOperandInSlot(uint32_t value)
// Scalar constants go to a register; 0 and 1 are preset at offsets 0 and 8
{
    const uint8_t* record = program.record(value);
    if (IRInstruction::opcode(record) != IROpcode::Const || IRInstruction::typeCode(record) == IRTypeCode::Data128) return getOperand(value);
    ValueSlot& slot = analysis.slotOf(value);
    if (slot.offset != ValueSlot::noOffset) {
        if (slot.remainingUses) ++slot.remainingUses;
        return VMOperand(&analysis, value, slot.offset);
    }
    uint64_t bits = constantBits(record);
    // These operands carry no analysis and no value, so they hold no register to release. The test
    // is on the bits: the double 0.0 uses offset 0, but 1.0 has the bits 0x3FF0000000000000 and is
    // loaded with CLoad64. The presets are shared and must not be written.
    if (bits == 0) return VMOperand(nullptr, noValue, 0);
    if (bits == 1) return VMOperand(nullptr, noValue, 8);
    uint32_t reg = assignRegister(value, 1, 0);
    switch (sizeOf(value)) {
        case 1: emit(VMOpcode::CLoad8, reg, static_cast<uint32_t>(bits)); break;
        case 2: emit(VMOpcode::CLoad16, reg, static_cast<uint32_t>(bits)); break;
        case 4: emit(VMOpcode::CLoad32, reg, static_cast<uint32_t>(bits)); break;
        default: emitWide(VMOpcode::CLoad64, reg, 0, bits); break;
    }
    return VMOperand(&analysis, value, reg);
}
//---------------------------------------------------------------------------
VMOperand VMCompiler::getDestination(uint32_t value)
// The value's register, given now if needed; a resident value's state copy becomes stale
{
    if (analysis.slotOf(value).offset == ValueSlot::noOffset) assignRegisterByLiveness(value);
    ValueSlot& slot = analysis.slotOf(value);
    if (stateRegister && !movesInProgress && (slot.flags & ValueSlot::residentFlag)) {
        // Stale means the register is newer than the state, which makes flushFrameStores write it
        // back. Valid must be set as well, or the next read in the block would load the old value
        // over the new result. While moves are in progress neither is set, so flushFrameStores
        // does not learn of the write.
        slot.flags |= ValueSlot::staleFlag;
        if (!(slot.flags & ValueSlot::validFlag)) {
            analysis.markedValues.push_back(value);
            slot.flags |= ValueSlot::validFlag;
        }
    }
    return VMOperand(&analysis, value, slot.offset);
}
//---------------------------------------------------------------------------
void VMCompiler::copyOperand(uint32_t reg, const VMOperand& operand, uint32_t size)
// CLoad forms for immediates, Copy forms for registers
{
    if (!operand.isConstant) return emitCopy(reg, operand.reg, size);
    // Up to 8 bytes the constant is the value itself. For 16 bytes and for odd sizes it is an
    // offset into the data segment from which the bytes are loaded.
    switch (size) {
        case 1: return emit(VMOpcode::CLoad8, reg, static_cast<uint32_t>(operand.constant));
        case 2: return emit(VMOpcode::CLoad16, reg, static_cast<uint32_t>(operand.constant));
        case 4: return emit(VMOpcode::CLoad32, reg, static_cast<uint32_t>(operand.constant));
        case 8: return emitWide(VMOpcode::CLoad64, reg, 0, operand.constant);
        case 16: return emit(VMOpcode::CLoad128, reg, static_cast<uint32_t>(operand.constant));
        default: return emit(VMOpcode::CLoad, reg, static_cast<uint32_t>(operand.constant), size);
    }
}
//---------------------------------------------------------------------------
void VMCompiler::emitCopy(uint32_t reg, uint32_t source, uint32_t size)
// Copy8..Copy128 by size, Copy with the size otherwise
{
    // The logarithm is negative for sizes without a form of their own. 8 bytes give k = 3 and thus
    // Copy64, while 12 bytes use Copy with the size in word c. The forms from Copy8 to Copy128
    // must stay consecutive and in this order in the opcode list.
    int k = vmSizeLog2(size);
    if (k >= 0)
        emit(vmOpcodeAfter(VMOpcode::Copy8, k), reg, source);
    else
        emit(VMOpcode::Copy, reg, source, size);
}
//---------------------------------------------------------------------------
void VMCompiler::emitSizedAccess(VMOpcode family, VMOpcode generic, uint32_t a, uint32_t b, uint32_t offset, uint32_t size)
// The width form by size, the generic form with the size in word d otherwise
{
    // Word c is the offset in both forms, but a and b swap roles: a load passes destination and
    // base, a store passes base and source.
    int k = vmSizeLog2(size);
    if (k >= 0)
        emit(vmOpcodeAfter(family, k), a, b, offset);
    else
        emit(generic, a, b, offset, size);
}
//---------------------------------------------------------------------------
void VMCompiler::emitSizedLoad(uint32_t reg, uint32_t base, uint32_t offset, uint32_t size)
// Load8..Load128 by size, Load with the size otherwise
{
    emitSizedAccess(VMOpcode::Load8, VMOpcode::Load, reg, base, offset, size);
}
//---------------------------------------------------------------------------
void VMCompiler::emitSizedStore(uint32_t base, uint32_t reg, uint32_t offset, uint32_t size)
// Store8..Store128 by size, Store with the size otherwise
{
    emitSizedAccess(VMOpcode::Store8, VMOpcode::Store, base, reg, offset, size);
}
//---------------------------------------------------------------------------
void VMCompiler::flushFrameStores()
// Writes every stale resident value of the block back to the state
{
    for (uint32_t value : analysis.markedValues) {
        ValueSlot& slot = analysis.slotOf(value);
        // Only the stale flag is cleared below. The value stays valid, so later reads in the block
        // still use the register, and a second flush without new writes emits nothing.
        if (!(slot.flags & ValueSlot::staleFlag)) continue;
        if (slot.offset != ValueSlot::noOffset) emitSizedStore(stateRegister, slot.offset, slot.stateOffset(), slot.size);
        slot.flags &= ~ValueSlot::staleFlag;
    }
}
//---------------------------------------------------------------------------
void VMCompiler::emitTraceText(const std::string& text)
// The text lives in the program's strings; its address is loaded into a temporary
{
    // The address of the characters becomes part of the code, so vm.strings must keep its elements
    // in place as it grows and must live as long as the code.
    const std::string& stored = vm.strings.emplace_back(text);
    uint32_t temporary = allocateSlot(8);
    emitWide(VMOpcode::CLoad64, temporary, 0, reinterpret_cast<uint64_t>(stored.c_str()));
    // The printer is given explicitly, as the one chosen by type for a Ptr would not be told that
    // this pointer is text.
    emitTraceValue(temporary, IRTypeCode::Ptr, reinterpret_cast<const void*>(&Tracer::printTraceCString));
    releaseSlot(temporary, 8);
}
//---------------------------------------------------------------------------
void VMCompiler::emitTraceValue(uint32_t reg, IRTypeCode type, const void* printer)
// A native call of the printer with the register
{
    VMOpcode opcode;
    // For Int64 the name looked up is "Call_v_i64". The lookup comes before the choice of the
    // printer, so a type without a matching call opcode fails the compile operation first.
    if (!findVMOpcode(vmCallSignatureName(IRTypeCode::Void, &type, 1), opcode)) IRAnalyzerBase::fail("call signature not supported");
    if (!printer) printer = Tracer::printerOf(type);
    if (!printer) throw RuntimeException(sqlstate::InternalError, "Can't pass void type as argument to any instruction!");
    emitWide(opcode, reg, 0, reinterpret_cast<uint64_t>(printer));
}
//---------------------------------------------------------------------------
void VMCompiler::traceBefore(uint32_t id)
// The instruction's text and its operand values
{
    const uint8_t* record = program.record(id);
    // An unnamed instruction is shown by its id, so with id 12 the text begins with "%12 = ".
    std::string text = "%";
    if (std::string_view name = instructionName(record); !name.empty())
        text += irNameText(name);
    else
        text += std::to_string(id);
    text += " = ";
    StringOutputStream instruction;
    printInstructionText(record, program, instruction, false);
    text += instruction.str();
    text += " [";
    emitTraceText(text);
    for (uint32_t operand : instructionOperands(program.record(id))) {
        // Printing must not consume a use counted by the liveness; values loaded for
        // this instruction alone (constants, globals, variable addresses) are loaded again
        VMOperand value = getOperandInSlot(operand);
        // With 2 uses left, addUse makes it 3 and releasing the printed operand brings it back to
        // 2, which leaves the count the instruction itself expects.
        if (program.opcodeOf(operand) > IROpcode::HeaderPtrPair) addUse(operand);
        emitTraceValue(value.reg, typeOf(operand));
    }
    if (typeOf(id) != IRTypeCode::Void) {
        VMOperand destination = getDestination(id);
        ValueSlot& slot = analysis.slotOf(id);
        // One of the two extra uses is taken by the release below and the other by the read in
        // traceAfter: 3 becomes 5, then 4, and 3 again after the result is printed. They are added
        // before the instruction is translated, so that a result without further uses still has
        // its register when traceAfter prints it.
        if (slot.remainingUses) slot.remainingUses += 2;
        destination.release();
        emitTraceText("] -> ");
    } else {
        emitTraceText("]");
    }
    if (isTracedTerminator(program.opcodeOf(id))) emitTraceText("\n");
}
//---------------------------------------------------------------------------
void VMCompiler::traceAfter(uint32_t id)
// The result's value and the end of the line
{
    if (typeOf(id) != IRTypeCode::Void) {
        VMOperand result = getOperandInSlot(id);
        emitTraceValue(result.reg, typeOf(id));
    }
    if (!isTracedTerminator(program.opcodeOf(id))) emitTraceText("\n");
}
//---------------------------------------------------------------------------
bool VMBackend::compileFunctions(const std::shared_ptr<IRProgram>& irProgram, const uint32_t* functionIds, uint32_t count)
// Builds a new program; only a successful compile replaces the current one
{
    // The new program is built apart from the current one. If compiling stops or fails, it is
    // destroyed on return and the backend keeps what it had.
    auto compiled = std::make_unique<VMProgram>();
    try {
        VMCompiler compiler(*irProgram, *compiled);
        if (!compiler.compile(functionIds, count, stopFlag)) return false;
    } catch (const IRAnalyzerBase::CompilationFailed&) {
        return false;
    }
    // Moving the unique_ptr does not move the VMProgram, so the back pointers in its functions and
    // the addresses written into its data stay valid.
    installProgram(std::move(compiled));
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

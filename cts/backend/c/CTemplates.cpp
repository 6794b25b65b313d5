#include "cts/backend/c/CEmitter.hpp"
#include "cts/ir/IROpcode.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is the stem an unsigned one ("uadd", "usub", "umul")?
bool isUnsignedStem(std::string_view stem) { return !stem.empty() && stem[0] == 'u'; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string_view atomicTypeName(uint32_t width)
// The stdatomic names
{
    switch (width) {
        case 8: return "atomic_uchar";
        case 16: return "atomic_ushort";
        case 32: return "atomic_uint";
        case 64: return "atomic_ullong";
        default: return {};
    }
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitBinary(std::string_view op, uint32_t id, bool signedView)
// Both operands parenthesised; pointers compared as pointers
{
    std::string result = localName(id);
    auto operands = program.operandsOf<IRBinaryOperands>(id);
    uint32_t left = operands.left(), right = operands.right();
    std::string a = operandText(left, signedView), b = operandText(right, signedView);
    std::string_view pa = program.typeCodeOf(left) == IRTypeCode::Ptr ? "(void*)" : "";
    std::string_view pb = program.typeCodeOf(right) == IRTypeCode::Ptr ? "(void*)" : "";
    bodyStream += "   " + result + " = (" + std::string(pa) + a + ") " + std::string(op) + " (" + std::string(pb) + b + ");\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitUnary(std::string_view op, uint32_t id, bool signedView)
// The operator before the operand
{
    std::string result = localName(id);
    bodyStream += "   " + result + " = " + std::string(op) + operandText(program.operandsOf<IRUnaryOperands>(id).operand(), signedView) + ";\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitConversion(uint32_t id)
// The assignment converts to the result's type
{
    std::string result = localName(id);
    bodyStream += "   " + result + " = " + operandText(program.operandsOf<IRUnaryOperands>(id).operand()) + ";\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitOverflowPair(std::string_view stem, std::string_view op, uint32_t id, uint32_t flagId)
// Narrow types compare the stored result with the exact one; wider ones use
// the compiler's overflow builtins
{
    bool isSigned = !isUnsignedStem(stem);
    auto operands = program.operandsOf<IRBinaryOperands>(id);
    uint32_t left = operands.left(), right = operands.right();
    std::string a = operandText(left, isSigned), b = operandText(right, isSigned);
    std::string result = localName(id);
    std::string flag = localName(flagId);
    switch (program.typeCodeOf(id)) {
        case IRTypeCode::Int8:
        case IRTypeCode::Int16: {
            // Unsigned operands widen to an unsigned int, so a product cannot overflow int
            std::string exact = "(" + std::string(isSigned ? "" : "(uint32_t)") + a + " " + std::string(op) + " " + b + ")";
            std::string stored = isSigned ? operandText(id, true) : result;
            bodyStream += "   " + result + " = " + a + " " + std::string(op) + " " + b + "; " + flag + " = (" + stored + " != " + exact + ");\n";
            break;
        }
        case IRTypeCode::Int32: bodyStream += "   " + flag + " = __builtin_" + std::string(stem) + "_overflow(" + a + ", " + b + ", &" + result + ");\n"; break;
        case IRTypeCode::Int64: bodyStream += "   " + flag + " = __builtin_" + std::string(stem) + "ll_overflow(" + a + ", " + b + ", &" + result + ");\n"; break;
        default: break;
    }
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitChecked(std::string_view stem, std::string_view op, uint32_t blockId, uint32_t id)
// The failure edge jumps at once; the success edge ends the trace line and takes its phis along
{
    bool isSigned = !isUnsignedStem(stem);
    auto checked = program.operandsOf<IRCheckedOperands>(id);
    uint32_t left = checked.left(), right = checked.right();
    uint32_t success = checked.successBlock(), failure = checked.failureBlock();
    std::string a = operandText(left, isSigned), b = operandText(right, isSigned);
    std::string failureLabel = context.blockLabel(failure);
    std::string result = localName(id);
    switch (program.typeCodeOf(id)) {
        case IRTypeCode::Int8:
        case IRTypeCode::Int16: {
            std::string exact = "(" + std::string(isSigned ? "" : "(uint32_t)") + a + " " + std::string(op) + " " + b + ")";
            std::string stored = isSigned ? operandText(id, true) : result;
            bodyStream += "   " + result + " = " + a + " " + std::string(op) + " " + b + "; if (" + stored + " != " + exact + ") goto " + failureLabel + ";\n";
            break;
        }
        case IRTypeCode::Int32: bodyStream += "   if (__builtin_" + std::string(stem) + "_overflow(" + a + ", " + b + ", &" + result + ")) goto " + failureLabel + ";\n"; break;
        case IRTypeCode::Int64: bodyStream += "   if (__builtin_" + std::string(stem) + "ll_overflow(" + a + ", " + b + ", &" + result + ")) goto " + failureLabel + ";\n"; break;
        default: break;
    }
    // The trace line ends here, on the success edge: past the jump it would never run
    if (tracing && program.typeCodeOf(id) != IRTypeCode::Void) {
        emitTraceValue(operandText(id), static_cast<uint8_t>(program.typeCodeOf(id)));
        emitTraceText("\n");
    }
    emitPhiAssignments(blockId, success);
    bodyStream += "   goto " + context.blockLabel(success) + ";\n";
}
//---------------------------------------------------------------------------
std::string CFunctionEmitter::memoryRef(uint32_t pointerId, uint32_t typeIndex, uint32_t indexCount, const uint8_t* indices, bool takeAddress)
// The first index steps over whole objects, the others descend into arrays
// and struct members
{
    const IRType& type = program.type(typeIndex);
    std::string typeText = context.cTypeText(type);
    if (indexCount == 0) {
        if (!takeAddress) {
            if (program.opcodeOf(pointerId) == IROpcode::FunctionVar && program.operandsOf<IRSlotOperands>(pointerId).typeIndex() == typeIndex) {
                // The variable itself; in a coroutine it lives in the state
                auto known = valueNames.find(pointerId);
                std::string name = (known != valueNames.end()) ? known->second : context.valueName("var", pointerId);
                if (name.size() > 3 && name.compare(0, 2, "(&") == 0) return name.substr(2, name.size() - 3);
                return name;
            }
            return "(*(" + typeText + "*)" + operandText(pointerId) + ")";
        }
        return "(" + typeText + "*)" + operandText(pointerId);
    }
    // The ids are read first: creating names never moves the records, but keep the order of the text
    std::vector<uint32_t> path(indexCount);
    for (uint32_t index = 0; index < indexCount; ++index) path[index] = loadLittleEndian32(indices + 4 * index);
    std::string expression = "((" + typeText + "*)" + operandText(pointerId) + ")[" + operandText(path[0], true) + "]";
    IRType current = type;
    for (uint32_t index = 1; index < indexCount; ++index) {
        if (!current.isPointer() && current.kind() == IRTypeKind::Array) {
            expression += "[" + operandText(path[index], true) + "]";
            current = current.members()[0].type;
        } else {
            uint64_t member = constantUnsignedValue(program.record(path[index]));
            expression += ".m" + std::to_string(member);
            current = current.elementAt(member, nullptr);
        }
    }
    return takeAddress ? "(&" + expression + ")" : expression;
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitLoad(uint32_t id, bool atomic)
// The indices are copied: naming operands may not move the records, but the text keeps their order
{
    auto access = program.operandsOf<IRAccessOperands>(id);
    uint32_t typeIndex = access.typeIndex(), count = access.indexCount(), pointer = access.pointer();
    std::vector<uint8_t> indices(access.indices().byteBegin(), access.indices().byteEnd());
    std::string result = localName(id);
    if (!atomic) {
        bodyStream += "   " + result + " = " + memoryRef(pointer, typeIndex, count, indices.data(), false) + ";\n";
        return;
    }
    uint64_t width = program.type(typeIndex).sizeAndAlignment(nullptr) * 8;
    bodyStream += "   " + result + " = atomic_load((" + std::string(atomicTypeName(static_cast<uint32_t>(width))) + "*)" + memoryRef(pointer, typeIndex, count, indices.data(), true) + ");\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitStore(uint32_t id, bool atomic)
// The bytes of the value go to memory whatever the element type: a value of
// another type code is stored through a pointer to its own type.
{
    auto store = program.operandsOf<IRStoreOperands>(id);
    uint32_t typeIndex = store.typeIndex(), count = store.indexCount(), value = store.value(), pointer = store.pointer();
    std::vector<uint8_t> indices(store.indices().byteBegin(), store.indices().byteEnd());
    auto valueCode = static_cast<uint8_t>(program.typeCodeOf(value));
    std::string valueText = operandText(value);
    if (!atomic) {
        IRType reached = indexPathType(program.type(typeIndex), indices.data(), count, program);
        if (static_cast<uint8_t>(reached.typeCode()) == valueCode || reached.kind() == IRTypeKind::Struct || reached.kind() == IRTypeKind::Object || reached.kind() == IRTypeKind::Array)
            bodyStream += "   " + memoryRef(pointer, typeIndex, count, indices.data(), false) + " = " + valueText + ";\n";
        else
            bodyStream += "   (*(" + std::string(cTypeName(valueCode)) + "*)" + memoryRef(pointer, typeIndex, count, indices.data(), true) + ") = " + valueText + ";\n";
        return;
    }
    bodyStream += "   atomic_store((" + std::string(atomicTypeName(typeWidthTable[valueCode])) + "*)" + memoryRef(pointer, typeIndex, count, indices.data(), true) + ", " + valueText + ");\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitAtomicUpdate(uint32_t id)
// The value and the pointer; the type and the indices are not used
{
    IROpcode opcode = program.opcodeOf(id);
    auto update = program.operandsOf<IRStoreOperands>(id);
    uint32_t value = update.value(), pointer = update.pointer();
    std::string pointerText = operandText(pointer), valueText = operandText(value);
    std::string result = localName(id);
    std::string type = std::string(atomicTypeName(typeWidthTable[static_cast<uint8_t>(program.typeCodeOf(value))]));
    switch (opcode) {
        case IROpcode::AtomicRmwAdd: bodyStream += "   " + result + " = atomic_fetch_add((" + type + "*)" + pointerText + ", " + valueText + ");\n"; break;
        case IROpcode::AtomicRmwXchg: bodyStream += "   " + result + " = atomic_exchange((" + type + "*)" + pointerText + ", " + valueText + ");\n"; break;
        case IROpcode::AtomicRmwUMax:
            bodyStream += "   do { " + result + " = atomic_load((" + type + "*)" + pointerText + "); if (" + result + " >= " + valueText + ") break; } while (!atomic_compare_exchange_weak((" + type + "*)" + pointerText + ", &" + result + ", " +
                          valueText + "));\n";
            break;
        default: break;
    }
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitPhiAssignments(uint32_t fromBlock, uint32_t toBlock)
// A parallel copy: a destination is written only after every phi that reads
// it has read it; a cycle is broken by saving one source in a temporary
{
    std::vector<uint32_t> phis, sources;
    for (uint32_t id : program.block(toBlock).instructions) {
        if (program.opcodeOf(id) != IROpcode::Phi) break;
        uint32_t source = phiIncomingFor(program.record(id), fromBlock);
        if (source == IRInstruction::noValue) continue;
        phis.push_back(id);
        sources.push_back(source);
    }
    if (phis.size() <= 1) {
        for (size_t index = 0; index < phis.size(); ++index) {
            std::string destination = operandText(phis[index]);
            bodyStream += " " + destination + " = " + operandText(sources[index]) + ";";
        }
        return;
    }

    // The destinations sorted, with their sources
    std::vector<uint32_t> order(phis.size());
    for (uint32_t index = 0; index < order.size(); ++index) order[index] = index;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return phis[a] < phis[b]; });
    std::vector<uint32_t> destinations(order.size()), sourceOf(order.size());
    for (uint32_t index = 0; index < order.size(); ++index) {
        destinations[index] = phis[order[index]];
        sourceOf[index] = sources[order[index]];
    }
    auto positionOf = [&](uint32_t value) -> int64_t {
        auto found = std::lower_bound(destinations.begin(), destinations.end(), value);
        return (found != destinations.end() && *found == value) ? found - destinations.begin() : -1;
    };
    std::vector<int64_t> readers(destinations.size(), 0);
    for (uint32_t source : sourceOf)
        if (int64_t position = positionOf(source); position >= 0) ++readers[position];
    size_t blocked = 0;
    std::vector<uint32_t> ready, nextReady;
    for (uint32_t index = 0; index < destinations.size(); ++index) {
        if (readers[index] > 0)
            ++blocked;
        else
            ready.push_back(index);
    }
    std::vector<int64_t> temporaryOf(destinations.size(), -1);
    std::vector<TempLease> temporaries;
    size_t cursor = 0;
    auto release = [&](uint32_t source) {
        if (int64_t position = positionOf(source); position >= 0) {
            if (--readers[position] == 0) {
                --blocked;
                nextReady.push_back(static_cast<uint32_t>(position));
            }
        }
    };
    while (true) {
        if (ready.empty()) {
            if (!blocked) break;
            while (cursor < destinations.size() && readers[cursor] <= 0) ++cursor;
            if (cursor >= destinations.size()) break;
            uint32_t source = sourceOf[cursor];
            temporaries.push_back(takeTemp(static_cast<uint8_t>(program.typeCodeOf(source))));
            temporaryOf[cursor] = static_cast<int64_t>(temporaries.size() - 1);
            bodyStream += " " + temporaries.back().name() + " = " + operandText(source) + ";";
            release(source);
            ++cursor;
        } else {
            for (uint32_t index : ready) {
                uint32_t source = sourceOf[index];
                release(source);
                std::string destination = operandText(destinations[index]);
                std::string value = temporaryOf[index] >= 0 ? temporaries[temporaryOf[index]].name() : operandText(source);
                bodyStream += " " + destination + " = " + value + ";";
            }
        }
        ready.swap(nextReady);
        nextReady.clear();
    }
    // Released in the order taken, so the last one taken is reused first
    for (auto& lease : temporaries) {
        TempLease released = std::move(lease);
    }
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitCall(uint32_t id)
// The callee, then its arguments
{
    uint32_t callee = program.operandsOf<IRCallOperands>(id).callee();
    if (coroutineMode && program.function(callee).isCoroutine()) {
        emitCoroutineCall(id);
        return;
    }
    uint32_t count = program.operandsOf<IRCallOperands>(id).count();
    std::string text = "   ";
    if (program.typeCodeOf(id) != IRTypeCode::Void) text += localName(id) + " = ";
    text += context.functionName(callee) + "(";
    for (uint32_t index = 0; index < count; ++index) {
        if (index) text += ", ";
        text += operandText(program.operandsOf<IRCallOperands>(id).argument(index));
    }
    bodyStream += text + ");\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitReturn(uint32_t id, bool hasValue)
// A coroutine leaves its result in its state and hands back the waiting state
{
    if (coroutineMode) {
        if (hasValue) {
            uint32_t value = program.operandsOf<IRUnaryOperands>(id).operand();
            bodyStream += "(*((" + std::string(cTypeName(static_cast<uint8_t>(program.typeCodeOf(value)))) + "*)cs->returnValues))=" + operandText(value) + ";\n";
        }
        bodyStream += "   return cs->previousState;\n";
        return;
    }
    if (hasValue)
        bodyStream += "   return " + operandText(program.operandsOf<IRUnaryOperands>(id).operand()) + ";\n";
    else
        bodyStream += "   return;\n";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

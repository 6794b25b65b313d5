#include "cts/backend/c/CEmitter.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The offset of previousState and of returnValues in the state's header
constexpr uint32_t previousStateOffset = 24, returnValuesOffset = 32;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool CFunctionEmitter::emitCoroutine(uint32_t functionIndex)
// The state struct mirrors the frame: the header, the saved values at their
// offsets, the variables from a multiple of 16. The resume function switches
// on the resume point; the starter prepares the header and runs it.
{
    coroutineMode = true;
    const IRFunction& function = program.function(functionIndex);
    std::string name = context.functionName(functionIndex);
    std::string resumeName = context.functionName(functionIndex - 1);
    std::string stateType = "struct corostate_" + name;
    const CoroutineFrame* frame = function.coroutineFrame.get();

    headerStream += stateType + "{\n";
    headerStream += "   void (*resumeFunc)(void*);\n   void* resumeFuncArg;\n   uint64_t state;\n   void* previousState;\n   uint64_t returnValues[2];\n";
    uint32_t offset = CoroutineFrame::headerSize;
    auto padTo = [&](uint32_t target) {
        if (target <= offset) return;
        headerStream += "   uint8_t padding" + std::to_string(offset) + "[" + std::to_string(target - offset) + "];\n";
        offset = target;
    };
    auto padTo16 = [&] { padTo((offset + 15) & ~15u); };

    if (frame) {
        // Saved values; values sharing an offset share one member
        int64_t previousOffset = -1;
        int previousCode = -1;
        bool open = false;
        for (auto& [value, at] : frame->savedValues) {
            valueNames[value] = "(cs->m_" + std::to_string(at) + ")";
            if (static_cast<int64_t>(at) == previousOffset) continue;
            int code = static_cast<int>(program.typeCodeOf(value));
            if (code == previousCode) {
                headerStream += ", ";
                if (code == static_cast<int>(IRTypeCode::Ptr)) headerStream += "*";
            } else {
                if (open) headerStream += ";\n";
                padTo(at);
                headerStream += "   " + std::string(cTypeName(static_cast<uint8_t>(code))) + " ";
                open = true;
            }
            headerStream += "m_" + std::to_string(at);
            offset = at + coroutineSlotSize(static_cast<IRTypeCode>(code));
            previousOffset = at;
            previousCode = code;
        }
        if (open) headerStream += ";\n";
    }
    // The state argument is the struct; the handle argument is what the resumer hands over
    if (!function.arguments.empty()) valueNames[function.arguments[0]] = "csi";
    if (function.arguments.size() > 1) valueNames[function.arguments[1]] = "((void*)cs)";
    padTo16();

    if (frame) {
        std::vector<std::pair<uint32_t, uint32_t>> variables; // (offset, id)
        for (uint32_t index = 0; index < function.variables.size() && index < frame->variableOffsets.size(); ++index) variables.emplace_back(frame->variableOffsets[index], function.variables[index]);
        std::sort(variables.begin(), variables.end());
        for (auto& [at, variable] : variables) {
            padTo(at);
            const IRType& type = program.type(program.operandsOf<IRSlotOperands>(variable).typeIndex());
            std::string member = "v_" + std::to_string(variable);
            if (!type.isPointer() && type.kind() == IRTypeKind::Array) {
                headerStream += "   " + context.cTypeText(type.members()[0].type) + " " + member + "[" + std::to_string(type.aggregateSize()) + "];\n";
                valueNames[variable] = "(cs->" + member + ")";
            } else {
                headerStream += "   " + context.cTypeText(type) + " " + member + ";\n";
                valueNames[variable] = "(&(cs->" + member + "))";
            }
            offset += static_cast<uint32_t>(type.sizeAndAlignment(nullptr));
        }
        padTo(frame->frameSize);
    }
    padTo16();
    headerStream += "};\n";

    if (!function.entry) headerStream += "static ";
    headerStream += "void* " + resumeName + "(void* csi, " + stateType + "* restrict cs)\n{\n";
    bodyStream += "   switch (cs->state) { case 0:\n";
    if (!emitBlocks(function)) return false;
    bodyStream += "   }\n   return (void*)0;\n}\n";
    emitLocalDeclarations();

    // The starter: the entry callers see
    if (!function.entry) bodyStream += "static ";
    bodyStream += "void* " + name + "(uint8_t* csi, uint8_t* csr";
    for (uint32_t index = 2; index < function.arguments.size(); ++index) {
        uint32_t argument = function.arguments[index];
        bodyStream += "," + context.cTypeText(program.type(program.operandsOf<IRSlotOperands>(argument).typeIndex())) + " " + context.valueName("a", argument);
    }
    bodyStream += ") {\n";
    bodyStream += "   " + stateType + "* cs = csr;\n   cs->resumeFunc=&" + resumeName + ";\n   cs->resumeFuncArg=cs;\n   cs->state=0;\n";
    for (uint32_t index = 2; index < function.arguments.size(); ++index) {
        auto saved = valueNames.find(function.arguments[index]);
        if (saved != valueNames.end()) bodyStream += "   " + saved->second + "=" + context.valueName("a", function.arguments[index]) + ";\n";
    }
    bodyStream += "   return " + resumeName + "(csi, cs);\n";
    context.translationUnitStream += headerStream;
    context.translationUnitStream += bodyStream;
    context.translationUnitStream += "}\n";
    return true;
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitSuspension(uint32_t id)
// Record the resume point, hand the value up, continue here when resumed
{
    if (!coroutineMode) return;
    uint32_t point = ++suspensionCounter;
    uint32_t value = program.operandsOf<IRUnaryOperands>(id).operand();
    std::string text = operandText(value);
    if (program.typeCodeOf(value) != IRTypeCode::Ptr) text = "(void*)(" + text + ")";
    bodyStream += "   cs->state=" + std::to_string(point) + ";\n   return " + text + ";\n   case " + std::to_string(point) + ":\n";
}
//---------------------------------------------------------------------------
void CFunctionEmitter::emitCoroutineCall(uint32_t id)
// The caller waits for the callee: the callee's state is remembered in the
// caller's returnValues and gets the caller's state as its previousState.
// A callee that finishes hands back this state; anything else is passed up.
{
    auto callOperands = program.operandsOf<IRCallOperands>(id);
    uint32_t callee = callOperands.callee(), count = callOperands.count();
    std::vector<std::string> arguments;
    for (uint32_t index = 0; index < count; ++index) arguments.push_back(operandText(program.operandsOf<IRCallOperands>(id).argument(index)));
    std::string calleeState = count > 1 ? arguments[1] : "0";
    TempLease handedBack = takeTemp(static_cast<uint8_t>(IRTypeCode::Ptr));
    std::string text = "   cs->returnValues[0] = ((uint64_t)(" + calleeState + "));\n   ";
    text += "*((void**)(((uint8_t*)(" + calleeState + "))+" + std::to_string(previousStateOffset) + ")) = cs;\n   ";
    text += handedBack.name() + " = " + context.functionName(callee) + "(";
    for (uint32_t index = 0; index < count; ++index) text += (index ? ", " : "") + arguments[index];
    text += ");\n";
    uint32_t point = ++suspensionCounter;
    text += "   if (" + handedBack.name() + "!=cs) { cs->state=" + std::to_string(point) + "; return " + handedBack.name() + "; }\n   case " + std::to_string(point) + ":";
    IRTypeCode type = program.typeCodeOf(id);
    if (type != IRTypeCode::Void)
        text += " " + localName(id) + " = *((" + std::string(cTypeName(static_cast<uint8_t>(type))) + "*)((uint8_t*)(cs->returnValues[0]+" + std::to_string(returnValuesOffset) + ")));";
    bodyStream += text + "\n";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

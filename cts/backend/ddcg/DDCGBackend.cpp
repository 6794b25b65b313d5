#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/DDCGModule.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The functions a compile of the ids defines: each id and, for a coroutine,
/// its companion id - 1, under whose entry its body is emitted
std::vector<uint32_t> definedFunctions(const IRProgram& program, const uint32_t* functionIds, uint32_t count) {
    std::vector<uint32_t> defined;
    defined.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t id = functionIds[index];
        // Declared run-time functions have no code of their own
        if (!program.function(id).isDefined()) continue;
        defined.push_back(id);
        if (program.function(id).isCoroutine()) defined.push_back(id - 1);
    }
    return defined;
}
//---------------------------------------------------------------------------
/// Emits the functions into the module; false when the stop flag was seen
bool emitModule(DDCGFunctionCompiler& compiler, const std::vector<uint32_t>& defined, const uint32_t* functionIds, uint32_t count, bool debug) {
    compiler.functionSymbols.reserve(defined.size());
    for (uint32_t id : defined) {
        if (debug) {
            compiler.nameDebugFunction(id);
        } else {
            compiler.symbolOf(id);
        }
    }
    compiler.functionEntries.reserve(defined.size());
    for (uint32_t index = 0; index < count; ++index) {
        if (!compiler.getProgram().function(functionIds[index]).isDefined()) continue;
        if (!compiler.emitFunction(functionIds[index])) return false;
        compiler.resetFunctionState();
        if (OutputStream* text = compiler.getText()) text->write("\n");
    }
    return true;
}
//---------------------------------------------------------------------------
/// Debug mode: builds the text with the external compiler and takes every
/// named function's entry from the shared object
void loadDebugBuild(DDCGModule& module, DDCGFunctionCompiler& compiler, const std::vector<uint32_t>& defined, std::string_view text) {
    module.sharedObject = buildSharedObject(ExternalBuildKind::Assembly, text);
    module.functionMap.reserve(defined.size());
    for (uint32_t id : defined) {
        auto* symbol = compiler.functionSymbols.find(id);
        if (symbol && !symbol->value.name.empty() && !module.functionMap.find(id)) module.functionMap.insert(id, module.sharedObject.lookupSymbol(symbol->value.name));
    }
}
//---------------------------------------------------------------------------
/// Machine-code mode: the entries and unwind records of the mapped code
void publishMappedCode(DDCGModule& module, DDCGFunctionCompiler& compiler, const std::vector<uint32_t>& defined, UnwindInfoWriter& unwind) {
    module.functionMap.reserve(defined.size());
    for (uint32_t id : defined) {
        auto* entry = compiler.functionEntries.find(id);
        if (!entry || !module.mappingStart || module.functionMap.find(id)) continue;
        uint8_t* address = module.mappingStart + entry->value.codeOffset;
        module.functionMap.insert(id, address);
        unwind.relocateFunction(entry->value.recordPositions, reinterpret_cast<uint64_t>(address));
    }
    // Without mapped code there is nothing to unwind through
    if (module.mappingStart) module.unwind.registerRecords(unwind);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DDCGBackend::DDCGBackend() = default;
//---------------------------------------------------------------------------
DDCGBackend::~DDCGBackend() = default;
//---------------------------------------------------------------------------
bool DDCGBackend::compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count)
// The new module replaces the current one only once it is complete: a
// failed or stopped compile destroys it (nothing of it stays mapped or
// registered) and keeps the entries of the previous compile valid
{
    auto fresh = std::make_unique<DDCGModule>();
    bool debug = isCompileStatic();
    TextBufferSink text;
    std::unique_ptr<UnwindInfoWriter> unwind;
    if (debug) {
        text.write(".intel_syntax noprefix\n");
        text.write(".cfi_sections .eh_frame\n");
    } else {
        unwind = std::make_unique<UnwindInfoWriter>(count);
    }
    DDCGFunctionCompiler compiler(program.get(), fresh->code, debug ? &text : nullptr);
    compiler.setModule(fresh.get());
    compiler.unwindWriter = unwind.get();
    compiler.stopFlag = stopFlag;
    std::vector<uint32_t> defined = definedFunctions(*program, functionIds, count);
    if (!emitModule(compiler, defined, functionIds, count, debug)) return false;

    if (debug) {
        // Without this note the linker marks the object as needing an
        // executable stack, and loading it makes every thread's stack executable
        text.write(".section .note.GNU-stack,\"\",@progbits\n");
        loadDebugBuild(*fresh, compiler, defined, text.text());
    } else {
        fresh->mapCode();
        publishMappedCode(*fresh, compiler, defined, *unwind);
    }
    module = std::move(fresh);
    return true;
}
//---------------------------------------------------------------------------
FunctionHandle& DDCGBackend::lookup(CallSignature /*signature*/, uint32_t functionId, FunctionHandle& handle)
// Native entries need no context
{
    handle.entry = module ? module->findEntry(functionId) : nullptr;
    handle.context = nullptr;
    return handle;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

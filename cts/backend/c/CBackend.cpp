#include "cts/backend/c/CBackend.hpp"
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/backend/c/CEmitter.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A loaded shared object of the C backend and the entries of its exported functions
struct CLoadedModule {
    /// The shared object
    SharedObject object;
    /// The entry of each exported function, by function index
    tsl::hopscotch_map<uint32_t, void*> entries;
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The start of every translation unit. math.h and string.h declare what
/// the statements of pow, fmod, isunordered, memcpy and memset use.
constexpr std::string_view prologue = "#include <stdint.h>\n#include <stdbool.h>\n#include <stdatomic.h>\n#include <math.h>\n#include <string.h>\n"
                                      "struct data128_t { uint64_t v[2]; };\n";
//---------------------------------------------------------------------------
/// Writes the translation unit into the context; false when the stop flag was raised
bool emitTranslationUnit(CModuleContext& context, const uint32_t* functionIds, uint32_t count)
// Prologue, trace declarations, a declaration of every function, then the definitions
{
    IRProgram& program = context.program;
    context.sourceStream += prologue;
    if (isIRTracing()) {
        struct TraceDeclaration {
            const RuntimeFunctionDescriptor& descriptor;
            const char* parameter;
        };
        const TraceDeclaration traces[] = {{Tracer::Descriptors::printTraceCString, "char*"}, {Tracer::Descriptors::printTraceBool, "bool"},      {Tracer::Descriptors::printTraceInt8, "int8_t"},
                                           {Tracer::Descriptors::printTraceInt16, "int16_t"}, {Tracer::Descriptors::printTraceInt32, "int32_t"}, {Tracer::Descriptors::printTraceInt64, "int64_t"},
                                           {Tracer::Descriptors::printTraceD128, "struct data128_t"}, {Tracer::Descriptors::printTraceDouble, "double"}, {Tracer::Descriptors::printTracePtr, "void*"}};
        for (auto& trace : traces) context.declareExternalPointer(trace.descriptor, trace.parameter);
    }

    // Server functions as constant pointers to their addresses; functions with a body by prototype
    for (IRProgram::FunctionIterator iter(program, 0, 1); !iter.atEnd(); ++iter) {
        uint32_t index = *iter;
        const IRFunction& function = program.function(index);
        std::string name = context.functionName(index);
        if (function.runtimeAddress) {
            context.sourceStream += "static " + context.prototypeText(index, "(*const " + name + ")") + " = (" + context.prototypeText(index, "(*)") + ")(";
            appendPointerText(context.sourceStream, reinterpret_cast<uintptr_t>(function.runtimeAddress));
            context.sourceStream += ");\n";
        } else {
            if (function.entry)
                context.exportedNames.emplace(index, name);
            else
                context.sourceStream += "static ";
            context.sourceStream += context.prototypeText(index, name) + ";\n";
        }
    }

    // The requested functions, then the generated functions they reach
    std::vector<uint32_t> functions(functionIds, functionIds + count);
    program.collectCalledFunctions(functions, true, false);
    std::vector<bool> done(program.functionCount(), false);
    for (uint32_t index : functions) {
        const IRFunction& function = program.function(index);
        if (done[index] || !function.isDefined()) continue;
        done[index] = true;
        CFunctionEmitter emitter(context);
        if (!(function.isCoroutine() ? emitter.emitCoroutine(index) : emitter.emitFunction(index))) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CBackend::CBackend()
// Nothing loaded
{
}
//---------------------------------------------------------------------------
CBackend::~CBackend()
// The module closes its shared object
{
}
//---------------------------------------------------------------------------
std::string CBackend::translate(IRProgram& program, const uint32_t* functionIds, uint32_t count, const volatile uint8_t* stopFlag)
// The declarations and data first, the definitions after them
{
    CModuleContext context(program, stopFlag);
    if (!emitTranslationUnit(context, functionIds, count)) return {};
    return context.sourceStream + context.translationUnitStream;
}
//---------------------------------------------------------------------------
bool CBackend::compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count)
// Writes, builds, loads, then resolves the exported functions; the previous
// module stays until the new one is loaded
{
    CModuleContext context(*program, stopFlag);
    if (!emitTranslationUnit(context, functionIds, count)) return false;
    std::string source = std::move(context.sourceStream);
    source += context.translationUnitStream;

    auto loaded = std::make_unique<CLoadedModule>();
    {
        ExternalBuild build(ExternalBuildKind::CSource);
        loaded->object = build.build(source, stopFlag);
    }
    if (!loaded->object.isLoaded()) return false;
    loaded->entries.max_load_factor(0.9f);
    for (auto& [index, name] : context.exportedNames) loaded->entries[index] = loaded->object.findSymbol(name);
    module = std::move(loaded);
    return true;
}
//---------------------------------------------------------------------------
FunctionHandle& CBackend::lookup(CallSignature /*signature*/, uint32_t functionId, FunctionHandle& handle)
// The generated function has the C signature of its IR function already
{
    handle = {};
    if (!module) return handle;
    auto entry = module->entries.find(functionId);
    if (entry != module->entries.end()) handle.entry = entry->second;
    return handle;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

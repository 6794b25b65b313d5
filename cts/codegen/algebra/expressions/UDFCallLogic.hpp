#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogFunction;
class CompilationContext;
class Pipeline;
//---------------------------------------------------------------------------
/// The code generator of one call site of a user-defined scalar function,
/// owned by the call's translator for the duration of the compilation. The
/// state hooks are forwarded from the translator's hooks of the same names.
class UDFCallLogic {
    public:
    /// The function's catalog index
    uint32_t functionIndex;
    /// The catalog function, not owned
    const CatalogFunction* function;
    /// The compilation, not owned
    CompilationContext* context;

    /// Constructor
    UDFCallLogic(uint32_t functionIndex, const CatalogFunction& function, CompilationContext& context) : functionIndex(functionIndex), function(&function), context(&context) {}
    /// Destructor
    virtual ~UDFCallLogic();

    UDFCallLogic(const UDFCallLogic&) = delete;
    UDFCallLogic& operator=(const UDFCallLogic&) = delete;

    /// Sets up the global state (init step); nothing by default
    virtual void setupGlobalState();
    /// Releases the global state (cleanup step); nothing by default
    virtual void cleanupGlobalState();
    /// Initialises the pipeline's local state; nothing by default
    virtual void initializeLocalState();
    /// Destroys the local state; nothing by default
    virtual void destroyLocalState();
    /// Emits the call at the insertion point over the argument values (one
    /// per parameter, in parameter order) and returns its result
    virtual SQLValue call(Pipeline* pipeline, const SQLValue* arguments, uint32_t count) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

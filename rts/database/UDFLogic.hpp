#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogFunction;
class CompilationContext;
class Pipeline;
class SemanticAnalysis;
class UDFCallLogic;
class UDFTableFunction;
struct FunctionProperties;
//---------------------------------------------------------------------------
/// The language object of one user-defined function: checks its definition
/// and makes the code generators of its calls. Owned by the catalog
/// function it serves, destroyed through its virtual destructor; language objects
/// keep no state.
class UDFLogic {
    public:
    /// Destructor
    virtual ~UDFLogic();
    /// The language's name
    virtual std::string_view getLanguage() const = 0;
    /// Checks a definition when its function is created or loaded; raises
    /// the first fault found
    virtual void validate(const FunctionProperties& definition) const = 0;
    /// The code generator of one call site of the scalar function with this
    /// catalog index, in the pipeline; null when the language supplies none
    virtual std::unique_ptr<UDFCallLogic> createCallLogic(uint32_t functionIndex, const CatalogFunction& function, CompilationContext& context, Pipeline* pipeline) const = 0;
    /// The builder of a call in a FROM clause of the table function with
    /// this catalog index, made for the calling query's analysis; null when
    /// the language supplies none
    virtual std::unique_ptr<UDFTableFunction> createTableFunction(uint32_t functionIndex, const CatalogFunction& function, SemanticAnalysis& caller) const = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

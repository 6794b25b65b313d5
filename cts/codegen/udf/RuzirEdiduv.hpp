#pragma once
//---------------------------------------------------------------------------
#include "rts/database/UDFLanguages.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The language "ruzirediduv", the typed procedural script language. Its
/// functions are not compiled: validate refuses every definition, so none
/// reaches the catalog, a call site or a FROM clause.
class RuzirEdiduvUDFLogic : public UDFLogic {
    public:
    /// The language's name
    std::string_view getLanguage() const override { return "ruzirediduv"; }
    /// Raises 0A000 for an unsupported feature, else for the missing compiler
    void validate(const FunctionProperties& definition) const override;
    /// None
    std::unique_ptr<UDFCallLogic> createCallLogic(uint32_t functionIndex, const CatalogFunction& function, CompilationContext& context, Pipeline* pipeline) const override;
    /// None
    std::unique_ptr<UDFTableFunction> createTableFunction(uint32_t functionIndex, const CatalogFunction& function, SemanticAnalysis& caller) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

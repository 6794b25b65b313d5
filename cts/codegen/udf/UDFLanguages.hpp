#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogFunction;
class UDFTableCall;
//---------------------------------------------------------------------------
/// The handler of one language of user-defined functions, owned by the
/// catalog function it serves and destroyed through its virtual destructor.
///
/// The smallest interface so far: the handlers name their language and make
/// the builders of table calls; compiling a function's body comes with the
/// code generation of user-defined functions.
class UDFLanguageHandler {
    public:
    /// Destructor
    virtual ~UDFLanguageHandler();
    /// The language's name
    virtual std::string_view getLanguage() const = 0;
    /// The builder of a call in a FROM clause of the table function with
    /// this catalog index; null when the language supplies none
    virtual std::unique_ptr<UDFTableCall> createTableCall(uint32_t functionIndex, const CatalogFunction& function) const = 0;
};
//---------------------------------------------------------------------------
/// The table of the languages of user-defined functions: "sql" and "ruzirediduv"
struct UDFLanguages {
    /// A new handler of the language of that exact name; null when the language is unknown
    static std::unique_ptr<UDFLanguageHandler> createHandler(std::string_view language);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

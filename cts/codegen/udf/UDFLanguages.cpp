#include "cts/codegen/udf/UDFLanguages.hpp"
#include "cts/codegen/udf/UDFTableCall.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* udfLanguagesSource = "cts/codegen/udf/UDFLanguages";
//---------------------------------------------------------------------------
/// The handler of a language that the table names
class NamedLanguageHandler : public UDFLanguageHandler {
    /// The name, a static text of the table
    std::string_view language;

    public:
    /// Constructor
    explicit NamedLanguageHandler(std::string_view language) : language(language) {}
    /// The language's name
    std::string_view getLanguage() const override { return language; }
    /// A stand-in until SQL bodies are compiled: the sql language refuses
    /// table calls with 0A000 instead of building them; the script language
    /// supplies no builder
    std::unique_ptr<UDFTableCall> createTableCall(uint32_t functionIndex, const CatalogFunction& function) const override;
};
//---------------------------------------------------------------------------
std::unique_ptr<UDFTableCall> NamedLanguageHandler::createTableCall(uint32_t /*functionIndex*/, const CatalogFunction& /*function*/) const
// Refuses for sql, none for the script language
{
    if (language == "sql") throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(udfLanguagesSource, "table functions in language sql not implemented yet"));
    return nullptr;
}
//---------------------------------------------------------------------------
/// The known languages
constexpr std::string_view languages[] = {"sql", "ruzirediduv"};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
UDFLanguageHandler::~UDFLanguageHandler()
// Destructor
{
}
//---------------------------------------------------------------------------
std::unique_ptr<UDFLanguageHandler> UDFLanguages::createHandler(std::string_view language)
// Exact names only
{
    for (auto name : languages)
        if (name == language) return std::make_unique<NamedLanguageHandler>(name);
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

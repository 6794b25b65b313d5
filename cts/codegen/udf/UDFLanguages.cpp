#include "cts/codegen/udf/UDFLanguages.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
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
};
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

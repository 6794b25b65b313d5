#include "cts/codegen/udf/UDFLanguages.hpp"
#include "cts/codegen/udf/RuzirEdiduv.hpp"
#include "cts/codegen/udf/SQLUDFLogic.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One registered language
struct UDFLanguageEntry {
    /// The name; its bytes are not owned
    std::string_view name;
    /// The factory of its handlers
    UDFLanguageFactory factory;
};
//---------------------------------------------------------------------------
/// Makes a handler of a language class
template <typename Handler>
std::unique_ptr<UDFLanguageHandler> makeUDFLanguageHandler()
// A new stateless object
{
    return std::make_unique<Handler>();
}
//---------------------------------------------------------------------------
/// The registry, filled with the built-in languages on first use (at the
/// latest by the static object below, before main runs)
std::vector<UDFLanguageEntry>& udfLanguageRegistry()
// A function-local static, so that no initialisation order matters
{
    static std::vector<UDFLanguageEntry> registry{{"sql", &makeUDFLanguageHandler<SQLUDFLogic>}, {"ruzirediduv", &makeUDFLanguageHandler<RuzirEdiduvUDFLogic>}};
    return registry;
}
//---------------------------------------------------------------------------
/// Fills the registry during static initialisation
[[maybe_unused]] const bool udfLanguagesFilled = !udfLanguageRegistry().empty();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<UDFLanguageHandler> UDFLanguages::createHandler(std::string_view language)
// The first entry of equal bytes, case-sensitive
{
    for (auto& entry : udfLanguageRegistry())
        if (entry.name == language) return entry.factory();
    return nullptr;
}
//---------------------------------------------------------------------------
void registerUDFLanguage(std::string_view name, UDFLanguageFactory factory)
// Appended after the existing entries
{
    udfLanguageRegistry().push_back(UDFLanguageEntry{name, factory});
}
//---------------------------------------------------------------------------
void unregisterUDFLanguage(std::string_view name)
// Every entry of that name; a stable removal keeps the order
{
    auto& registry = udfLanguageRegistry();
    registry.erase(std::remove_if(registry.begin(), registry.end(), [name](const UDFLanguageEntry& entry) { return entry.name == name; }), registry.end());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/database/UDFLanguages.hpp"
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
/// The registry, empty until languages are registered
std::vector<UDFLanguageEntry>& udfLanguageRegistry()
// A function-local static, so that registrations during static
// initialisation (the tests') find it constructed
{
    static std::vector<UDFLanguageEntry> registry;
    return registry;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<UDFLogic> UDFLanguages::createHandler(std::string_view language)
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

#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONWriter.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The name suffixes and their flags, in the order collationName writes them
struct FlagSuffix {
    /// The suffix
    std::string_view suffix;
    /// Its flag
    uint8_t flag;
};
constexpr FlagSuffix flagSuffixes[] = {{"_CI", collation::caseInsensitive}, {"_AI", collation::accentInsensitive}};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Collation parseCollationName(std::string_view name)
// Strip the flag suffixes from the end, in any order, then pack the locale
{
    Collation packed{};
    uint8_t flags = 0;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (auto& entry : flagSuffixes)
            if (!(flags & entry.flag) && name.ends_with(entry.suffix)) {
                flags |= entry.flag;
                name.remove_suffix(entry.suffix.size());
                stripped = true;
            }
    }
    if (name.size() > collation::maxLocaleLength) throw RuntimeException(packSqlState("22023"), formatText(sourceMessage("infra/util/Collation", "unknown collation \"{0}\""), name));
    packed[0] = static_cast<uint8_t>(flags | (name.size() << 4));
    std::memcpy(packed.data() + 1, name.data(), name.size());
    return packed;
}
//---------------------------------------------------------------------------
std::string collationName(const Collation& collation)
// The locale, then the suffixes of the flags
{
    std::string name(reinterpret_cast<const char*>(collation.data() + 1), collation[0] >> 4);
    for (auto& entry : flagSuffixes)
        if (collation[0] & entry.flag) name += entry.suffix;
    return name;
}
//---------------------------------------------------------------------------
void readJsonCollation(void* /*readContext*/, const JSONValue& value, void* field)
// A string holding the name
{
    *static_cast<Collation*>(field) = parseCollationName(value.asString());
}
//---------------------------------------------------------------------------
void writeJsonCollation(JSONWriter& writer, const void* field)
// The name as a string
{
    writer.writeString(collationName(*static_cast<const Collation*>(field)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

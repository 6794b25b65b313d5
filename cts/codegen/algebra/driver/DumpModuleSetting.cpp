#include "cts/codegen/algebra/driver/DumpModuleSetting.hpp"
#include "infra/osdep/File.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include <cerrno>
#include <string>
#include <string_view>
#include <sys/stat.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Creates a new dump file only the owner may read; null when that fails
std::shared_ptr<OutputStream> createDumpFile(std::string_view name)
// Never follows links and never reuses an existing file
{
    if (::mkdir(dumpModuleDirectory, 0700) != 0 && errno != EEXIST) return nullptr;
    return createNewFile(std::string(dumpModuleDirectory) + "/" + std::string(name));
}
//---------------------------------------------------------------------------
/// Parses a text of dumpmodule; the target is unchanged when it is refused
bool parseDumpModule(DumpModuleTarget& target, std::string_view text)
// "off", "on" or "1", or the name of a new file in the dump directory. SET
// hands the keywords ON and TRUE over as "true", OFF and FALSE as "false".
{
    if (text.empty()) return false;
    if (text == "off" || text == "false") {
        target = DumpModuleTarget{};
        return true;
    }
    if (text == "on" || text == "true" || text == "1") {
        target.enabled = true;
        target.stream.reset();
        return true;
    }
    if (!isPlainFileName(text)) return false;
    std::shared_ptr<OutputStream> stream = createDumpFile(text);
    if (!stream) return false;
    target.enabled = true;
    target.stream = std::move(stream);
    target.json = text.size() > 5 && text.ends_with(".json");
    return true;
}
//---------------------------------------------------------------------------
/// The type text of dumpmodule
std::string dumpModuleTypeName()
// Fixed
{
    return "on/off/filename";
}
//---------------------------------------------------------------------------
/// The value text of dumpmodule
std::string formatDumpModule(DumpModuleTarget target)
// Only whether it is enabled
{
    return target.enabled ? "on" : "off";
}
//---------------------------------------------------------------------------
/// Dump the IR code of compiled programs
TypedSetting<DumpModuleTarget> dumpModuleSetting("dumpmodule", "Dump the IR code of the module?", DumpModuleTarget{}, std::make_unique<CallbackSettingType<DumpModuleTarget>>(parseDumpModule, dumpModuleTypeName, formatDumpModule));
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DumpModuleTarget getDumpModule()
// A copy shares the stream
{
    return dumpModuleSetting.get();
}
//---------------------------------------------------------------------------
OutputStream& dumpModuleStream(const DumpModuleTarget& target)
// Standard error without a file
{
    if (target.stream) return *target.stream;
    return OStreamOutputStream::standardError();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// The value of the setting dumpmodule: whether compiled programs are
/// dumped, how, and where
struct DumpModuleTarget {
    /// Are programs dumped?
    bool enabled = false;
    /// As JSON rather than text?
    bool json = false;
    /// The dump file; null: standard error
    std::shared_ptr<OutputStream> stream;
};
//---------------------------------------------------------------------------
/// The directory (relative to the working directory) in which dumpmodule
/// creates its files; a file name is accepted only without "/" and ".."
inline constexpr const char* dumpModuleDirectory = "irdumps";
/// The current value of dumpmodule
DumpModuleTarget getDumpModule();
/// The stream of a value: its file or standard error
OutputStream& dumpModuleStream(const DumpModuleTarget& target);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The state of one of a relation's files before it is opened, for formats
/// whose files start with a u64 counter of what they hold
enum class StoredFileState : uint8_t {
    /// Missing, or empty: its creation was cut short before the header was sized
    Uncreated,
    /// A header whose counter is 0: nothing was ever stored
    Unused,
    /// Anything else, to be opened as it is
    Used
};
//---------------------------------------------------------------------------
/// The state of the file at path: the in-memory registry first, then the file system
StoredFileState storedFileState(const std::string& path);
//---------------------------------------------------------------------------
/// Must a relation's data and string files be created anew when it is
/// opened? Only when one of them was never created (a crash after the
/// catalog logged the table), neither holds anything and the relation's
/// stored sample, if any, records no tuple: files that held data are never
/// replaced, also when they are gone
bool tableFilesCutShort(const std::string& dataPath, const std::string& stringPath, const std::string& databasePath, uint64_t tableObjectId);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

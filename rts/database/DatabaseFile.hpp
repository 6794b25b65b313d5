#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class JSONDocument;
//---------------------------------------------------------------------------
/// The database file P: a 32-byte header (the magic "TalvoDB" and a zero
/// byte, the version numbers 8 and 22 as u32, the catalog LSN and the
/// bulk-load epoch as u64, little-endian), then the catalog as one JSON
/// document running to the end of the file.
///
/// The file is replaced, never rewritten in place: the new contents go to
/// the temporary P.tmpschema (mode 0600), which is synced and renamed over
/// P, so that P is at every moment the old or the new file. A database with
/// a log leaves the directory unsynced: the log keeps the change until the
/// directory is synced before log files are removed, and recovery replays
/// it into an old file that a crash brought back. Without a log, and for
/// the first file of a new database, the directory is synced after the
/// rename.
class DatabaseFile {
    public:
    /// The length of the header
    static constexpr uint64_t headerLength = 32;
    /// What reading found
    enum class ReadResult {
        /// Header and document read
        Read,
        /// The file cannot be opened
        Missing,
        /// Shorter than 16 bytes or a wrong magic
        BinaryFormatCorrupted,
        /// Version numbers other than 8 and 22
        IncompatibleVersion,
        /// Shorter than 32 bytes
        HeaderCorrupted,
        /// No single JSON value after the header
        MalformedSchema
    };

    /// The contents of a database file
    static std::string build(uint64_t catalogLsn, uint64_t bulkLoadEpoch, const Catalog& catalog);
    /// Reads the header and parses the document of the file at path
    static ReadResult read(const std::string& path, uint64_t& catalogLsn, uint64_t& bulkLoadEpoch, JSONDocument& document);
    /// The suffix of the message "unable to open <path>" for a read result
    static const char* failureSuffix(ReadResult result);

    /// Replaces the file at path by contents through temporary, durably:
    /// writeTemporary, then install with the directory synced
    static bool replace(const std::string& path, const std::string& temporary, const std::string& contents);
    /// Writes contents into a new file at temporary and syncs it; false
    /// after "unable to write <temporary>" on standard error (the temporary
    /// is then gone)
    static bool writeTemporary(const std::string& temporary, const std::string& contents);
    /// Renames temporary over path, with syncDirectory also making the
    /// rename durable; false after "unable to move <temporary> into <path>"
    /// on standard error. The previous file is unchanged unless the rename
    /// succeeded.
    static bool install(const std::string& temporary, const std::string& path, bool syncDirectory);
    /// Renames from to to and makes the rename durable; false when either fails
    static bool moveDurably(const std::string& from, const std::string& to);
    /// Does a file exist at path (on disk or in memory)?
    static bool exists(const std::string& path);
    /// The path of a file of a table object next to the database file:
    /// P.<kind>_<index> and the suffix
    static std::string tableFilePath(const std::string& databasePath, uint64_t tableObjectId, std::string_view suffix);
    /// Prints a message of the database's files on standard error: the
    /// parts, a newline, a flush
    static void printError(std::initializer_list<std::string_view> parts);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class TableSample;
//---------------------------------------------------------------------------
/// The sample file of a relation, next to the database file P:
/// P.<kind>_<index>.sample for the relation's table object id (kind in the
/// low half, index in the high half). Little-endian: the magic 02 00 "SAMPLE",
/// the cardinality, the column records, the sample buffer, the dictionary,
/// the register blocks and the magic again. A file is replaced only by a
/// rename, so readers see either the old or the new complete file.
/// In-memory databases use the in-memory file registry.
struct SampleFile {
    /// The magic at both ends of the file
    static constexpr uint64_t magic = 0x454C504D41530002ull;

    /// The file name for a database path and a table object id
    static std::string path(const std::string& databasePath, uint64_t tableObjectId);
    /// The file name for a database and a table object id
    static std::string path(const Database& database, uint64_t tableObjectId);
    /// Writes the sample through a temporary file renamed over the file; true
    /// at once without a database path. False when a write, the flush or the
    /// rename fails: the previous file then stays and the temporary file is removed.
    static bool write(const std::string& databasePath, uint64_t tableObjectId, const TableSample& sample);
    /// write with the database's path
    static bool write(const Database& database, uint64_t tableObjectId, const TableSample& sample);
    /// Fills the sample from the file. False without a database path, for a
    /// missing, short or inconsistent file or a wrong magic; the sample must
    /// then not be used. Never allocates much more than the file holds.
    static bool read(const std::string& databasePath, uint64_t tableObjectId, TableSample& sample);
    /// read with the database's path
    static bool read(const Database& database, uint64_t tableObjectId, TableSample& sample);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FileView.hpp"
#include "rts/storage/Relation.hpp"
#include <cstdint>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A relation whose tuples lie in two memory-mapped files beside the
/// database file, or in two anonymous areas without one: the data file
/// P.<kind>_<index>.data and the string file P.<kind>_<index>s.data, P the
/// database path and kind and index those of the relation's table object
/// id. The formats that map their files (mapped, tiles) derive from it and
/// own what the files hold.
class FileMappedRelation : public Relation {
    protected:
    /// The data file
    FileView dataView;
    /// The string file
    FileView stringView;
    // Set by open, read-only afterwards
    /// The data file's path; empty without files
    std::string dataPath;
    /// The string file's path; empty without files
    std::string stringPath;

    /// Constructor; two closed views
    FileMappedRelation();
    /// Destructor; the views close before the base destroys the statistics.
    /// Protected: a format is destroyed through its own type.
    ~FileMappedRelation();

    /// The tuple count published in the data file header (its first word),
    /// and in snapshot a data mapping that holds every tuple it counts. A
    /// scan pauses between the two for tests (the setting scanattachpause)
    uint64_t snapshotPublishedTuples(std::shared_ptr<FileViewMapping>& snapshot, bool scan) const;
    /// The pause of a scan that read the count through counted, for tests
    void pauseAfterCount(const FileViewMapping& counted) const;

    public:
    /// Raises a file error (58030) whose message names the path in {0}
    [[noreturn]] static void raiseFileError(const char* message, const std::string& path);
    /// The data file's path of a relation for a database path
    static std::string dataFilePath(const std::string& databasePath, uint64_t tableObjectId);
    /// The string file's path of a relation for a database path
    static std::string stringFilePath(const std::string& databasePath, uint64_t tableObjectId);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

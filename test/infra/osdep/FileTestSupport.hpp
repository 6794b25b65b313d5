#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A fresh directory made by mkdtemp, removed with its contents at destruction
class TemporaryDirectory {
    /// The directory's path
    std::string path;

    public:
    /// Constructor; creates the directory
    TemporaryDirectory();
    /// Destructor; removes the directory and everything in it
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    /// The directory's path
    const std::string& getPath() const { return path; }
    /// The path of a file in the directory
    std::string file(const std::string& name) const { return path + "/" + name; }
};
//---------------------------------------------------------------------------
/// The whole contents of a file on disk; "<missing>" when it cannot be read
std::string readDiskFile(const std::string& path);
/// Writes a file on disk
void writeDiskFile(const std::string& path, const std::string& contents);
/// Does the path exist on disk?
bool diskFileExists(const std::string& path);
/// The length of a file on disk, or -1
int64_t diskFileLength(const std::string& path);
/// Whether the process's mapping that starts at address is advised to take
/// huge pages (madvise): "hg" among its VmFlags in /proc/self/smaps
bool advisedHugePages(const void* address);
/// Whether the system has transparent huge pages, which the advice asks for
bool transparentHugePagesExist();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

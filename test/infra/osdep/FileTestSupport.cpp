#include "FileTestSupport.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
TemporaryDirectory::TemporaryDirectory()
// Constructor
{
    auto base = std::filesystem::temp_directory_path() / "talvotestXXXXXX";
    std::string pattern = base.string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
}
//---------------------------------------------------------------------------
TemporaryDirectory::~TemporaryDirectory()
// Destructor
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}
//---------------------------------------------------------------------------
std::string readDiskFile(const std::string& path)
// The whole contents of a file
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
//---------------------------------------------------------------------------
void writeDiskFile(const std::string& path, const std::string& contents)
// Write a file
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    ASSERT_TRUE(out.good()) << path;
}
//---------------------------------------------------------------------------
bool diskFileExists(const std::string& path)
// Does the path exist?
{
    struct stat info;
    return !stat(path.c_str(), &info);
}
//---------------------------------------------------------------------------
int64_t diskFileLength(const std::string& path)
// The length of a file
{
    struct stat info;
    return stat(path.c_str(), &info) ? -1 : static_cast<int64_t>(info.st_size);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

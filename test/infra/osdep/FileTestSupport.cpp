/*
 * Helpers that let tests work with real files and ask the kernel about memory mappings. A
 * temporary directory owns a unique path for its lifetime, and the free functions read, write and
 * measure whatever path they are given, sharing no state. Failures come back as gtest failures or
 * as plain values such as "<missing>", -1 or false, so no helper ends the test program itself.
 */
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
    // mkdtemp overwrites the six X in place with a unique suffix, so it needs a mutable string of
    // its own.
    std::string pattern = base.string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
}
//---------------------------------------------------------------------------
TemporaryDirectory::~TemporaryDirectory()
// Destructor
{
    std::error_code error;
    // The error_code overload reports failures through error instead of throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(path, error);
}
//---------------------------------------------------------------------------
std::string readDiskFile(const std::string& path)
// The whole contents of a file
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    // An empty file sets the failbit of out, but str() still returns "", distinct from
    // "<missing>".
    out << in.rdbuf();
    return out.str();
}
//---------------------------------------------------------------------------
void writeDiskFile(const std::string& path, const std::string& contents)
// Write a file
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(out.good()) << path;
}
//---------------------------------------------------------------------------
bool diskFileExists(const std::string& path)
// Does the path exist?
{
    struct stat info;
    // stat returns 0 on success. It follows symbolic links and accepts directories too.
    return !stat(path.c_str(), &info);
}
//---------------------------------------------------------------------------
int64_t diskFileLength(const std::string& path)
// The length of a file
{
    struct stat info;
    // An empty file gives 0, so -1 stays unambiguous.
    return stat(path.c_str(), &info) ? -1 : static_cast<int64_t>(info.st_size);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
bool advisedHugePages(const void* address)
// A mapping's first line starts with its address in lower-case hex, the
// lines of its fields with a capital
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        // stoull stops at the dash: "7f00a000-7f00c000 rw-p" yields 0x7f00a000. The next mapping's
        // line resets inside, and an address in the middle of a mapping never matches.
        if (!line.empty() && (isdigit(line[0]) || (line[0] >= 'a' && line[0] <= 'f'))) inside = std::stoull(line, nullptr, 16) == reinterpret_cast<uintptr_t>(address);
        // The added space lets "hg" match as the last flag too, while the spaces around it rule
        // out parts of longer words.
        if (inside && line.starts_with("VmFlags:")) return (line + ' ').find(" hg ") != std::string::npos;
    }
    return false;
}
//---------------------------------------------------------------------------
bool transparentHugePagesExist()
// The kernel's setting
{
    // Only opening the file counts; the setting it holds is not read.
    return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
}
}
//---------------------------------------------------------------------------

#include "rts/database/DatabaseFile.hpp"
#include "infra/osdep/File.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/Catalog.hpp"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The magic and the version pair: bytes 0 to 15 of every database file
constexpr char headerStart[16] = {'T', 'a', 'l', 'v', 'o', 'D', 'B', 0, 8, 0, 0, 0, 22, 0, 0, 0};
/// The length of the magic
constexpr uint64_t magicLength = 8;
//---------------------------------------------------------------------------
/// Writes contents into a new file at path (mode 0600) and syncs it; a
/// failure is printed as the failing call
bool writeNewFileDurably(const std::string& path, const std::string& contents)
// A stale file of the name goes first, so that the new one gets its mode
{
    auto& calls = FileSystemCalls::current();
    int directory = openDirectoryOf(path);
    if (directory < 0) return false;
    auto name = fileNameOf(path);
    calls.unlinkat(directory, name.c_str(), 0);
    int descriptor = calls.openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    calls.close(directory);
    if (descriptor < 0) {
        perror("openat");
        return false;
    }
    bool written = pwriteFully(descriptor, contents.data(), contents.size(), 0);
    if (written && calls.fsync(descriptor)) {
        perror("fsync");
        written = false;
    }
    if (calls.close(descriptor) && written) {
        perror("close");
        written = false;
    }
    return written;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string DatabaseFile::build(uint64_t catalogLsn, uint64_t bulkLoadEpoch, const Catalog& catalog)
// Header, then the document; the epoch's two flag bits are never written
{
    StringOutputStream out;
    uint64_t words[2] = {catalogLsn, bulkLoadEpoch & ~(uint64_t(3) << 62)};
    out.write(headerStart, sizeof(headerStart));
    out.write(reinterpret_cast<const char*>(words), sizeof(words));
    JSONWriter writer(out);
    catalog.writeJson(writer);
    return out.take();
}
//---------------------------------------------------------------------------
DatabaseFile::ReadResult DatabaseFile::read(const std::string& path, uint64_t& catalogLsn, uint64_t& bulkLoadEpoch, JSONDocument& document)
// The checks in file order; the outputs are set only when all succeed
{
    InputFile in(path);
    if (!in.isOpen()) return ReadResult::Missing;
    char start[sizeof(headerStart)];
    if (!in.read(start, sizeof(start)).good() || std::memcmp(start, headerStart, magicLength)) return ReadResult::BinaryFormatCorrupted;
    if (std::memcmp(start + magicLength, headerStart + magicLength, sizeof(headerStart) - magicLength)) return ReadResult::IncompatibleVersion;
    uint64_t words[2];
    for (auto& word : words)
        if (!in.read(reinterpret_cast<char*>(&word), sizeof(word)).good()) return ReadResult::HeaderCorrupted;
    if (!document.parse(in)) return ReadResult::MalformedSchema;
    catalogLsn = words[0];
    bulkLoadEpoch = words[1];
    return ReadResult::Read;
}
//---------------------------------------------------------------------------
const char* DatabaseFile::failureSuffix(ReadResult result)
// The message texts
{
    switch (result) {
        case ReadResult::Read:
        case ReadResult::Missing: return "";
        case ReadResult::BinaryFormatCorrupted: return ", binary format corrupted";
        case ReadResult::IncompatibleVersion: return ", incompatible version";
        case ReadResult::HeaderCorrupted: return ", header corrupted";
        case ReadResult::MalformedSchema: return ", malformed schema";
    }
    return "";
}
//---------------------------------------------------------------------------
bool DatabaseFile::replace(const std::string& path, const std::string& temporary, const std::string& contents)
// Both steps, durable
{
    return writeTemporary(temporary, contents) && install(temporary, path, true);
}
//---------------------------------------------------------------------------
bool DatabaseFile::writeTemporary(const std::string& temporary, const std::string& contents)
// In memory a plain write; on disk written and synced
{
    bool written;
    if (InMemoryFileRegistry::lookup(temporary, true)) {
        OutputFile out(temporary);
        out.write(contents);
        written = out.isOpen() && out.flush() && out.good();
    } else {
        written = writeNewFileDurably(temporary, contents);
        if (!written) removeFile(temporary);
    }
    if (!written) printError({"unable to write ", temporary});
    return written;
}
//---------------------------------------------------------------------------
bool DatabaseFile::install(const std::string& temporary, const std::string& path, bool syncDirectory)
// The rename alone replaces the file atomically
{
    if (syncDirectory ? moveDurably(temporary, path) : renameFile(temporary, path)) return true;
    printError({"unable to move ", temporary, " into ", path});
    return false;
}
//---------------------------------------------------------------------------
bool DatabaseFile::moveDurably(const std::string& from, const std::string& to)
// rename replaces the target atomically; the directory sync keeps the new
// entry after a crash
{
    if (!renameFile(from, to)) return false;
    if (InMemoryFileRegistry::lookup(to, false)) return true;
    int directory = openDirectoryOf(to);
    if (directory < 0) return false;
    bool synced = !FileSystemCalls::current().fsync(directory);
    if (!synced) perror("fsync");
    FileSystemCalls::current().close(directory);
    return synced;
}
//---------------------------------------------------------------------------
std::string DatabaseFile::tableFilePath(const std::string& databasePath, uint64_t tableObjectId, std::string_view suffix)
// Kind in the low half, index in the high half of the id
{
    return databasePath + "." + std::to_string(static_cast<uint32_t>(tableObjectId)) + "_" + std::to_string(tableObjectId >> 32) + std::string(suffix);
}
//---------------------------------------------------------------------------
bool DatabaseFile::exists(const std::string& path)
// In memory: a present entry; on disk: any directory entry
{
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) return file->isPresent();
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}
//---------------------------------------------------------------------------
void DatabaseFile::printError(std::initializer_list<std::string_view> parts)
// Through the standard error stream
{
    auto& out = OStreamOutputStream::standardError();
    for (auto part : parts) out.write(part);
    out.newline();
    out.flush();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/operator/ServerFile.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char serverFileSource[] = "rts/operator/ServerFile";
//---------------------------------------------------------------------------
/// A path cut into its directory ("." when it names none) and its final component
struct ServerFilePath {
    /// The directory
    std::string directory;
    /// The final component
    std::string name;

    /// Constructor
    explicit ServerFilePath(const std::string& path) {
        auto slash = path.rfind('/');
        directory = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
};
//---------------------------------------------------------------------------
/// The directory with every link and dot resolved; as written when it cannot be resolved
std::string serverFileCanonical(const std::string& directory)
// realpath allocates the result
{
    char* resolved = realpath(directory.c_str(), nullptr);
    if (!resolved) return directory;
    std::string result(resolved);
    free(resolved);
    return result;
}
//---------------------------------------------------------------------------
/// Is name the database file's name or that name followed by a dot and a suffix?
bool serverFileInSet(const std::string& name, const std::string& databaseName)
// The database names all its files P.<suffix>
{
    if (name.size() < databaseName.size() || name.compare(0, databaseName.size(), databaseName)) return false;
    return name.size() == databaseName.size() || name[databaseName.size()] == '.';
}
//---------------------------------------------------------------------------
/// Is the file of the open descriptor one of the files of the set in the database's directory?
bool serverFileSameAsMember(int descriptor, const ServerFilePath& database)
// Compares device and inode with every member, which also finds hard links
{
    struct stat opened;
    if (fstat(descriptor, &opened)) return false;
    DIR* directory = opendir(database.directory.c_str());
    if (!directory) return false;
    bool found = false;
    while (dirent* entry = readdir(directory)) {
        if (!serverFileInSet(entry->d_name, database.name)) continue;
        struct stat member;
        if (!fstatat(dirfd(directory), entry->d_name, &member, AT_SYMLINK_NOFOLLOW) && member.st_dev == opened.st_dev && member.st_ino == opened.st_ino) {
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}
//---------------------------------------------------------------------------
/// The refusal of a file that is a symbolic link (42501)
[[noreturn]] void serverFileLinkRefused(const std::string& path)
// Raised when O_NOFOLLOW met a link
{
    throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(serverFileSource, "refusing to open \"{0}\": it is a symbolic link"), path));
}
//---------------------------------------------------------------------------
/// Runs the database check on an open descriptor, closing it when the check raises
void serverFileCheckOpened(const std::string& path, int descriptor, const std::string& databasePath)
// The descriptor is closed before the exception leaves
{
    try {
        ServerFile::checkOutsideDatabase(path, descriptor, databasePath);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ServerFile::~ServerFile()
// Nothing is buffered, so closing loses nothing
{
    ::close(descriptor);
}
//---------------------------------------------------------------------------
void ServerFile::checkOutsideDatabase(const std::string& path, int descriptor, const std::string& databasePath)
// By name in the canonical directory, then by identity of the open file
{
    if (databasePath.empty()) return;
    ServerFilePath file(path), database(databasePath);
    database.directory = serverFileCanonical(database.directory);
    bool member = serverFileInSet(file.name, database.name) && serverFileCanonical(file.directory) == database.directory;
    if (!member && descriptor >= 0) member = serverFileSameAsMember(descriptor, database);
    if (member) throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(serverFileSource, "refusing to open \"{0}\": it is a file of the database"), path));
}
//---------------------------------------------------------------------------
std::string ServerFile::currentDatabasePath()
// Without a transaction or database there are no database files
{
    Transaction* transaction = currentTransaction();
    Database* database = transaction ? transaction->getDatabase() : nullptr;
    return database ? database->getPath() : std::string();
}
//---------------------------------------------------------------------------
int ServerFile::openForReading(const std::string& path)
// Non-blocking, so that a FIFO does not wait for a writer
{
    std::string databasePath = currentDatabasePath();
    checkOutsideDatabase(path, -1, databasePath);
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ELOOP) serverFileLinkRefused(path);
        return -1;
    }
    serverFileCheckOpened(path, descriptor, databasePath);
    return descriptor;
}
//---------------------------------------------------------------------------
std::unique_ptr<ServerFile> ServerFile::openForWriting(const std::string& path)
// Opened without truncation: a refused file keeps its contents
{
    std::string databasePath = currentDatabasePath();
    checkOutsideDatabase(path, -1, databasePath);
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (descriptor < 0) {
        if (errno == ELOOP) serverFileLinkRefused(path);
        return nullptr;
    }
    serverFileCheckOpened(path, descriptor, databasePath);
    std::unique_ptr<ServerFile> file(new ServerFile(descriptor, path));
    int flags = fcntl(descriptor, F_GETFL);
    struct stat opened;
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) || fstat(descriptor, &opened)) return nullptr;
    // Devices such as /dev/full cannot be truncated and need not be
    if (S_ISREG(opened.st_mode) && ftruncate(descriptor, 0)) return nullptr;
    return file;
}
//---------------------------------------------------------------------------
bool ServerFile::good()
// Until the first failed write
{
    return !error;
}
//---------------------------------------------------------------------------
void ServerFile::write(const char* data, uint64_t length)
// Partial writes continue; after a failure nothing more is written
{
    while (length && !error) {
        ssize_t written = ::write(descriptor, data, length);
        if (written < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        if (!written) {
            error = ENOSPC;
            continue;
        }
        data += written;
        length -= static_cast<uint64_t>(written);
    }
}
//---------------------------------------------------------------------------
bool ServerFile::flush()
// Every byte went to the system already
{
    return good();
}
//---------------------------------------------------------------------------
std::string ServerFile::errorText() const
// strerror of the kept error number
{
    return error ? std::string(strerror(error)) : std::string();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

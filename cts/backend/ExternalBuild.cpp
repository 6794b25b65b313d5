#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/CodeModuleStatistics.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
//---------------------------------------------------------------------------
extern char** environ;
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Keep the files of external builds for debugging?
TypedSetting<bool> keepBuildFilesSetting("keepbuildfiles", "Keep the files of external builds", false);
//---------------------------------------------------------------------------
/// What a kind of build fixes
struct BuildRecipe {
    /// The compiler, by absolute path
    const char* compiler;
    /// The options in front of the file names, null-terminated
    const char* const* options;
    /// The source file name: stem, number, suffix
    const char* sourceStem;
    const char* sourceSuffix;
    /// The shared object's file name: stem, number, suffix
    const char* objectStem;
    const char* objectSuffix;
    /// The listing's file name (stem and number of the object's): its suffix, or null for none
    const char* listingSuffix;
    /// The flags of dlopen
    int loadFlags;
};
//---------------------------------------------------------------------------
const char* const assemblyOptions[] = {"-g", nullptr};
/// Generated C reads and writes untyped memory through pointers of any type,
/// so the compiler may not assume that differently typed accesses never
/// overlap; and no contraction of a multiplication and an addition into one
/// rounding: the other backends round each operation
const char* const cSourceOptions[] = {"-g", "-fPIC", "-march=native", "-Wno-incompatible-pointer-types", "-O3", "-fno-strict-aliasing", "-ffp-contract=off", nullptr};
const char* const llvmIROptions[] = {"-fPIC", "-O3", "-g", "-march=native", "-Wno-override-module", nullptr};
/// LLVM's shared objects bind their own symbols first; the sanitizer
/// runtimes refuse such a load (they must stay the first definition)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int llvmIRDeepBind = 0;
#else
constexpr int llvmIRDeepBind = RTLD_DEEPBIND;
#endif
//---------------------------------------------------------------------------
/// The recipes, indexed by ExternalBuildKind
const BuildRecipe buildRecipes[] = {
    {"/usr/bin/g++", assemblyOptions, "jitAssembly", ".s", "libjitAssembly", ".so", nullptr, RTLD_NOW | RTLD_GLOBAL},
    {"/usr/bin/gcc", cSourceOptions, "dump-c", ".c", "dump-c", ".so", nullptr, RTLD_NOW},
    {"/usr/bin/clang-13", llvmIROptions, "dump", "d.ll", "dump", ".so", ".tir", RTLD_NOW | RTLD_GLOBAL | llvmIRDeepBind},
};
constexpr unsigned recipeCount = sizeof(buildRecipes) / sizeof(buildRecipes[0]);
//---------------------------------------------------------------------------
/// The next file number of each kind, process-wide
std::atomic<uint32_t> buildNumbers[recipeCount] = {0, 1, 1};
//---------------------------------------------------------------------------
/// How many numbers a build tries when names exist already
constexpr unsigned maxNameAttempts = 64;
/// How many bytes of a compiler's output are kept; the rest is read and dropped
constexpr size_t maxCapturedOutput = 16384;
/// How much of the captured output goes into an error message
constexpr unsigned maxReportedLines = 12;
constexpr size_t maxReportedBytes = 2000;
//---------------------------------------------------------------------------
/// Raises "static compilation failed" with a reason
[[noreturn]] void failStaticCompilation(const std::string& reason, int32_t state = sqlstate::InternalError)
// Raises
{
    throw RuntimeException(state, "static compilation failed: " + reason);
}
//---------------------------------------------------------------------------
/// The error text of an errno value
std::string errorText(int error)
// The text
{
    return std::strerror(error);
}
//---------------------------------------------------------------------------
/// The SQLSTATE of a failed system call: a lack of disk space, memory,
/// processes or descriptors fails the statement for want of resources,
/// which a later statement may find again
int32_t stateOfError(int error)
// The state
{
    switch (error) {
        case ENOSPC:
        case EDQUOT: return sqlstate::DiskFull;
        case ENOMEM: return sqlstate::OutOfMemory;
        case EAGAIN:
        case EMFILE:
        case ENFILE: return sqlstate::InsufficientResources;
        default: return sqlstate::InternalError;
    }
}
//---------------------------------------------------------------------------
/// Raises "static compilation failed" for a failed system call, with its error text
[[noreturn]] void failSystemCall(const std::string& what, int error)
// Raises
{
    failStaticCompilation(what + ": " + errorText(error), stateOfError(error));
}
//---------------------------------------------------------------------------
/// The words by which the compiler and the tools it runs report that they
/// lacked resources, with the SQLSTATE of each
struct ShortageReport {
    std::string_view text;
    int32_t state;
};
const ShortageReport shortageReports[] = {
    {"No space left on device", sqlstate::DiskFull},
    {"Disk quota exceeded", sqlstate::DiskFull},
    {"Cannot allocate memory", sqlstate::OutOfMemory},
    {"memory exhausted", sqlstate::OutOfMemory},
    {"out of memory", sqlstate::OutOfMemory},
    // The driver's words for a tool ended by SIGKILL, which the kernel sends when memory runs out
    {"Killed signal terminated program", sqlstate::OutOfMemory},
    {"Resource temporarily unavailable", sqlstate::InsufficientResources},
    {"Too many open files", sqlstate::InsufficientResources},
};
//---------------------------------------------------------------------------
/// The SQLSTATE of a compiler's failure from its output: a lack of
/// resources where a message of the compiler or a tool reports one, an
/// internal error otherwise. Indented lines quote the source, which may
/// hold any text, and are not read.
int32_t stateOfCompilerOutput(std::string_view output)
// The state
{
    while (!output.empty()) {
        size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;
        for (auto& report : shortageReports)
            if (line.find(report.text) != std::string_view::npos) return report.state;
    }
    return sqlstate::InternalError;
}
//---------------------------------------------------------------------------
/// The loader's last error, never null
std::string loaderError()
// The text
{
    const char* text = dlerror();
    return text ? text : "unknown error";
}
//---------------------------------------------------------------------------
/// Removes the files in a directory and the directory
void removeDirectoryContents(const std::string& path)
// Not recursive: compilers write plain files
{
    if (DIR* directory = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(directory)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            ::unlink((path + "/" + std::string(name)).c_str());
        }
        ::closedir(directory);
    }
    ::rmdir(path.c_str());
}
//---------------------------------------------------------------------------
/// The prefix of the build directories' names, followed by the process id
constexpr std::string_view buildDirectoryPrefix = "talvo-build-";
//---------------------------------------------------------------------------
/// The file that marks a build directory whose files are kept for debugging
constexpr std::string_view keptMarkerName = "kept";
//---------------------------------------------------------------------------
/// Removes the build directories of this user's ended processes (killed, so
/// that they could not remove their own), with the files and scratch
/// directories of the compiles they interrupted; a directory marked as
/// holding files kept for debugging stays. A directory whose process may
/// still run is left alone.
void sweepEndedBuildDirectories(const std::string& base)
// One pass over base
{
    DIR* directory = ::opendir(base.c_str());
    if (!directory) return;
    while (dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, buildDirectoryPrefix.size()) != buildDirectoryPrefix) continue;
        std::string_view rest = name.substr(buildDirectoryPrefix.size());
        size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (!digits || digits > 9 || digits >= rest.size() || rest[digits] != '-') continue;
        auto pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, digits))));
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::string path = base + "/" + std::string(name);
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) continue;
        std::vector<std::string> scratches, files;
        bool kept = false;
        if (DIR* inner = ::opendir(path.c_str())) {
            while (dirent* item = ::readdir(inner)) {
                std::string_view itemName = item->d_name;
                if (itemName == "." || itemName == "..") continue;
                if (itemName == keptMarkerName) kept = true;
                std::string itemPath = path + "/" + std::string(itemName);
                struct stat itemStatus;
                if (::lstat(itemPath.c_str(), &itemStatus) != 0) continue;
                if (S_ISDIR(itemStatus.st_mode)) {
                    if (itemName.substr(0, 8) == "scratch-") scratches.push_back(itemPath);
                } else {
                    files.push_back(itemPath);
                }
            }
            ::closedir(inner);
        }
        if (kept) continue;
        for (auto& scratch : scratches) removeDirectoryContents(scratch);
        for (auto& file : files) ::unlink(file.c_str());
        ::rmdir(path.c_str());
    }
    ::closedir(directory);
}
//---------------------------------------------------------------------------
/// The private directory; removed at exit, which fails (and keeps it) while kept files remain
class BuildDirectory {
    public:
    /// The absolute path
    std::string path;

    /// Constructor; creates the directory
    BuildDirectory() {
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base) base = "/tmp";
        sweepEndedBuildDirectories(base);
        std::string pattern = std::string(base) + "/" + std::string(buildDirectoryPrefix) + std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) failSystemCall("unable to create a build directory under " + std::string(base), errno);
        // mkdtemp asks for 0700; a umask may only have taken bits away
        ::chmod(pattern.c_str(), S_IRWXU);
        // The loader reads the path as given, so it must not depend on the current directory
        char* absolute = ::realpath(pattern.c_str(), nullptr);
        path = absolute ? absolute : pattern;
        std::free(absolute);
    }
    /// Destructor; removes the directory when nothing but the mark of kept files is left
    ~BuildDirectory() {
        std::string marker = path + "/" + std::string(keptMarkerName);
        bool marked = ::unlink(marker.c_str()) == 0;
        if (::rmdir(path.c_str()) == 0 || !marked) return;
        int restored = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (restored >= 0) ::close(restored);
    }
};
//---------------------------------------------------------------------------
/// Creates a new file that no one else can have prepared: neither an
/// existing file nor a link is followed or reused. -1 when the name exists.
int createFreshFile(const std::string& path)
// Creates the file
{
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0 && errno != EEXIST) failSystemCall("unable to create " + path, errno);
    return descriptor;
}
//---------------------------------------------------------------------------
/// Writes all bytes; raises on failure
void writeFully(int descriptor, std::string_view text, const std::string& path)
// Writes
{
    while (!text.empty()) {
        ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failSystemCall("unable to write " + path, errno);
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}
//---------------------------------------------------------------------------
/// Writes all bytes into a file created for them and closes it; raises on failure
void writeAndClose(int& descriptor, std::string_view text, const std::string& path)
// Writes
{
    int open = descriptor;
    descriptor = -1;
    if (open < 0) failStaticCompilation("unable to write " + path + " twice");
    try {
        writeFully(open, text, path);
    } catch (...) {
        ::close(open);
        throw;
    }
    // Linux releases the descriptor even when close is interrupted
    if (::close(open) != 0 && errno != EINTR) failSystemCall("unable to write " + path, errno);
}
//---------------------------------------------------------------------------
/// Reads what a descriptor has, keeping the first bytes of all reads; false at its end
bool readAvailable(int descriptor, std::string& kept)
// Reads once
{
    char buffer[4096];
    while (true) {
        ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) return false;
        size_t keep = std::min(static_cast<size_t>(count), maxCapturedOutput - kept.size());
        kept.append(buffer, keep);
        return true;
    }
}
//---------------------------------------------------------------------------
/// How long the wait for a compiler's output lasts before the stop flag is looked at again, in milliseconds
constexpr int stopPollInterval = 50;
//---------------------------------------------------------------------------
/// The first lines of a program's output, bounded in size
std::string firstLines(std::string_view output)
// The text
{
    size_t end = 0;
    for (unsigned line = 0; line < maxReportedLines && end < output.size(); ++line) {
        size_t next = output.find('\n', end);
        end = (next == std::string_view::npos) ? output.size() : next + 1;
    }
    std::string result(output.substr(0, std::min(end, maxReportedBytes)));
    while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) result.pop_back();
    return result;
}
//---------------------------------------------------------------------------
/// The compiler of a recipe; checked once, since it is installed with the system
const char* findCompiler(const BuildRecipe& recipe)
// The path
{
    static const auto present = [] {
        std::array<bool, recipeCount> result;
        for (unsigned index = 0; index < recipeCount; ++index) result[index] = ::access(buildRecipes[index].compiler, X_OK) == 0;
        return result;
    }();
    if (!present[&recipe - buildRecipes]) failStaticCompilation(std::string("the compiler ") + recipe.compiler + " is not installed");
    return recipe.compiler;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SharedObject::SharedObject(void* handle) noexcept
    : handle(handle)
// Counted as a module of native code
{
    if (handle) noteCodeModule(1);
}
//---------------------------------------------------------------------------
SharedObject::~SharedObject()
// Destructor
{
    if (handle) {
        ::dlclose(handle);
        noteCodeModule(-1);
    }
}
//---------------------------------------------------------------------------
SharedObject& SharedObject::operator=(SharedObject&& other) noexcept
// Move assignment
{
    if (this != &other) {
        if (handle) {
            ::dlclose(handle);
            noteCodeModule(-1);
        }
        handle = other.handle;
        other.handle = nullptr;
    }
    return *this;
}
//---------------------------------------------------------------------------
void* SharedObject::findSymbol(const std::string& name) const
// Looks up a symbol
{
    return handle ? ::dlsym(handle, name.c_str()) : nullptr;
}
//---------------------------------------------------------------------------
void* SharedObject::lookupSymbol(const std::string& name) const
// Looks up a symbol that must exist
{
    if (!handle) throw RuntimeException(sqlstate::InternalError, "Retrieving function entry failed. No shared object is loaded.");
    dlerror();
    void* address = ::dlsym(handle, name.c_str());
    if (!address) throw RuntimeException(sqlstate::InternalError, "Retrieving function entry failed. " + loaderError());
    return address;
}
//---------------------------------------------------------------------------
bool runExternalCompiler(const std::string& path, const std::vector<std::string>& arguments, const volatile uint8_t* stopFlag)
// Runs the compiler; a raised stop flag kills it
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The compiler's own temporary files go into a scratch directory of this
    // run inside the private directory, removed with whatever a killed
    // compiler left in it
    std::string scratch = getExternalBuildDirectory() + "/scratch-XXXXXX";
    if (!::mkdtemp(scratch.data())) failSystemCall("unable to create a scratch directory", errno);
    struct ScratchRemoval {
        const std::string& path;
        ~ScratchRemoval() { removeDirectoryContents(path); }
    } scratchRemoval{scratch};
    std::string temporaryDirectory = "TMPDIR=" + scratch;
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0) environment.push_back(*variable);
    environment.push_back(temporaryDirectory.data());
    environment.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) failSystemCall("unable to create a pipe", errno);

    // Standard input is empty; the diagnostics on both output streams go into the pipe
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    // Nothing else of the server's: a listening or client socket that the
    // compiler held would outlive a server killed meanwhile, keeping its
    // port bound and its clients' connections open
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The server's threads block the termination signals; the compiler must not inherit that
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // A group of its own, so that a stop ends the compiler's children too
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t child;
    int error = ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (error) {
        ::close(pipeEnds[0]);
        failSystemCall("unable to start " + path, error);
    }

    std::string output;
    bool stopped = false;
    while (true) {
        if (stopFlag && __atomic_load_n(stopFlag, __ATOMIC_RELAXED)) {
            ::kill(-child, SIGKILL);
            stopped = true;
            break;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        int ready = ::poll(&readable, 1, stopFlag ? stopPollInterval : -1);
        if (ready < 0 && errno != EINTR) {
            // Without poll the stop flag goes unseen, but the output is still
            // read to its end: the diagnostics are kept and the compiler
            // never finds its output closed
            while (readAvailable(pipeEnds[0], output)) {
            }
            break;
        }
        if (ready > 0 && !readAvailable(pipeEnds[0], output)) break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) failSystemCall("unable to wait for " + path, errno);
    if (stopped) return false;

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::string reason = path + (WIFSIGNALED(status) ? " was killed by signal " + std::to_string(WTERMSIG(status)) : " exited with status " + std::to_string(WEXITSTATUS(status)));
    std::string diagnostics = firstLines(output);
    reason += diagnostics.empty() ? std::string(" without diagnostics") : ":\n" + diagnostics;
    // A compiler that no one here stopped and that ended by SIGKILL was most
    // likely chosen by the kernel when memory ran out, as its tools are
    int32_t state = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ? sqlstate::OutOfMemory : stateOfCompilerOutput(output);
    failStaticCompilation(reason, state);
}
//---------------------------------------------------------------------------
ExternalBuild::ExternalBuild(ExternalBuildKind kind)
// Takes the first number under which none of the files exists yet; a name
// taken by anyone (a file or a link) is skipped for the next number. Every
// file is created here, so that the compiler writes only into files of this
// build, and the text files stay open until they are written.
    : kind(kind)
{
    const BuildRecipe& recipe = buildRecipes[static_cast<unsigned>(kind)];
    const std::string& directory = getExternalBuildDirectory();
    // Marked before any file exists, so that a sweep after a kill keeps them too
    if (isKeepBuildFiles()) {
        int marker = ::open((directory + "/" + std::string(keptMarkerName)).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (marker >= 0) ::close(marker);
    }
    for (unsigned attempt = 0; attempt < maxNameAttempts; ++attempt) {
        uint32_t candidate = buildNumbers[static_cast<unsigned>(kind)].fetch_add(1);
        std::string text = std::to_string(candidate);
        std::string paths[] = {directory + "/" + recipe.sourceStem + text + recipe.sourceSuffix,
                               directory + "/" + recipe.objectStem + text + recipe.objectSuffix,
                               recipe.listingSuffix ? directory + "/" + recipe.objectStem + text + recipe.listingSuffix : std::string()};
        int descriptors[] = {-1, -1, -1};
        unsigned created = 0;
        auto removeCreated = [&] {
            for (unsigned index = 0; index < created; ++index) {
                if (paths[index].empty()) continue;
                ::close(descriptors[index]);
                ::unlink(paths[index].c_str());
            }
        };
        try {
            for (; created < 3; ++created) {
                if (paths[created].empty()) continue;
                descriptors[created] = createFreshFile(paths[created]);
                if (descriptors[created] < 0) break;
            }
        } catch (...) {
            removeCreated();
            throw;
        }
        if (created == 3) {
            ::close(descriptors[1]);
            number = candidate;
            source = std::move(paths[0]);
            object = std::move(paths[1]);
            listing = std::move(paths[2]);
            sourceDescriptor = descriptors[0];
            listingDescriptor = descriptors[2];
            return;
        }
        removeCreated();
    }
    failStaticCompilation("no free file name in " + directory);
}
//---------------------------------------------------------------------------
ExternalBuild::~ExternalBuild()
// Removes or keeps the files
{
    if (sourceDescriptor >= 0) ::close(sourceDescriptor);
    if (listingDescriptor >= 0) ::close(listingDescriptor);
    if (isKeepBuildFiles()) {
        std::fprintf(stderr, "keeping the build files %s and %s%s%s\n", source.c_str(), object.c_str(), listing.empty() ? "" : " and ", listing.c_str());
        return;
    }
    ::unlink(source.c_str());
    ::unlink(object.c_str());
    if (!listing.empty()) ::unlink(listing.c_str());
}
//---------------------------------------------------------------------------
void ExternalBuild::writeListing(std::string_view text)
// Writes into the file created for the listing
{
    writeAndClose(listingDescriptor, text, listing);
}
//---------------------------------------------------------------------------
SharedObject ExternalBuild::build(std::string_view text, const volatile uint8_t* stopFlag)
// Writes, compiles and loads; nothing is loaded when the stop flag ended the compiler
{
    const BuildRecipe& recipe = buildRecipes[static_cast<unsigned>(kind)];
    const char* compiler = findCompiler(recipe);
    writeAndClose(sourceDescriptor, text, source);

    std::vector<std::string> arguments;
    for (auto option = recipe.options; *option; ++option) arguments.emplace_back(*option);
    arguments.insert(arguments.end(), {"-shared", "-o", object, source});
    if (!runExternalCompiler(compiler, arguments, stopFlag)) return SharedObject();

    void* handle = ::dlopen(object.c_str(), recipe.loadFlags);
    if (!handle) throw RuntimeException(sqlstate::InternalError, "linking static code failed: " + loaderError());
    return SharedObject(handle);
}
//---------------------------------------------------------------------------
SharedObject buildSharedObject(ExternalBuildKind kind, std::string_view text)
// Builds and loads
{
    ExternalBuild build(kind);
    return build.build(text);
}
//---------------------------------------------------------------------------
const std::string& getExternalBuildDirectory()
// The directory
{
    static BuildDirectory directory;
    return directory.path;
}
//---------------------------------------------------------------------------
uint32_t peekExternalBuildNumber(ExternalBuildKind kind)
// The next number
{
    return buildNumbers[static_cast<unsigned>(kind)].load();
}
//---------------------------------------------------------------------------
bool isKeepBuildFiles()
// The setting keepbuildfiles
{
    return keepBuildFilesSetting.get();
}
//---------------------------------------------------------------------------
void sweepEndedExternalBuildDirectories(const std::string& base)
// The directories under base
{
    sweepEndedBuildDirectories(base);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

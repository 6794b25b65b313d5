#include "cts/backend/ExternalBuild.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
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
    /// The flags of dlopen
    int loadFlags;
};
//---------------------------------------------------------------------------
const char* const assemblyOptions[] = {"-g", nullptr};
const char* const cSourceOptions[] = {"-g", "-fPIC", "-march=native", "-Wno-incompatible-pointer-types", "-O3", nullptr};
//---------------------------------------------------------------------------
/// The recipes, indexed by ExternalBuildKind
const BuildRecipe buildRecipes[] = {
    {"/usr/bin/g++", assemblyOptions, "jitAssembly", ".s", "libjitAssembly", ".so", RTLD_NOW | RTLD_GLOBAL},
    {"/usr/bin/gcc", cSourceOptions, "dump-c", ".c", "dump-c", ".so", RTLD_NOW},
};
//---------------------------------------------------------------------------
/// The next file number of each kind, process-wide
std::atomic<uint32_t> buildNumbers[] = {0, 1};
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
[[noreturn]] void failStaticCompilation(const std::string& reason)
// Raises
{
    throw RuntimeException(sqlstate::InternalError, "static compilation failed: " + reason);
}
//---------------------------------------------------------------------------
/// The error text of an errno value
std::string errorText(int error)
// The text
{
    return std::strerror(error);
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
/// The private directory; removed at exit, which fails (and keeps it) while kept files remain
class BuildDirectory {
    public:
    /// The absolute path
    std::string path;

    /// Constructor; creates the directory
    BuildDirectory() {
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base) base = "/tmp";
        std::string pattern = std::string(base) + "/talvo-build-XXXXXX";
        if (!::mkdtemp(pattern.data())) failStaticCompilation("unable to create a build directory under " + std::string(base) + ": " + errorText(errno));
        // mkdtemp asks for 0700; a umask may only have taken bits away
        ::chmod(pattern.c_str(), S_IRWXU);
        // The loader reads the path as given, so it must not depend on the current directory
        char* absolute = ::realpath(pattern.c_str(), nullptr);
        path = absolute ? absolute : pattern;
        std::free(absolute);
    }
    /// Destructor; removes the directory when it is empty
    ~BuildDirectory() { ::rmdir(path.c_str()); }
};
//---------------------------------------------------------------------------
/// Creates a new file that no one else can have prepared: neither an
/// existing file nor a link is followed or reused. -1 when the name exists.
int createFreshFile(const std::string& path)
// Creates the file
{
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0 && errno != EEXIST) failStaticCompilation("unable to create " + path + ": " + errorText(errno));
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
            failStaticCompilation("unable to write " + path + ": " + errorText(errno));
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}
//---------------------------------------------------------------------------
/// The two files of one build, created by it; removed when the build ends
/// unless the setting asks to keep them
class BuildFiles {
    public:
    /// The paths; empty until created
    std::string source, object;
    /// The open source file, or -1 once written
    int sourceDescriptor = -1;

    /// Constructor; creates both files under fresh names of the kind
    explicit BuildFiles(const BuildRecipe& recipe, std::atomic<uint32_t>& numbers) {
        const std::string& directory = getExternalBuildDirectory();
        for (unsigned attempt = 0; attempt < maxNameAttempts; ++attempt) {
            std::string number = std::to_string(numbers.fetch_add(1));
            std::string sourcePath = directory + "/" + recipe.sourceStem + number + recipe.sourceSuffix;
            int descriptor = createFreshFile(sourcePath);
            if (descriptor < 0) continue;
            // The object's name is taken as well, so that the compiler writes only into a file of this build
            std::string objectPath = directory + "/" + recipe.objectStem + number + recipe.objectSuffix;
            int objectDescriptor = createFreshFile(objectPath);
            if (objectDescriptor >= 0) {
                ::close(objectDescriptor);
                source = std::move(sourcePath);
                object = std::move(objectPath);
                sourceDescriptor = descriptor;
                return;
            }
            ::close(descriptor);
            ::unlink(sourcePath.c_str());
        }
        failStaticCompilation("no free file name in " + directory);
    }
    /// Writes the source text and closes the file
    void writeSource(std::string_view text) {
        writeFully(sourceDescriptor, text, source);
        int descriptor = sourceDescriptor;
        sourceDescriptor = -1;
        if (::close(descriptor) != 0) failStaticCompilation("unable to write " + source + ": " + errorText(errno));
    }
    /// Destructor; removes or keeps the files
    ~BuildFiles() {
        if (sourceDescriptor >= 0) ::close(sourceDescriptor);
        if (isKeepBuildFiles()) {
            std::fprintf(stderr, "keeping the build files %s and %s\n", source.c_str(), object.c_str());
            return;
        }
        ::unlink(source.c_str());
        ::unlink(object.c_str());
    }
    BuildFiles(const BuildFiles&) = delete;
    BuildFiles& operator=(const BuildFiles&) = delete;
};
//---------------------------------------------------------------------------
/// Reads a descriptor to its end, keeping the first bytes
std::string readBounded(int descriptor)
// Reads
{
    std::string result;
    char buffer[4096];
    while (true) {
        ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 0) break;
        size_t keep = std::min(static_cast<size_t>(count), maxCapturedOutput - result.size());
        result.append(buffer, keep);
    }
    return result;
}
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
    static const bool present[] = {::access(buildRecipes[0].compiler, X_OK) == 0, ::access(buildRecipes[1].compiler, X_OK) == 0};
    if (!present[&recipe - buildRecipes]) failStaticCompilation(std::string("the compiler ") + recipe.compiler + " is not installed");
    return recipe.compiler;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SharedObject::~SharedObject()
// Destructor
{
    if (handle) ::dlclose(handle);
}
//---------------------------------------------------------------------------
SharedObject& SharedObject::operator=(SharedObject&& other) noexcept
// Move assignment
{
    if (this != &other) {
        if (handle) ::dlclose(handle);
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
void runExternalCompiler(const std::string& path, const std::vector<std::string>& arguments)
// Runs the compiler
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The compiler's own temporary files go into the private directory as well
    std::string temporaryDirectory = "TMPDIR=" + getExternalBuildDirectory();
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0) environment.push_back(*variable);
    environment.push_back(temporaryDirectory.data());
    environment.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) failStaticCompilation("unable to create a pipe: " + errorText(errno));

    // Standard input is empty; the diagnostics on both output streams go into the pipe
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    // The server's threads block the termination signals; the compiler must not inherit that
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child;
    int error = ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (error) {
        ::close(pipeEnds[0]);
        failStaticCompilation("unable to start " + path + ": " + errorText(error));
    }

    std::string output = readBounded(pipeEnds[0]);
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) failStaticCompilation("unable to wait for " + path + ": " + errorText(errno));

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::string reason = path + (WIFSIGNALED(status) ? " was killed by signal " + std::to_string(WTERMSIG(status)) : " exited with status " + std::to_string(WEXITSTATUS(status)));
    std::string diagnostics = firstLines(output);
    if (!diagnostics.empty()) reason += ":\n" + diagnostics;
    failStaticCompilation(reason);
}
//---------------------------------------------------------------------------
SharedObject buildSharedObject(ExternalBuildKind kind, std::string_view text)
// Builds and loads
{
    auto index = static_cast<unsigned>(kind);
    const BuildRecipe& recipe = buildRecipes[index];
    const char* compiler = findCompiler(recipe);
    BuildFiles files(recipe, buildNumbers[index]);

    files.writeSource(text);

    std::vector<std::string> arguments;
    for (auto option = recipe.options; *option; ++option) arguments.emplace_back(*option);
    arguments.insert(arguments.end(), {"-shared", "-o", files.object, files.source});
    runExternalCompiler(compiler, arguments);

    void* handle = ::dlopen(files.object.c_str(), recipe.loadFlags);
    if (!handle) throw RuntimeException(sqlstate::InternalError, "linking static code failed: " + loaderError());
    return SharedObject(handle);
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
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The kinds of generated text that an external compiler builds into a
/// shared object. Each kind fixes the compiler, its options, the file names
/// and the loader flags.
enum class ExternalBuildKind : uint8_t {
    /// Intel-syntax assembly through g++: "jitAssembly" N ".s" into
    /// "libjitAssembly" N ".so", loaded with global symbols; N counts from 0
    Assembly,
    /// C source through gcc: "dump-c" N ".c" into "dump-c" N ".so"; N counts from 1
    CSource,
    /// LLVM IR text through clang-13: "dump" N "d.ll" into "dump" N ".so"
    /// beside the IR listing "dump" N ".tir", loaded with global symbols
    /// that bind within the object first; N counts from 1
    LLVMIR
};
//---------------------------------------------------------------------------
/// A shared object loaded into the process; closed on destruction. Code
/// taken from it is valid only while the object lives.
class SharedObject {
    /// The loader's handle, or null
    void* handle = nullptr;

    public:
    /// Constructor; nothing loaded
    SharedObject() = default;
    /// Constructor; takes over a loader handle
    explicit SharedObject(void* handle) noexcept;
    /// Destructor; closes the object
    ~SharedObject();
    SharedObject(SharedObject&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    SharedObject& operator=(SharedObject&& other) noexcept;
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    /// Is an object loaded?
    bool isLoaded() const { return handle; }
    /// The address of a symbol, or null when the object lacks it
    void* findSymbol(const std::string& name) const;
    /// The address of a symbol; a missing one raises XX000 "Retrieving
    /// function entry failed." with the loader's message
    void* lookupSymbol(const std::string& name) const;
};
//---------------------------------------------------------------------------
/// One external build in steps: its files are reserved under one fresh
/// number first, so that text that must name them before the source exists
/// (an IR listing that debug information refers to) shares the build's
/// number and lifetime. The files are removed on destruction unless the
/// setting keepbuildfiles is on, which also marks the directory as kept.
class ExternalBuild {
    /// The kind
    ExternalBuildKind kind;
    /// The number of the files
    uint32_t number = 0;
    /// The paths; the listing's is empty for kinds without one
    std::string source, object, listing;
    /// The open files of the source and the listing until they are written; -1 otherwise
    int sourceDescriptor = -1, listingDescriptor = -1;

    public:
    /// Constructor; creates the files exclusively under a fresh number
    explicit ExternalBuild(ExternalBuildKind kind);
    /// Destructor; removes or keeps the files
    ~ExternalBuild();
    ExternalBuild(const ExternalBuild&) = delete;
    ExternalBuild& operator=(const ExternalBuild&) = delete;

    /// The number of the files
    uint32_t getNumber() const { return number; }
    /// The path of the listing; empty for kinds without one
    const std::string& getListingPath() const { return listing; }
    /// Writes the listing
    void writeListing(std::string_view text);
    /// Writes the source, compiles it and loads the shared object; when the
    /// stop flag is raised meanwhile, the compiler is killed and nothing is loaded
    SharedObject build(std::string_view text, const volatile uint8_t* stopFlag = nullptr);
};
//---------------------------------------------------------------------------
/// Writes text into fresh files of the process's private build directory,
/// builds a shared object from it with the kind's compiler and loads it.
/// The files are removed afterwards unless the setting keepbuildfiles is on.
/// Raises "static compilation failed" (with the compiler's first
/// diagnostics; its state as for runExternalCompiler) or XX000 "linking
/// static code failed" (with the loader's message).
SharedObject buildSharedObject(ExternalBuildKind kind, std::string_view text);
/// Runs a program by absolute path with arguments (no shell, no search path)
/// and waits for it; a failure to start, a non-zero exit or a signal raises
/// "static compilation failed" with the program's first lines of
/// diagnostics: XX000, or a 53xxx state where the program or the system
/// reports a lack of disk space, memory, processes or descriptors. A stop
/// flag raised while it runs kills it: false.
bool runExternalCompiler(const std::string& path, const std::vector<std::string>& arguments, const volatile uint8_t* stopFlag = nullptr);
/// The private build directory of the process (mode 0700 under TMPDIR, named
/// after the process id), created on first use and removed at exit when it
/// is empty
const std::string& getExternalBuildDirectory();
/// Removes the build directories under base ("talvo-build-" + process id +
/// "-" + suffix) of this user's processes that have ended, with the files
/// of the compiles they interrupted, unless a process that kept its build
/// files marked its directory; runs before the process's own directory is
/// created
void sweepEndedExternalBuildDirectories(const std::string& base);
/// The number that the next build of a kind tries first
uint32_t peekExternalBuildNumber(ExternalBuildKind kind);
/// The setting keepbuildfiles: keep the files of external builds for debugging
bool isKeepBuildFiles();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

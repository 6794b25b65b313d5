#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/osdep/SharedMutex.hpp"
#include "infra/util/HashBytes.hpp"
#include <algorithm>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The hash of a path's bytes
struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return hashBytes(path.data(), path.size(), 0); }
};
//---------------------------------------------------------------------------
/// The registry's state
struct RegistryState {
    /// Guards files and directories
    SharedMutex mutex;
    /// The entries by path; guarded by mutex
    std::unordered_map<std::string, InMemoryFile*, PathHash, std::equal_to<>> files;
    /// The registered directories in registration order; guarded by mutex
    std::vector<InMemoryDirectory*> directories;

    /// Holds entries or directories? The caller holds mutex.
    bool active() const { return !files.empty() || !directories.empty(); }
};
//---------------------------------------------------------------------------
/// Holds the registry lock for a scope, exclusively or shared
template <bool exclusive>
class RegistryGuard {
    SharedMutex& mutex;

    public:
    explicit RegistryGuard(SharedMutex& mutex) : mutex(mutex) {
        if constexpr (exclusive)
            mutex.lock();
        else
            mutex.lockShared();
    }
    ~RegistryGuard() {
        if constexpr (exclusive)
            mutex.unlock();
        else
            mutex.unlockShared();
    }
    RegistryGuard(const RegistryGuard&) = delete;
    RegistryGuard& operator=(const RegistryGuard&) = delete;
};
using SharedGuard = RegistryGuard<false>;
using ExclusiveGuard = RegistryGuard<true>;
//---------------------------------------------------------------------------
RegistryState& registryState()
// The process-wide state. Never destroyed, so that directories owned by
// static objects can still unregister at exit.
{
    static RegistryState* state = new RegistryState;
    return *state;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
InMemoryFile::~InMemoryFile()
// Destructor
{
    auto& state = registryState();
    ExclusiveGuard guard(state.mutex);
    auto iter = state.files.find(std::string_view(path));
    if (iter != state.files.end() && iter->second == this) state.files.erase(iter);
}
//---------------------------------------------------------------------------
InMemoryDirectory::~InMemoryDirectory()
// Destructor
{
    InMemoryFileRegistry::removeDirectory(*this);
}
//---------------------------------------------------------------------------
InMemoryFile* InMemoryFileRegistry::lookup(std::string_view path, bool create)
// The entry of path, created on demand under a registered directory
{
    auto& state = registryState();
    {
        SharedGuard guard(state.mutex);
        if (!state.active()) return nullptr;
        auto iter = state.files.find(path);
        if (iter != state.files.end()) return iter->second;
        if (!create) return nullptr;
    }

    ExclusiveGuard guard(state.mutex);
    // Another thread may have created the entry in between
    auto iter = state.files.find(path);
    if (iter != state.files.end()) return iter->second;
    for (auto* directory : state.directories) {
        if (path.starts_with(directory->prefix)) {
            auto file = std::make_unique<InMemoryFile>(std::string(path));
            auto* result = file.get();
            state.files.emplace(file->path, result);
            directory->files.push_back(std::move(file));
            return result;
        }
    }
    return nullptr;
}
//---------------------------------------------------------------------------
bool InMemoryFileRegistry::isActive()
// Any directory or entry?
{
    auto& state = registryState();
    SharedGuard guard(state.mutex);
    return state.active();
}
//---------------------------------------------------------------------------
bool InMemoryFileRegistry::isInMemory(std::string_view path)
// Any directory whose prefix starts the path
{
    auto& state = registryState();
    SharedGuard guard(state.mutex);
    return std::any_of(state.directories.begin(), state.directories.end(), [&](const InMemoryDirectory* directory) { return path.starts_with(directory->prefix); });
}
//---------------------------------------------------------------------------
std::unique_ptr<InMemoryDirectory> InMemoryFileRegistry::addDirectory(std::string_view prefix)
// Register a directory
{
    std::string fullPrefix(prefix);
    if (fullPrefix.empty() || fullPrefix.back() != '/') fullPrefix += '/';
    std::unique_ptr<InMemoryDirectory> directory(new InMemoryDirectory(std::move(fullPrefix)));
    auto& state = registryState();
    ExclusiveGuard guard(state.mutex);
    state.directories.push_back(directory.get());
    return directory;
}
//---------------------------------------------------------------------------
void InMemoryFileRegistry::removeDirectory(InMemoryDirectory& directory)
// Unregister a directory and destroy its files
{
    std::vector<std::unique_ptr<InMemoryFile>> files;
    {
        auto& state = registryState();
        ExclusiveGuard guard(state.mutex);
        auto iter = std::find(state.directories.begin(), state.directories.end(), &directory);
        if (iter != state.directories.end()) state.directories.erase(iter);
        files.swap(directory.files);
    }
    // Each file erases itself from the map under the lock
    files.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

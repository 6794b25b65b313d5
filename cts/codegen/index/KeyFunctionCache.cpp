#include "cts/codegen/index/KeyFunctionCache.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "cts/backend/adaptive/BackendFactory.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The backend kind that compiles key functions in a compilation mode:
/// never the C backend or the adaptive one, which fall back to optimised code
CompilationMode keyFunctionMode(CompilationMode mode)
// The table of modes
{
    switch (mode) {
        case CompilationMode::Interpreted:
        case CompilationMode::DestinationDriven:
        case CompilationMode::Cheap: return mode;
        default: return CompilationMode::Optimized;
    }
}
//---------------------------------------------------------------------------
/// The cache key of a key shape: the backend's mode, then per attribute its
/// type word and, for index columns, direction, NULL placement and collation
std::string keyShape(CompilationMode mode, const RowLayout& layout, const std::vector<KeyColumnOrder>& orders)
// Fixed-width fields, so that no two shapes share a key
{
    std::string shape(1, static_cast<char>(mode));
    auto append = [&shape](const void* bytes, size_t length) { shape.append(static_cast<const char*>(bytes), length); };
    for (TypeWord type : layout.getTypes()) append(&type, sizeof(type));
    for (const KeyColumnOrder& order : orders) {
        char flags = static_cast<char>((order.ascending ? 1 : 0) | (order.nullsFirst ? 2 : 0));
        append(&flags, 1);
        append(order.collate.data(), order.collate.size());
    }
    return shape;
}
//---------------------------------------------------------------------------
/// Compiles the key functions of a shape in one fresh IR program
std::shared_ptr<KeyFunctionCode> compileShape(CompilationMode mode, const RowLayout& layout, const std::vector<KeyColumnOrder>& orders)
// All functions in one call, then every entry looked up once
{
    registerRuntimeFunctions();
    CodeGen codegen(false);
    auto code = std::make_shared<KeyFunctionCode>();
    code->ids = IndexKeyFunctions::generate(codegen, layout, orders);
    code->backend = createBackend(mode);
    std::vector<uint32_t> ids = code->ids.functionIds();
    code->backend->compile(codegen.finish(), ids.data(), static_cast<uint32_t>(ids.size()));
    Backend& backend = *code->backend;
    code->fullCompare = backend.lookupTyped<CallSignature::IndexLogic3>(code->ids.fullCompare);
    for (size_t s = 0; s < code->ids.binarySearch.size(); ++s) {
        code->entryKeyCompare.push_back(backend.lookupTyped<CallSignature::IndexLogic5>(code->ids.entryKeyCompare[s]));
        code->entryEntryCompare.push_back(backend.lookupTyped<CallSignature::IndexLogic7>(code->ids.entryEntryCompare[s]));
        code->binarySearch.push_back(backend.lookupTyped<CallSignature::IndexLogic5>(code->ids.binarySearch[s]));
        code->gallopSearch.push_back(backend.lookupTyped<CallSignature::IndexLogic7>(code->ids.gallopSearch[s]));
    }
    return code;
}
//---------------------------------------------------------------------------
/// The compilations that some index holds, by shape, and the most recently
/// used ones besides: a table dropped and made again (or a key shape that
/// many tables share, made and dropped in turn) finds its code still there
class KeyFunctionCache {
    /// Guards the members
    std::mutex mutex;
    /// Shape -> compilation; an expired entry waits for the next sweep
    std::unordered_map<std::string, std::weak_ptr<const KeyFunctionCode>> shapes;
    /// The entry count at which expired entries are swept out next
    size_t sweepAt = 64;
    /// The compilations used last, the newest first; at most recentCapacity
    std::vector<std::shared_ptr<const KeyFunctionCode>> recent;

    /// Moves a compilation to the front of recent, the oldest dropping out
    void touch(const std::shared_ptr<const KeyFunctionCode>& code) {
        auto position = std::find(recent.begin(), recent.end(), code);
        if (position == recent.end()) {
            if (recent.size() == keyFunctionCacheRecent) recent.pop_back();
            position = recent.insert(recent.end(), code);
        }
        std::rotate(recent.begin(), position, position + 1);
    }

    public:
    /// The live compilation of a shape, or null
    std::shared_ptr<const KeyFunctionCode> find(const std::string& shape) {
        std::lock_guard lock(mutex);
        auto entry = shapes.find(shape);
        auto code = (entry != shapes.end()) ? entry->second.lock() : nullptr;
        if (code) touch(code);
        return code;
    }
    /// Enters a compilation unless another thread entered one of the shape
    /// meanwhile; returns the one that stays
    std::shared_ptr<const KeyFunctionCode> enter(const std::string& shape, std::shared_ptr<const KeyFunctionCode> code) {
        std::lock_guard lock(mutex);
        auto& entry = shapes[shape];
        if (auto present = entry.lock()) return present;
        entry = code;
        touch(code);
        if (shapes.size() >= sweepAt) {
            std::erase_if(shapes, [](const auto& element) { return element.second.expired(); });
            sweepAt = std::max<size_t>(64, 2 * shapes.size());
        }
        return code;
    }
};
//---------------------------------------------------------------------------
/// The process's cache
KeyFunctionCache& keyFunctionCache()
// Never destroyed: indexes of databases closed at exit may still hold code
{
    static KeyFunctionCache* cache = new KeyFunctionCache;
    return *cache;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
KeyFunctionCode::KeyFunctionCode() = default;
//---------------------------------------------------------------------------
KeyFunctionCode::~KeyFunctionCode() = default;
//---------------------------------------------------------------------------
std::shared_ptr<const KeyFunctionCode> compileKeyFunctions(const RowLayout& layout, const std::vector<KeyColumnOrder>& orders)
// A compilation of a shape that another thread compiles at the same time is
// given up for the one entered first
{
    CompilationMode mode = keyFunctionMode(getCompilationMode());
    std::string shape = keyShape(mode, layout, orders);
    KeyFunctionCache& cache = keyFunctionCache();
    if (auto present = cache.find(shape)) return present;
    return cache.enter(shape, compileShape(mode, layout, orders));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

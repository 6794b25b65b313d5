#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/index/IndexKeyFunctions.hpp"
#include "rts/index/KeyDescription.hpp"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RowLayout;
//---------------------------------------------------------------------------
/// The compiled key functions of one key shape: the backend that holds
/// their code, their IR function ids and the handles the B-tree calls. Read
/// only once made, so any number of indexes and threads share it.
struct KeyFunctionCode {
    /// The backend holding the code
    std::unique_ptr<Backend> backend;
    /// The IR function ids
    IndexKeyFunctions ids;
    /// The comparison of two materialised keys
    KeyDescription::FullCompare fullCompare;
    /// Per start attribute: a page entry against a materialised key
    std::vector<KeyDescription::EntryKeyFunction> entryKeyCompare;
    /// Per start attribute: two page entries
    std::vector<KeyDescription::EntryEntryCompare> entryEntryCompare;
    /// Per start attribute: the leaf search
    std::vector<KeyDescription::EntryKeyFunction> binarySearch;
    /// Per start attribute: the leaf search from a position
    std::vector<KeyDescription::GallopSearch> gallopSearch;

    /// Constructor
    KeyFunctionCode();
    /// Destructor; frees the code
    ~KeyFunctionCode();
    KeyFunctionCode(const KeyFunctionCode&) = delete;
    KeyFunctionCode& operator=(const KeyFunctionCode&) = delete;
};
//---------------------------------------------------------------------------
/// The number of compilations that the key-function cache keeps after the
/// last index holding them went, the most recently used ones
inline constexpr size_t keyFunctionCacheRecent = 16;
/// The key functions of a key layout (the index columns, then the tuple id)
/// with the columns' orders, compiled by the key functions' backend of the
/// current compilation mode. Indexes whose keys have the same types and
/// orders share one compilation per backend: the cache holds it while some
/// index does and while it is among the keyFunctionCacheRecent compilations
/// used last, so the code and unwind data of shapes that no index has any
/// more stay bounded. Thread-safe; a compilation runs outside the cache's
/// mutex.
std::shared_ptr<const KeyFunctionCode> compileKeyFunctions(const RowLayout& layout, const std::vector<KeyColumnOrder>& orders);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

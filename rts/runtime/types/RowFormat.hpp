#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Where the attributes of a fixed-size row of SQL-typed attributes lie:
/// attributes packed without gaps or alignment in attribute order, then one
/// null bit per nullable attribute (in attribute order, a separate range of
/// attributes in bytes of its own behind the others). Code generation's
/// RowLayout emits the IR that reads and writes such rows; the run time
/// reads rows through the positions alone.
class RowFormat {
    public:
    /// Where an attribute lies
    struct Entry {
        /// The byte offset in the row
        uint32_t offset;
        /// The null bit; 0 for attributes that are not nullable
        uint32_t nullBit;
    };

    protected:
    /// The attribute types
    std::vector<TypeWord> types;
    /// The attribute positions
    std::vector<Entry> entries;
    /// The number of null bytes
    uint32_t nullByteCount = 0;
    /// The bytes of the attributes; the null bytes start here
    uint32_t dataSize = 0;
    /// The row size
    uint32_t totalSize = 0;

    public:
    /// Replaces the types and recomputes the positions. The null bits of the
    /// attributes from separateBegin to separateEnd (exclusive) lie in null
    /// bytes of their own behind the others': code may then change them
    /// while other workers read the remaining attributes of the same row.
    void setTypes(const TypeWord* types, uint32_t count, uint32_t separateBegin = 0, uint32_t separateEnd = 0);
    /// The attribute types
    const std::vector<TypeWord>& getTypes() const { return types; }
    /// The attribute positions
    const std::vector<Entry>& getEntries() const { return entries; }
    /// The number of null bytes
    uint32_t getNullByteCount() const { return nullByteCount; }
    /// The offset of the null bytes
    uint32_t getDataSize() const { return dataSize; }
    /// The row size
    uint32_t getTotalSize() const { return totalSize; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

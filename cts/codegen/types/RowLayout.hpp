#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <functional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RowLayout;
//---------------------------------------------------------------------------
/// The value of one attribute, asked once per attribute in attribute order
using AttributeValueSource = std::function<SQLValue(uint32_t attribute)>;
//---------------------------------------------------------------------------
/// The null byte of a row last touched while a row is read or written
/// attribute by attribute, held in an IR value: the bits of one byte cost one
/// load and one store. A local object of one straight stretch of code.
class NullByteCache {
    /// The layout whose null bytes are cached
    const RowLayout* layout;
    /// The pointer to the cached byte
    IRPtr bytePointer;
    /// The byte's value at the current point of the generated code
    IRUInt8 byteValue;
    /// The index of the cached byte; -1 when nothing is cached
    int32_t byteIndex = -1;
    /// Does the byte value differ from memory?
    bool dirty = false;

    /// Emits the write-back when dirty
    void writeBack();

    public:
    /// Constructor, empty
    explicit NullByteCache(const RowLayout& layout) : layout(&layout) {}
    /// Copy constructor; copies the dirty flag as well
    NullByteCache(const NullByteCache& other) = default;
    /// Move constructor; the other is left empty and clean
    NullByteCache(NullByteCache&& other) noexcept;
    /// Copy assignment
    NullByteCache& operator=(const NullByteCache& other) = default;
    /// Move assignment; keeps the own layout, leaves the other empty and clean
    NullByteCache& operator=(NullByteCache&& other) noexcept;
    /// Destructor; writes a dirty byte back
    ~NullByteCache() noexcept;

    /// The cached byte index, -1 when none
    int32_t cachedIndex() const { return byteIndex; }
    /// Is the byte value not yet stored?
    bool isDirty() const { return dirty; }

    /// Emits the store of a dirty byte
    void flush();
    /// Makes null byte index the cached one; fresh starts it from 0 without reading the row
    void load(IRBytePtr row, uint32_t index, bool fresh);
    /// load unless the byte is already cached
    void ensureLoaded(IRBytePtr row, uint32_t index, bool fresh);
    /// Sets or clears a null bit
    void setNull(IRBytePtr row, uint32_t bit, bool isNull, bool fresh);
    /// Sets a null bit to a run-time condition
    void setNullFrom(IRBytePtr row, uint32_t bit, IRBool isNull, bool fresh);
    /// Is a null bit set?
    IRBool isNull(IRBytePtr row, uint32_t bit);
    /// The cache at the start of the join block of blocks a and b (the insertion block)
    static NullByteCache merge(CodeGen& codegen, uint32_t blockA, NullByteCache& a, uint32_t blockB, NullByteCache& b);
};
//---------------------------------------------------------------------------
/// The code generation of fixed-size rows of SQL-typed attributes (the
/// positions of RowFormat): emits the IR that reads and writes rows; string
/// attributes go through the text runtime's slot functions.
class RowLayout : public RowFormat {
    /// How a write treats string slots
    enum class StringWrite : uint8_t;
    /// How a write treats the null bit
    enum class NullWrite : uint8_t;
    /// One attribute write
    void writeAttribute(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache* cache, StringWrite strings, NullWrite nulls, IRPtr sharedStrings = {}) const;
    /// Walks count attributes of a whole-row write; sharedStrings, when
    /// present, holds the SharedStringCaches of the string attributes
    void writeRow(IRBytePtr row, uint32_t count, const AttributeValueSource& source, StringWrite strings, bool transient, IRPtr sharedStrings = {}) const;

    public:
    /// The row size as a constant
    IRUInt64 sizeConstant(CodeGen& codegen) const;
    /// The row behind a row
    IRBytePtr nextRow(IRBytePtr row) const;
    /// The pointer at a constant byte offset of a row
    static IRPtr addressAt(IRBytePtr row, uint32_t offset);

    /// Loads an attribute with its null indicator
    SQLValue loadAttribute(IRBytePtr row, uint32_t index, NullByteCache& cache, uint8_t flag) const;
    /// Loads an attribute without its null indicator
    SQLValue loadAttributeIgnoringNull(IRBytePtr row, uint32_t index, uint8_t flag) const;
    /// Loads an attribute whose string address is stored relative to base;
    /// a long string reaching past limit reads as the empty string
    SQLValue loadAttributeRelocated(IRBytePtr row, IRPtr base, uint32_t index, IRPtr limit, NullByteCache& cache, uint32_t storageClass) const;
    /// Loads all attributes
    void loadRow(std::vector<SQLValue>& out, uint8_t flag, IRBytePtr row) const { loadRowPrefix(out, static_cast<uint32_t>(types.size()), flag, row); }
    /// Loads the first count attributes
    void loadRowPrefix(std::vector<SQLValue>& out, uint32_t count, uint8_t flag, IRBytePtr row) const;

    /// Stores the value bytes as they are; the null bit is untouched
    void updateAttribute(IRBytePtr row, uint32_t index, const SQLValue& value) const;
    /// Stores the value bytes as they are and the null bit
    void storeAttributeValue(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const;
    /// Stores the value, a string through the owning store; the null bit is untouched
    void storeValueOwning(IRBytePtr row, uint32_t index, const SQLValue& value) const;
    /// Stores the value through the owning store and the null bit
    void storeAttributeOwning(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const;
    /// Stores the value, a string through the owning store, and the null
    /// bit read from the row: for a slot of a row whose other null bits stay
    void storeAttributeCopy(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const;
    /// Stores the value, a string without copying, and the null bit
    void storeAttributeTransient(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const;
    /// Replaces the value, releasing an owned string; the null bit is untouched
    void updateValueOwning(IRBytePtr row, uint32_t index, const SQLValue& value) const;
    /// As updateValueOwning, except that a string copy belongs to the slot
    /// and is released by its next update: for a slot that nobody borrows
    /// from between updates
    void updateValueOwnCopy(IRBytePtr row, uint32_t index, const SQLValue& value) const;
    /// Replaces the value, releasing an owned string, and the null bit
    void updateAttributeOwning(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const;

    /// Stores a row as storeAttributeOwning does
    void storeRow(const SQLValue* values, IRBytePtr row) const { storeRowPrefix(values, static_cast<uint32_t>(types.size()), row); }
    void storeRow(const AttributeValueSource& source, IRBytePtr row) const;
    /// As storeRow, but the long strings go through
    /// TextRuntime::storeOwningShared with the k-th string attribute's
    /// SharedStringCache at caches + k
    void storeRowSharingStrings(const AttributeValueSource& source, IRBytePtr row, IRPtr caches) const;
    /// The number of string attributes
    uint32_t stringAttributeCount() const;
    void storeRowPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const;
    /// Replaces a row as updateAttributeOwning does
    void updateRow(const SQLValue* values, IRBytePtr row) const { updateRowPrefix(values, static_cast<uint32_t>(types.size()), row); }
    void updateRowPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const;
    /// Stores a row with the strings as storeAttributeTransient does
    void storeRowTransient(const SQLValue* values, IRBytePtr row) const { storeRowTransientPrefix(values, static_cast<uint32_t>(types.size()), row); }
    void storeRowTransientPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const;
    /// Releases the owned strings of a row; values whose flag is 2 are skipped
    void clearRow(const SQLValue* values, IRBytePtr row) const { clearRowPrefix(values, static_cast<uint32_t>(types.size()), row); }
    void clearRowPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSlots.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>
//---------------------------------------------------------------------------
/// Key descriptions with C++ key functions of the compiled functions'
/// signatures, tuple-form test keys, and readers and checkers of node pages
/// that follow the page format independently of the code under test
namespace talvo::btreetest {
//---------------------------------------------------------------------------
/// The value of one key column: NULL, an integer or a string
using TestValue = std::variant<std::monostate, int64_t, std::string>;
//---------------------------------------------------------------------------
/// The type of a key column
enum class TestColumnType : uint8_t {
    /// A four-byte integer
    Int32,
    /// An eight-byte integer
    Int64,
    /// A string (16-byte value)
    String
};
//---------------------------------------------------------------------------
/// A key column
struct TestColumn {
    /// The type
    TestColumnType type;
    /// May it be NULL?
    bool nullable = false;
    /// Larger values first? NULL sorts last either way.
    bool descending = false;
};
//---------------------------------------------------------------------------
/// The decoded content of a key: the column values and the tid word
struct DecodedKey {
    /// The column values
    std::vector<TestValue> columns;
    /// The tid word with its flags
    uint64_t tid = 0;

    /// Equal values and tid words
    bool operator==(const DecodedKey& other) const = default;
};
//---------------------------------------------------------------------------
/// Writes a value
inline std::string formatValue(const TestValue& value)
// NULL, the integer, or the string quoted
{
    if (std::holds_alternative<std::monostate>(value)) return "NULL";
    if (auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    return "'" + std::get<std::string>(value) + "'";
}
//---------------------------------------------------------------------------
/// Writes a key: (columns | tid)
inline std::string formatKey(const DecodedKey& key)
// The tid word in hexadecimal
{
    std::ostringstream out;
    out << "(";
    for (auto& column : key.columns) out << formatValue(column) << ", ";
    out << "tid " << std::hex << key.tid << ")";
    return out.str();
}
//---------------------------------------------------------------------------
/// Prints a decoded key in test messages
inline std::ostream& operator<<(std::ostream& out, const DecodedKey& key) { return out << formatKey(key); }
//---------------------------------------------------------------------------
/// A key in tuple form; its long strings live in the object (with storage
/// class 1 in their reference, which readers must mask)
class TestKey {
    /// The record, 8-byte aligned
    std::vector<uint64_t> words;
    /// The bytes of long strings; their addresses stay when the key moves
    std::vector<std::unique_ptr<std::string>> strings;

    friend class TestKeys;

    public:
    /// The record
    const std::byte* data() const { return reinterpret_cast<const std::byte*>(words.data()); }
    /// The record
    std::byte* data() { return reinterpret_cast<std::byte*>(words.data()); }
};
//---------------------------------------------------------------------------
/// A page image: a zeroed, 8-byte aligned buffer of a page's size
class TestPage {
    /// The memory
    std::unique_ptr<uint64_t[]> words;
    /// The bytes
    uint64_t length;

    public:
    /// Constructor; a 64 KiB page by default
    explicit TestPage(uint64_t length = 65536) : words(new uint64_t[length / 8]()), length(length) {}
    /// The first byte
    std::byte* data() const { return reinterpret_cast<std::byte*>(words.get()); }
    /// The bytes
    uint64_t size() const { return length; }
};
//---------------------------------------------------------------------------
/// A key description over test columns and a tid word, whose functions are
/// C++ functions of the compiled signatures: columns in order (ascending
/// unless descending, NULL last), then the tid word by its low 60 bits.
/// Attributes are packed in order without padding (int32 4 bytes, int64 8,
/// string 16, tid 8), null bits in column order. The functions check that
/// every node-form string lies inside its string area and count their calls.
class TestKeys {
    /// What a function handle's context points to
    struct FunctionContext {
        /// The keys
        const TestKeys* keys;
        /// The start attribute
        uint32_t start;
    };
    /// One side of a comparison
    struct Side {
        /// The address at which attribute i lies at offset(i)
        const std::byte* row;
        /// The string area of node-form strings; null for tuple form
        const std::byte* stringsBegin;
        /// Its end
        const std::byte* stringsEnd;
    };

    /// The description
    KeyDescription keys;
    /// The columns
    std::vector<TestColumn> columns;
    /// The contexts of the functions, one per start attribute
    std::vector<std::unique_ptr<FunctionContext>> contexts;
    /// The context of the full comparison
    FunctionContext fullContext{this, 0};

    public:
    /// The element comparisons made so far (a search counts each element)
    mutable std::atomic<uint64_t> comparisons{0};

    private:
    /// The string of attribute i of a side
    std::string_view loadString(const Side& side, uint32_t i) const {
        const std::byte* address = side.row + keys.attributes[i].offset;
        uint64_t word0, word1;
        memcpy(&word0, address, 8);
        memcpy(&word1, address + 8, 8);
        uint32_t length = static_cast<uint32_t>(word0);
        if (length <= RuntimeString::inlineCapacity) return {reinterpret_cast<const char*>(address) + 4, length};
        if (!side.stringsBegin) return {reinterpret_cast<const char*>(word1 & RuntimeString::addressMask), length};
        if (word1 + length > static_cast<uint64_t>(side.stringsEnd - side.stringsBegin)) throw std::logic_error("a string lies outside its string area");
        return {reinterpret_cast<const char*>(side.stringsBegin + word1), length};
    }
    /// Is attribute i of a side NULL?
    bool isNull(const Side& side, uint32_t i) const {
        auto& attribute = keys.attributes[i];
        if (attribute.kind < 6 || attribute.kind > 11) return false;
        return (static_cast<unsigned>(side.row[keys.fixedSize + attribute.nullBit / 8]) >> (attribute.nullBit % 8)) & 1;
    }
    /// Compares attribute i of two sides
    int32_t compareAttribute(const Side& lhs, const Side& rhs, uint32_t i) const {
        auto& attribute = keys.attributes[i];
        if (i + 1 == keys.attributeCount) {
            uint64_t a, b;
            memcpy(&a, lhs.row + attribute.offset, 8);
            memcpy(&b, rhs.row + attribute.offset, 8);
            a &= BTreeNode::tidMask;
            b &= BTreeNode::tidMask;
            return a < b ? -1 : a > b;
        }
        bool lhsNull = isNull(lhs, i), rhsNull = isNull(rhs, i);
        if (lhsNull || rhsNull) return lhsNull == rhsNull ? 0 : (lhsNull ? 1 : -1);
        int32_t result;
        if (columns[i].type == TestColumnType::String) {
            auto a = loadString(lhs, i), b = loadString(rhs, i);
            int c = a.compare(b);
            result = c < 0 ? -1 : c > 0;
        } else {
            int64_t a = 0, b = 0;
            if (columns[i].type == TestColumnType::Int32) {
                int32_t a32, b32;
                memcpy(&a32, lhs.row + attribute.offset, 4);
                memcpy(&b32, rhs.row + attribute.offset, 4);
                a = a32;
                b = b32;
            } else {
                memcpy(&a, lhs.row + attribute.offset, 8);
                memcpy(&b, rhs.row + attribute.offset, 8);
            }
            result = a < b ? -1 : a > b;
        }
        return columns[i].descending ? -result : result;
    }
    /// Compares attributes start .. as the compiled functions do: the start
    /// attribute always, then on while equal and not ignored
    int32_t compareFrom(const Side& lhs, const Side& rhs, uint32_t start, uint32_t ignoredSuffix) const {
        ++comparisons;
        for (uint32_t i = start; i < keys.attributeCount; ++i) {
            int32_t result = compareAttribute(lhs, rhs, i);
            if (result || ignoredSuffix == keys.attributeCount - 1 - i) return result;
        }
        return 0;
    }
    /// A page entry of a start attribute as a side
    Side entrySide(uint64_t begin, uint64_t end, uint64_t entry, uint32_t start) const {
        return {reinterpret_cast<const std::byte*>(entry) - keys.attributes[start].offset, reinterpret_cast<const std::byte*>(begin), reinterpret_cast<const std::byte*>(end)};
    }
    /// The full comparison
    static uint32_t fullCompare(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t lhs, uint64_t rhs) {
        auto* context = static_cast<FunctionContext*>(handle->context);
        Side a{reinterpret_cast<const std::byte*>(lhs), nullptr, nullptr}, b{reinterpret_cast<const std::byte*>(rhs), nullptr, nullptr};
        return static_cast<uint32_t>(context->keys->compareFrom(a, b, 0, ignoredSuffix));
    }
    /// The entry-versus-key comparison
    static uint32_t entryKeyCompare(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t begin, uint64_t end, uint64_t lhs, uint64_t rhs) {
        auto* context = static_cast<FunctionContext*>(handle->context);
        Side b{reinterpret_cast<const std::byte*>(rhs), nullptr, nullptr};
        return static_cast<uint32_t>(context->keys->compareFrom(context->keys->entrySide(begin, end, lhs, context->start), b, context->start, ignoredSuffix));
    }
    /// The entry-versus-entry comparison
    static uint32_t entryEntryCompare(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t lhsBegin, uint64_t lhsEnd, uint64_t lhs, uint64_t rhsBegin, uint64_t rhsEnd, uint64_t rhs) {
        auto* context = static_cast<FunctionContext*>(handle->context);
        auto* self = context->keys;
        return static_cast<uint32_t>(self->compareFrom(self->entrySide(lhsBegin, lhsEnd, lhs, context->start), self->entrySide(rhsBegin, rhsEnd, rhs, context->start), context->start, ignoredSuffix));
    }
    /// The leaf search: count at byte 24, entry 0 at 72 + F, stride of the start attribute
    static uint32_t binarySearch(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t begin, uint64_t end, uint64_t page, uint64_t key) {
        auto* context = static_cast<FunctionContext*>(handle->context);
        auto* self = context->keys;
        uint32_t count;
        memcpy(&count, reinterpret_cast<const std::byte*>(page) + 24, 4);
        uint64_t entries = page + BTreeNode::leafHeaderSize + self->keys.fullStride(), stride = self->keys.entryStride(context->start);
        Side b{reinterpret_cast<const std::byte*>(key), nullptr, nullptr};
        uint32_t low = 0, high = count;
        while (low < high) {
            uint32_t middle = (low + high) / 2;
            if (self->compareFrom(self->entrySide(begin, end, entries + middle * stride, context->start), b, context->start, ignoredSuffix) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    public:
    /// Constructor; the columns before the tid word
    explicit TestKeys(std::vector<TestColumn> keyColumns, bool unique = false) : columns(std::move(keyColumns)) {
        uint32_t offset = 0, nullable = 0;
        for (auto& column : columns) {
            uint32_t kind = column.type == TestColumnType::Int32 ? 2 : (column.type == TestColumnType::Int64 ? 3 : 5);
            keys.attributes.push_back({kind + (column.nullable ? 6 : 0), offset, column.nullable ? nullable++ : 0});
            offset += BTreeKeyCopy::attributeWidth(kind);
            if (kind == 5) keys.hasStrings = 1;
        }
        keys.attributes.push_back({3, offset, 0});
        offset += 8;
        keys.attributeCount = static_cast<uint32_t>(keys.attributes.size());
        keys.nullBytes = (nullable + 7) / 8;
        keys.fixedSize = offset;
        keys.keySize = offset + keys.nullBytes;
        keys.unique = unique;
        fullContext = {this, 0};
        keys.fullCompare.handle = {reinterpret_cast<void*>(&TestKeys::fullCompare), &fullContext};
        for (uint32_t start = 0; start < keys.attributeCount; ++start) {
            auto* context = contexts.emplace_back(std::make_unique<FunctionContext>(FunctionContext{this, start})).get();
            keys.entryKeyCompare.emplace_back().handle = {reinterpret_cast<void*>(&TestKeys::entryKeyCompare), context};
            keys.entryEntryCompare.emplace_back().handle = {reinterpret_cast<void*>(&TestKeys::entryEntryCompare), context};
            keys.binarySearch.emplace_back().handle = {reinterpret_cast<void*>(&TestKeys::binarySearch), context};
        }
    }
    TestKeys(const TestKeys&) = delete;
    TestKeys& operator=(const TestKeys&) = delete;

    /// An int64 column and the tid word
    static std::unique_ptr<TestKeys> int64Keys(bool unique = false) { return std::make_unique<TestKeys>(std::vector<TestColumn>{{TestColumnType::Int64}}, unique); }
    /// A nullable string column and the tid word
    static std::unique_ptr<TestKeys> stringKeys(bool unique = false) { return std::make_unique<TestKeys>(std::vector<TestColumn>{{TestColumnType::String, true}}, unique); }
    /// An int64 column, a nullable int64 column and the tid word
    static std::unique_ptr<TestKeys> twoColumnKeys(bool unique = false) { return std::make_unique<TestKeys>(std::vector<TestColumn>{{TestColumnType::Int64}, {TestColumnType::Int64, true}}, unique); }

    /// The description
    const KeyDescription& description() const { return keys; }
    /// The key columns (the tid word not included)
    const std::vector<TestColumn>& keyColumns() const { return columns; }

    /// A tuple-form key of column values and a tid word
    TestKey key(const std::vector<TestValue>& values, uint64_t tid) const {
        if (values.size() + 1 != keys.attributeCount) throw std::logic_error("wrong number of key values");
        TestKey result;
        result.words.assign(keys.fullStride() / 8, 0);
        std::byte* record = result.data();
        for (uint32_t i = 0; i < values.size(); ++i) {
            auto& attribute = keys.attributes[i];
            std::byte* address = record + attribute.offset;
            if (std::holds_alternative<std::monostate>(values[i])) {
                if (!columns[i].nullable) throw std::logic_error("NULL in a column that is not nullable");
                record[keys.fixedSize + attribute.nullBit / 8] |= std::byte(1u << (attribute.nullBit % 8));
            } else if (columns[i].type == TestColumnType::String) {
                auto& text = std::get<std::string>(values[i]);
                uint64_t word0 = text.size(), word1 = 0;
                if (text.size() <= RuntimeString::inlineCapacity) {
                    memcpy(address + 4, text.data(), text.size());
                    memcpy(address, &word0, 4);
                } else {
                    auto& bytes = result.strings.emplace_back(std::make_unique<std::string>(text));
                    uint32_t prefix;
                    memcpy(&prefix, bytes->data(), 4);
                    word0 |= uint64_t(prefix) << 32;
                    word1 = reinterpret_cast<uint64_t>(bytes->data()) | (uint64_t(RuntimeString::Borrowed) << RuntimeString::classShift);
                    memcpy(address, &word0, 8);
                    memcpy(address + 8, &word1, 8);
                }
            } else {
                int64_t number = std::get<int64_t>(values[i]);
                if (columns[i].type == TestColumnType::Int32) {
                    auto narrow = static_cast<int32_t>(number);
                    memcpy(address, &narrow, 4);
                } else {
                    memcpy(address, &number, 8);
                }
            }
        }
        memcpy(record + keys.attributes.back().offset, &tid, 8);
        return result;
    }

    /// Decodes a key read through a function from attribute index to
    /// address, the null bytes and a function from attribute index to the
    /// start of its string area (null: tuple form)
    template <typename Attribute, typename StringsBegin>
    DecodedKey decode(Attribute&& attribute, const std::byte* nullBytes, StringsBegin&& stringsBeginOf) const {
        DecodedKey result;
        for (uint32_t i = 0; i < columns.size(); ++i) {
            const std::byte* address = attribute(i);
            auto& descriptor = keys.attributes[i];
            if (columns[i].nullable && ((static_cast<unsigned>(nullBytes[descriptor.nullBit / 8]) >> (descriptor.nullBit % 8)) & 1)) {
                result.columns.emplace_back();
            } else if (columns[i].type == TestColumnType::String) {
                // Unbounded: checkNode checks the heap bounds itself
                const std::byte* stringsBegin = stringsBeginOf(i);
                Side side{address - descriptor.offset, stringsBegin, stringsBegin ? stringsBegin + (uint64_t(1) << 40) : nullptr};
                result.columns.emplace_back(std::string(loadString(side, i)));
            } else if (columns[i].type == TestColumnType::Int32) {
                int32_t value;
                memcpy(&value, address, 4);
                result.columns.emplace_back(int64_t(value));
            } else {
                int64_t value;
                memcpy(&value, address, 8);
                result.columns.emplace_back(value);
            }
        }
        memcpy(&result.tid, attribute(keys.attributeCount - 1), 8);
        return result;
    }
    /// Decodes a tuple-form key
    DecodedKey decodeTuple(const std::byte* key) const {
        return decode([&](uint32_t i) { return key + keys.attributes[i].offset; }, key + keys.fixedSize, [](uint32_t) -> const std::byte* { return nullptr; });
    }
    /// Decodes a record-form key whose first stored attribute is first;
    /// the attributes before it are taken from prefixSource, a tuple-form key
    DecodedKey decodeRecord(const std::byte* record, uint32_t first, const std::byte* prefixSource = nullptr) const {
        uint32_t base = keys.attributes[first].offset;
        return decode([&](uint32_t i) { return i < first ? prefixSource + keys.attributes[i].offset : record + keys.attributes[i].offset - base; }, record + keys.fixedSize - base, [&](uint32_t i) { return i < first ? nullptr : record; });
    }
    /// Decodes a fence of a node
    DecodedKey decodeFence(const std::byte* node, const std::byte* fence) const {
        return decode([&](uint32_t i) { return fence + keys.attributes[i].offset; }, fence + keys.fixedSize, [&](uint32_t) { return node; });
    }
    /// Decodes slot i of a node (a leaf entry or a separator): the prefix
    /// attributes from the lower fence
    DecodedKey decodeSlot(const std::byte* node, uint32_t i) const {
        uint32_t prefix = BTreeNode::header(node).prefixLength, base = keys.attributes[prefix].offset;
        const std::byte* slot = BTreeNode::slot(node, i);
        const std::byte* lower = BTreeNode::lowerFence(node);
        return decode([&](uint32_t a) { return a < prefix ? lower + keys.attributes[a].offset : slot + keys.attributes[a].offset - base; }, slot + keys.fixedSize - base, [&](uint32_t) { return node; });
    }
    /// The slots of a node in order
    std::vector<DecodedKey> decodeSlots(const std::byte* node) const {
        std::vector<DecodedKey> result;
        for (uint32_t i = 0; i < BTreeNode::header(node).count; ++i) result.push_back(decodeSlot(node, i));
        return result;
    }

    /// Compares two decoded keys in the key order on the first attributes
    /// (all when not given), the tid word by its low 60 bits
    int compare(const DecodedKey& a, const DecodedKey& b, uint32_t attributes = ~0u) const {
        for (uint32_t i = 0; i < columns.size() && i < attributes; ++i) {
            bool aNull = std::holds_alternative<std::monostate>(a.columns[i]), bNull = std::holds_alternative<std::monostate>(b.columns[i]);
            int result;
            if (aNull || bNull) {
                if (aNull == bNull) continue;
                return aNull ? 1 : -1;
            }
            if (auto* number = std::get_if<int64_t>(&a.columns[i])) {
                int64_t other = std::get<int64_t>(b.columns[i]);
                result = *number < other ? -1 : *number > other;
            } else {
                int c = std::get<std::string>(a.columns[i]).compare(std::get<std::string>(b.columns[i]));
                result = c < 0 ? -1 : c > 0;
            }
            if (result) return columns[i].descending ? -result : result;
        }
        if (attributes < keys.attributeCount) return 0;
        uint64_t x = a.tid & BTreeNode::tidMask, y = b.tid & BTreeNode::tidMask;
        return x < y ? -1 : x > y;
    }

    /// The out-of-line string bytes of a node-form key read through a
    /// function from attribute to address, from attribute first on
    template <typename Attribute>
    uint64_t longStringBytes(Attribute&& attribute, const std::byte* nullBytes, uint32_t first) const {
        uint64_t total = 0;
        for (uint32_t i = first; i < columns.size(); ++i) {
            if (columns[i].type != TestColumnType::String) continue;
            auto& descriptor = keys.attributes[i];
            if (columns[i].nullable && ((static_cast<unsigned>(nullBytes[descriptor.nullBit / 8]) >> (descriptor.nullBit % 8)) & 1)) continue;
            uint32_t length;
            memcpy(&length, attribute(i), 4);
            if (length > RuntimeString::inlineCapacity) total += length;
        }
        return total;
    }

    /// Writes a node page: header, fences and slots
    std::string formatNode(const std::byte* node) const {
        auto& head = BTreeNode::header(node);
        std::ostringstream out;
        out << (head.level ? "inner" : "leaf") << " level " << head.level << " prefix " << head.prefixLength << " F " << head.fenceSize << " E " << head.slotKeySize << " count " << head.count << " heapStart " << head.heapStart << " heapUsed " << head.heapUsed;
        if (!head.level) out << " marked " << head.markedCount << " removed " << BTreeNode::leafHeader(node).removedCount << " epoch " << std::hex << BTreeNode::leafHeader(node).bulkLoadEpoch << std::dec;
        out << "\n lower " << formatKey(decodeFence(node, BTreeNode::lowerFence(node))) << "\n";
        for (uint32_t i = 0; i < head.count; ++i) out << " " << i << ": " << formatKey(decodeSlot(node, i)) << "\n";
        out << " upper " << formatKey(decodeFence(node, BTreeNode::upperFence(node))) << "\n";
        return out.str();
    }

    /// Checks a node page against the format: sizes, heap bounds and
    /// accounting, key order inside the fences, the shared prefix and the
    /// leaf counters. Returns the faults found, empty when none.
    std::string checkNode(const std::byte* node, uint64_t pageSize) const {
        std::ostringstream faults;
        auto& head = BTreeNode::header(node);
        uint32_t n = keys.attributeCount, prefix = head.prefixLength;
        if (prefix >= n) return "prefix length too large\n";
        if (head.fenceSize != keys.fullStride()) faults << "fence size " << head.fenceSize << "\n";
        if (head.slotKeySize != keys.entryStride(prefix)) faults << "slot key size " << head.slotKeySize << "\n";
        uint64_t end = static_cast<uint64_t>(BTreeNode::upperFence(node) - node) + head.fenceSize;
        if (end > head.heapStart || head.heapStart > pageSize) return faults.str() + "heap start " + std::to_string(head.heapStart) + " outside [" + std::to_string(end) + ", page size]\n";
        // Heap references of live keys lie in the heap and add up to heapUsed
        uint64_t used = 0;
        auto account = [&](auto&& attribute, const std::byte* nullBytes, uint32_t first) {
            for (uint32_t i = first; i < columns.size(); ++i) {
                if (columns[i].type != TestColumnType::String) continue;
                auto& descriptor = keys.attributes[i];
                if (columns[i].nullable && ((static_cast<unsigned>(nullBytes[descriptor.nullBit / 8]) >> (descriptor.nullBit % 8)) & 1)) continue;
                uint32_t length;
                uint64_t reference;
                memcpy(&length, attribute(i), 4);
                memcpy(&reference, attribute(i) + 8, 8);
                if (length <= RuntimeString::inlineCapacity) continue;
                if (reference < head.heapStart || reference + length > pageSize) faults << "string of attribute " << i << " at " << reference << " outside the heap\n";
                used += length;
            }
        };
        for (const std::byte* fence : {BTreeNode::lowerFence(node), BTreeNode::upperFence(node)})
            account([&](uint32_t i) { return fence + keys.attributes[i].offset; }, fence + keys.fixedSize, 0);
        uint32_t marked = 0, removed = 0;
        for (uint32_t s = 0; s < head.count; ++s) {
            const std::byte* slot = BTreeNode::slot(node, s);
            uint64_t tid = BTreeNode::tidWordOf(keys, node, slot);
            if ((tid & BTreeNode::removedFlag) && (tid & BTreeNode::markedFlag)) faults << "slot " << s << " removed and marked\n";
            if (head.level && (tid & ~BTreeNode::tidMask)) faults << "separator " << s << " has flags\n";
            marked += (tid & BTreeNode::markedFlag) != 0;
            removed += (tid & BTreeNode::removedFlag) != 0;
            if (head.level || !(tid & BTreeNode::removedFlag)) {
                uint32_t base = keys.attributes[prefix].offset;
                account([&](uint32_t i) { return slot + keys.attributes[i].offset - base; }, slot + keys.fixedSize - base, prefix);
            }
        }
        if (used != head.heapUsed) faults << "heapUsed " << head.heapUsed << ", live strings " << used << "\n";
        if (!head.level) {
            if (marked != head.markedCount) faults << "markedCount " << head.markedCount << ", marked entries " << marked << "\n";
            if (removed != BTreeNode::leafHeader(node).removedCount) faults << "removedCount " << BTreeNode::leafHeader(node).removedCount << ", removed entries " << removed << "\n";
        }
        // Order: lower fence <= slots ascending < upper fence
        bool lowerInfinite = BTreeNode::isInfiniteFence(keys, BTreeNode::lowerFence(node)), upperInfinite = BTreeNode::isInfiniteFence(keys, BTreeNode::upperFence(node));
        DecodedKey lower = decodeFence(node, BTreeNode::lowerFence(node)), upper = decodeFence(node, BTreeNode::upperFence(node));
        if (prefix && (lowerInfinite || upperInfinite || compare(lower, upper, prefix) != 0)) faults << "prefix " << prefix << " not shared by the fences\n";
        if (!lowerInfinite && !upperInfinite && compare(lower, upper) > 0) faults << "lower fence above upper fence\n";
        std::optional<DecodedKey> previous;
        for (uint32_t s = 0; s < head.count; ++s) {
            DecodedKey key = decodeSlot(node, s);
            if (previous && compare(*previous, key) >= 0) faults << "slot " << s << " not above slot " << s - 1 << "\n";
            if (!lowerInfinite && compare(lower, key) > 0) faults << "slot " << s << " below the lower fence\n";
            if (!upperInfinite && compare(key, upper) >= 0) faults << "slot " << s << " not below the upper fence\n";
            previous = std::move(key);
        }
        return faults.str();
    }
};
//---------------------------------------------------------------------------
/// Encodes a tuple-form key into record form from attribute first on
inline std::vector<uint64_t> encodeRecord(const KeyDescription& keys, const std::byte* key, uint32_t first)
// A buffer of 8-byte words, as long as the record
{
    uint64_t length = keys.entryStride(first) + BTreeKeyCopy::tupleKeyStringBytes(keys, key, first);
    std::vector<uint64_t> record((length + 7) / 8);
    BTreeKeyCopy::encodeTupleKey(keys, {reinterpret_cast<std::byte*>(record.data()), first}, key);
    return record;
}
//---------------------------------------------------------------------------
/// Writes a tuple-form key as a fence of a node (strings into its heap)
inline void writeFence(const KeyDescription& keys, std::byte* node, std::byte* fence, const TestKey& key)
// Through record form
{
    auto record = encodeRecord(keys, key.data(), 0);
    BTreeKeyCopy::decodeStoredKey(keys, {node, fence, 0}, reinterpret_cast<const std::byte*>(record.data()), 0);
}
//---------------------------------------------------------------------------
/// Gives an empty node finite fences where keys are given and the prefix
/// length and slot size that follow from them
inline void setFences(const KeyDescription& keys, std::byte* node, uint64_t pageSize, const TestKey* lower, const TestKey* upper)
// The upper fence of an empty node does not depend on the slot size
{
    if (lower) writeFence(keys, node, BTreeNode::lowerFence(node), *lower);
    if (upper) writeFence(keys, node, BTreeNode::upperFence(node), *upper);
    const std::byte* end = node + pageSize;
    uint32_t prefix = BTreeNode::prefixLengthOf(keys, node, end, BTreeNode::lowerFence(node), node, end, BTreeNode::upperFence(node), 0);
    BTreeNode::header(node).prefixLength = prefix;
    BTreeNode::header(node).slotKeySize = keys.entryStride(prefix);
}
//---------------------------------------------------------------------------
/// Formats a leaf on a zeroed page with the fences given (infinite where
/// none is) and inserts the entries, which must be in key order
inline void buildLeaf(const KeyDescription& keys, std::byte* leaf, uint64_t pageSize, const std::vector<TestKey>& entries, const TestKey* lower = nullptr, const TestKey* upper = nullptr)
// Entries through record form, each at the end
{
    memset(leaf + 8, 0, pageSize - 8);
    BTreeNode::formatLeafNode(keys, leaf, pageSize);
    setFences(keys, leaf, pageSize, lower, upper);
    for (auto& entry : entries) {
        auto record = encodeRecord(keys, entry.data(), 0);
        BTreeSlots::insertLeafEntry(keys, leaf, pageSize, reinterpret_cast<const std::byte*>(record.data()), 0, BTreeNode::header(leaf).count);
    }
}
//---------------------------------------------------------------------------
/// Formats an inner node of a level on a zeroed page with the fences given
/// and the separators (in key order) with the children's raw reference
/// values (one more than separators; by default page ids 1, 2, ... of class 0
/// unswizzled)
inline void buildInner(const KeyDescription& keys, std::byte* inner, uint64_t pageSize, uint32_t level, const std::vector<TestKey>& separators, std::vector<uint64_t> children = {}, const TestKey* lower = nullptr, const TestKey* upper = nullptr)
// Child 0 by the format, the others right of their separators
{
    if (children.empty())
        for (uint64_t i = 0; i <= separators.size(); ++i) children.push_back(PageReference::unswizzled((i + 1) << 6));
    if (children.size() != separators.size() + 1) throw std::logic_error("one child more than separators");
    memset(inner + 8, 0, pageSize - 8);
    BTreeNode::header(inner).level = level;
    PageReference first(children[0]);
    BTreeNode::formatInnerNode(keys, inner, pageSize, first);
    setFences(keys, inner, pageSize, lower, upper);
    for (uint32_t i = 0; i < separators.size(); ++i) {
        auto record = encodeRecord(keys, separators[i].data(), 0);
        PageReference child(children[i + 1]);
        BTreeSlots::insertSeparatorRight(keys, inner, pageSize, reinterpret_cast<const std::byte*>(record.data()), 0, child, i);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

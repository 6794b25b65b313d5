#include "infra/util/CollationElementTable.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/CollationTables.hpp"
#include <algorithm>
#include <array>
#include <bit>
#include <map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tables of the collations, created on first use (guarded by
/// tablesMutex for creation, read through the atomics)
std::atomic<CollationElementTable*> tables[256];
/// Serialises the creation of tables
std::mutex tablesMutex;
//---------------------------------------------------------------------------
/// The decoded byte streams of the compiled-in tables
struct CollationStreams {
    /// The element stream
    std::vector<uint8_t> elements;
    /// The contraction stream
    std::vector<uint8_t> contractions;
    /// The start of each root block's stream in elements, and the end of the last
    std::vector<uint32_t> rootBlocks;

    /// Decodes the streams and finds the root blocks
    CollationStreams();
};
//---------------------------------------------------------------------------
/// The bytes of a base64 text without padding
std::vector<uint8_t> decodeBase64(const char* text, uint32_t size)
// Four characters give three bytes; the last group may be short
{
    static constexpr auto values = [] {
        std::array<uint8_t, 128> result{};
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (uint8_t index = 0; index < 64; ++index) result[static_cast<uint8_t>(alphabet[index])] = index;
        return result;
    }();
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t bits = 0, bitCount = 0;
    for (; bytes.size() < size; ++text) {
        bits = (bits << 6) | values[static_cast<uint8_t>(*text) & 0x7F];
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> bitCount));
        }
    }
    return bytes;
}
//---------------------------------------------------------------------------
/// Reads a varint and moves behind it
uint32_t readVarint(const uint8_t*& position)
// Seven bits per byte, low bits first, the top bit marks a following byte
{
    uint32_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        uint8_t byte = *position++;
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
}
//---------------------------------------------------------------------------
/// Reads a zigzag varint
uint32_t readDifference(const uint8_t*& position)
// Even values are non-negative, odd ones negative
{
    uint32_t value = readVarint(position);
    return (value >> 1) ^ (0u - (value & 1));
}
//---------------------------------------------------------------------------
/// An element list in the streams: each element with its halves swapped,
/// as the difference to the element at the same index of the previous list
void readList(const uint8_t*& position, uint32_t count, std::vector<uint32_t>& previous, std::vector<uint32_t>& result)
// previous becomes the list read
{
    size_t first = result.size();
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t base = index < previous.size() ? std::rotl(previous[index], 16) : 0;
        result.push_back(std::rotr(base + readDifference(position), 16));
    }
    previous.assign(result.begin() + static_cast<std::ptrdiff_t>(first), result.end());
}
//---------------------------------------------------------------------------
CollationStreams::CollationStreams()
    : elements(decodeBase64(collationtables::elementData, collationtables::elementDataSize)), contractions(decodeBase64(collationtables::contractionData, collationtables::contractionDataSize))
// The root's blocks come first, each behind its length
{
    rootBlocks.reserve(CollationElementTable::blockCount + 1);
    const uint8_t* position = elements.data();
    for (uint32_t number = 0; number < CollationElementTable::blockCount; ++number) {
        uint32_t length = readVarint(position);
        rootBlocks.push_back(static_cast<uint32_t>(position - elements.data()));
        position += length;
    }
    rootBlocks.push_back(static_cast<uint32_t>(position - elements.data()));
}
//---------------------------------------------------------------------------
/// The decoded streams, built on first use
const CollationStreams& collationStreams()
// Read-only after construction
{
    static const CollationStreams streams;
    return streams;
}
//---------------------------------------------------------------------------
/// The elements of a code point that the root collation has no data for: a
/// four-byte primary weight counting the code points, split over two elements
void appendUnassignedElements(uint32_t codePoint, std::vector<uint32_t>& result)
// Fourth byte: 18 values 14 apart; third: 254 values; second: 251 values from 4
{
    uint32_t c = codePoint + 1;
    uint32_t primary = 2 + (c % 18) * 14;
    c /= 18;
    primary |= (2 + c % 254) << 8;
    c /= 254;
    primary |= (4 + c % 251) << 16 | 0xFEu << 24;
    result.push_back((primary & 0xFFFF0000u) | 0x0505);
    result.push_back(primary << 16 | 0xC0);
}
//---------------------------------------------------------------------------
/// Decodes the stream of a block: the lists of its 128 code points, against
/// base (the root's lists) or, without base, the unassigned elements
void readBlockStream(const uint8_t* position, uint32_t firstCodePoint, const std::vector<uint32_t>* baseElements, const uint32_t* baseStarts, std::vector<uint32_t>& elements, uint32_t* starts)
// Base runs copy, predicted runs add the last step, lists are read
{
    std::vector<uint32_t> previous, step;
    elements.clear();
    uint32_t index = 0;
    while (index < 128) {
        uint8_t tag = *position++;
        if (tag >= 0x80) {
            starts[index] = static_cast<uint32_t>(elements.size());
            std::vector<uint32_t> last = previous;
            readList(position, tag & 0x7F, previous, elements);
            step.assign(previous.size(), 0);
            if (last.size() == previous.size())
                for (size_t k = 0; k < previous.size(); ++k) step[k] = previous[k] - last[k];
            ++index;
            continue;
        }
        for (uint32_t n = (tag & 0x3F) + 1; n; --n, ++index) {
            starts[index] = static_cast<uint32_t>(elements.size());
            if (tag & 0x40) {
                for (size_t k = 0; k < previous.size(); ++k) previous[k] += step[k];
                elements.insert(elements.end(), previous.begin(), previous.end());
            } else if (baseElements) {
                elements.insert(elements.end(), baseElements->begin() + baseStarts[index], baseElements->begin() + baseStarts[index + 1]);
            } else {
                appendUnassignedElements(firstCodePoint + index, elements);
            }
        }
    }
    starts[128] = static_cast<uint32_t>(elements.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CollationElementTable& CollationElementTable::of(const LocaleRecord& locale)
// Double-checked creation; locales with the same collation share its table
{
    unsigned collation = collationtables::localeCollations[locale.getIndex()];
    auto& slot = tables[collation];
    if (auto* table = slot.load(std::memory_order_acquire)) return *table;
    std::lock_guard lock(tablesMutex);
    if (auto* table = slot.load(std::memory_order_relaxed)) return *table;
    auto* table = new CollationElementTable(collation);
    slot.store(table, std::memory_order_release);
    return *table;
}
//---------------------------------------------------------------------------
CollationElementTable::CollationElementTable(unsigned collation)
// The tailored blocks, then the contractions: the root's with the collation's changes
: blocks{}
{
    auto& streams = collationStreams();
    auto& offsets = collationtables::collations[collation];
    using Sequence = std::vector<uint32_t>;
    std::map<Sequence, Sequence> contractions;
    auto readContractions = [&](const uint8_t*& position) {
        uint32_t previousCode = 0;
        Sequence previous;
        for (uint32_t count = readVarint(position); count; --count) {
            Sequence codes(readVarint(position));
            codes[0] = previousCode += readDifference(position);
            for (size_t index = 1; index < codes.size(); ++index) codes[index] = readVarint(position);
            Sequence elements;
            readList(position, readVarint(position), previous, elements);
            contractions[codes] = std::move(elements);
        }
    };
    const uint8_t* position = streams.contractions.data();
    readContractions(position);
    if (collation) {
        const uint8_t* element = streams.elements.data() + offsets.elements;
        for (uint32_t count = readVarint(element); count; --count) {
            uint32_t number = readVarint(element);
            uint32_t length = readVarint(element);
            tailoredBlocks.emplace(number, element);
            element += length;
        }
        position = streams.contractions.data() + offsets.contractions;
        for (uint32_t count = readVarint(position); count; --count) {
            Sequence codes(readVarint(position));
            for (auto& code : codes) code = readVarint(position);
            contractions.erase(codes);
        }
        readContractions(position);
    }

    // Grouped by their first code point, whose elements alone are the defaults
    BlockLists lists;
    uint32_t listsBlock = blockCount;
    for (auto& [codes, elements] : contractions) {
        auto [entry, added] = groupOfCodePoint.try_emplace(codes[0], static_cast<uint32_t>(groups.size()));
        if (added) {
            if (codes[0] >> 7 != listsBlock) readBlock(listsBlock = codes[0] >> 7, lists);
            auto* first = lists.elements.data() + lists.starts[codes[0] & 127];
            auto* last = lists.elements.data() + lists.starts[(codes[0] & 127) + 1];
            groups.emplace_back();
            groups.back().defaults.push_back(static_cast<uint32_t>(last - first));
            groups.back().defaults.insert(groups.back().defaults.end(), first, last);
        }
        Contraction contraction{{codes.begin() + 1, codes.end()}, {static_cast<uint32_t>(elements.size())}};
        contraction.elements.insert(contraction.elements.end(), elements.begin(), elements.end());
        groups[entry->second].contractions.push_back(std::move(contraction));
    }
    for (auto& group : groups)
        std::stable_sort(group.contractions.begin(), group.contractions.end(), [](const Contraction& a, const Contraction& b) { return a.rest.size() > b.rest.size(); });
}
//---------------------------------------------------------------------------
CollationElementTable::~CollationElementTable() = default;
//---------------------------------------------------------------------------
void CollationElementTable::readBlock(uint32_t number, BlockLists& lists) const
// The root's lists, then the collation's changes to them
{
    auto& streams = collationStreams();
    const uint8_t* root = streams.elements.data() + streams.rootBlocks[number];
    auto tailored = tailoredBlocks.find(number);
    if (tailored == tailoredBlocks.end()) {
        readBlockStream(root, number * 128, nullptr, nullptr, lists.elements, lists.starts);
        return;
    }
    BlockLists base;
    readBlockStream(root, number * 128, nullptr, nullptr, base.elements, base.starts);
    readBlockStream(tailored->second, number * 128, &base.elements, base.starts, lists.elements, lists.starts);
}
//---------------------------------------------------------------------------
const uint32_t* CollationElementTable::buildBlock(uint32_t number)
// One entry per code point, expansions and contraction headers behind them
{
    std::lock_guard lock(buildMutex);
    if (auto* block = blocks[number].load(std::memory_order_relaxed)) return block;
    BlockLists lists;
    readBlock(number, lists);
    std::vector<uint32_t> entries(128);
    for (uint32_t index = 0; index < 128; ++index) {
        uint32_t codePoint = number * 128 + index;
        uint32_t reference = static_cast<uint32_t>(entries.size()) << 8 | 0xFF;
        if (auto group = groupOfCodePoint.find(codePoint); group != groupOfCodePoint.end()) {
            entries[index] = reference;
            entries.push_back(contractionFlag | group->second);
            continue;
        }
        uint32_t first = lists.starts[index], count = lists.starts[index + 1] - first;
        if (!count) continue;
        if (count == 1 && (lists.elements[first] & 0xFF) != 0xFF) {
            entries[index] = lists.elements[first];
            continue;
        }
        entries[index] = reference;
        entries.push_back(count);
        entries.insert(entries.end(), lists.elements.begin() + first, lists.elements.begin() + first + count);
    }
    auto storage = std::make_unique<uint32_t[]>(entries.size());
    std::copy(entries.begin(), entries.end(), storage.get());
    const uint32_t* block = storage.get();
    blockStorage.push_back(std::move(storage));
    blocks[number].store(block, std::memory_order_release);
    return block;
}
//---------------------------------------------------------------------------
const uint32_t* CollationElementTable::matchContraction(uint32_t group, const char*& position, const char* end) const
// Contractions are tried longest first, so the first match is the longest
{
    auto& entry = groups[group];
    for (auto& contraction : entry.contractions) {
        const char* cursor = position;
        bool matches = true;
        for (uint32_t expected : contraction.rest)
            if (cursor >= end || decode(cursor, end) != expected) {
                matches = false;
                break;
            }
        if (matches) {
            position = cursor;
            return contraction.elements.data();
        }
    }
    return entry.defaults.data();
}
//---------------------------------------------------------------------------
uint32_t CollationElementTable::decode(const char*& position, const char* end)
// The lead byte's leading one bits give the length; continuations are not checked
{
    auto lead = static_cast<unsigned char>(*position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    unsigned length = std::countl_one(lead);
    if (length == 1) {
        ++position;
        return 0;
    }
    length = std::min(length, 7u);
    if (static_cast<size_t>(end - position) < length) {
        position = end;
        return '?';
    }
    uint32_t codePoint = 0;
    if (length < 7) {
        codePoint = lead & (0x7Fu >> length);
        for (unsigned index = 1; index < length; ++index) codePoint = (codePoint << 6) | (static_cast<unsigned char>(position[index]) & 0x3F);
    }
    position += length;
    return codePoint;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/storage/TileColumnDirectory.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include <cmath>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char tileColumnDirectorySource[] = "rts/storage/TileColumnDirectory";
/// ln 100 and an approximation of (ln 2)^2: about 1% false positives
constexpr double filterBitsPerPath = 4.605170185988091 / 0.480453;
/// ln 2 as the filter sizing takes it
constexpr double filterLn2 = 0.693147;
//---------------------------------------------------------------------------
/// Calls f(bit number) for each of the filter's hash functions on a path
template <typename F>
void forEachFilterBit(const TileKeyFilter& filter, std::string_view path, F&& f)
// Double hashing: the bit is the high half of h1 x M, h1 grows by h2
{
    uint64_t h1 = hashBytes(path.data(), path.size(), filter.bitCount);
    uint64_t h2 = hashBytes(path.data(), path.size(), filter.bytes.size());
    for (unsigned index = 0; index < filter.hashCount; ++index) {
        f(static_cast<uint64_t>((static_cast<unsigned __int128>(h1) * filter.bitCount) >> 64));
        h1 += h2;
    }
}
//---------------------------------------------------------------------------
/// The mask of bit b inside its byte: most significant first
constexpr uint8_t filterBitMask(uint64_t bit) { return static_cast<uint8_t>(0x80u >> (bit & 7)); }
//---------------------------------------------------------------------------
/// Is a filter stored with its bytes (a filter without bits is not)?
bool isStoredFilter(const TileKeyFilter* filter) { return filter && filter->bitCount && !filter->bytes.empty(); }
//---------------------------------------------------------------------------
/// Raises XX000 for a stored block that is not a column directory
[[noreturn]] void raiseDamagedBlock(const char* what)
// Names the part that does not fit
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(tileColumnDirectorySource, "damaged tile column directory: {0}"), what));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<TileKeyFilter> TileKeyFilter::forPathCount(uint64_t n)
// Sized in floating point and truncated, as stored filters were sized
{
    auto filter = std::make_unique<TileKeyFilter>();
    if (!n) {
        filter->bytes.assign(1, 0);
        return filter;
    }
    filter->bitCount = static_cast<uint64_t>(static_cast<double>(n) * filterBitsPerPath);
    filter->bytes.assign(filter->bitCount / 8 + 1, 0);
    filter->hashCount = static_cast<uint8_t>((static_cast<double>(filter->bitCount) / static_cast<double>(n)) * filterLn2);
    return filter;
}
//---------------------------------------------------------------------------
void TileKeyFilter::add(std::string_view path)
// Sets every bit of the path
{
    forEachFilterBit(*this, path, [this](uint64_t bit) { bytes[bit >> 3] |= filterBitMask(bit); });
}
//---------------------------------------------------------------------------
bool TileKeyFilter::mayContain(std::string_view path) const
// One clear bit proves the path absent
{
    bool result = true;
    forEachFilterBit(*this, path, [&](uint64_t bit) { result &= (bytes[bit >> 3] & filterBitMask(bit)) != 0; });
    return result;
}
//---------------------------------------------------------------------------
TileColumnEntry::TileColumnEntry(uint32_t column, uint8_t typeCode, uint8_t typeScale, std::string_view name)
    : column(column), typeCode(typeCode), typeScale(typeScale)
// Registers zero, inexact, with gaps, until the tile's values are known
{
    setName(name);
}
//---------------------------------------------------------------------------
TileColumnEntry& TileColumnEntry::operator=(const TileColumnEntry& other)
// Every field; the name through setName, as its storage cannot be shared
{
    if (this == &other) return *this;
    std::memcpy(registers, other.registers, sizeof(registers));
    column = other.column;
    typeCode = other.typeCode;
    typeScale = other.typeScale;
    exact = other.exact;
    hasGaps = other.hasGaps;
    setName(other.nameView());
    return *this;
}
//---------------------------------------------------------------------------
void TileColumnEntry::setName(std::string_view newName)
// The name's storage grows as SmallVector does
{
    name.clear();
    name.reserve(newName.size());
    for (char c : newName) name.push_back(static_cast<uint8_t>(c));
}
//---------------------------------------------------------------------------
uint32_t TileColumnDirectory::serializedSize() const
// Computed in 64 bits; the block stores its size and the entries theirs in 32
{
    uint64_t size = prefixSize + trailerSize;
    for (auto& entry : entries) size += entryFixedSize + entry.name.size();
    bool fits = true;
    if (isStoredFilter(keyFilter.get())) {
        fits = keyFilter->bitCount <= std::numeric_limits<uint32_t>::max();
        size += keyFilter->bytes.size();
    }
    if (!fits || size > std::numeric_limits<uint32_t>::max()) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(tileColumnDirectorySource, "tile column directory exceeds the format's limits"));
    return static_cast<uint32_t>(size);
}
//---------------------------------------------------------------------------
void TileColumnDirectory::serialize(uint8_t* destination) const
// Prefix, entries, trailer, filter bytes
{
    storeLittleEndian32(destination, serializedSize());
    storeLittleEndian64(destination + 4, blockEnd);
    storeLittleEndian32(destination + 12, static_cast<uint32_t>(entries.size()));
    uint8_t* position = destination + prefixSize;
    for (auto& entry : entries) {
        storeLittleEndian32(position, entryFixedSize + entry.name.size());
        storeLittleEndian32(position + 4, entry.column);
        position[8] = entry.typeCode;
        position[9] = entry.typeScale;
        std::memcpy(position + 10, entry.registers, 64);
        position[74] = entry.exact;
        position[75] = entry.hasGaps;
        if (!entry.name.empty()) std::memcpy(position + entryFixedSize, entry.name.begin(), entry.name.size());
        position += entryFixedSize + entry.name.size();
    }
    if (isStoredFilter(keyFilter.get())) {
        storeLittleEndian32(position, static_cast<uint32_t>(keyFilter->bitCount));
        storeLittleEndian32(position + 4, static_cast<uint32_t>(keyFilter->bytes.size()));
        storeLittleEndian32(position + 8, keyFilter->hashCount);
        std::memcpy(position + trailerSize, keyFilter->bytes.data(), keyFilter->bytes.size());
    } else {
        std::memset(position, 0, trailerSize);
    }
}
//---------------------------------------------------------------------------
void TileColumnDirectory::deserialize(const uint8_t* source, uint64_t available)
// Reads everything into new objects first, so that a refusal changes nothing
{
    if (available < prefixSize + trailerSize) raiseDamagedBlock("block too short");
    uint64_t size = loadLittleEndian32(source);
    if (size < prefixSize + trailerSize || size > available) raiseDamagedBlock("block size");
    uint64_t trailerLimit = size - trailerSize;
    uint32_t count = loadLittleEndian32(source + 12);
    std::vector<TileColumnEntry> readEntries;
    uint64_t position = prefixSize;
    for (uint32_t index = 0; index < count; ++index) {
        if (trailerLimit - position < entryFixedSize) raiseDamagedBlock("entry count");
        const uint8_t* entryBytes = source + position;
        uint64_t entrySize = loadLittleEndian32(entryBytes);
        if (entrySize < entryFixedSize || entrySize > trailerLimit - position) raiseDamagedBlock("entry size");
        auto& entry = readEntries.emplace_back();
        entry.column = loadLittleEndian32(entryBytes + 4);
        entry.typeCode = entryBytes[8];
        entry.typeScale = entryBytes[9];
        std::memcpy(entry.registers, entryBytes + 10, 64);
        entry.exact = entryBytes[74];
        entry.hasGaps = entryBytes[75];
        entry.setName(std::string_view(reinterpret_cast<const char*>(entryBytes + entryFixedSize), entrySize - entryFixedSize));
        position += entrySize;
    }
    const uint8_t* trailer = source + position;
    uint64_t bitCount = loadLittleEndian32(trailer);
    uint32_t byteLength = loadLittleEndian32(trailer + 4);
    std::unique_ptr<TileKeyFilter> readFilter;
    uint64_t end = position + trailerSize;
    if (bitCount) {
        // Stored filters hold bitCount / 8 + 1 bytes, as the sizing gives them
        if (byteLength != bitCount / 8 + 1) raiseDamagedBlock("filter size");
        readFilter = std::make_unique<TileKeyFilter>();
        readFilter->bitCount = bitCount;
        readFilter->hashCount = static_cast<uint8_t>(loadLittleEndian32(trailer + 8));
        if (size - end < byteLength) raiseDamagedBlock("filter bytes");
        readFilter->bytes.assign(trailer + trailerSize, trailer + trailerSize + byteLength);
        end += byteLength;
    }
    if (end != size) raiseDamagedBlock("block size");
    blockEnd = loadLittleEndian64(source + 4);
    for (auto& entry : readEntries) entries.push_back(std::move(entry));
    if (readFilter) keyFilter = std::move(readFilter);
}
//---------------------------------------------------------------------------
uint64_t TileColumnDirectory::nameAddress(uint32_t a) const
// The block starts at blockEnd - S; the names follow their entries' fixed parts
{
    uint64_t position = blockEnd - serializedSize() + prefixSize;
    for (uint32_t index = 0; index < a; ++index) position += entryFixedSize + entries[index].name.size();
    return position + entryFixedSize;
}
//---------------------------------------------------------------------------
std::vector<std::pair<std::string_view, TypeWord>> TileColumnDirectory::columnTypes() const
// The type a stored scalar of that leading byte would have
{
    std::vector<std::pair<std::string_view, TypeWord>> result;
    result.reserve(entries.size());
    for (auto& entry : entries) result.emplace_back(entry.nameView(), JSONBRuntime::valueTypeWord(entry.typeCode, entry.typeScale));
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/storage/TileFormat.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Registered in this order: the tile size, the group size, the threshold
TypedSetting<uint32_t> tuplesPerTileShiftSetting("tuplespertileshift", "How large (in power of 2) should the tiles be.", 12);
TypedSetting<uint64_t> reorderCountSetting("reordercount", "How many tiles are used to group tuples together.", 8);
TypedSetting<uint32_t> globalThresholdSetting("globalthreshold", "The integral percentage of when columns are extracted [so 60 for 60%].", 60);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char tileFormatSource[] = "rts/storage/TileFormat";
//---------------------------------------------------------------------------
/// Raises 54000 for a size that does not fit in 64 bits
[[noreturn]] void raiseSizeOverflow()
// One message for every size computation of the format
{
    throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(tileFormatSource, "tile relation size exceeds the format's limits"));
}
//---------------------------------------------------------------------------
/// a x b + c, raising 54000 beyond 64 bits
uint64_t checkedMultiplyAdd(uint64_t a, uint64_t b, uint64_t c)
// The builtins report the wrap
{
    uint64_t product, sum;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) raiseSizeOverflow();
    return sum;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t TileFormat::tileBlockSize(uint32_t shift, uint64_t tupleWidth)
// T x W + H
{
    return checkedMultiplyAdd(tuplesPerTile(shift), tupleWidth, tileHeaderSize);
}
//---------------------------------------------------------------------------
uint64_t TileFormat::tileBlockOffset(uint64_t tile, uint32_t shift, uint64_t tupleWidth)
// Behind the header, k whole blocks
{
    return checkedMultiplyAdd(tile, tileBlockSize(shift, tupleWidth), dataHeaderSize);
}
//---------------------------------------------------------------------------
uint64_t TileFormat::grownStringCapacity(uint64_t capacity, uint64_t used, uint64_t request)
// Grows by at least an eighth and by at least 1024 bytes, or to what the request needs
{
    uint64_t step = std::max(minimumStringGrowth, capacity / 8);
    uint64_t stepped, needed;
    if (__builtin_add_overflow(capacity, step, &stepped) || __builtin_add_overflow(used, request, &needed)) raiseSizeOverflow();
    return std::max(stepped, needed);
}
//---------------------------------------------------------------------------
uint32_t TileFormat::useRecordedTileShift(uint8_t* dataHeader, std::string_view fileName)
// A record holds shift + 1, so that a zeroed header records nothing
{
    uint32_t record = loadLittleEndian32(dataHeader + tileShiftRecordOffset);
    if (record == 0) {
        if (loadLittleEndian64(dataHeader + 8) != 0) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(tileFormatSource, "data file {0} does not record its tile size"), std::string(fileName)));
        uint32_t shift = tuplesPerTileShiftSetting.get() % 32;
        storeLittleEndian32(dataHeader + tileShiftRecordOffset, shift + 1);
        return shift;
    }
    if (record > 32) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(tileFormatSource, "data file {0} records an invalid tile size"), std::string(fileName)));
    return record - 1;
}
//---------------------------------------------------------------------------
void TileFormat::formatDataHeader(uint8_t* dataHeader, uint32_t shift)
// Zero counts and free summary slots
{
    std::memset(dataHeader, 0, dataHeaderSize);
    storeLittleEndian32(dataHeader + tileShiftRecordOffset, shift % 32 + 1);
}
//---------------------------------------------------------------------------
void TileSketch::add(uint8_t registers[64], uint64_t hash)
// The rank counts from 1; the forced bit 5 caps it at 59
{
    uint8_t rank = static_cast<uint8_t>(std::countl_zero((hash << 6) | 32) + 1);
    uint8_t& target = registers[hash >> 58];
    target = std::max(target, rank);
}
//---------------------------------------------------------------------------
uint64_t TileSketch::hashFixed(uint64_t value)
// The probe hash of the integer types; a one-byte value's byte swap is value << 56
{
    return BigIntRuntime::probeHash(value);
}
//---------------------------------------------------------------------------
uint64_t TileSketch::hashBytes(std::string_view bytes)
// Seed 0
{
    return talvo::hashBytes(bytes.data(), bytes.size(), 0);
}
//---------------------------------------------------------------------------
void TileSketch::addMissing(uint8_t registers[64], bool sixteenByteOrString)
// A mark that a value was missing, without counting a distinct value for the fixed widths
{
    if (sixteenByteOrString) {
        static constexpr char zeros[16] = {};
        add(registers, hashBytes(std::string_view(zeros, sizeof(zeros))));
    } else {
        registers[0] = std::max<uint8_t>(registers[0], 59);
    }
}
//---------------------------------------------------------------------------
void TileSketch::merge(uint8_t target[64], const uint8_t source[64])
// Byte-wise maximum
{
    for (unsigned index = 0; index < 64; ++index) target[index] = std::max(target[index], source[index]);
}
//---------------------------------------------------------------------------
std::string TileKeyPath::encode(const std::vector<std::string>& components)
// Count, then terminated components
{
    if (components.size() > maxComponents) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(tileFormatSource, "key path has too many components"));
    std::string result(2, '\0');
    uint16_t count = static_cast<uint16_t>(components.size());
    result[0] = static_cast<char>(count & 0xFF);
    result[1] = static_cast<char>(count >> 8);
    for (auto& component : components) {
        if (component.find('\0') != std::string::npos) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(tileFormatSource, "key path component contains a zero byte"));
        result += component;
        result += '\0';
    }
    return result;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Splits an encoded path into components; false when the bytes are no encoded path
bool splitKeyPath(std::string_view path, std::vector<std::string>* components)
// Every byte after the count belongs to exactly count terminated components
{
    if (path.size() < 2) return false;
    uint32_t count = uint32_t(uint8_t(path[0])) | (uint32_t(uint8_t(path[1])) << 8);
    size_t position = 2;
    for (uint32_t index = 0; index < count; ++index) {
        size_t end = path.find('\0', position);
        if (end == std::string_view::npos) return false;
        if (components) components->emplace_back(path.substr(position, end - position));
        position = end + 1;
    }
    return position == path.size();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<std::string> TileKeyPath::decode(std::string_view path)
// Refuses what splitKeyPath does not accept
{
    std::vector<std::string> components;
    if (!splitKeyPath(path, &components)) throw RuntimeException(sqlstate::InternalError, sourceMessage(tileFormatSource, "invalid encoded key path"));
    return components;
}
//---------------------------------------------------------------------------
bool TileKeyPath::isValid(std::string_view path)
// Without collecting the components
{
    return splitKeyPath(path, nullptr);
}
//---------------------------------------------------------------------------
int32_t TileKeyPath::elementIndex(std::string_view component)
// The digits std::to_chars writes for the index
{
    if (component.empty() || component.size() > 10 || (component.size() > 1 && component.front() == '0')) return -1;
    int64_t index = 0;
    for (char c : component) {
        if (c < '0' || c > '9') return -1;
        index = index * 10 + (c - '0');
    }
    return (index <= std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(index) : -1;
}
//---------------------------------------------------------------------------
void PathSummarySlot::loadFields(const uint8_t* slot)
// Fields at 0, 8, 16 and 24
{
    count = loadLittleEndian64(slot);
    pathOffset = loadLittleEndian64(slot + 8);
    lastTile = loadLittleEndian64(slot + 16);
    pathLength = loadLittleEndian32(slot + 24);
}
//---------------------------------------------------------------------------
void PathSummarySlot::storeFields(uint8_t* slot) const
// Every field, so that a replaced slot keeps nothing of its old path
{
    storeLittleEndian64(slot, count);
    storeLittleEndian64(slot + 8, pathOffset);
    storeLittleEndian64(slot + 16, lastTile);
    storeLittleEndian32(slot + 24, pathLength);
}
//---------------------------------------------------------------------------
ExtractedPathSlot ExtractedPathSlot::load(const uint8_t* dataHeader, uint32_t i)
// The common fields, then the registers at 28
{
    const uint8_t* slot = dataHeader + TileFormat::extractedSummaryOffset + TileFormat::extractedSlotSize * i;
    ExtractedPathSlot result;
    result.loadFields(slot);
    std::memcpy(result.registers, slot + 28, 64);
    return result;
}
//---------------------------------------------------------------------------
void ExtractedPathSlot::store(uint8_t* dataHeader, uint32_t i) const
// The common fields, then the registers at 28
{
    uint8_t* slot = dataHeader + TileFormat::extractedSummaryOffset + TileFormat::extractedSlotSize * i;
    storeFields(slot);
    std::memcpy(slot + 28, registers, 64);
}
//---------------------------------------------------------------------------
FrequentPathSlot FrequentPathSlot::load(const uint8_t* dataHeader, uint32_t i)
// The common fields only
{
    FrequentPathSlot result;
    result.loadFields(dataHeader + TileFormat::frequentSummaryOffset + TileFormat::frequentSlotSize * i);
    return result;
}
//---------------------------------------------------------------------------
void FrequentPathSlot::store(uint8_t* dataHeader, uint32_t i) const
// The common fields only
{
    storeFields(dataHeader + TileFormat::frequentSummaryOffset + TileFormat::frequentSlotSize * i);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/runtime/RuntimeString.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/ValueContext.hpp"
#include <algorithm>
#include <cstring>
#include <ostream>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char runtimeStringSource[] = "rts/runtime/RuntimeString";
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The memory pool of the calling thread's work
MemoryPool& currentPool()
// The current context's pool
{
    return *currentValueContext()->memoryPool;
}
//---------------------------------------------------------------------------
/// An inline value of at most 12 bytes
RuntimeString createInline(const char* data, uint32_t length)
// At most two loads, no byte loop
{
    if (length == 0) return {0, 0};
    if (length == 8) {
        uint64_t loaded = loadLittleEndian64(data);
        return {(loaded << 32) | 8, loaded >> 32};
    }
    if (length > 8) {
        uint32_t first;
        std::memcpy(&first, data, sizeof(first));
        return {(uint64_t(first) << 32) | length, loadLittleEndian64(data + length - 8) >> ((RuntimeString::inlineCapacity - length) * 8)};
    }
    uint64_t loaded = loadPartialWord(data, length);
    return {(loaded << 32) | length, loaded >> 32};
}
//---------------------------------------------------------------------------
/// An out-of-line value over bytes at an address
RuntimeString createReference(const char* data, uint32_t length, unsigned storageClass)
// Prefix from the bytes, class in the top bits
{
    uint32_t first;
    std::memcpy(&first, data, sizeof(first));
    return {(uint64_t(first) << 32) | length, reinterpret_cast<uintptr_t>(data) | (uint64_t(storageClass) << RuntimeString::classShift)};
}
//---------------------------------------------------------------------------
/// A copy of the bytes in the current transaction's pool
const char* copyToPool(const char* data, uint32_t length)
// Allocates exactly length bytes
{
    RuntimeString::checkLength(length);
    char* copy = static_cast<char*>(currentPool().allocate(length));
    std::memcpy(copy, data, length);
    return copy;
}
//---------------------------------------------------------------------------
/// Compares two numbers: -1, 0 or 1
template <typename T>
int32_t threeWay(T a, T b)
// Plain ordering
{
    return (a < b) ? -1 : (b < a) ? 1 : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RuntimeString::raiseTooLong(uint64_t length)
// The limit in bytes, as a client can compare it with the length
{
    throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(runtimeStringSource, "value of {0} bytes exceeds the limit of {1} bytes"), length, maxLength));
}
//---------------------------------------------------------------------------
RuntimeString RuntimeString::create(const char* data, uint32_t length, unsigned storageClass)
// Inline up to 12 bytes; temporaries copy into the pool
{
    if (length <= inlineCapacity) return createInline(data, length);
    if (storageClass == Temporary) return createReference(copyToPool(data, length), length, storageClass);
    return createReference(data, length, storageClass);
}
//---------------------------------------------------------------------------
RuntimeString RuntimeString::createCopy(const char* data, uint32_t length, unsigned storageClass)
// Inline up to 12 bytes, else a pool copy
{
    if (length <= inlineCapacity) return createInline(data, length);
    return createReference(copyToPool(data, length), length, storageClass);
}
//---------------------------------------------------------------------------
void RuntimeString::releaseTemporary(RuntimeString& value)
// Only out-of-line temporaries own a block
{
    if (!value.isTemporary()) return;
    currentPool().deallocate(reinterpret_cast<void*>(value.word1 & addressMask), value.length());
    value.word0 = 0;
    value.word1 = 0;
}
//---------------------------------------------------------------------------
void RuntimeString::refreshPrefix(RuntimeString& value)
// Reads the first four bytes at the address
{
    if (value.isInline()) return;
    uint32_t first;
    std::memcpy(&first, value.data(), sizeof(first));
    value.word0 = (uint64_t(first) << 32) | value.length();
}
//---------------------------------------------------------------------------
int32_t RuntimeString::compare(const RuntimeString& a, const RuntimeString& b)
// Decides from word 0 where possible; inline strings never dereference memory
{
    if (a.word0 == b.word0) {
        if (a.word1 == b.word1) return 0;
        if (!a.isInline()) return std::memcmp(a.data(), b.data(), a.length());
        return threeWay(__builtin_bswap64(a.word1), __builtin_bswap64(b.word1));
    }
    if (a.prefix() != b.prefix()) return threeWay(__builtin_bswap32(a.prefix()), __builtin_bswap32(b.prefix()));
    uint32_t aLength = a.length(), bLength = b.length();
    if (a.isInline() && b.isInline()) {
        if (int32_t result = threeWay(__builtin_bswap64(a.word1), __builtin_bswap64(b.word1))) return result;
    } else if (int result = std::memcmp(a.data(), b.data(), std::min(aLength, bLength))) {
        return result;
    }
    return (aLength < bLength) ? -1 : 1;
}
//---------------------------------------------------------------------------
bool RuntimeString::equals(const RuntimeString& a, const RuntimeString& b)
// Word 0 first, then word 1 or the bytes
{
    if (a.word0 != b.word0) return false;
    if (a.word1 == b.word1) return true;
    if (a.isInline()) return false;
    return std::memcmp(a.data(), b.data(), a.length()) == 0;
}
//---------------------------------------------------------------------------
void RuntimeString::takeFrom(RuntimeString& source)
// Release own temporary, copy, empty the source
{
    if (&source == this) return;
    releaseTemporary(*this);
    *this = source;
    source.word0 = 0;
    source.word1 = 0;
}
//---------------------------------------------------------------------------
void RuntimeString::swap(RuntimeString& other)
// Exchanges both words
{
    std::swap(word0, other.word0);
    std::swap(word1, other.word1);
}
//---------------------------------------------------------------------------
std::ostream& operator<<(std::ostream& out, const RuntimeString& value)
// Writes length bytes
{
    return out.write(value.data(), value.length());
}
//---------------------------------------------------------------------------
RuntimeStringBuilder::RuntimeStringBuilder(uint64_t length)
    : value{0, 0}
// Constructor
{
    RuntimeString::checkLength(length);
    value.word0 = length;
    if (length > RuntimeString::inlineCapacity) value.word1 = reinterpret_cast<uintptr_t>(currentPool().allocate(length)) | (uint64_t(RuntimeString::Temporary) << RuntimeString::classShift);
}
//---------------------------------------------------------------------------
RuntimeStringBuilder::~RuntimeStringBuilder()
// Destructor
{
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
RuntimeString RuntimeStringBuilder::release()
// Hands out the value and empties the builder
{
    RuntimeString result = value;
    value = {0, 0};
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

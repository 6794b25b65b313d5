#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The 16-byte value of every variable-length run-time value (text, char,
/// bit strings, JSON, byte arrays, arrays). Two little-endian words: word 0
/// holds the length (bits 0-31) and the first four bytes (bits 32-63); word 1
/// holds bytes 4-11 of a string of at most 12 bytes (zero-padded), else the
/// address of the bytes (bits 0-61) and their storage class (bits 62-63).
/// A plain record: copies are bitwise and nothing is released by a
/// destructor; temporaries are released by explicit calls.
struct RuntimeString {
    /// Who owns the bytes of an out-of-line string
    enum StorageClass : unsigned {
        /// Stable storage or a pool copy that lives until the transaction ends
        Persistent = 0,
        /// Bytes owned by some other transient value
        Borrowed = 1,
        /// Pool bytes released by the one holder that made them transient
        Transient = 2,
        /// Pool bytes released by whoever consumes the value
        Temporary = 3
    };
    /// The longest string held inside the value
    static constexpr uint32_t inlineCapacity = 12;
    /// The bit position of the storage class in word 1
    static constexpr unsigned classShift = 62;
    /// The address bits of word 1
    static constexpr uint64_t addressMask = (uint64_t(1) << classShift) - 1;
    /// The value that stands for SQL NULL in string results: length 0, byte 7 = 1
    static const RuntimeString nullMarker;
    /// The longest value a run-time function makes (1 GB less one byte), so
    /// that the text of a value and the protocol message around it fit the
    /// protocol's 32-bit lengths
    static constexpr uint64_t maxLength = (uint64_t(1) << 30) - 1;

    /// Raises 54000 for a value of length bytes, more than maxLength
    [[noreturn]] static void raiseTooLong(uint64_t length);
    /// raiseTooLong unless length is at most maxLength
    static void checkLength(uint64_t length) {
        if (length > maxLength) [[unlikely]]
            raiseTooLong(length);
    }

    /// Length and the first four bytes
    uint64_t word0;
    /// Bytes 4-11, or the address and storage class
    uint64_t word1;

    /// The length in bytes
    uint32_t length() const { return static_cast<uint32_t>(word0); }
    /// Are the bytes held inside the value?
    bool isInline() const { return length() <= inlineCapacity; }
    /// The first four bytes (little-endian)
    uint32_t prefix() const { return static_cast<uint32_t>(word0 >> 32); }
    /// The storage class of an out-of-line string
    unsigned storageClass() const { return static_cast<unsigned>(word1 >> classShift); }
    /// Is this an out-of-line string whose bytes its consumer releases?
    bool isTemporary() const { return !isInline() && storageClass() == Temporary; }
    /// Is this the SQL NULL marker?
    bool isNullMarker() const { return word0 == nullMarker.word0 && word1 == nullMarker.word1; }
    /// The bytes
    const char* data() const { return isInline() ? reinterpret_cast<const char*>(this) + 4 : reinterpret_cast<const char*>(word1 & addressMask); }
    /// The bytes, for filling a value made by the builder
    char* data() { return isInline() ? reinterpret_cast<char*>(this) + 4 : reinterpret_cast<char*>(word1 & addressMask); }
    /// The bytes as a view
    std::string_view view() const { return std::string_view(data(), length()); }

    /// A value of length bytes. Up to 12 bytes are copied into the value and
    /// the class is ignored; longer strings refer to the caller's bytes, except
    /// that a temporary first copies them into the current transaction's pool
    /// (checkLength first)
    static RuntimeString create(const char* data, uint32_t length, unsigned storageClass);
    /// As create, but a long string is always copied into the pool (checkLength first)
    static RuntimeString createCopy(const char* data, uint32_t length, unsigned storageClass);
    /// Returns the pool block of an out-of-line temporary and zeroes the
    /// value; any other value is left alone
    static void releaseTemporary(RuntimeString& value);
    /// Sets the prefix of an out-of-line string from its bytes
    static void refreshPrefix(RuntimeString& value);
    /// Orders unsigned bytewise, a proper prefix first: negative, 0 or positive
    static int32_t compare(const RuntimeString& a, const RuntimeString& b);
    /// Are the bytes equal? The storage class does not matter
    static bool equals(const RuntimeString& a, const RuntimeString& b);

    /// Takes over source: releases this value's own temporary bytes, copies
    /// the source and zeroes it. Taking over itself does nothing.
    void takeFrom(RuntimeString& source);
    /// Exchanges the values
    void swap(RuntimeString& other);
};
//---------------------------------------------------------------------------
inline constexpr RuntimeString RuntimeString::nullMarker = {uint64_t(1) << 56, 0};
//---------------------------------------------------------------------------
static_assert(sizeof(RuntimeString) == 16);
static_assert(alignof(RuntimeString) == 8);
static_assert(std::is_trivially_copyable_v<RuntimeString>);
static_assert(std::is_standard_layout_v<RuntimeString>);
//---------------------------------------------------------------------------
/// Writes the bytes
std::ostream& operator<<(std::ostream& out, const RuntimeString& value);
//---------------------------------------------------------------------------
/// Releases temporary strings when a scope ends, also by an exception: named
/// variables (`TemporaryRelease release{a, b}`) or an array with a count
/// (`TemporaryRelease release{values, count}`). Variables are held by
/// reference, so the release sees later assignments; a variable cleared
/// before the end has handed its string over. The last variable named is
/// released first, as separate guards would be.
template <typename... Strings>
class TemporaryRelease {
    /// The variables
    RuntimeString* variables[sizeof...(Strings)];

    public:
    /// Constructor
    explicit TemporaryRelease(Strings&... strings)
        requires(std::is_same_v<Strings, RuntimeString> && ...)
        : variables{&strings...} {}
    /// Destructor; releases the variables, the last one first
    ~TemporaryRelease() {
        for (auto index = sizeof...(Strings); index-- > 0;) RuntimeString::releaseTemporary(*variables[index]);
    }
    TemporaryRelease(const TemporaryRelease&) = delete;
    TemporaryRelease& operator=(const TemporaryRelease&) = delete;
};
//---------------------------------------------------------------------------
/// Releases the temporary strings of an array when a scope ends, from the first on
template <>
class TemporaryRelease<RuntimeString[]> {
    /// The first element
    RuntimeString* strings;
    /// The number of elements
    uint64_t count;

    public:
    /// Constructor
    TemporaryRelease(RuntimeString* strings, uint64_t count) : strings(strings), count(count) {}
    /// Destructor; releases the elements in order
    ~TemporaryRelease() {
        for (uint64_t index = 0; index < count; ++index) RuntimeString::releaseTemporary(strings[index]);
    }
    TemporaryRelease(const TemporaryRelease&) = delete;
    TemporaryRelease& operator=(const TemporaryRelease&) = delete;
};
//---------------------------------------------------------------------------
/// An array with a count selects the array form
TemporaryRelease(RuntimeString*, uint64_t) -> TemporaryRelease<RuntimeString[]>;
//---------------------------------------------------------------------------
/// Makes a new result string: prepares a value of a given length whose bytes
/// the caller writes at data(), then calls refreshPrefix and moves the value
/// out. Strings longer than 12 bytes get a block of the current transaction's
/// memory pool and are temporaries.
class RuntimeStringBuilder {
    /// The value being built; both words 0 once moved out
    RuntimeString value;

    public:
    /// Constructor; raises 54000 beyond RuntimeString::maxLength, before
    /// anything is allocated
    explicit RuntimeStringBuilder(uint64_t length);
    /// Destructor; releases a long value that was not moved out
    ~RuntimeStringBuilder();
    RuntimeStringBuilder(const RuntimeStringBuilder&) = delete;
    RuntimeStringBuilder& operator=(const RuntimeStringBuilder&) = delete;

    /// Where the caller writes exactly length bytes
    char* data() { return value.data(); }
    /// The length
    uint32_t length() const { return value.length(); }
    /// Sets the prefix from the written bytes
    void refreshPrefix() { RuntimeString::refreshPrefix(value); }
    /// Hands the value out; the builder is empty afterwards
    RuntimeString release();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

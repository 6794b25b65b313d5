#pragma once
//---------------------------------------------------------------------------
#include <algorithm>
#include <cstddef>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Is the character an ASCII digit?
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
/// Is the character an ASCII letter?
constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
/// The value of a hexadecimal digit of either case, or -1
constexpr int asciiHexValue(char c) { return isAsciiDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1; }
/// A character with A-Z folded to a-z; all other bytes unchanged
constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
//---------------------------------------------------------------------------
/// The order of two texts with A-Z compared as a-z, bytes as unsigned: <0, 0 or >0
constexpr int compareAsciiFolded(std::string_view a, std::string_view b) {
    auto length = a.size() < b.size() ? a.size() : b.size();
    for (std::string_view::size_type index = 0; index < length; ++index) {
        auto x = static_cast<unsigned char>(asciiLower(a[index])), y = static_cast<unsigned char>(asciiLower(b[index]));
        if (x != y) return x < y ? -1 : 1;
    }
    return (a.size() == b.size()) ? 0 : (a.size() < b.size() ? -1 : 1);
}
//---------------------------------------------------------------------------
/// Are two texts equal with A-Z compared as a-z?
constexpr bool equalsAsciiFolded(std::string_view a, std::string_view b) { return a.size() == b.size() && compareAsciiFolded(a, b) == 0; }
//---------------------------------------------------------------------------
/// Is a table sorted by the names that name(entry) gives under folding,
/// without two names that differ only in case?
template <typename T, std::size_t N, typename Name>
constexpr bool isSortedAsciiFolded(const T (&table)[N], Name name) {
    for (std::size_t index = 1; index < N; ++index)
        if (compareAsciiFolded(name(table[index - 1]), name(table[index])) >= 0) return false;
    return true;
}
//---------------------------------------------------------------------------
/// The entry of a table sorted as isSortedAsciiFolded checks whose name
/// equals key under folding, or null
template <typename T, std::size_t N, typename Name>
constexpr const T* findAsciiFolded(const T (&table)[N], std::string_view key, Name name) {
    auto iter = std::lower_bound(table, table + N, key, [&](const T& entry, std::string_view key) { return compareAsciiFolded(name(entry), key) < 0; });
    return (iter != table + N && equalsAsciiFolded(name(*iter), key)) ? iter : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

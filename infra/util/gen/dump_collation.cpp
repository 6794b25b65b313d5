// Dumps the collation elements of the ICU collation data for
// generate_collation_tables.py. Reads locale names, one per line, from
// stdin ("root" is the root collation) and writes lines of text:
//   L <name> <collator>          the collator (index) a locale uses
//   C <collator>                 a collator with distinct rules starts
//   E <code point> <elements>    a code point whose elements differ from
//                                the root collator's (every code point for
//                                the root collator itself)
//   X <code points> : <elements> a contraction (hex code points) and its elements;
//                                a prefix mapping (the middle dot after l) is
//                                one as prefix and character together
// Elements are the non-ignorable 32-bit values ucol_next gives, in hex,
// separated by ','; '-' for none. Locales with the same rules share a collator.
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The UTF-16 form of a code point sequence; lone surrogates pass as single units
std::u16string toUtf16(const std::vector<uint32_t>& codePoints) {
    std::u16string text;
    for (uint32_t c : codePoints) {
        if (c > 0xFFFF) {
            text += static_cast<char16_t>(U16_LEAD(c));
            text += static_cast<char16_t>(U16_TRAIL(c));
        } else {
            text += static_cast<char16_t>(c);
        }
    }
    return text;
}
//---------------------------------------------------------------------------
/// The non-ignorable elements of a code point sequence
std::vector<uint32_t> elementsOf(UCollationElements* iterator, const std::vector<uint32_t>& codePoints) {
    std::vector<uint32_t> result;
    if (codePoints.size() == 1 && codePoints[0] == 0) return result;
    auto text = toUtf16(codePoints);
    UErrorCode status = U_ZERO_ERROR;
    ucol_setText(iterator, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    for (int32_t element; U_SUCCESS(status) && (element = ucol_next(iterator, &status)) != UCOL_NULLORDER;)
        if (element) result.push_back(static_cast<uint32_t>(element));
    return result;
}
//---------------------------------------------------------------------------
/// Writes elements as hex separated by ','
void writeElements(const std::vector<uint32_t>& elements) {
    if (elements.empty()) {
        std::fputs("-", stdout);
        return;
    }
    for (size_t index = 0; index < elements.size(); ++index) std::printf(index ? ",%x" : "%x", elements[index]);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int main() {
    std::map<std::u16string, int> collatorOfRules;
    std::vector<std::vector<uint32_t>> root(0x110000);
    std::string name;
    while (std::getline(std::cin, name)) {
        if (name.empty()) continue;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = ucol_open(name == "root" ? "" : name.c_str(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            collator = ucol_open("", &status);
        }
        int32_t rulesLength = 0;
        const UChar* rules = ucol_getRules(collator, &rulesLength);
        std::u16string key(reinterpret_cast<const char16_t*>(rules), static_cast<size_t>(rulesLength));
        auto [entry, added] = collatorOfRules.try_emplace(key, static_cast<int>(collatorOfRules.size()));
        std::printf("L %s %d\n", name.c_str(), entry->second);
        if (!added) {
            ucol_close(collator);
            continue;
        }
        bool isRoot = entry->second == 0;
        std::printf("C %d\n", entry->second);
        UCollationElements* iterator = ucol_openElements(collator, u"", 0, &status);
        for (uint32_t codePoint = 0; codePoint < 0x110000; ++codePoint) {
            auto elements = elementsOf(iterator, {codePoint});
            if (isRoot) {
                root[codePoint] = elements;
            } else if (elements == root[codePoint]) {
                continue;
            }
            std::printf("E %x ", codePoint);
            writeElements(elements);
            std::fputs("\n", stdout);
        }
        USet* contractions = uset_openEmpty();
        ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
        int32_t itemCount = uset_getItemCount(contractions);
        std::u16string text(64, u'\0');
        for (int32_t item = 0; item < itemCount; ++item) {
            UChar32 start, last;
            UErrorCode itemStatus = U_ZERO_ERROR;
            int32_t length = uset_getItem(contractions, item, &start, &last, reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()), &itemStatus);
            if (length < 2 || U_FAILURE(itemStatus)) continue;
            std::vector<uint32_t> codePoints;
            for (int32_t offset = 0; offset < length;) {
                UChar32 c;
                U16_NEXT(text.data(), offset, length, c);
                codePoints.push_back(static_cast<uint32_t>(c));
            }
            if (codePoints.size() < 2) continue;
            std::fputs("X", stdout);
            for (uint32_t c : codePoints) std::printf(" %x", c);
            std::fputs(" : ", stdout);
            writeElements(elementsOf(iterator, codePoints));
            std::fputs("\n", stdout);
        }
        uset_close(contractions);
        ucol_closeElements(iterator);
        ucol_close(collator);
    }
    return 0;
}

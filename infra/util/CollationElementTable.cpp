#include "infra/util/CollationElementTable.hpp"
#include "infra/util/Collation.hpp"
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <algorithm>
#include <bit>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tables of the locales, created on first use (guarded by tablesMutex
/// for creation, read through the atomics)
std::atomic<CollationElementTable*> tables[collation::localeCount];
/// Serialises the creation of tables
std::mutex tablesMutex;
//---------------------------------------------------------------------------
/// The UTF-16 form of a code point sequence
std::u16string toUtf16(const uint32_t* codePoints, size_t count)
// Lone surrogates and values beyond Unicode pass as single units
{
    std::u16string text;
    for (size_t index = 0; index < count; ++index) {
        uint32_t c = codePoints[index];
        if (c > 0xFFFF && c <= 0x10FFFF) {
            text += static_cast<char16_t>(U16_LEAD(c));
            text += static_cast<char16_t>(U16_TRAIL(c));
        } else {
            text += static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c);
        }
    }
    return text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CollationElementTable& CollationElementTable::of(const LocaleRecord& locale)
// Double-checked creation
{
    auto& slot = tables[locale.getIndex()];
    if (auto* table = slot.load(std::memory_order_acquire)) return *table;
    std::lock_guard lock(tablesMutex);
    if (auto* table = slot.load(std::memory_order_relaxed)) return *table;
    auto* table = new CollationElementTable(locale);
    slot.store(table, std::memory_order_release);
    return *table;
}
//---------------------------------------------------------------------------
CollationElementTable::CollationElementTable(const LocaleRecord& locale)
// The ICU collator of the locale, the root collation when ICU lacks it
: blocks{}
{
    std::string name(locale.getName());
    UErrorCode status = U_ZERO_ERROR;
    collator = ucol_open(name == "root" ? "" : name.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    iterator = ucol_openElements(collator, u"", 0, &status);

    // Contiguous contractions, grouped by their first code point
    USet* contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, false, &status);
    int32_t itemCount = uset_getItemCount(contractions);
    std::u16string text(64, u'\0');
    std::vector<uint32_t> codePoints;
    for (int32_t item = 0; item < itemCount; ++item) {
        UChar32 start, last;
        UErrorCode itemStatus = U_ZERO_ERROR;
        int32_t length = uset_getItem(contractions, item, &start, &last, text.data(), static_cast<int32_t>(text.size()), &itemStatus);
        if (length < 2 || U_FAILURE(itemStatus)) continue;
        codePoints.clear();
        for (int32_t offset = 0; offset < length;) {
            UChar32 c;
            U16_NEXT(text.data(), offset, length, c);
            codePoints.push_back(static_cast<uint32_t>(c));
        }
        if (codePoints.size() < 2) continue;
        auto [entry, added] = groupOfCodePoint.try_emplace(codePoints[0], static_cast<uint32_t>(groups.size()));
        if (added) {
            groups.emplace_back();
            appendElements(codePoints.data(), 1, groups.back().defaults);
        }
        Contraction contraction{{codePoints.begin() + 1, codePoints.end()}, {}};
        appendElements(codePoints.data(), codePoints.size(), contraction.elements);
        groups[entry->second].contractions.push_back(std::move(contraction));
    }
    uset_close(contractions);
    for (auto& group : groups)
        std::stable_sort(group.contractions.begin(), group.contractions.end(), [](const Contraction& a, const Contraction& b) { return a.rest.size() > b.rest.size(); });
}
//---------------------------------------------------------------------------
CollationElementTable::~CollationElementTable()
// Closes the ICU objects
{
    if (iterator) ucol_closeElements(iterator);
    if (collator) ucol_close(collator);
}
//---------------------------------------------------------------------------
void CollationElementTable::appendElements(const uint32_t* codePoints, size_t count, std::vector<uint32_t>& result)
// A count followed by the non-ignorable elements ICU gives for the sequence
{
    size_t countIndex = result.size();
    result.push_back(0);
    if (count == 1 && codePoints[0] == 0) return;
    auto text = toUtf16(codePoints, count);
    UErrorCode status = U_ZERO_ERROR;
    ucol_setText(iterator, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    for (int32_t element; U_SUCCESS(status) && (element = ucol_next(iterator, &status)) != UCOL_NULLORDER;)
        if (element) result.push_back(static_cast<uint32_t>(element));
    result[countIndex] = static_cast<uint32_t>(result.size() - countIndex - 1);
}
//---------------------------------------------------------------------------
const uint32_t* CollationElementTable::buildBlock(uint32_t number)
// One entry per code point, expansions and contraction headers behind them
{
    std::lock_guard lock(buildMutex);
    if (auto* block = blocks[number].load(std::memory_order_relaxed)) return block;
    std::vector<uint32_t> entries(128), elements;
    for (uint32_t index = 0; index < 128; ++index) {
        uint32_t codePoint = number * 128 + index;
        uint32_t reference = static_cast<uint32_t>(entries.size()) << 8 | 0xFF;
        if (auto group = groupOfCodePoint.find(codePoint); group != groupOfCodePoint.end()) {
            entries[index] = reference;
            entries.push_back(contractionFlag | group->second);
            continue;
        }
        elements.clear();
        appendElements(&codePoint, 1, elements);
        if (elements[0] == 0) continue;
        if (elements[0] == 1 && (elements[1] & 0xFF) != 0xFF) {
            entries[index] = elements[1];
            continue;
        }
        entries[index] = reference;
        entries.insert(entries.end(), elements.begin(), elements.end());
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

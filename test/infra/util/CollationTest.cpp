/*
 * Checks how collation names are turned into a packed form, printed again and resolved to a locale
 * and a weight mask. The packed form is one byte of flags and length followed by the locale name
 * and zeros, and the tests read it directly as well as through the library. Names go through
 * parse, which reports acceptance, or through the text overload, which throws. Further tests walk
 * the whole locale list to check its order, its lookup and that printed names read back unchanged.
 */
#include "infra/util/Collation.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace collationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The packed bytes of a name, and whether it was accepted
pair<bool, Collation> parse(string_view name) {
    Collation result;
    // Garbage in all bytes beforehand shows that parsing writes the whole result, both the zeros
    // after an accepted name and the zeros of a rejected one.
    result.fill(0xAA);
    bool accepted = parseCollationName(name.data(), name.size(), result);
    return {accepted, result};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Collation, AcceptedNamesPackAndPrint) {
    struct Case {
        const char* name;
        uint8_t flags;
        const char* locale;
        const char* printed;
    };
    // Suffixes may come in either order and in upper or lower case. CS and AS are the defaults, so
    // they set no flag and are not printed for these locales.
    const Case cases[] = {
        {"de_DE_CI_AI", 3, "de_DE", "de_DE_CI_AI"},
        {"de_de_ai_ci", 3, "de_DE", "de_DE_CI_AI"},
        {"DE_DE_ci_AI", 3, "de_DE", "de_DE_CI_AI"},
        {"de_DE_AI", collation::accentInsensitive, "de_DE", "de_DE_AI"},
        {"de_DE_CI", collation::caseInsensitive, "de_DE", "de_DE_CI"},
        {"en_US_CS", 0, "en_US", "en_US"},
        {"en_us_as_ci", collation::caseInsensitive, "en_US", "en_US_CI"},
        {"en_US_POSIX", 0, "en_US_POSIX", "en_US_POSIX"},
        {"en_us_posix_ci", collation::caseInsensitive, "en_US_POSIX", "en_US_POSIX_CI"},
        {"zh_Hant_TW_AI", collation::accentInsensitive, "zh_Hant_TW", "zh_Hant_TW_AI"},
        {"root", 0, "root", "root"},
        {"af", 0, "af", "af"},
        {"zu_ZA", 0, "zu_ZA", "zu_ZA"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [accepted, packed] = parse(c.name);
        ASSERT_TRUE(accepted);
        size_t length = strlen(c.locale);
        // The low four bits hold the flags and the high four the name length, so a name can have
        // at most 15 bytes. de_DE_CI_AI packs to 3 | (5 << 4), which is 0x53.
        EXPECT_EQ(packed[0], c.flags | (length << 4));
        EXPECT_EQ(string(reinterpret_cast<const char*>(packed.data() + 1), packed[0] >> 4), c.locale);
        // The bytes after the name are zero, so equal collations compare equal
        for (size_t index = 1 + length; index < packed.size(); ++index) EXPECT_EQ(packed[index], 0) << index;
        EXPECT_EQ(collationName(packed), c.printed);
        EXPECT_EQ(parseCollationName(c.name), packed);
    }
}
//---------------------------------------------------------------------------
TEST(Collation, ByteOrderAndRejectedNames) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Locale names ignore case but "binary" does not, and it takes no suffix. A second suffix of
    // the same kind is refused, as in en_US_AI_AS.
    const Case cases[] = {
        {"", true},
        {"binary", true},
        {"binary_CI", false},
        {"Binary", false},
        {"_CI", false},
        {"_CI_AI", false},
        {"en_US_AI_AS", false},
        {"en_US_CI_CS", false},
        {"en_US_XI", false},
        {"xx_YY", false},
        {"abcdefghijklmnop", false},
        {"en_", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [accepted, packed] = parse(c.name);
        EXPECT_EQ(accepted, c.accepted);
        // A rejected name leaves no collation behind
        EXPECT_EQ(packed, Collation{});
        if (c.accepted) {
            EXPECT_EQ(collationName(packed), "");
        }
    }
}
//---------------------------------------------------------------------------
TEST(Collation, RejectedNamesRaiseWhenParsedAsText) {
    // Catches by hand because the SQL state and the text are both checked; ADD_FAILURE covers the
    // path where nothing is thrown.
    try {
        parseCollationName("binary_CI");
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "22023");
        EXPECT_STREQ(error.what(), "unknown collation \"binary_CI\"");
    }
}
//---------------------------------------------------------------------------
TEST(Collation, EveryLocaleIsFoundByItsNameInAnyCase) {
    // Starts below any name, so the strict comparison in the loop proves that the names are in
    // ascending byte order without duplicates.
    string previous;
    for (unsigned index = 0; index < collation::localeCount; ++index) {
        auto& locale = localeAt(index);
        string name(locale.getName());
        SCOPED_TRACE(name);
        EXPECT_LT(previous, name);
        EXPECT_EQ(findLocale(name.size(), name.data()), &locale);
        EXPECT_EQ(locale.getIndex(), index);
        string upper = name;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(findLocale(upper.size(), upper.data()), &locale);
        EXPECT_EQ(locale.backwardsSecondary, name == "fr_CA");
        previous = name;
    }
    // These must miss, not find a neighbour. '@' comes directly before 'A' in ASCII, so it probes
    // the edge of the letter range when case is ignored.
    EXPECT_EQ(findLocale(5, "en_UX"), nullptr);
    EXPECT_EQ(findLocale(0, ""), nullptr);
    EXPECT_EQ(findLocale(2, "e@"), nullptr);
}
//---------------------------------------------------------------------------
TEST(Collation, PrintedNameReadsBackAsTheSameCollation) {
    // Catalogs and plans store collations by name: every locale with every
    // flag must read back unchanged, also those whose names end like a suffix
    for (unsigned index = 0; index < collation::localeCount; ++index) {
        string locale(localeAt(index).getName());
        for (uint8_t flags = 0; flags < 4; ++flags) {
            Collation packed{};
            // Packs by hand instead of parsing, so that the printer gets every combination, even
            // those whose plain name would be read differently.
            packed[0] = static_cast<uint8_t>(flags | (locale.size() << 4));
            memcpy(packed.data() + 1, locale.data(), locale.size());
            string printed = collationName(packed);
            SCOPED_TRACE(locale + " " + to_string(flags) + " " + printed);
            auto [accepted, reread] = parse(printed);
            ASSERT_TRUE(accepted);
            EXPECT_EQ(reread, packed);
        }
    }
    struct Case {
        const char* name;
        const char* printed;
    };
    // fr_CI alone reads as fr with the CI suffix. The locale fr_CI without flags therefore needs
    // its suffixes spelled out, as fr_CI_CS_AS, or it would read back as another collation.
    const Case cases[] = {
        {"fr_CI_CS", "fr_CI_CS_AS"},
        {"fr_CI_CI", "fr_CI_CI"},
        {"fr_CI_CS_AI", "fr_CI_CS_AI"},
        {"en_AI_AS", "en_AI_CS_AS"},
        {"en_AS_AS", "en_AS_CS_AS"},
        {"en_AS_CI_AS", "en_AS_CI_AS"},
        {"fr_CI", "fr_CI"},
        {"en_AI", "en_AI"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collationName(parseCollationName(c.name)), c.printed);
    }
}
//---------------------------------------------------------------------------
TEST(Collation, ResolveGivesLocaleAndMask) {
    struct Case {
        const char* name;
        uint32_t mask;
    };
    // A mask clears the weights that must not count. CI drops the low byte; AI drops the secondary
    // byte and all but the top two bits of the low one, which tell case. With A as 0x2a00059c, AI
    // leaves 0x2a000080, against 0x2a000000 for a. Both together leave just the primary weight.
    const Case cases[] = {
        {"en_US", 0xFFFFFFFFu},
        {"en_US_CI", 0xFFFFFF00u},
        {"en_US_AI", 0xFFFF00C0u},
        {"en_US_CI_AI", 0xFFFF0000u},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collation packed = parseCollationName(c.name);
        for (auto resolved : {resolveCollation(packed), resolveCollationWord(packed)}) {
            EXPECT_EQ(resolved.locale, findLocale(5, "en_US"));
            EXPECT_EQ(resolved.mask, c.mask);
        }
    }
    // A zero-filled collation means byte order: it gives a null locale instead of an error.
    auto none = resolveCollationWord(Collation{});
    EXPECT_EQ(none.locale, nullptr);
    EXPECT_EQ(none.mask, 0u);
}
//---------------------------------------------------------------------------
TEST(Collation, MissingLocaleRaises) {
    // parseCollationName refuses xx_YY, so the packed form is built by hand: length 5 in the high
    // bits, no flags.
    Collation unknown{};
    unknown[0] = 5 << 4;
    memcpy(unknown.data() + 1, "xx_YY", 5);
    for (auto resolve : {&resolveCollation, &resolveCollationWord}) {
        try {
            resolve(unknown);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "XX000");
            EXPECT_STREQ(error.what(), "missing locale");
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

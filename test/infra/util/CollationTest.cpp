#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(Collation, NamesPackAndUnpack) {
    struct Case {
        const char* name;
        uint8_t flagsAndLength;
        const char* locale;
        const char* canonical;
    };
    const Case cases[] = {
        {"", 0, "", ""},
        {"en_US", 5 << 4, "en_US", "en_US"},
        {"de_DE_CI", (5 << 4) | collation::caseInsensitive, "de_DE", "de_DE_CI"},
        {"de_DE_AI", (5 << 4) | collation::accentInsensitive, "de_DE", "de_DE_AI"},
        {"de_DE_CI_AI", (5 << 4) | 3, "de_DE", "de_DE_CI_AI"},
        {"de_DE_AI_CI", (5 << 4) | 3, "de_DE", "de_DE_CI_AI"},
        {"_CI", collation::caseInsensitive, "", "_CI"},
        {"abcdefghijklmno_CI", (15 << 4) | 2, "abcdefghijklmno", "abcdefghijklmno_CI"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collation packed = parseCollationName(c.name);
        EXPECT_EQ(packed[0], c.flagsAndLength);
        EXPECT_EQ(string(reinterpret_cast<const char*>(packed.data() + 1), packed[0] >> 4), c.locale);
        // The bytes after the name stay zero, so equal collations compare equal
        for (size_t index = 1 + (packed[0] >> 4); index < packed.size(); ++index) EXPECT_EQ(packed[index], 0) << index;
        EXPECT_EQ(collationName(packed), c.canonical);
    }
    EXPECT_EQ(parseCollationName(""), Collation{});
}
//---------------------------------------------------------------------------
TEST(Collation, LocaleNamesAboveFifteenBytesAreRefused) {
    try {
        parseCollationName("abcdefghijklmnop");
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "22023");
        EXPECT_STREQ(error.what(), "unknown collation \"abcdefghijklmnop\"");
    }
}
//---------------------------------------------------------------------------

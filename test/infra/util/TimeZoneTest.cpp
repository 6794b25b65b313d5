#include "infra/util/TimeZone.hpp"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(TimeZone, FindIgnoresCaseAndGivesTheCanonicalName) {
    struct Case {
        const char* name;
        const char* canonical;
    };
    const Case cases[] = {
        {"UTC", "UTC"},
        {"utc", "UTC"},
        {"gmt", "GMT"},
        {"Etc/UTC", "Etc/UTC"},
        {"europe/berlin", "Europe/Berlin"},
        {"AMERICA/NEW_YORK", "America/New_York"},
        {"america/argentina/buenos_aires", "America/Argentina/Buenos_Aires"},
        {"Zulu", "Zulu"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto zone = findTimeZone(c.name);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->getName(), c.canonical);
        EXPECT_EQ(findTimeZone(c.canonical), zone);
    }
}
//---------------------------------------------------------------------------
TEST(TimeZone, UnknownNamesAreNotFound) {
    const char* names[] = {"", "Europe", "Europe/", "Europe/Berlin ", " UTC", "Europe/Berlinx", "Mars/Olympus_Mons", "../../etc/passwd", "/etc/localtime", "posix/Europe/Berlin", "localtime"};
    for (auto name : names) EXPECT_EQ(findTimeZone(name), nullptr) << name;
}
//---------------------------------------------------------------------------
TEST(TimeZone, SystemZone) {
    auto zone = systemTimeZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(systemTimeZone(), zone);
    EXPECT_EQ(findTimeZone(zone->getName()), zone);
    // The whole zone name of the link, e.g. America/New_York, not a part of it
    char target[1024];
    auto length = readlink("/etc/localtime", target, sizeof(target) - 1);
    if (length > 0) {
        string link(target, static_cast<size_t>(length));
        auto position = link.rfind("zoneinfo/");
        if (position != string::npos) {
            string name = link.substr(position + 9);
            if (name.starts_with("posix/") || name.starts_with("right/")) name = name.substr(6);
            EXPECT_EQ(zone->getName(), name);
        }
    }
}
//---------------------------------------------------------------------------

#include "infra/util/TimeZone.hpp"
#include "infra/util/AsciiCase.hpp"
#include <cstdlib>
#include <string>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The known zones, sorted by name under ASCII case folding
constexpr TimeZone knownZones[] = {
    TimeZone("Africa/Abidjan"), TimeZone("Africa/Accra"), TimeZone("Africa/Addis_Ababa"), TimeZone("Africa/Algiers"), TimeZone("Africa/Cairo"),
    TimeZone("Africa/Casablanca"), TimeZone("Africa/Dakar"), TimeZone("Africa/Dar_es_Salaam"), TimeZone("Africa/Johannesburg"),
    TimeZone("Africa/Khartoum"), TimeZone("Africa/Kinshasa"), TimeZone("Africa/Lagos"), TimeZone("Africa/Luanda"), TimeZone("Africa/Maputo"),
    TimeZone("Africa/Nairobi"), TimeZone("Africa/Tripoli"), TimeZone("Africa/Tunis"), TimeZone("Africa/Windhoek"), TimeZone("America/Anchorage"),
    TimeZone("America/Argentina/Buenos_Aires"), TimeZone("America/Asuncion"), TimeZone("America/Bogota"), TimeZone("America/Caracas"),
    TimeZone("America/Chicago"), TimeZone("America/Denver"), TimeZone("America/Edmonton"), TimeZone("America/Guatemala"),
    TimeZone("America/Halifax"), TimeZone("America/Havana"), TimeZone("America/Lima"), TimeZone("America/Los_Angeles"), TimeZone("America/Manaus"),
    TimeZone("America/Mexico_City"), TimeZone("America/Montevideo"), TimeZone("America/New_York"), TimeZone("America/Panama"),
    TimeZone("America/Phoenix"), TimeZone("America/Puerto_Rico"), TimeZone("America/Regina"), TimeZone("America/Santiago"),
    TimeZone("America/Santo_Domingo"), TimeZone("America/Sao_Paulo"), TimeZone("America/St_Johns"), TimeZone("America/Toronto"),
    TimeZone("America/Vancouver"), TimeZone("America/Winnipeg"), TimeZone("Asia/Almaty"), TimeZone("Asia/Baghdad"), TimeZone("Asia/Baku"),
    TimeZone("Asia/Bangkok"), TimeZone("Asia/Beirut"), TimeZone("Asia/Colombo"), TimeZone("Asia/Damascus"), TimeZone("Asia/Dhaka"),
    TimeZone("Asia/Dubai"), TimeZone("Asia/Ho_Chi_Minh"), TimeZone("Asia/Hong_Kong"), TimeZone("Asia/Jakarta"), TimeZone("Asia/Jerusalem"),
    TimeZone("Asia/Kabul"), TimeZone("Asia/Karachi"), TimeZone("Asia/Kathmandu"), TimeZone("Asia/Kolkata"), TimeZone("Asia/Kuala_Lumpur"),
    TimeZone("Asia/Manila"), TimeZone("Asia/Qatar"), TimeZone("Asia/Riyadh"), TimeZone("Asia/Seoul"), TimeZone("Asia/Shanghai"),
    TimeZone("Asia/Singapore"), TimeZone("Asia/Taipei"), TimeZone("Asia/Tashkent"), TimeZone("Asia/Tbilisi"), TimeZone("Asia/Tehran"),
    TimeZone("Asia/Tokyo"), TimeZone("Asia/Ulaanbaatar"), TimeZone("Asia/Vladivostok"), TimeZone("Asia/Yangon"), TimeZone("Asia/Yekaterinburg"),
    TimeZone("Asia/Yerevan"), TimeZone("Atlantic/Azores"), TimeZone("Atlantic/Canary"), TimeZone("Atlantic/Cape_Verde"),
    TimeZone("Atlantic/Reykjavik"), TimeZone("Australia/Adelaide"), TimeZone("Australia/Brisbane"), TimeZone("Australia/Darwin"),
    TimeZone("Australia/Hobart"), TimeZone("Australia/Melbourne"), TimeZone("Australia/Perth"), TimeZone("Australia/Sydney"), TimeZone("Etc/GMT"),
    TimeZone("Etc/UTC"), TimeZone("Europe/Amsterdam"), TimeZone("Europe/Athens"), TimeZone("Europe/Belgrade"), TimeZone("Europe/Berlin"),
    TimeZone("Europe/Brussels"), TimeZone("Europe/Bucharest"), TimeZone("Europe/Budapest"), TimeZone("Europe/Copenhagen"), TimeZone("Europe/Dublin"),
    TimeZone("Europe/Helsinki"), TimeZone("Europe/Istanbul"), TimeZone("Europe/Kyiv"), TimeZone("Europe/Lisbon"), TimeZone("Europe/London"),
    TimeZone("Europe/Luxembourg"), TimeZone("Europe/Madrid"), TimeZone("Europe/Minsk"), TimeZone("Europe/Moscow"), TimeZone("Europe/Oslo"),
    TimeZone("Europe/Paris"), TimeZone("Europe/Prague"), TimeZone("Europe/Riga"), TimeZone("Europe/Rome"), TimeZone("Europe/Sofia"),
    TimeZone("Europe/Stockholm"), TimeZone("Europe/Tallinn"), TimeZone("Europe/Vienna"), TimeZone("Europe/Vilnius"), TimeZone("Europe/Warsaw"),
    TimeZone("Europe/Zurich"), TimeZone("GMT"), TimeZone("Pacific/Auckland"), TimeZone("Pacific/Fiji"), TimeZone("Pacific/Guam"),
    TimeZone("Pacific/Honolulu"), TimeZone("Pacific/Port_Moresby"), TimeZone("Pacific/Tongatapu"), TimeZone("Universal"), TimeZone("US/Alaska"),
    TimeZone("US/Central"), TimeZone("US/Eastern"), TimeZone("US/Hawaii"), TimeZone("US/Mountain"), TimeZone("US/Pacific"), TimeZone("UTC"),
    TimeZone("Zulu")
};
//---------------------------------------------------------------------------
/// The name of a zone
constexpr std::string_view nameOf(const TimeZone& zone) { return zone.getName(); }
static_assert(isSortedAsciiFolded(knownZones, nameOf));
//---------------------------------------------------------------------------
const TimeZone* findKnownZone(std::string_view name)
// The zone of the table, or null
{
    return findAsciiFolded(knownZones, name, nameOf);
}
//---------------------------------------------------------------------------
bool isZoneName(std::string_view name)
// Does a text look like a zone name: path components of letters, digits, '_', '-' and '+'?
{
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
    char previous = '/';
    for (char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+';
        if (!plain && !(c == '/' && previous != '/')) return false;
        previous = c;
    }
    return true;
}
//---------------------------------------------------------------------------
std::string linkedZoneName()
// The zone name /etc/localtime links to ("Europe/Berlin" for ../usr/share/zoneinfo/Europe/Berlin); empty when none
{
    char buffer[1024];
    auto length = ::readlink("/etc/localtime", buffer, sizeof(buffer));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer)) return {};
    std::string_view target(buffer, static_cast<std::size_t>(length));
    static constexpr std::string_view marker = "zoneinfo/";
    auto position = target.rfind(marker);
    if (position == std::string_view::npos) return {};
    auto name = target.substr(position + marker.size());
    // The alternative trees of the zone directory hold the same zones
    for (std::string_view tree : {"posix/", "right/"})
        if (name.starts_with(tree)) name.remove_prefix(tree.size());
    if (!isZoneName(name)) return {};
    return std::string(name);
}
//---------------------------------------------------------------------------
/// The system's zone when the table does not know it; lives as long as the process
struct LinkedZone {
    /// The zone name from the link
    std::string name;
    /// The zone
    TimeZone zone;

    /// Constructor
    explicit LinkedZone(std::string linkName) : name(std::move(linkName)), zone(name) {}
};
//---------------------------------------------------------------------------
const TimeZone* determineSystemTimeZone()
// The zone of the link, else of TZ, else UTC
{
    auto linked = linkedZoneName();
    if (!linked.empty()) {
        if (auto zone = findKnownZone(linked)) return zone;
        static const LinkedZone linkedZone(std::move(linked));
        return &linkedZone.zone;
    }
    if (const char* variable = std::getenv("TZ")) {
        std::string_view name(variable);
        if (name.starts_with(':')) name.remove_prefix(1);
        if (auto zone = findKnownZone(name)) return zone;
    }
    return findKnownZone("UTC");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TimeZone* findTimeZone(std::string_view name)
// The zone of the table; the system's zone is known too when the table lacks it
{
    if (auto zone = findKnownZone(name)) return zone;
    auto system = systemTimeZone();
    return equalsAsciiFolded(system->getName(), name) ? system : nullptr;
}
//---------------------------------------------------------------------------
const TimeZone* systemTimeZone()
// Determined once
{
    static const TimeZone* const zone = determineSystemTimeZone();
    return zone;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

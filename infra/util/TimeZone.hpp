#pragma once
//---------------------------------------------------------------------------
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A time zone, known by its IANA name. Zones live as long as the process;
/// callers keep plain pointers to them.
///
/// This is the smallest interface awaiting the compiled-in time-zone tables:
/// a zone carries only its name, and findTimeZone knows a fixed list of
/// common zone names. The tables will fill in the offsets and transitions
/// behind the same interface.
class TimeZone {
    /// The canonical spelling of the name; refers to static text
    std::string_view name;

    public:
    /// Constructor; name must outlive the zone
    explicit constexpr TimeZone(std::string_view name) : name(name) {}
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

    /// The name, as SHOW TimeZone prints it
    constexpr std::string_view getName() const { return name; }
};
//---------------------------------------------------------------------------
/// The compiled-in zone of a name compared without regard to ASCII case, or
/// null. The name never reaches the file system.
const TimeZone* findTimeZone(std::string_view name);
/// The zone of the system, determined once per process: the zone that
/// /etc/localtime links to, else the zone the TZ environment variable names
/// when it is known, else UTC
const TimeZone* systemTimeZone();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Builds the file names of a database's log by appending suffixes to the database path; the
 * numbered log files extend the control file's name.
 */
#include "rts/transaction/LogPosition.hpp"
#include "infra/util/FormatText.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::string logFileName(std::string_view databasePath, uint64_t number)
// The control file's name followed by '.' and 16 hexadecimal digits
{
    std::string name = logControlFileName(databasePath);
    name += '.';
    // Number 26 gives the suffix ".000000000000001A"; the fixed width makes the names of one
    // database sort in numeric order.
    formatUnsigned(name, "X16", 3, number);
    return name;
}
//---------------------------------------------------------------------------
std::string logControlFileName(std::string_view databasePath)
// The database path with ".wal" appended
{
    std::string name(databasePath);
    name += ".wal";
    return name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

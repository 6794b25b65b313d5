#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// A log position is file number << 28 | offset within the file: every file
// number stands for 256 MiB of positions. A file holding one large record
// may be longer; the numbers its length covers beyond the first have no file.

/// The bits of the offset within a file
inline constexpr unsigned logFileShift = 28;
/// The positions of one file number: 256 MiB
inline constexpr uint64_t logFileSpan = uint64_t(1) << logFileShift;
/// The file number of a position
constexpr uint64_t logFileNumber(uint64_t position) { return position >> logFileShift; }
/// The offset of a position within its file
constexpr uint64_t logFileOffset(uint64_t position) { return position & (logFileSpan - 1); }
/// The position of an offset within a file
constexpr uint64_t logPosition(uint64_t fileNumber, uint64_t offset) { return fileNumber << logFileShift | offset; }
/// The file numbers that a file of length bytes covers (at least 1)
constexpr uint64_t logFileNumbersCovered(uint64_t length) { return length <= logFileSpan ? 1 : (length + logFileSpan - 1) / logFileSpan; }
//---------------------------------------------------------------------------
/// The name of log file number of the database at databasePath: the path,
/// ".wal." and the number as 16 upper-case hexadecimal digits
std::string logFileName(std::string_view databasePath, uint64_t number);
/// The name of the log's control file: the database path and ".wal"
std::string logControlFileName(std::string_view databasePath);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

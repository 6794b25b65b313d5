#pragma once
//---------------------------------------------------------------------------
#include "rts/transaction/LogRecordHeader.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FileViewMapping;
//---------------------------------------------------------------------------
/// One record read back from the log files, used in place
struct LogRecordView {
    /// The header
    LogRecordHeader header;
    /// The record's first byte, in a mapping the reader keeps
    const char* record;
    /// The record's file number
    uint64_t fileNumber;
    /// The record's offset in its file
    uint64_t offset;

    /// The payload's first byte
    const char* payload() const { return record + header.payloadOffset(); }
    /// The payload's length
    uint64_t payloadLength() const { return header.payloadLength(); }
    /// The LSN of the undone record of a compensation record, else noLsn
    uint64_t compensatedLsn() const { return header.isCompensation() ? LogRecordHeader::loadCompensatedLsn(record) : noLsn; }
};
//---------------------------------------------------------------------------
/// Reads the records of the log files of a database in log order, from a
/// position (a record boundary, such as an end position of the log) to the
/// log's end position. Files are mapped read-only and stay mapped while the
/// reader lives, so records are used in place. A file ends at its length,
/// except the end position's file, which ends at the end position; after a
/// file longer than 256 MiB (one large record) the numbers it covers are
/// skipped.
class LogReader {
    /// The database path the files are named after
    std::string databasePath;
    /// The end position
    uint64_t end;
    /// The file of the next record
    uint64_t fileNumber;
    /// The offset of the next record in its file
    uint64_t offset;
    /// The mapped files, kept until destruction
    std::vector<std::shared_ptr<FileViewMapping>> mappings;
    /// Is the file of fileNumber mapped?
    bool fileMapped = false;
    /// The current file's bytes (null for an empty file)
    const char* fileData = nullptr;
    /// The current file's length
    uint64_t fileLength = 0;
    /// Where the records of the current file end
    uint64_t fileLimit = 0;

    /// Maps the file of fileNumber
    void mapFile();
    /// Raises the failure for a damaged record at the current place
    [[noreturn]] void raiseDamaged() const;

    public:
    /// Constructor; reads from position from up to position end
    LogReader(std::string databasePath, uint64_t from, uint64_t end);
    /// Destructor; unmaps the files
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    /// Reads the next record; false at the end. Raises RuntimeException with
    /// SQLSTATE 58030 when a file cannot be mapped or is shorter than the
    /// log, and XX000 for a header that does not fit its file.
    bool next(LogRecordView& record);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

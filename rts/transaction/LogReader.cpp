/*
 * Walks the log files from a start position to the end position and hands out the records in
 * place, without copying their payloads. A position is split into file number and offset, and
 * next() moves both forward, mapping a file when it first needs it. Records are checked against
 * the bounds of their file before they are handed out, so a damaged header raises an error instead
 * of leading the walk astray.
 */
#include "rts/transaction/LogReader.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogPosition.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char logReaderSource[] = "rts/transaction/LogReader";
//---------------------------------------------------------------------------
LogReader::LogReader(std::string databasePath, uint64_t from, uint64_t end)
    : databasePath(std::move(databasePath)), end(end), fileNumber(logFileNumber(from)), offset(logFileOffset(from))
// Constructor
{
}
//---------------------------------------------------------------------------
LogReader::~LogReader()
// Destructor
{
}
//---------------------------------------------------------------------------
void LogReader::mapFile()
// Map the whole file; the end position's file ends at the end position
{
    auto name = logFileName(databasePath, fileNumber);
    FileView view;
    if (!view.open(name, false)) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(logReaderSource, "unable to read log file {0}"), name));
    auto mapping = view.mapping();
    view.close();
    fileData = mapping->getAddress();
    fileLength = mapping->getLength();
    fileLimit = fileNumber == logFileNumber(end) ? logFileOffset(end) : fileLength;
    mappings.push_back(std::move(mapping));
    fileMapped = true;
    // Can be true for the end position's file only, as elsewhere the limit is the length itself.
    if (fileLimit > fileLength) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(logReaderSource, "log file {0} is shorter than the log"), name));
}
//---------------------------------------------------------------------------
void LogReader::raiseDamaged() const
// Name file and offset
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(logReaderSource, "damaged log record in {0} at offset {1}"), logFileName(databasePath, fileNumber), offset));
}
//---------------------------------------------------------------------------
bool LogReader::next(LogRecordView& record)
// Step to the next file when the current one is done
{
    while (true) {
        // Tested before mapping, so an end at offset 0 of a file does not open that file. The
        // number can also pass the end's, because the step below skips covered numbers.
        if (fileNumber > logFileNumber(end) || (fileNumber == logFileNumber(end) && offset >= logFileOffset(end))) return false;
        if (!fileMapped) mapFile();
        if (offset >= fileLimit) {
            // An empty file counts as one number, so the walk still advances; a 600 MiB file 5
            // covers three numbers and leads to file 8.
            fileNumber += logFileNumbersCovered(fileLength);
            offset = 0;
            fileMapped = false;
            continue;
        }
        // Loading the header from fewer than 32 remaining bytes would read past the limit.
        if (fileLimit - offset < LogRecordHeader::size) raiseDamaged();
        auto header = LogRecordHeader::load(fileData + offset);
        // The minimum length depends on the format: 36 bytes would do for a normal record but not
        // for a compensation record, which needs 40. It keeps payloadLength() from wrapping and
        // ensures that offset advances. Comparing with the remaining bytes avoids an overflow of
        // offset + length.
        if ((header.format != LogRecordHeader::normalFormat && header.format != LogRecordHeader::compensationFormat) || header.length < header.payloadOffset() || header.length > fileLimit - offset) raiseDamaged();
        record = {header, fileData + offset, fileNumber, offset};
        offset += header.length;
        return true;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/SimpleFile.hpp"
#include <cstdint>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Places the log's bytes in its files. A chunk (what one thread buffer had
/// published when a flush cycle took its snapshot) never spans two files:
/// when it does not fit into the rest of the current file, the file ends
/// where it is and the chunk starts the next one. Small chunks are combined
/// into writes of up to 1 MiB; larger ones are written without copying. A
/// large record that does not fit starts a file of its own, which may be
/// longer than 256 MiB; the file numbers it covers beyond the first get no
/// file. Every failure raises RuntimeException (SQLSTATE 58030).
///
/// The next file can be made ahead (prepareNextFile): a spare file with its
/// space reserved, taken over when the log moves on, so that a full file
/// system is noticed while the current file still has room, not when a
/// chunk has nowhere to go.
class LogFileAppender {
    public:
    /// The size of the combine buffer
    static constexpr uint64_t combineCapacity = 1048576;

    private:
    /// The database path the log files are named after
    std::string databasePath;
    /// The current log file
    std::unique_ptr<SimpleFile> file;
    /// Its number
    uint64_t fileNumber = 0;
    /// The next file, made ahead with 256 MiB reserved; null when none
    std::unique_ptr<SimpleFile> spare;
    /// While a file exists at this path, no log file can be made, as on a
    /// full file system (for tests); empty for none
    std::string spaceFaultPath;
    /// The offset in the file where the combined bytes belong
    uint64_t offset = 0;
    /// Small chunks waiting to be written at offset; zero-filled at construction
    std::unique_ptr<char[]> combine;
    /// The bytes in the combine buffer
    uint64_t combined = 0;

    /// Raises the failure of an operation on the current file
    [[noreturn]] void fail(const char* message) const;
    /// Writes length bytes at an offset of the current file
    void write(const char* data, uint64_t length, uint64_t at);
    /// Ends the current file and creates file number, reserving bytes (or
    /// takes the spare); on failure the current file stays
    void switchTo(uint64_t number, uint64_t reserve);
    /// Creates log file number with bytes reserved; a failure leaves no file
    bool createFile(SimpleFile& target, uint64_t number, uint64_t reserve) const;
    /// Closes and removes the spare
    void dropSpare();

    public:
    /// Constructor
    explicit LogFileAppender(std::string databasePath);
    /// The test setting's path at which a file stands for a full file system
    void setSpaceFaultPath(std::string path) { spaceFaultPath = std::move(path); }
    /// Destructor
    ~LogFileAppender();
    LogFileAppender(const LogFileAppender&) = delete;
    LogFileAppender& operator=(const LogFileAppender&) = delete;

    /// Creates file number anew with 256 MiB reserved and appends at its
    /// start; false on failure
    bool startFile(uint64_t number);
    /// Appends to the existing file of position at its offset; false on failure
    bool openAt(uint64_t position);
    /// Ends the current file where it is (its bytes are durable) and
    /// creates the next one with 256 MiB reserved
    void startNextFile();
    /// Places one chunk of fewer than 256 MiB
    void appendChunk(const char* data, uint64_t length);
    /// Writes the combined chunks
    void writeCombined();
    /// Writes a large record at once and makes it durable; the combined
    /// chunks go first
    void appendLarge(const char* data, uint64_t length);
    /// Makes the written bytes durable
    void sync();
    /// Closes the current file and drops the spare
    void close();
    /// Makes the next file ahead unless it exists; false when it cannot be
    /// made
    bool prepareNextFile();
    /// The bytes that can still be placed without making a file: the rest
    /// of the current file and the spare
    uint64_t reservedRoom() const;

    /// The log position behind the last placed byte
    uint64_t position() const;
    /// The current file number
    uint64_t currentFile() const { return fileNumber; }

    /// Makes the log file at path exactly length bytes long, durably: cuts
    /// what lies beyond (a torn tail) and creates a missing file when length
    /// is 0. False when the file is shorter or cannot be changed.
    static bool cutFile(const std::string& path, uint64_t length);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Saves the sample of a table to a file whose path derives from the database's path, and loads it
 * again. writeSample and readSample walk the same sequence of sections between two equal magic
 * words, so a change to one needs the matching change in the other. Some section lengths are
 * stored and others follow from the column and row counts, which means that the sections can only
 * be parsed in order. A write fills a temporary file first and renames it at the end, so a failed
 * write leaves the previous file in place.
 */
#include "rts/storage/SampleFile.hpp"
#include "infra/osdep/File.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <bit>
#include <functional>
#include <thread>
#include <fcntl.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The file holds the integers in the machine's order, which is little-endian
static_assert(std::endian::native == std::endian::little);
// Both structures go to the file as raw memory, so their sizes are part of the format: a different
// size would shift every section behind them.
static_assert(sizeof(ColumnStatistics) == 32);
static_assert(sizeof(TableSample::Sketch) == 64);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The most bytes read into a vector before it grows again, so that a
/// damaged count cannot allocate much more than the file holds
constexpr uint64_t readChunkBytes = 1 << 16;
//---------------------------------------------------------------------------
void writeBytes(OutputStream& out, const void* data, uint64_t length)
// Raw bytes
{
    out.write(static_cast<const char*>(data), length);
}
//---------------------------------------------------------------------------
void writeWord(OutputStream& out, uint64_t value)
// A u64
{
    writeBytes(out, &value, sizeof(value));
}
//---------------------------------------------------------------------------
bool readBytes(InputStream& in, void* data, uint64_t length)
// Exactly length bytes, or false
{
    return in.read(static_cast<char*>(data), length).good();
}
//---------------------------------------------------------------------------
bool readWord(InputStream& in, uint64_t& value)
// A u64
{
    return readBytes(in, &value, sizeof(value));
}
//---------------------------------------------------------------------------
template <typename T>
bool readVector(InputStream& in, std::vector<T>& values, uint64_t count)
// count elements, growing the vector only as the file delivers them
{
    values.clear();
    // Elements per step: 32768 for u16 values, 2048 for the 32-byte column statistics. The lower
    // limit of 1 keeps the loop advancing for an element larger than a chunk.
    constexpr uint64_t chunk = std::max<uint64_t>(readChunkBytes / sizeof(T), 1);
    while (values.size() < count) {
        uint64_t start = values.size(), length = std::min(count - start, chunk);
        values.resize(start + length);
        // A count far beyond the file's end fails here, with at most one chunk allocated in vain.
        // The vector then keeps its grown size, so its content is of no use after false.
        if (!readBytes(in, values.data() + start, length * sizeof(T))) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
void writeSample(OutputStream& out, const TableSample& sample)
// The layout of the file; a dictionary that does not cover every column and row is written with zeros
{
    // The row count is not written as a word of its own; readSample asks rowCount() for it once
    // the buffer is loaded.
    uint64_t columns = sample.columnStatistics.size(), rows = sample.rowCount();
    const SampleDictionary& dictionary = sample.dictionary;
    writeWord(out, SampleFile::magic);
    writeWord(out, sample.cardinality);
    writeWord(out, columns);
    writeBytes(out, sample.columnStatistics.data(), columns * sizeof(ColumnStatistics));
    writeWord(out, sample.buffer.size());
    writeBytes(out, sample.buffer.data(), sample.buffer.size());

    // Starting from zeros gives the section exactly one entry per column, however many the
    // dictionary has.
    std::vector<uint16_t> distinctCounts(columns, 0);
    std::copy_n(dictionary.distinctCounts.begin(), std::min<uint64_t>(columns, dictionary.distinctCounts.size()), distinctCounts.begin());
    writeBytes(out, distinctCounts.data(), columns * sizeof(uint16_t));

    // Rounded up to whole words: 64 rows take one word, 65 take two, and no rows take none.
    uint64_t wordCount = (rows + 63) / 64;
    std::vector<uint64_t> words(wordCount);
    for (uint64_t column = 0; column < columns; ++column) {
        // The vector is reused for each column, so the bits of the previous one must go first.
        std::fill(words.begin(), words.end(), 0);
        if (column < dictionary.singletons.size()) {
            const DynamicBitSet& set = dictionary.singletons[column];
            std::copy_n(set.data(), std::min<uint64_t>(wordCount, set.wordCount()), words.begin());
        }
        writeBytes(out, words.data(), wordCount * sizeof(uint64_t));
    }

    std::vector<uint16_t> ids(rows * columns, 0);
    // Ids laid out for another number of rows would end up at the wrong rows and columns, so they
    // are left out as a whole and the zeros stay.
    if (dictionary.rowsPerColumn == rows) std::copy_n(dictionary.valueIds.begin(), std::min<uint64_t>(ids.size(), dictionary.valueIds.size()), ids.begin());
    writeBytes(out, ids.data(), ids.size() * sizeof(uint16_t));

    writeWord(out, sample.sketches.size());
    writeBytes(out, sample.sketches.data(), sample.sketches.size() * sizeof(TableSample::Sketch));
    writeWord(out, SampleFile::magic);
}
//---------------------------------------------------------------------------
bool readSample(InputStream& in, TableSample& sample)
// The layout of the file; false at the first short read, wrong magic or inconsistency
{
    uint64_t word, columns;
    if (!readWord(in, word) || (word != SampleFile::magic)) return false;
    if (!readWord(in, sample.cardinality) || !readWord(in, columns)) return false;
    if (!readVector(in, sample.columnStatistics, columns)) return false;
    if (!readWord(in, word) || !readVector(in, sample.buffer, word)) return false;

    // A buffer holds at least its header and never more rows than a reservoir
    uint32_t rows = sample.rowCount();
    // An empty buffer passes, as a sample without rows. For others the limit of 1024 rows also
    // makes the cast to 16 bits below lossless and bounds the sizes computed from rows.
    if (!sample.buffer.empty() && ((sample.buffer.size() < TableSample::headerSize) || (rows > 1024))) return false;

    SampleDictionary& dictionary = sample.dictionary;
    dictionary.rowsPerColumn = static_cast<uint16_t>(rows);
    if (!readVector(in, dictionary.distinctCounts, columns)) return false;
    dictionary.singletons.clear();
    std::vector<uint64_t> words;
    for (uint64_t column = 0; column < columns; ++column) {
        if (!readVector(in, words, (uint64_t(rows) + 63) / 64)) return false;
        DynamicBitSet& set = dictionary.singletons.emplace_back(rows);
        for (uint32_t index = 0; index < words.size(); ++index)
            for (uint64_t bits = words[index]; bits; bits &= bits - 1) {
                // The loop visits only the set bits, as each step clears the lowest one: bit 3 of
                // word 1 is row 67.
                uint32_t row = index * 64 + std::countr_zero(bits);
                // The last word can have room beyond the last row. With 70 rows, bits 6 to 63 of
                // the second word must be clear, and a set one marks the file as damaged before it
                // reaches the set.
                if (row >= rows) return false;
                set.insert(row);
            }
    }
    if (!readVector(in, dictionary.valueIds, uint64_t(rows) * columns)) return false;
    if (!readWord(in, word) || !readVector(in, sample.sketches, word)) return false;
    // The closing magic must follow the sketches directly, which exposes a truncated file or
    // counts that do not fit the content.
    return readWord(in, word) && (word == SampleFile::magic);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string SampleFile::path(const std::string& databasePath, uint64_t tableObjectId)
// P.<kind>_<index>.sample
{
    return DatabaseFile::tableFilePath(databasePath, tableObjectId, ".sample");
}
//---------------------------------------------------------------------------
std::string SampleFile::path(const Database& database, uint64_t tableObjectId)
// With the database's path
{
    return path(database.getPath(), tableObjectId);
}
//---------------------------------------------------------------------------
bool SampleFile::write(const std::string& databasePath, uint64_t tableObjectId, const TableSample& sample)
// Through a temporary file per writing thread, renamed over the file
{
    // Without a path there is no file to keep, which counts as success here, whereas read returns
    // false because it has nothing to deliver.
    if (databasePath.empty()) return true;
    std::string target = path(databasePath, tableObjectId);
    // The hash of the thread's id gives threads that write the same table at once different
    // temporary names.
    std::string temporary = target + "." + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    // A file left behind by an interrupted write would make the exclusive open below fail.
    removeFile(temporary);
    // The sample holds rows of the table: only the owner may read it, as
    // the table's other files
    if (!InMemoryFileRegistry::lookup(temporary, true)) {
        auto& calls = FileSystemCalls::current();
        // Creates the file empty, only to fix its permissions before any row is in it; opening an
        // existing file later does not change them.
        int descriptor = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) return false;
        calls.close(descriptor);
    }
    bool written;
    {
        OutputFile out(temporary);
        writeSample(out, sample);
        // Flushed before the state is read, so that an error in writing out buffered bytes is
        // noticed too. The enclosing block ends the stream's life before the file is renamed or
        // removed.
        out.flush();
        written = out.good();
    }
    if (!written) {
        removeFile(temporary);
        return false;
    }
    // Only a completely written file gets the target's name. If the rename fails, the temporary
    // one is removed and the caller learns of it by false.
    if (renameFile(temporary, target)) return true;
    removeFile(temporary);
    return false;
}
//---------------------------------------------------------------------------
bool SampleFile::write(const Database& database, uint64_t tableObjectId, const TableSample& sample)
// With the database's path
{
    return write(database.getPath(), tableObjectId, sample);
}
//---------------------------------------------------------------------------
bool SampleFile::read(const std::string& databasePath, uint64_t tableObjectId, TableSample& sample)
// Opens the file and parses it
{
    if (databasePath.empty()) return false;
    InputFile in(path(databasePath, tableObjectId));
    // Parsing fills the caller's sample in place, so after false it can hold a mixture of old and
    // new parts and must not be used.
    return in.isOpen() && readSample(in, sample);
}
//---------------------------------------------------------------------------
bool SampleFile::read(const Database& database, uint64_t tableObjectId, TableSample& sample)
// With the database's path
{
    return read(database.getPath(), tableObjectId, sample);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

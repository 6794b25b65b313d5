#include "rts/operator/CSVScanOperator.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/operator/OperatorDescriptor.hpp"
#include "rts/operator/ServerFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char csvScanOperatorSource[] = "rts/operator/CSVScanOperator";
/// The text morsel size of new jobs
std::atomic<uint32_t> csvTextMorselBytes{2097152};
//---------------------------------------------------------------------------
/// Is c a line feed or a carriage return?
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
//---------------------------------------------------------------------------
/// Does a line start at s with the end-of-data marker \. alone on it
/// (as psql ends the data it sends, in both formats)? A line \. inside
/// quotes of the csv format is data: only a row's start is asked.
bool csvIsEndMarker(const char* s, const char* end) { return end - s >= 2 && s[0] == '\\' && s[1] == '.' && (s + 2 == end || isLineBreak(s[2])); }
//---------------------------------------------------------------------------
/// The end of the line break at e: CR LF and LF CR count as one
const char* csvLineEnd(const char* e, const char* end) { return (e + 1 < end && e[1] != e[0] && isLineBreak(e[1])) ? e + 2 : e + 1; }
//---------------------------------------------------------------------------
/// The first member of set in [from, end), or null; *high = 1 when the bytes
/// passed may hold a byte of 0x80 or above. The block search treats a zero
/// byte as the end of its block, so blocks it flags are searched again
/// byte by byte.
const char* csvFind(const CharacterSet& set, const char* from, const char* end, uint8_t* high)
// Block search first, the exact search only where the block search is unsure
{
    const char* result = set.findFirstNoting(from, end, high);
    if (!*high) return result;
    for (const char* position = from; position != end; ++position)
        if (set.contains(*position)) return position;
    return nullptr;
}
//---------------------------------------------------------------------------
/// A parse error (22P02) with the byte offset of position
[[noreturn]] void csvParseError(const char* message, const char* position, const char* begin)
// The offset counts from the start of the input
{
    throw RuntimeException(sqlstate::InvalidTextRepresentation, formatText(message, static_cast<uint64_t>(position - begin)));
}
//---------------------------------------------------------------------------
constexpr const char* overlongColumn = sourceMessage(csvScanOperatorSource, "overlong column at offset {0}: {1} bytes exceed the limit of {2} bytes");
constexpr const char* tooManyColumns = sourceMessage(csvScanOperatorSource, "too many columns in input file at offset {0}");
constexpr const char* tooFewColumns = sourceMessage(csvScanOperatorSource, "too few columns in input file at offset {0}");
constexpr const char* unterminatedQuote = sourceMessage(csvScanOperatorSource, "unterminated quote offset {0}");
constexpr const char* trailingEscape = sourceMessage(csvScanOperatorSource, "trailing escape offset {0}");
constexpr const char* quoteAfterClose = sourceMessage(csvScanOperatorSource, "closing quote already consumed and no new delimiter / line at offset {0}");
constexpr const char* invalidEscape = sourceMessage(csvScanOperatorSource, "invalid escape sequence at offset {0}");
constexpr const char* truncatedFile = sourceMessage(csvScanOperatorSource, "file {0} was truncated while it was read");
//---------------------------------------------------------------------------
/// A field longer than a value may be (54000), with the byte offset of position
[[noreturn]] void csvOverlongField(uint64_t length, const char* position, const char* begin)
// The offset counts from the start of the input
{
    throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(overlongColumn, static_cast<uint64_t>(position - begin), length, RuntimeString::maxLength));
}
//---------------------------------------------------------------------------
/// Scans a quoted csv field from q, the byte after its opening quote, and
/// returns its closing quote; appends the unescaped content to out when given
const char* csvScanQuoted(const CSVScanOperator& op, const char* q, const char* end, const char* begin, std::vector<char>* out)
// Escape pairs are reduced to the escaped byte
{
    while (true) {
        uint8_t high;
        const char* t = csvFind(op.quoteSpecials, q, end, &high);
        if (!t) csvParseError(unterminatedQuote, q, begin);
        if (out) out->insert(out->end(), q, t);
        if (*t == op.escape && op.escape == op.quote) {
            if (t + 1 < end && t[1] == op.quote) {
                if (out) out->push_back(op.quote);
                q = t + 2;
                continue;
            }
            return t;
        }
        if (*t == op.escape) {
            if (t + 1 == end) csvParseError(trailingEscape, q, begin);
            if (out) out->push_back(t[1]);
            q = t + 2;
            continue;
        }
        if (t + 1 < end && t[1] == op.quote) csvParseError(quoteAfterClose, q, begin);
        return t;
    }
}
//---------------------------------------------------------------------------
/// Skips the header line that starts at position; returns the start of the next line
const char* csvSkipHeader(const CSVScanOperator& op, const char* position, const char* end, const char* begin)
// The csv quoting rules; nothing is stored
{
    while (true) {
        uint8_t high;
        const char* e = csvFind(op.fieldSpecials, position, end, &high);
        if (!e) return end;
        if (*e == op.delimiter) {
            position = e + 1;
            continue;
        }
        if (isLineBreak(*e)) return csvLineEnd(e, end);
        const char* after = csvScanQuoted(op, e + 1, end, begin, nullptr) + 1;
        const char* u = csvFind(op.fieldSpecials, after, end, &high);
        if (!u) return end;
        if (*u == op.delimiter) {
            position = u + 1;
            continue;
        }
        if (isLineBreak(*u)) return csvLineEnd(u, end);
        csvParseError(quoteAfterClose, after, begin);
    }
}
//---------------------------------------------------------------------------
/// The first line feed or carriage return in [from, limit), or null; looks
/// through windows so that a search for a rare byte stops at the other one
const char* csvFindLineBreak(const char* from, const char* limit)
// memchr per window for both bytes
{
    constexpr size_t window = 4096;
    while (from < limit) {
        auto length = std::min(window, static_cast<size_t>(limit - from));
        auto* lf = static_cast<const char*>(memchr(from, '\n', length));
        if (auto* cr = static_cast<const char*>(memchr(from, '\r', lf ? static_cast<size_t>(lf - from) : length))) return cr;
        if (lf) return lf;
        from += length;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// Does the byte at position belong to an escape sequence of the text format:
/// does an odd run of escape bytes end right before it? Every escape sequence
/// starts with the escape and never takes an escape as its third or later
/// byte, so the run's parity alone decides.
bool textIsEscaped(const char* position, const char* begin, char escape)
// Counts the run backwards, at most to the input's start
{
    if (!escape) return false;
    const char* run = position;
    while (run > begin && run[-1] == escape) --run;
    return (position - run) & 1;
}
//---------------------------------------------------------------------------
/// A row start behind from: behind the first line break in [from, limit)
/// that no escape takes as data, and behind every line-break byte that
/// follows it directly (a row starts there, whichever way the bytes before
/// pair into CR LF and LF CR); null when [from, limit) holds no such break.
/// Monotonic in from, so that two morsels that meet at a border agree on it.
const char* textRowStartBehind(const char* from, const char* limit, const char* begin, const char* end, char escape)
// Escaped line breaks are skipped
{
    for (const char* p = from;; ++p) {
        p = csvFindLineBreak(p, limit);
        if (!p) return nullptr;
        if (textIsEscaped(p, begin, escape)) continue;
        while (p < end && isLineBreak(*p)) ++p;
        return p;
    }
}
//---------------------------------------------------------------------------
/// Skips the header line of the text format that starts at position: up to
/// the first line break that no escape takes as data, as its rows end
const char* textSkipHeader(const char* position, const char* end, const char* begin, char escape)
// The row rule of the morsel borders, without their run of line breaks
{
    for (const char* p = position;; ++p) {
        p = csvFindLineBreak(p, end);
        if (!p) return end;
        if (!textIsEscaped(p, begin, escape)) return csvLineEnd(p, end);
    }
}
//---------------------------------------------------------------------------
/// The first end-of-data marker in [from, to) that starts a row: "\." followed by
/// a line break or the input's end, at the start of the input (unless that
/// is a header line) or behind a line break that no escape takes as data
const char* textFindEndMarker(const char* from, const char* to, const char* begin, const char* end, bool header)
// A memchr for the backslash, then the context of each
{
    for (const char* p = from; p < to; ++p) {
        p = static_cast<const char*>(memchr(p, '\\', static_cast<size_t>(to - p)));
        if (!p) return nullptr;
        if (!csvIsEndMarker(p, end)) continue;
        if (p == begin ? !header : (isLineBreak(p[-1]) && !textIsEscaped(p - 1, begin, '\\'))) return p;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// Maps the named input read-only: a file of the in-memory registry, or a
/// server file opened under the rules of ServerFile (42501 when refused)
bool csvOpenFile(FileView& file, const std::string& fileName)
// A registry file involves no file system
{
    if (InMemoryFileRegistry::lookup(fileName, false)) {
        ServerFile::checkOutsideDatabase(fileName, -1, ServerFile::currentDatabasePath());
        return file.open(fileName, false);
    }
    int descriptor = ServerFile::openForReading(fileName);
    return descriptor >= 0 && file.adopt(descriptor, fileName);
}
//---------------------------------------------------------------------------
/// The value of a hexadecimal digit, or -1
int csvHexDigit(char c)
// Both letter cases
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
//---------------------------------------------------------------------------
/// The row parser of one call: fields, storage of values and the row end
class CSVRowParser {
    /// The reader
    CSVScanOperator::Reader& reader;
    /// The operator
    const CSVScanOperator& op;
    /// The number of columns
    const uint32_t n;
    /// The start of the row
    const char* rowStart = nullptr;
    /// The number of fields stored
    uint32_t i = 0;

    public:
    /// Constructor
    explicit CSVRowParser(CSVScanOperator::Reader& reader) : reader(reader), op(*reader.op), n(reader.op->columnCount()) {}

    /// Stores the plain field [a, b) in the next column; tooManyAt is the offset of a surplus field
    void storePlain(const char* a, const char* b, uint8_t high, const char* tooManyAt);
    /// Stores the quoted or escaped field that starts at offset off of text
    void storeQuoted(uint64_t off, const char* overlongAt);
    /// Stores the plain fields from s on: returns the first byte that is
    /// neither delimiter nor line break (a quote or an escape) with s at the
    /// field's start, or null when the row ended at rowEnd. A surplus field
    /// ending at a delimiter is reported at the delimiter when
    /// delimiterOffset is set, else at its start.
    const char* plainFields(const char*& s, const char*& rowEnd, bool delimiterOffset);
    /// Stores NULL in the next column
    void storeNull() { reader.nulls[i++] = 1; }
    /// Finishes the row that ends at rowEnd: true = a row, false = an empty line to skip
    bool finishRow(const char* rowEnd);
    /// Starts a row at pos
    void startRow() {
        reader.text.clear();
        reader.quotedFields.clear();
        rowStart = reader.pos;
        i = 0;
    }
    /// The start of the row
    const char* getRowStart() const { return rowStart; }
    /// The number of fields stored
    uint32_t getFieldCount() const { return i; }
    /// The number of columns
    uint32_t getColumnCount() const { return n; }
};
//---------------------------------------------------------------------------
void CSVRowParser::storePlain(const char* a, const char* b, uint8_t high, const char* tooManyAt)
// NULL when the column is nullable and the bytes are the null string
{
    if (i == n) csvParseError(tooManyColumns, tooManyAt, reader.begin);
    auto length = static_cast<uint64_t>(b - a);
    if (length > RuntimeString::maxLength) csvOverlongField(length, tooManyAt, reader.begin);
    if (op.nullable[i] && length == op.nullString.size() && !memcmp(a, op.nullString.data(), length)) {
        reader.nulls[i++] = 1;
        return;
    }
    if (high) checkUtf8(a, b);
    reader.nulls[i] = 0;
    reader.values[i++] = RuntimeString::create(a, static_cast<uint32_t>(length), RuntimeString::Borrowed);
}
//---------------------------------------------------------------------------
const char* CSVRowParser::plainFields(const char*& s, const char*& rowEnd, bool delimiterOffset)
// An empty field after the last column (a trailing delimiter) is ignored
{
    const char* end = reader.end;
    while (true) {
        uint8_t high;
        const char* e = csvFind(op.fieldSpecials, s, end, &high);
        if (!e) {
            if (s < end || i < n) storePlain(s, end, high, s);
            rowEnd = end;
            return nullptr;
        }
        if (*e == op.delimiter) {
            storePlain(s, e, high, delimiterOffset ? e : s);
            s = e + 1;
            continue;
        }
        if (isLineBreak(*e)) {
            if (e != s || i < n) storePlain(s, e, high, s);
            rowEnd = csvLineEnd(e, end);
            return nullptr;
        }
        return e;
    }
}
//---------------------------------------------------------------------------
void CSVRowParser::storeQuoted(uint64_t off, const char* overlongAt)
// The value is made at the row's end, since text may move while it grows
{
    uint64_t length = reader.text.size() - off;
    if (length > RuntimeString::maxLength) csvOverlongField(length, overlongAt, reader.begin);
    reader.nulls[i] = 0;
    reader.quotedFields.push_back({length, off, i});
    ++i;
}
//---------------------------------------------------------------------------
bool CSVRowParser::finishRow(const char* rowEnd)
// Too few fields fail, except for an empty line in an input of several columns
{
    reader.pos = rowEnd;
    if (i >= n) {
        for (auto& field : reader.quotedFields) {
            const char* data = reader.text.data() + field.offset;
            checkUtf8(data, data + field.length);
            reader.values[field.column] = RuntimeString::create(data, static_cast<uint32_t>(field.length), RuntimeString::Borrowed);
        }
        return true;
    }
    if (i == 1 && n >= 2 && isLineBreak(*rowStart)) return false;
    csvParseError(tooFewColumns, rowEnd, reader.begin);
}
//---------------------------------------------------------------------------
/// Does the line of [from, to) end in a lone line feed? Decides which line
/// break counts as a line inside the quotes of later rows, as PostgreSQL's
/// COPY counts them
bool endsInLineFeed(const char* from, const char* to)
// A carriage return before it makes the break CR LF
{
    return to > from && to[-1] == '\n' && (to - 1 == from || to[-2] != '\r');
}
//---------------------------------------------------------------------------
/// Describes the row a COPY reads for the context of an error
std::string describeCopyRow(const void* reader)
// The reader of the running morsel
{
    return static_cast<const CSVScanOperator::Reader*>(reader)->errorContext();
}
//---------------------------------------------------------------------------
/// Starts a row at the reader's position: counts the line of the row
/// before, and names the row in the context of errors of a COPY
void startCopyRow(CSVScanOperator::Reader& reader)
// No column is converted yet
{
    if (reader.rowStart && reader.op->csvFormat) ++reader.linesBefore;
    reader.rowStart = reader.pos;
    reader.column = CSVScanOperator::Reader::noColumn;
    if (!reader.op->copyTarget.empty()) currentErrorContextSource = {&describeCopyRow, &reader};
}
//---------------------------------------------------------------------------
/// The end of the reader's rows: errors no longer name a row of it
bool endRows(CSVScanOperator::Reader& reader)
// Only the reader's own source is cleared
{
    if (currentErrorContextSource.object == &reader) currentErrorContextSource = {};
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CSVScanOperator::CSVScanOperator(std::string fileName, std::string nullString, std::vector<bool> nullable, char delimiter, char quote, char escape, bool csvFormat, bool header, DataSource* dataSource)
    : fileName(std::move(fileName)), nullString(std::move(nullString)), delimiter(delimiter), quote(quote), escape(escape), header(header), csvFormat(csvFormat), nullable(std::move(nullable)),
      dataSource(dataSource), fieldSpecials(delimiter, csvFormat ? quote : escape, '\n', '\r'), quoteSpecials(csvFormat ? quote : 0, csvFormat ? escape : 0)
// Constructor; zero bytes are left out of the character sets
{
}
//---------------------------------------------------------------------------
CSVScanOperator::~CSVScanOperator()
// The guard goes before the mapping, the mapping before the view
{
    mappingGuard.release();
    mapping.reset();
    if (file) file->close();
}
//---------------------------------------------------------------------------
void CSVScanOperator::checkMapping() const
// Bytes are lost when the file was shortened behind the scan's position
{
    if (mappingGuard.lostBytes()) throw RuntimeException(sqlstate::SystemError, formatText(truncatedFile, fileName));
}
//---------------------------------------------------------------------------
void CSVScanOperator::checkFileLength() const
// A scan without file or mapping reads bytes that cannot shrink
{
    checkMapping();
    if (file && mapping && file->currentFileLength() < mapping->getLength())
        throw RuntimeException(sqlstate::SystemError, formatText(truncatedFile, fileName));
}
//---------------------------------------------------------------------------
void CSVScanOperator::init(CSVScanOperator* op, const uint8_t* descriptor, DataSource* dataSource)
// Reads the fields in descriptor order
{
    OperatorDescriptorReader reader{descriptor};
    std::string fileName = reader.readString();
    bool csvFormat = reader.readByte() & 1;
    auto delimiter = static_cast<char>(reader.readByte()), quote = static_cast<char>(reader.readByte()), escape = static_cast<char>(reader.readByte());
    bool header = reader.readByte();
    std::string nullString = reader.readString();
    std::vector<bool> nullable = reader.readFlags();
    new (op) CSVScanOperator(std::move(fileName), std::move(nullString), std::move(nullable), delimiter, quote, escape, csvFormat, header, dataSource);
    op->copyTarget = reader.readString();
    if (!op->copyTarget.empty())
        for (uint32_t column = 0; column < op->columnCount(); ++column) op->columnNames.push_back(reader.readString());
}
//---------------------------------------------------------------------------
void CSVScanOperator::destroy(CSVScanOperator* op)
// The destructor closes the file
{
    op->~CSVScanOperator();
}
//---------------------------------------------------------------------------
void CSVScanOperator::serializeDescriptor(std::vector<uint8_t>& out, const std::string& fileName, const std::string& nullString, const std::vector<bool>& nullable, char delimiter, char quote, char escape,
                                          bool csvFormat, bool header, const std::string& copyTarget, const std::vector<std::string>& columnNames)
// The layout that init decodes; a COPY target names every column
{
    OperatorDescriptorWriter writer{out};
    writer.writeString(fileName);
    writer.writeByte(csvFormat ? 1 : 0);
    for (char c : {delimiter, quote, escape}) writer.writeByte(static_cast<uint8_t>(c));
    writer.writeByte(header ? 1 : 0);
    writer.writeString(nullString);
    writer.writeFlags(nullable);
    writer.writeString(copyTarget);
    if (!copyTarget.empty())
        for (size_t column = 0; column < nullable.size(); ++column) writer.writeString(column < columnNames.size() ? columnNames[column] : std::string());
}
//---------------------------------------------------------------------------
uint32_t CSVScanOperator::csvTextMorselSize()
// Relaxed: a job reads the size once when it opens
{
    return csvTextMorselBytes.load(std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void CSVScanOperator::setCsvTextMorselSize(uint32_t size)
// Relaxed store
{
    csvTextMorselBytes.store(size, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
uint32_t CSVScanOperator::exchangeCsvTextMorselSize(uint32_t size)
// Atomic exchange
{
    return csvTextMorselBytes.exchange(size, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void CSVScanOperator::Job::init(uint8_t* job, CSVScanOperator* op)
// A file is mapped anew by every job; the data source is asked for its bytes
{
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!op->fileName.empty()) {
        op->mappingGuard.release();
        op->mapping.reset();
        if (!op->file) op->file = std::make_unique<FileView>();
        if (!csvOpenFile(*op->file, op->fileName))
            throw RuntimeException(sqlstate::UndefinedFile, formatText(sourceMessage(csvScanOperatorSource, "unable to open {0}"), op->fileName));
        op->mapping = op->file->mapping();
        begin = op->mapping ? op->mapping->getAddress() : nullptr;
        end = begin ? begin + op->mapping->getLength() : nullptr;
        if (!op->mappingGuard.guard(begin, static_cast<uint64_t>(end - begin)))
            throw RuntimeException(sqlstate::InsufficientResources, formatText(sourceMessage(csvScanOperatorSource, "too many files open for scans to read {0}"), op->fileName));
    } else if (op->dataSource) {
        Bytes bytes = op->dataSource->read(op->dataSource);
        begin = bytes.data;
        end = begin ? begin + bytes.length : nullptr;
    }
    uint32_t morselSize = op->csvFormat ? 0 : csvTextMorselSize();
    new (job) Job(begin, end, morselSize, morselSize && op->escape == '\\', op->header);
}
//---------------------------------------------------------------------------
bool CSVScanOperator::Job::isSingleMorsel()
// For csv only when nothing is left
{
    return static_cast<uint64_t>(end - next.load(std::memory_order_relaxed)) <= morselSize;
}
//---------------------------------------------------------------------------
PickResult CSVScanOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Claims by compare-and-swap; a failed swap retries with the position seen.
// A range ends at the first end-of-data marker in it; nothing is left once
// next has reached one.
{
    const char* current = next.load(std::memory_order_relaxed);
    while (true) {
        if (current == end) return PickResult::NothingLeft;
        const char* to = (morselSize && static_cast<uint64_t>(end - current) > morselSize) ? current + morselSize : end;
        if (findsEndMarker) {
            if (const char* marker = textFindEndMarker(current, to, begin, end, header)) to = marker;
            if (to == current) return PickResult::NothingLeft;
        }
        if (next.compare_exchange_weak(current, to, std::memory_order_relaxed)) {
            *static_cast<Morsel*>(destination) = {current, to, begin, end};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
JobProgress CSVScanOperator::Job::progress()
// An empty input counts as done
{
    auto size = static_cast<uint64_t>(end - begin);
    auto done = static_cast<double>(next.load(std::memory_order_relaxed) - begin);
    return {size, size < 1 ? done : done / static_cast<double>(size)};
}
//---------------------------------------------------------------------------
void CSVScanOperator::Reader::init(Reader* reader, CSVScanOperator* op)
// The vectors start empty
{
    new (reader) Reader{op, nullptr, nullptr, Reader::noColumn, nullptr, nullptr, nullptr, nullptr, {}, {}, {}, nullptr, 0, false};
}
//---------------------------------------------------------------------------
uint8_t* CSVScanOperator::Reader::setup(Reader* reader, const Morsel* morsel)
// The rows from the row start behind the morsel's first byte up to the row
// start behind its end: a line that runs across the morsel's start belongs to
// the morsel before it, which reads on to the end of the line that runs
// across its own end. Both borders are found alike, so neighbours meet.
{
    const CSVScanOperator& op = *reader->op;
    const char* begin = morsel->begin;
    const char* end = morsel->end;
    char escape = op.csvFormat ? 0 : op.escape;
    reader->begin = begin;
    reader->end = end;
    const char* pos = morsel->from;
    reader->rowStart = nullptr;
    reader->linesBefore = 0;
    reader->lineFeedEnds = false;
    if (morsel->from > begin) {
        pos = textRowStartBehind(morsel->from, morsel->to, begin, end, escape);
    } else if (op.header && morsel->from != end) {
        pos = op.csvFormat ? csvSkipHeader(op, morsel->from, end, begin) : textSkipHeader(morsel->from, end, begin, escape);
        reader->linesBefore = 1;
        reader->lineFeedEnds = endsInLineFeed(begin, pos);
    }
    const char* stop = end;
    if (!pos) {
        // No row starts in the morsel
        pos = stop = morsel->to;
    } else if (morsel->to < end) {
        const char* behind = textRowStartBehind(morsel->to, end, begin, end, escape);
        stop = behind ? behind : end;
    }
    reader->pos = pos;
    reader->stop = stop;
    uint32_t columns = op.columnCount();
    reader->slots.resize(static_cast<size_t>(columns) * (sizeof(RuntimeString) + 1));
    reader->values = reinterpret_cast<RuntimeString*>(reader->slots.data());
    reader->nulls = reader->slots.data() + sizeof(RuntimeString) * columns;
    return reader->nulls;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The next row through read, with the checks of a file shortened under the scan
bool csvReadChecked(CSVScanOperator::Reader* reader, bool (*read)(CSVScanOperator::Reader*))
// Checked before every row, and when reading failed: a row that ran into
// lost bytes fails for the lost bytes. A file cut within its last page
// reads zeros there without a fault: its length is checked at the end of
// every morsel and when reading failed
{
    reader->op->checkMapping();
    try {
        if (read(reader)) return true;
    } catch (const RuntimeException&) {
        reader->op->checkFileLength();
        throw;
    }
    reader->op->checkFileLength();
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool CSVScanOperator::Reader::nextCsv(Reader* reader)
// Through the checks
{
    return csvReadChecked(reader, readCsv);
}
//---------------------------------------------------------------------------
bool CSVScanOperator::Reader::nextText(Reader* reader)
// Through the checks
{
    return csvReadChecked(reader, readText);
}
//---------------------------------------------------------------------------
bool CSVScanOperator::Reader::readCsv(Reader* reader)
// Plain fields refer into the input; quoted fields are unescaped into text
{
    const CSVScanOperator& op = *reader->op;
    const char* end = reader->end;
    CSVRowParser parser(*reader);
    bool firstRow = !reader->rowStart && reader->linesBefore == 0;
    while (reader->pos < reader->stop) {
        startCopyRow(*reader);
        parser.startRow();
        const char* s = reader->pos;
        if (csvIsEndMarker(s, end)) return endRows(*reader);
        const char* rowEnd = end;
        while (true) {
            uint8_t high;
            const char* e = parser.plainFields(s, rowEnd, false);
            if (!e) break;
            // An opening quote; bytes around the quotes belong to the field
            if (parser.getFieldCount() == parser.getColumnCount()) csvParseError(tooManyColumns, s, reader->begin);
            uint64_t off = reader->text.size();
            reader->text.insert(reader->text.end(), s, e);
            const char* after = csvScanQuoted(op, e + 1, end, reader->begin, &reader->text) + 1;
            reader->linesBefore += static_cast<uint64_t>(std::count(e + 1, after - 1, reader->lineFeedEnds ? '\n' : '\r'));
            const char* u = csvFind(op.fieldSpecials, after, end, &high);
            if (!u) {
                reader->text.insert(reader->text.end(), after, end);
                parser.storeQuoted(off, after);
                rowEnd = end;
                break;
            }
            if (*u != op.delimiter && !isLineBreak(*u)) csvParseError(quoteAfterClose, after, reader->begin);
            reader->text.insert(reader->text.end(), after, u);
            parser.storeQuoted(off, after);
            if (*u == op.delimiter) {
                s = u + 1;
                continue;
            }
            rowEnd = csvLineEnd(u, end);
            break;
        }
        bool row = parser.finishRow(rowEnd);
        if (firstRow) {
            reader->lineFeedEnds = endsInLineFeed(reader->rowStart, rowEnd);
            firstRow = false;
        }
        if (row) return true;
    }
    return endRows(*reader);
}
//---------------------------------------------------------------------------
bool CSVScanOperator::Reader::readText(Reader* reader)
// Escape sequences are decoded into text; the null string is compared raw
{
    const CSVScanOperator& op = *reader->op;
    const char* end = reader->end;
    const char* begin = reader->begin;
    CSVRowParser parser(*reader);
    while (reader->pos < reader->stop) {
        startCopyRow(*reader);
        parser.startRow();
        const char* s = reader->pos;
        const char* rowEnd = end;
        while (true) {
            uint8_t high;
            const char* e = parser.plainFields(s, rowEnd, true);
            if (!e) break;
            // The escape
            if (e == parser.getRowStart() && csvIsEndMarker(e, end)) return endRows(*reader);
            uint32_t column = parser.getFieldCount();
            if (column == parser.getColumnCount()) csvParseError(tooManyColumns, e, begin);
            const std::string& nullString = op.nullString;
            if (op.nullable[column] && static_cast<uint64_t>(end - s) >= nullString.size() && !memcmp(s, nullString.data(), nullString.size())) {
                // A null string that ends in an unpaired escape does not end
                // a row: that escape takes the line break as data, as the
                // morsel borders see it
                const char* p = s + nullString.size();
                if (p == end || *p == op.delimiter || (isLineBreak(*p) && !textIsEscaped(p, s, op.escape))) {
                    parser.storeNull();
                    if (p == end) {
                        rowEnd = end;
                        break;
                    }
                    if (*p == op.delimiter) {
                        s = p + 1;
                        continue;
                    }
                    rowEnd = csvLineEnd(p, end);
                    break;
                }
            }
            uint64_t off = reader->text.size();
            const char* rest = s;
            bool rowDone = false;
            while (true) {
                reader->text.insert(reader->text.end(), rest, e);
                if (e + 1 == end) csvParseError(invalidEscape, e, begin);
                char c = e[1];
                const char* p = e + 2;
                char byte;
                switch (c) {
                    case 'b': byte = 8; break;
                    case 'f': byte = 12; break;
                    case 'n': byte = 10; break;
                    case 'r': byte = 13; break;
                    case 't': byte = 9; break;
                    case 'v': byte = 11; break;
                    case 'x': {
                        int digit = p < end ? csvHexDigit(*p) : -1;
                        if (digit < 0) csvParseError(invalidEscape, e, begin);
                        unsigned value = static_cast<unsigned>(digit);
                        ++p;
                        if (p < end && (digit = csvHexDigit(*p)) >= 0) {
                            value = value * 16 + static_cast<unsigned>(digit);
                            ++p;
                        }
                        byte = static_cast<char>(value);
                        break;
                    }
                    default:
                        if (c >= '0' && c <= '7') {
                            unsigned value = static_cast<unsigned>(c - '0');
                            for (unsigned more = 0; more < 2 && p < end && *p >= '0' && *p <= '7'; ++more, ++p) value = value * 8 + static_cast<unsigned>(*p - '0');
                            byte = static_cast<char>(value & 255);
                        } else {
                            byte = c;
                        }
                }
                reader->text.push_back(byte);
                rest = p;
                const char* u = csvFind(op.fieldSpecials, rest, end, &high);
                if (!u) {
                    reader->text.insert(reader->text.end(), rest, end);
                    parser.storeQuoted(off, rest);
                    rowEnd = end;
                    rowDone = true;
                    break;
                }
                if (*u == op.delimiter) {
                    reader->text.insert(reader->text.end(), rest, u);
                    parser.storeQuoted(off, u);
                    s = u + 1;
                    break;
                }
                if (isLineBreak(*u)) {
                    reader->text.insert(reader->text.end(), rest, u);
                    parser.storeQuoted(off, rest);
                    rowEnd = csvLineEnd(u, end);
                    rowDone = true;
                    break;
                }
                e = u;
            }
            if (rowDone) break;
        }
        if (parser.finishRow(rowEnd)) return true;
    }
    return endRows(*reader);
}
//---------------------------------------------------------------------------
void CSVScanOperator::Reader::destroy(Reader* reader)
// The destructor frees the vectors
{
    endRows(*reader);
    reader->~Reader();
}
//---------------------------------------------------------------------------
uint64_t CSVScanOperator::Reader::lineNumber() const
// csv counts as it reads, since a quoted field may hold line breaks; a text
// row is one line, after the line breaks from the start of the input
{
    if (op->csvFormat) return linesBefore + 1;
    uint64_t lines = 1;
    for (const char* position = begin; position < rowStart;) {
        const char* next = csvFindLineBreak(position, rowStart);
        if (!next) break;
        position = csvLineEnd(next, rowStart);
        ++lines;
    }
    return lines;
}
//---------------------------------------------------------------------------
std::string CSVScanOperator::Reader::errorContext() const
// The column's value once the row is read, else the row's text up to its
// line break (the whole row once it is read); at most 100 bytes of either,
// and none from the first byte that is no text on
{
    std::string text = "COPY " + op->copyTarget + ", line " + std::to_string(lineNumber());
    std::string_view shown;
    if (column < op->columnNames.size() && !nulls[column]) {
        text += ", column " + op->columnNames[column];
        shown = values[column].view();
    } else {
        const char* rowEnd = pos > rowStart ? pos : csvFindLineBreak(rowStart, end);
        if (!rowEnd) rowEnd = end;
        while (rowEnd > rowStart && isLineBreak(rowEnd[-1])) --rowEnd;
        shown = std::string_view(rowStart, static_cast<size_t>(rowEnd - rowStart));
    }
    // The client reads the context as text: only the valid UTF-8 before a
    // byte 0 or an invalid sequence is shown, marked as cut
    const char* invalid = findInvalidUtf8(shown.data(), shown.data() + shown.size());
    bool cut = invalid != shown.data() + shown.size();
    shown = shown.substr(0, static_cast<size_t>(invalid - shown.data()));
    constexpr size_t shownBytes = 100;
    text += ": \"";
    if (shown.size() > shownBytes) {
        size_t kept = shownBytes;
        while (kept && (static_cast<unsigned char>(shown[kept]) & 0xC0) == 0x80) --kept;
        text.append(shown.substr(0, kept)).append("...");
    } else {
        text.append(shown);
        if (cut) text.append("...");
    }
    text += '"';
    return text;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &CSVScanOperator::init, 0);
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &CSVScanOperator::destroy, 0);
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::jobInit = RuntimeFunctionDescriptor::describe("init", &CSVScanOperator::Job::init, 0);
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::readerInit = RuntimeFunctionDescriptor::describe("init", &CSVScanOperator::Reader::init, 0);
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::readerSetup = RuntimeFunctionDescriptor::describe("setup", &CSVScanOperator::Reader::setup, 0);
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::readerNextCsv = RuntimeFunctionDescriptor::describe("nextCsv", &CSVScanOperator::Reader::nextCsv, 0);
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::readerNextText = RuntimeFunctionDescriptor::describe("nextText", &CSVScanOperator::Reader::nextText, 0);
const RuntimeFunctionDescriptor CSVScanOperator::Descriptors::readerDestroy = RuntimeFunctionDescriptor::describe("destroy", &CSVScanOperator::Reader::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

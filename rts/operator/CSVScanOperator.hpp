#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MappedFileGuard.hpp"
#include "infra/parallel/JobBase.hpp"
#include "infra/util/CharacterSet.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FileView;
class FileViewMapping;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Reads delimited text in the formats csv and text: a named file, mapped
/// read-only while a job is open, or the bytes a data source hands over
/// (COPY FROM STDIN). Generated code decodes a scan descriptor with init,
/// opens the input with Job::init, and lets every worker read the rows of
/// its morsels (byte ranges) through its own Reader. Read-only while
/// readers run.
struct CSVScanOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The input of a scan without file name
    struct DataSource;
    /// The byte range of one morsel within the whole input
    struct Morsel;
    /// The morsel job over the input
    class Job;
    /// The per-worker row parser
    struct Reader;
    /// A view of bytes
    struct Bytes {
        /// The first byte
        const char* data;
        /// The number of bytes
        uint64_t length;
    };

    /// The file to read; empty when the input comes from the data source
    std::string fileName;
    /// The raw field text that stands for NULL in a nullable column
    std::string nullString;
    /// The relation that a COPY FROM loads, named in the context of errors
    /// raised while a row is read; empty for other scans
    std::string copyTarget;
    /// The names of the columns of a COPY FROM, one per column; else empty
    std::vector<std::string> columnNames;
    /// The field delimiter; 0 = none
    char delimiter;
    /// The quote of the csv format; 0 = none
    char quote;
    /// The escape byte (csv: inside quotes; text: anywhere); 0 = none
    char escape;
    /// Is the first line of the input a header?
    bool header;
    /// csv (true) or text (false)
    bool csvFormat;
    /// One entry per column, true = nullable; its length is the column count
    std::vector<bool> nullable;
    /// The input of a scan without file name, or null
    DataSource* dataSource;
    /// The file while a job has it open; null otherwise
    std::unique_ptr<FileView> file;
    /// The mapping of file that the open job reads
    std::shared_ptr<FileViewMapping> mapping;
    /// Turns a read behind the end of a file shortened under the scan into
    /// an error of the statement; released before mapping
    MappedFileGuard mappingGuard;
    /// The bytes that end or interrupt an unquoted field
    CharacterSet fieldSpecials;
    /// The bytes that matter inside a quoted field (csv only)
    CharacterSet quoteSpecials;

    /// Constructor; the file stays closed until a job opens it
    CSVScanOperator(std::string fileName, std::string nullString, std::vector<bool> nullable, char delimiter, char quote, char escape, bool csvFormat, bool header, DataSource* dataSource);
    /// Destructor; closes the file
    ~CSVScanOperator();
    CSVScanOperator(const CSVScanOperator&) = delete;
    CSVScanOperator& operator=(const CSVScanOperator&) = delete;

    /// The number of columns every row has
    uint32_t columnCount() const { return static_cast<uint32_t>(nullable.size()); }
    /// Raises "file {0} was truncated while it was read" (58030) once
    /// bytes of the mapping were lost
    void checkMapping() const;
    /// checkMapping, and the same error when the file is now shorter than
    /// its mapping
    void checkFileLength() const;

    /// Decodes a scan descriptor and constructs the operator in storage
    static void init(CSVScanOperator* op, const uint8_t* descriptor, DataSource* dataSource);
    /// Destroys the operator in its storage
    static void destroy(CSVScanOperator* op);
    /// Appends the scan descriptor of the options to out: u32 little-endian
    /// lengths and counts, one byte per flag or character; a COPY FROM
    /// adds its relation and the names of the columns
    static void serializeDescriptor(std::vector<uint8_t>& out, const std::string& fileName, const std::string& nullString, const std::vector<bool>& nullable, char delimiter, char quote, char escape,
                                    bool csvFormat, bool header, const std::string& copyTarget = {}, const std::vector<std::string>& columnNames = {});

    /// The bytes a text morsel covers at most; process-wide
    static uint32_t csvTextMorselSize();
    /// Sets the text morsel size
    static void setCsvTextMorselSize(uint32_t size);
    /// Sets the text morsel size and returns the previous one
    static uint32_t exchangeCsvTextMorselSize(uint32_t size);
};
//---------------------------------------------------------------------------
/// The client data of COPY FROM STDIN: a function that returns the whole
/// input, whose bytes stay valid and unchanged until the operator is destroyed
struct CSVScanOperator::DataSource {
    /// Returns the input
    Bytes (*read)(DataSource* source);
};
//---------------------------------------------------------------------------
struct CSVScanOperator::Morsel {
    /// The first byte handed out
    const char* from;
    /// The end of the bytes handed out
    const char* to;
    /// The start of the whole input
    const char* begin;
    /// The end of the whole input
    const char* end;
};
static_assert(sizeof(CSVScanOperator::Morsel) == 32);
//---------------------------------------------------------------------------
/// Hands out byte ranges of the input: a csv input in one morsel (a quoted
/// field may hold line breaks, so no row start is found without reading
/// from the beginning), a text input in morsels of the text morsel size.
/// The end-of-data marker of the text format ends the input for every
/// morsel: a range is searched for it before it is handed out, and none is
/// handed out behind it.
class CSVScanOperator::Job final : public JobBase {
    /// The first byte not yet handed out; advanced by compare-and-swap only,
    /// never past an end-of-data marker
    std::atomic<const char*> next;
    /// The start of the input
    const char* begin;
    /// The end of the input
    const char* end;
    /// Bytes per morsel; 0 = the whole rest at once
    uint32_t morselSize;
    /// Are ranges searched for the end-of-data marker (text format with the
    /// backslash as escape, several morsels)?
    bool findsEndMarker;
    /// Is the first line a header, which cannot be the marker?
    bool header;

    /// Constructor
    Job(const char* begin, const char* end, uint32_t morselSize, bool findsEndMarker, bool header)
        : next(begin), begin(begin), end(end), morselSize(morselSize), findsEndMarker(findsEndMarker), header(header) {}

    public:
    /// Opens the input of op and constructs the job in job storage; a file
    /// that cannot be opened raises "unable to open {0}" (58P01), a link or
    /// a file of the database is refused (42501, ServerFile)
    static void init(uint8_t* job, CSVScanOperator* op);

    /// Whether at most one morsel remains
    bool isSingleMorsel() override;
    /// The next byte range as a Morsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The input size and the fraction handed out
    JobProgress progress() override;
};
static_assert(fitsJobArea<CSVScanOperator::Job>);
//---------------------------------------------------------------------------
/// Splits the morsels of one worker into rows and fields. After a true
/// result of nextCsv or nextText, values and nulls describe the row: a plain
/// field's value refers into the input, a quoted or escaped field's value
/// into text and stays valid only until the next call.
struct CSVScanOperator::Reader {
    /// A quoted or escaped field of the current row, made a value at the row's end
    struct QuotedField {
        /// Its length
        uint64_t length;
        /// Its offset in text
        uint64_t offset;
        /// Its column
        uint64_t column;
    };

    /// The operator
    CSVScanOperator* op;
    /// The values of the current row, one per column
    RuntimeString* values;
    /// The NULL flags of the current row, one byte per column, 1 = NULL
    uint8_t* nulls;
    /// The column whose value generated code converts, noColumn between
    /// conversions; named in the context of a COPY's errors
    uint32_t column;
    /// Where the next row starts
    const char* pos;
    /// The end of the whole input; a row is read to its end even past stop
    const char* end;
    /// A row is read only when it starts before stop
    const char* stop;
    /// The start of the whole input; error offsets count from here
    const char* begin;
    /// values, then nulls
    std::vector<uint8_t> slots;
    /// The unescaped bytes of the current row's quoted and escaped fields
    std::vector<char> text;
    /// The quoted and escaped fields of the current row
    std::vector<QuotedField> quotedFields;
    /// Where the current row starts
    const char* rowStart;
    /// csv: the lines before the current row as the lines of a COPY count
    /// (rows, the header and the line breaks inside quotes); text counts
    /// the line breaks before the row when an error asks
    uint64_t linesBefore;
    /// csv: are the line breaks inside quotes that count line feeds (the
    /// first row ended in a lone line feed), else carriage returns?
    bool lineFeedEnds;

    /// The value of column while none is converted
    static constexpr uint32_t noColumn = ~0u;

    /// Sets up a reader of op in storage
    static void init(Reader* reader, CSVScanOperator* op);
    /// Positions the reader on a morsel; returns nulls
    static uint8_t* setup(Reader* reader, const Morsel* morsel);
    /// Reads the next csv row of the morsel; false when none is left
    static bool nextCsv(Reader* reader);
    /// Reads the next text row of the morsel; false when none is left or at
    /// the end-of-data marker
    static bool nextText(Reader* reader);
    /// nextCsv without the check of the mapping
    static bool readCsv(Reader* reader);
    /// nextText without the check of the mapping
    static bool readText(Reader* reader);
    /// Frees the reader's memory
    static void destroy(Reader* reader);
    /// The context of an error raised while a COPY reads the current row:
    /// the relation, the line and the column with its value, or the row's text
    std::string errorContext() const;
    /// The number of the current row's line, counted from 1
    uint64_t lineNumber() const;
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of CSVScanOperator
struct CSVScanOperator::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor jobInit;
    static const RuntimeFunctionDescriptor readerInit;
    static const RuntimeFunctionDescriptor readerSetup;
    static const RuntimeFunctionDescriptor readerNextCsv;
    static const RuntimeFunctionDescriptor readerNextText;
    static const RuntimeFunctionDescriptor readerDestroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

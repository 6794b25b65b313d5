#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The scan of a system table. When a plan starts the scan, its Reader
/// takes a snapshot of all rows of the table into one buffer; the Job then
/// hands out morsels of row numbers to the workers, which decode the rows
/// without locks.
///
/// The row buffer: a u64 header (a row-count bound that generated code does
/// not read), one u64 slot per header unit holding each row's byte offset
/// from the buffer start, then the rows. A row is its columns in table
/// order; a nullable column starts with a null byte (1 = NULL) and is
/// followed by its value in any case (empty text or 0 when NULL). Text is a
/// u32 length and the bytes, integer 4 bytes, smallint 2, double 8, bool 1,
/// char1 4 (the code point), a text array a u32 length and its serialised
/// bytes. All values are unaligned and little-endian.
struct SystemTableScanOperator {
    /// The rows [from, to) of one morsel with the buffer they live in
    struct Morsel {
        /// The first row
        uint64_t from;
        /// The row behind the last one
        uint64_t to;
        /// The offsets area: the byte offset of row i is offsets[i]
        const uint64_t* offsets;
        /// The buffer start, to which the offsets are relative
        const uint8_t* data;
    };
    /// The row snapshot of one scan
    struct Reader;
    /// The job that hands out the rows
    class Job;

    /// Generated code declares the type but passes it to no function
    uint64_t unused;
};
static_assert(sizeof(SystemTableScanOperator::Morsel) == 32);
//---------------------------------------------------------------------------
/// The rows of one system table, produced once when the scan starts. The
/// producers write the header, then the rows, through the append functions.
/// Lives in the plan state from init to destroy; filled by one thread,
/// read-only afterwards.
struct SystemTableScanOperator::Reader {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The row buffer
    std::vector<uint8_t> buffer;
    /// The number of rows written
    uint64_t rowCount;

    /// Constructs the reader in place and fills it with the rows of the
    /// system table with this number; the second argument is unused
    static void init(Reader* reader, uint64_t unused, uint32_t table);
    /// Frees the row buffer
    static void destroy(Reader* reader);

    /// Starts the buffer: the header value and its offsets area of
    /// rowBound slots, all zero
    void writeHeader(uint64_t rowBound);
    /// Starts the row with this number: records its offset in its slot,
    /// which must lie within the offsets area
    void beginRow(uint64_t row);
    /// Appends an integer column
    void appendInteger(int32_t value) { appendBytes(&value, sizeof(value)); }
    /// Appends a smallint column
    void appendSmallInt(int16_t value) { appendBytes(&value, sizeof(value)); }
    /// Appends a double column
    void appendDouble(double value) { appendBytes(&value, sizeof(value)); }
    /// Appends a bool column
    void appendBool(bool value) { buffer.push_back(value ? 1 : 0); }
    /// Appends a char1 column
    void appendChar1(char32_t value) { appendBytes(&value, sizeof(value)); }
    /// Appends a text column (also the serialised form of a text array)
    void appendText(std::string_view text);
    /// Appends the null byte of a nullable column
    void appendNullByte(bool isNull) { buffer.push_back(isNull ? 1 : 0); }
    /// Appends a nullable text column holding NULL
    void appendNullText();

    private:
    /// Appends raw bytes
    void appendBytes(const void* bytes, uint64_t length);
};
static_assert(sizeof(SystemTableScanOperator::Reader) == 32);
//---------------------------------------------------------------------------
/// Hands out row numbers of a reader: a thousandth of the rows per morsel
/// (1,000 to 20,000) while at least two morsels are left, then the last
/// stretch in halves. Claims are lock-free.
class SystemTableScanOperator::Job final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    private:
    /// The first row not yet handed out; advanced by compare-and-swap only
    std::atomic<uint64_t> nextRow{0};
    /// The reader's row count
    uint64_t rowCount;
    /// Rows per morsel
    uint32_t morselSize;
    /// The reader; outlives the job
    const Reader* reader;

    /// Constructor
    explicit Job(const Reader* reader);

    public:
    /// Constructs the job over the reader's rows in job storage; the
    /// reader must be initialised
    static void init(uint8_t* job, Reader* reader);
    /// Destroys the job in place
    static void destroy(uint8_t* job);

    /// Whether one morsel covers the rows left
    bool isSingleMorsel() override;
    /// The next rows as a Morsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The rows and the fraction handed out
    JobProgress progress() override;

    /// Rows per morsel
    uint32_t getMorselSize() const { return morselSize; }
};
static_assert(sizeof(SystemTableScanOperator::Job) == 40);
static_assert(fitsJobArea<SystemTableScanOperator::Job>);
//---------------------------------------------------------------------------
struct SystemTableScanOperator::Reader::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct SystemTableScanOperator::Job::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(SystemTableScanOperator::Reader, irTypeOfSystemTableScanOperatorReader);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/CompilationMode.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A value as PostgreSQL prints it in text form; none for NULL
using TextCell = std::optional<std::string>;
/// A result row of text values
using TextRow = std::vector<TextCell>;
//---------------------------------------------------------------------------
/// The result of one statement in text form
struct QueryResult {
    /// The result column names
    std::vector<std::string> columnNames;
    /// The result column types
    std::vector<TypeWord> columnTypes;
    /// The rows in arrival order (any order between workers)
    std::vector<TextRow> rows;
    /// The result count: rows returned, inserted or affected
    uint64_t count = 0;
    /// The statement kind (statementkind::...)
    uint32_t kind = 0;
    /// The command tag as a client sees it: "SELECT 2", "INSERT 0 3", "SET"
    std::string commandTag;

    /// The rows sorted, for comparisons that ignore the order
    std::vector<TextRow> sortedRows() const;
};
//---------------------------------------------------------------------------
/// A result acceptor that collects the rows of a query as PostgreSQL text
/// values, each printed by its type's output function, NULL apart from the
/// empty text. Generated output code of any worker hands the values over
/// through the acceptor, which is the OutputTarget of the output functions
/// (the row being built is kept per thread).
class TextResultAcceptor final : public ResultAcceptor, public OutputTarget {
    public:
    struct Descriptors;

    private:
    /// Guards rows and rowCount
    std::mutex mutex;
    /// The collected rows
    std::vector<TextRow> rows;
    /// The compilation mode asked for
    CompilationMode mode;

    public:
    /// Constructor; mode Auto lets the setting decide
    explicit TextResultAcceptor(CompilationMode mode = CompilationMode::Auto);
    /// Destructor
    ~TextResultAcceptor() override;

    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
    int32_t compilationModeOverride() override;
    /// Announces a value's text
    void prepare(uint64_t length) override;
    /// Appends to the value's text
    void write(const char* data, uint64_t length) override;

    /// Takes the rows collected so far
    std::vector<TextRow> takeRows();

    //--- Run-time functions of generated code ----------------------------------
    /// Starts a value of the calling thread's row; NULL when isNull is set
    static void startValue(TextResultAcceptor* acceptor, uint32_t isNull);
    /// Ends the value and appends it to the calling thread's row
    static void endValue(TextResultAcceptor* acceptor);
    /// Hands the calling thread's row over
    static void endRow(TextResultAcceptor* acceptor);
};
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions of TextResultAcceptor
struct TextResultAcceptor::Descriptors {
    static const RuntimeFunctionDescriptor startValue;
    static const RuntimeFunctionDescriptor endValue;
    static const RuntimeFunctionDescriptor endRow;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/algebra/scans/CSVOptions.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* copyOptionsSource = "cts/semana/SemanticAnalysisCopyOptions";
/// The slot of a column that is not copied
constexpr uint32_t copyOptionsNoSlot = ~uint32_t(0);
//---------------------------------------------------------------------------
/// The forms of a CopyOption node, by its variant
enum class CopyOptionForm : uint32_t {
    /// BINARY, refused
    Binary = 0,
    /// CSV
    Csv = 1,
    /// DELIMITER 'c'
    Delimiter = 2,
    /// ENCODING 'e', refused
    Encoding = 3,
    /// ESCAPE 'c'
    Escape = 4,
    /// FORCE NOT NULL columns
    ForceNotNull = 5,
    /// FORCE NULL columns
    ForceNull = 6,
    /// FORCE QUOTE, refused
    ForceQuote = 7,
    /// FREEZE, refused
    Freeze = 8,
    /// name value inside parentheses
    Named = 9,
    /// HEADER
    Header = 10,
    /// NULL 'text'
    Null = 11,
    /// OIDS, refused
    Oids = 12,
    /// QUOTE 'c'
    Quote = 13
};
//---------------------------------------------------------------------------
/// Raises 42601 for a repeated or contradictory option
[[noreturn]] void redundantCopyOption()
// The one message of all repetitions
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(copyOptionsSource, "conflicting or redundant options in COPY statement"));
}
//---------------------------------------------------------------------------
/// Raises 42601 for an option value of the wrong form
[[noreturn]] void invalidCopyOptionValue()
// The one message of all malformed values
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(copyOptionsSource, "invalid copy option"));
}
//---------------------------------------------------------------------------
/// Is a byte a newline or a carriage return?
bool isLineEnd(char c)
// Both end a line of COPY data
{
    return c == '\n' || c == '\r';
}
//---------------------------------------------------------------------------
/// Does a backslash followed by a byte mean something else than the byte in
/// the text format?
bool readsAsTextEscape(char c)
// The end marker, octal digits and the letter escapes; all digits and
// lower-case letters are kept free
{
    return c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}
//---------------------------------------------------------------------------
/// Raises 22023 with a message on the option values
[[noreturn]] void invalidCopyParameter(const char* message)
// The caller's message
{
    throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(copyOptionsSource, message));
}
//---------------------------------------------------------------------------
/// The text of the value of a parenthesised option: a word, a string constant
/// or an unsigned number; a missing value, a boolean keyword, a signed number
/// or a list raise 42601
std::string copyOptionText(const ParseNode* value)
// Only tokens carry a text of their own
{
    if (!value || !value->isToken()) invalidCopyOptionValue();
    return SemanticAnalysis::identifierText(*value);
}
//---------------------------------------------------------------------------
/// The text of the value of a keyword option, always a string constant
std::string copyKeywordText(const ParseNode* value)
// The grammar supplies the constant
{
    if (!value || !value->isToken()) SemanticAnalysis::invalidAstNode();
    return SemanticAnalysis::identifierText(*value);
}
//---------------------------------------------------------------------------
/// The options while they are read
struct CopyOptionState {
    /// The relation's name, for messages
    std::string_view relationName;
    /// Copy column name to relation column number
    const tsl::hopscotch_map<std::string, uint32_t>& columnMap;
    /// Relation column number to copy slot
    const std::vector<uint32_t>& columnSlots;
    /// The types of the copied columns
    std::vector<TypeWord>& slotTypes;
    /// Do all named columns stand for column 0?
    bool singleColumn;

    /// The texts, unset until an option gives them
    std::optional<std::string> delimiter, quote, escape, null;
    /// Was the format given?
    bool formatSet = false;
    /// CSV format rather than text?
    bool csv = false;
    /// Header line?
    bool header = false;
    /// The columns named by a force list so far
    std::vector<bool> named;

    /// Sets a text once; a second time is redundant
    static void setText(std::optional<std::string>& slot, std::string value);
    /// Sets the format once
    void setFormat(bool toCsv);
    /// Turns the header on once
    void setHeader();
    /// Marks a column as forced nullable or not nullable
    void forceColumn(uint32_t column, bool nullable);
    /// A force list: a List of column names, or every column
    void forceColumns(const ParseNode* columns, bool allColumns, bool nullable);
    /// A parenthesised option by its name
    void applyNamed(const ParseNode& option);
    /// Defaults and consistency checks after the list, then the record
    CSVOptions finish();
};
//---------------------------------------------------------------------------
void CopyOptionState::setText(std::optional<std::string>& slot, std::string value)
// Refuses a text given before
{
    if (slot) redundantCopyOption();
    slot = std::move(value);
}
//---------------------------------------------------------------------------
void CopyOptionState::setFormat(bool toCsv)
// Refuses a format given before
{
    if (formatSet) redundantCopyOption();
    formatSet = true;
    csv = toCsv;
}
//---------------------------------------------------------------------------
void CopyOptionState::setHeader()
// Refuses a header given before
{
    if (header) redundantCopyOption();
    header = true;
}
//---------------------------------------------------------------------------
void CopyOptionState::forceColumn(uint32_t column, bool nullable)
// Each column once over all force lists; columns outside the copy change nothing
{
    if (column >= named.size()) named.resize(column + 1, false);
    if (named[column]) redundantCopyOption();
    named[column] = true;
    if (column >= columnSlots.size()) return;
    uint32_t slot = columnSlots[column];
    if (slot == copyOptionsNoSlot || slot >= slotTypes.size()) return;
    slotTypes[slot] = typeword::withNullable(slotTypes[slot], nullable);
}
//---------------------------------------------------------------------------
void CopyOptionState::forceColumns(const ParseNode* columns, bool allColumns, bool nullable)
// Names are looked up unless every name stands for column 0
{
    if (allColumns) {
        for (uint32_t column = 0; column < columnMap.size(); ++column) forceColumn(column, nullable);
        return;
    }
    for (const ParseNode* cell = parseListBegin(columns); cell; parseListNext(cell)) {
        const ParseNode* name = parseListValue(cell);
        if (!name || !name->isToken()) invalidCopyOptionValue();
        uint32_t column = 0;
        if (!singleColumn) {
            std::string text = SemanticAnalysis::identifierText(*name);
            auto found = columnMap.find(text);
            if (found == columnMap.end()) throw RuntimeException(sqlstate::UndefinedColumn, formatText(sourceMessage(copyOptionsSource, "column \"{0}\" of relation \"{1}\" does not exist"), text, relationName));
            column = found->second;
        }
        forceColumn(column, nullable);
    }
}
//---------------------------------------------------------------------------
void CopyOptionState::applyNamed(const ParseNode& option)
// Names compare byte for byte with the decoded name
{
    std::string name = SemanticAnalysis::identifierText(*option.child(0));
    const ParseNode* value = option.child(1);
    std::pair<const char*, std::optional<std::string>*> texts[] = {{"delimiter", &delimiter}, {"null", &null}, {"quote", &quote}, {"escape", &escape}};
    for (auto& [textName, slot] : texts)
        if (name == textName) {
            // A repetition is refused before the value is looked at
            if (*slot) redundantCopyOption();
            *slot = copyOptionText(value);
            return;
        }
    if (name == "format") {
        if (formatSet) redundantCopyOption();
        std::string format = copyOptionText(value);
        if (format == "csv") {
            setFormat(true);
        } else if (format == "text") {
            setFormat(false);
        } else {
            throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(copyOptionsSource, "unknown file format {0}"), format));
        }
    } else if (name == "header") {
        // A false argument asks for no header; one that spells no boolean is refused
        std::optional<bool> on = SemanticAnalysis::booleanOptionValue(value);
        if (!on) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(copyOptionsSource, "header requires a Boolean value"));
        if (*on) setHeader();
    } else if (name == "force_null" || name == "force_not_null") {
        bool nullable = (name == "force_null");
        if (value && value->isList()) {
            forceColumns(value, false, nullable);
        } else if (value && (value->isToken() || value->kind() == ParseNodeKind::Literal)) {
            forceColumns(nullptr, true, nullable);
        } else {
            invalidCopyOptionValue();
        }
    } else if (name == "force_quote") {
        SemanticAnalysis::notImplemented("COPY FORCE QUOTE not implemented yet");
    } else if (name == "freeze") {
        SemanticAnalysis::notImplemented("COPY FREEZE not implemented yet");
    } else if (name == "encoding") {
        SemanticAnalysis::notImplemented("COPY ENCODING not implemented yet");
    } else {
        throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(copyOptionsSource, "invalid COPY option {0}"), name));
    }
}
//---------------------------------------------------------------------------
CSVOptions CopyOptionState::finish()
// The format's defaults and checks first, then those of both formats
{
    if (csv) {
        if (!delimiter) delimiter = ",";
        if (!quote) quote = "\"";
        // Quotes in a value are doubled unless another escape is named
        if (!escape) escape = quote;
        if (!null) null.emplace();
        if (*delimiter == *quote) invalidCopyParameter("quote and delimiter must be different");
        if (quote->empty() || null->find(*quote) != std::string::npos) invalidCopyParameter("quote must not occur in the null specification");
        // A quote in a value must be written escaped, so CSV needs an escape byte
        if (escape->empty()) invalidCopyParameter("escape must be a single byte");
    } else {
        if (!delimiter) delimiter = "\t";
        if (!null) null = "\\N";
        // The text format's escapes always start with a backslash
        if (!escape) escape = "\\";
        if (delimiter->empty()) invalidCopyParameter("delimiter must be a single byte");
        if (*delimiter == "\\") invalidCopyParameter("delimiter cannot be '\\'");
        // The writer escapes a delimiter in the data with a backslash; before
        // a period, a digit or a lower-case letter that would read back as
        // the end marker, an octal value or another escape
        if (delimiter->size() == 1 && readsAsTextEscape((*delimiter)[0])) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(copyOptionsSource, "delimiter cannot be '{0}'"), *delimiter));
    }
    if (!quote) quote.emplace();
    if (!escape) escape.emplace();
    if (delimiter->size() != 1) invalidCopyParameter("delimiter must be a single byte");
    if (quote->size() > 1) invalidCopyParameter("quote must be a single byte");
    if (escape->size() > 1) invalidCopyParameter("escape must be a single byte");
    if (null->find((*delimiter)[0]) != std::string::npos) invalidCopyParameter("delimiter must not occur in the null specification");
    // A line end ends the row
    if (isLineEnd((*delimiter)[0])) invalidCopyParameter("delimiter cannot be a newline or a carriage return");
    if (std::any_of(null->begin(), null->end(), isLineEnd)) invalidCopyParameter("null specification cannot contain a newline or a carriage return");

    CSVOptions result;
    result.format = csv ? CSVFormat::CSV : CSVFormat::Text;
    result.delimiter = (*delimiter)[0];
    result.quote = quote->empty() ? 0 : (*quote)[0];
    result.escape = escape->empty() ? 0 : (*escape)[0];
    result.null = std::move(*null);
    result.header = header;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CSVOptions SemanticAnalysis::analyzeCopyOptions(const ParseNode* options, const ParseNode* delimiters, std::string_view relationName, const tsl::hopscotch_map<std::string, uint32_t>& columnMap, const std::vector<uint32_t>& columnSlots, std::vector<TypeWord>& slotTypes, bool singleColumn)
// DELIMITERS first, then the options in list order; refused forms fail
// where they are met, so the first error in the list wins
{
    CopyOptionState state{relationName, columnMap, columnSlots, slotTypes, singleColumn, {}, {}, {}, {}, false, false, false, std::vector<bool>(columnMap.size(), false)};
    if (delimiters) state.delimiter = identifierText(*delimiters);

    for (const ParseNode* cell = parseListBegin(options); cell; parseListNext(cell)) {
        const ParseNode* option = parseListValue(cell);
        if (!option || option->kind() != ParseNodeKind::CopyOption) invalidAstNode();
        const ParseNode* value = option->child(1);
        switch (static_cast<CopyOptionForm>(option->variant())) {
            case CopyOptionForm::Binary: notImplemented("COPY BINARY not implemented yet");
            case CopyOptionForm::Csv: state.setFormat(true); break;
            case CopyOptionForm::Delimiter: CopyOptionState::setText(state.delimiter, copyKeywordText(value)); break;
            case CopyOptionForm::Encoding: notImplemented("COPY ENCODING not implemented yet");
            case CopyOptionForm::Escape: CopyOptionState::setText(state.escape, copyKeywordText(value)); break;
            case CopyOptionForm::ForceNotNull: state.forceColumns(value, false, false); break;
            case CopyOptionForm::ForceNull: state.forceColumns(value, false, true); break;
            case CopyOptionForm::ForceQuote: notImplemented("COPY FORCE QUOTE not implemented yet");
            case CopyOptionForm::Freeze: notImplemented("COPY FREEZE not implemented yet");
            case CopyOptionForm::Named: state.applyNamed(*option); break;
            case CopyOptionForm::Header: state.setHeader(); break;
            case CopyOptionForm::Null: CopyOptionState::setText(state.null, copyKeywordText(value)); break;
            case CopyOptionForm::Oids: notImplemented("COPY OIDS not implemented yet");
            case CopyOptionForm::Quote: CopyOptionState::setText(state.quote, copyKeywordText(value)); break;
            default: break;
        }
    }
    return state.finish();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

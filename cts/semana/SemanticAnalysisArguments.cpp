/*
 * Turns the argument list of a function call into records and, for builtins listed with parameter
 * names, sorts them into parameter order. The collecting step walks the parse list and rejects
 * repeated names and positional arguments after a named one. The ordering step relies on both
 * checks and rewrites the same vector in place. Both report bad calls by throwing, after which the
 * vector may be half filled or hold moved-from records.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <tsl/hopscotch_set.h>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisArgumentsSource = "cts/semana/SemanticAnalysis";
//---------------------------------------------------------------------------
/// A builtin whose parameters have names, in their order
struct NamedParameters {
    /// The function's name
    std::string_view function;
    /// Its parameter names
    std::initializer_list<std::string_view> names;
};
//---------------------------------------------------------------------------
/// The builtins that take arguments by parameter name
const NamedParameters namedParameters[] = {
    {"make_date", {"year", "month", "day"}},
    {"make_time", {"hour", "min", "sec"}},
    {"make_timestamp", {"year", "month", "mday", "hour", "min", "sec"}},
    {"make_timestamptz", {"year", "month", "mday", "hour", "min", "sec", "timezone"}},
    {"parse_ident", {"str", "strict"}},
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::collectFunctionArguments(std::vector<FunctionArgument>& out, const ParseNode* list)
// One record per element; named arguments must be distinct and come last
{
    out.clear();
    // Holds the names seen so far; being non-empty also tells the positional branch below that a
    // named argument came before.
    tsl::hopscotch_set<std::string> names;
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        FunctionArgument argument;
        if (element->kind() == ParseNodeKind::NamedArg) {
            std::string name = identifierText(*element->child(0));
            // The insert copies the name, so it is still intact for the message and for the move
            // into the record.
            if (!names.insert(name).second)
                throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(semanticAnalysisArgumentsSource, "argument name \"{0}\" used more than once"), name));
            argument.name = std::move(name);
            // Step from the name wrapper to its value, so that node and isTable below describe the
            // value and a named table argument is still recognised.
            element = element->child(1);
        } else if (!names.empty()) {
            throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisArgumentsSource, "positional argument cannot follow named argument"));
        }
        argument.node = element;
        argument.isTable = element->kind() == ParseNodeKind::TableArg;
        out.push_back(std::move(argument));
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::orderBuiltinArguments(std::string_view function, std::vector<FunctionArgument>& arguments)
// Positional arguments come first and keep their places; each named one
// moves to its parameter's
{
    // A purely positional call stays untouched, whatever its argument count.
    if (std::none_of(arguments.begin(), arguments.end(), [](const FunctionArgument& argument) { return argument.name.has_value(); })) return;
    const NamedParameters* parameters = nullptr;
    for (const NamedParameters& candidate : namedParameters)
        if (candidate.function == function) parameters = &candidate;
    // For a function without listed names the records keep their written order and their names.
    if (!parameters) return;
    auto nameAt = [parameters](size_t position) { return *(parameters->names.begin() + position); };
    // Sized for the longer of the two lists so that surplus positional arguments stay in bounds:
    // make_date(1, 2, 3, 4, day => 5) gets five slots, then fails because day maps to the occupied
    // slot 2.
    std::vector<std::optional<FunctionArgument>> placed(std::max(arguments.size(), parameters->names.size()));
    for (size_t index = 0; index < arguments.size(); ++index) {
        FunctionArgument& argument = arguments[index];
        size_t position = index;
        if (argument.name) {
            auto found = std::find(parameters->names.begin(), parameters->names.end(), *argument.name);
            if (found == parameters->names.end())
                throw RuntimeException(sqlstate::UndefinedFunction, formatText(sourceMessage(semanticAnalysisArgumentsSource, "function {0} has no parameter named \"{1}\""), function, *argument.name));
            position = static_cast<size_t>(found - parameters->names.begin());
        }
        // Names are already distinct, so a clash means that a positional argument filled this
        // parameter. The position is then a named parameter's, which keeps nameAt within the list.
        if (placed[position]) throw RuntimeException(sqlstate::UndefinedFunction, formatText(sourceMessage(semanticAnalysisArgumentsSource, "function {0} has parameter \"{1}\" given more than once"), function, nameAt(position)));
        placed[position].emplace(std::move(argument));
    }
    // Trailing empty slots are dropped, not reported: make_date(2024, month => 3) leaves two
    // arguments.
    size_t count = placed.size();
    while (count && !placed[count - 1]) --count;
    arguments.clear();
    for (size_t position = 0; position < count; ++position) {
        // Positional arguments fill the front without holes, so a gap lies before some named
        // argument: parse_ident(strict => true) fails for str, while make_date(2024, day => 5,
        // month => 3) becomes 2024, 3, 5.
        if (!placed[position]) throw RuntimeException(sqlstate::UndefinedFunction, formatText(sourceMessage(semanticAnalysisArgumentsSource, "function {0} has no argument for parameter \"{1}\""), function, nameAt(position)));
        arguments.push_back(std::move(*placed[position]));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <tsl/hopscotch_set.h>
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
}
//---------------------------------------------------------------------------
void SemanticAnalysis::collectFunctionArguments(std::vector<FunctionArgument>& out, const ParseNode* list)
// One record per element; named arguments must be distinct and come last
{
    out.clear();
    tsl::hopscotch_set<std::string> names;
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        FunctionArgument argument;
        if (element->kind() == ParseNodeKind::NamedArg) {
            std::string name = identifierText(*element->child(0));
            if (!names.insert(name).second)
                throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(semanticAnalysisArgumentsSource, "argument name \"{0}\" used more than once"), name));
            argument.name = std::move(name);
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
}
//---------------------------------------------------------------------------

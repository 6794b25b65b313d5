/*
 * Checks how the arguments of a call are collected from its parse tree and then matched to the
 * parameters of a catalog function. Each call text is parsed into the fixture's arena, and
 * collectFunctionArguments turns the call's second child into a list of argument records. The
 * first test prints these records as collected; the second passes them on to resolveFunction and
 * prints them again afterwards. Errors raised on the way become strings through outcome, so
 * results and refusals are compared alike.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "rts/database/Catalog.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisargumentstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The catalog fixture with calls parsed from text
class CallArguments : public semanatest::SemanaCatalogTest {
    protected:
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;

    /// The FunctionCall node of a call text
    const ParseNode& callOf(const std::string& text) {
        // Appending to a deque leaves its earlier strings in place, so trees parsed before stay
        // valid when one test parses many texts.
        ParseNode* node = parseExpression(arena, texts.emplace_back(text));
        // The search tests a node before its children, so for nested calls it yields the outermost
        // one.
        const ParseNode* call = findNode(node, ParseNodeKind::FunctionCall);
        EXPECT_TRUE(call) << text;
        return *call;
    }
    /// The collected arguments as "name=text" or "text", "T:" for tables, separated by "; "
    std::string collected(const std::string& text) {
        return outcome([&] {
            std::vector<SemanticAnalysis::FunctionArgument> arguments;
            SemanticAnalysis::collectFunctionArguments(arguments, callOf(text).child(1));
            std::string result;
            for (auto& argument : arguments) {
                if (!result.empty()) result += "; ";
                if (argument.isTable) result += "T:";
                if (argument.name) result += *argument.name + "=";
                // The node's text is a slice of the source given by pointer and length, so "2 + 3"
                // keeps its spacing.
                result += std::string(argument.node->text, argument.node->length);
                // Collecting only records syntax; no argument has been analysed at this point.
                EXPECT_FALSE(argument.value || argument.table || argument.tableScope);
            }
            return result;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CallArguments, CollectsInWrittenOrder) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Unquoted names are folded to lower case before the duplicate check: X and "X" are two names,
    // but x and X clash.
    for (auto& c : std::initializer_list<Case>{
             {"f()", ""},
             {"f(1, 2 + 3)", "1; 2 + 3"},
             {"f(1, b := 2)", "1; b=2"},
             {"f(x => 1, y := 'a')", "x=1; y='a'"},
             {"f(X => 1, \"X\" => 2)", "x=1; X=2"},
             {"f(TABLE (t))", "T:TABLE (t)"},
             {"f(1, t := TABLE (SELECT 1))", "1; T:t=TABLE (SELECT 1)"},
             {"f(a := 1, 2)", "error 42601 positional argument cannot follow named argument"},
             {"f(x := 1, X => 2)", "error 42601 argument name \"x\" used more than once"},
             {"f(x := 1, y => 2, x => 3)", "error 42601 argument name \"x\" used more than once"},
         })
        EXPECT_EQ(collected(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CallArguments, ParameterGivenTwiceIsRefused) {
    // f(a, b) in s1: a parameter given by position and by name loses no argument silently
    auto resolve = [&](const std::string& text) {
        return outcome([&] {
            const ParseNode& call = callOf(text);
            std::vector<SemanticAnalysis::FunctionArgument> arguments;
            SemanticAnalysis::collectFunctionArguments(arguments, call.child(1));
            // The unqualified f is found in s1 through the search path. Resolution changes the
            // argument list itself, which is why the loop below reads it afterwards.
            analysis->resolveFunction(analysis->objectNameFromColumnRef(*call.child(0)), 0, arguments, nullptr, nullptr);
            std::string result;
            for (auto& argument : arguments) result += std::string(argument.node->text, argument.node->length) + ";";
            return result;
        });
    };
    // The positional 1 already fills a, the first parameter.
    EXPECT_EQ(resolve("f(1, a => 2)"), "error 42601 argument specified more than once");
    EXPECT_EQ(resolve("f(1, b => 2)"), "1;2;");
    // The records end up in parameter order, not written order: a's 2 precedes b's 1.
    EXPECT_EQ(resolve("f(b => 1, a => 2)"), "2;1;");
    // No parameter is called c, so no overload matches; the message lists argument types without
    // names.
    EXPECT_EQ(resolve("f(1, c => 2)"), "error 42883 unknown function or overload f(integer, integer)");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

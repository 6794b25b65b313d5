/*
 * Feeds SQL text in pieces to a StatementSplitter and checks the state, the texts and the unread
 * rest it reports. One helper records the outcome of a single feed, the other loops like a client
 * and feeds each rest again until the piece is used up. The splitter keeps open text between
 * feeds, so the order of the pieces matters and every case starts with a new splitter. The cases
 * pin down where text is joined, kept or dropped.
 */
#include "cts/sqlparser/StatementSplitter.hpp"
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace statementsplittertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std::string_literals;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What one feed reports
struct Step {
    // In the expected steps 1 goes with a statement ended by a semicolon, 2 with a backslash
    // command, 3 with input such as a $ at the end of a piece or a zero byte, and 0 with text
    // still open or nothing to run.
    uint32_t state;
    std::string statement;
    std::string command;
    std::string rest;
    bool operator==(const Step&) const = default;
};
//---------------------------------------------------------------------------
std::ostream& operator<<(std::ostream& out, const Step& step) {
    return out << "state " << step.state << " statement '" << step.statement << "' command '" << step.command << "' rest '" << step.rest << "'";
}
//---------------------------------------------------------------------------
/// Feeds one piece and records the outcome
Step feedPiece(StatementSplitter& splitter, std::string_view piece) {
    auto rest = splitter.feed(piece.size(), piece.data());
    // The rest has to be a suffix of the piece itself, even when it is empty. For "SELECT 1;
    // SELECT 2;" it starts at offset 9 with length 10, which ends at 19, the size of the piece.
    EXPECT_EQ(rest.text + rest.length, piece.data() + piece.size());
    // Copies every text, so the step stays valid once the splitter is fed again.
    return {splitter.state(), std::string(splitter.statementText()), std::string(splitter.commandText()), std::string(rest.text, rest.length)};
}
//---------------------------------------------------------------------------
/// A client loop: the pieces are read one after the other, rests fed again; every statement or command in order
std::vector<std::string> splitAll(const std::vector<std::string>& pieces) {
    StatementSplitter splitter;
    std::vector<std::string> result;
    for (auto& piece : pieces) {
        std::string_view pending = piece;
        // The limit keeps a rest that never shrinks from hanging the test; a piece that needs more
        // than 100 feeds would be cut short.
        for (unsigned round = 0; round < 100; ++round) {
            auto rest = splitter.feed(pending.size(), pending.data());
            if (splitter.state() == StatementSplitter::StatementComplete) result.push_back(std::string(splitter.statementText()));
            if (splitter.state() == StatementSplitter::BackslashCommand) result.push_back("cmd:" + std::string(splitter.commandText()));
            if (splitter.state() == StatementSplitter::InvalidInput) result.push_back("bad:" + std::string(splitter.statementText()));
            if (!rest.length) break;
            pending = std::string_view(rest.text, rest.length);
        }
    }
    // The state check keeps a finished statement, whose text is still held, from being listed
    // twice. After "select 1; \q\n" the blank before the command and the newline after it remain,
    // which gives "open: \n".
    if (!splitter.statementText().empty() && splitter.state() == StatementSplitter::Incomplete) result.push_back("open:" + std::string(splitter.statementText()));
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(StatementSplitter, StepsOfSingleFeeds)
// Each case feeds its pieces in order into one splitter
{
    struct Case {
        std::vector<std::string> pieces;
        // One step per piece, matched by index. A rest is not fed again by itself, so a case that
        // wants it read repeats it as the next piece, as the first case does.
        std::vector<Step> steps;
    };
    // Text before a command is kept: "SELECT 1 \g" and then "x;" give "SELECT 1 x;". After state 3
    // it is dropped: "SELECT $" and then "1;" give "1;".
    std::vector<Case> cases = {
        {{"SELECT 1; SELECT 2;", " SELECT 2;"}, {{1, "SELECT 1;", "", " SELECT 2;"}, {1, " SELECT 2;", "", ""}}},
        {{"SELECT 'ab", "c';"}, {{0, "SELECT 'ab", "", ""}, {1, "SELECT 'abc';", "", ""}}},
        {{";;"}, {{0, "", "", ""}}},
        {{"\\dt"}, {{2, "", "\\dt", ""}}},
        {{"SELECT 1 \\g"}, {{2, "SELECT 1 ", "\\g", ""}}},
        {{"SELECT 1 \\g", "x;"}, {{2, "SELECT 1 ", "\\g", ""}, {1, "SELECT 1 x;", "", ""}}},
        {{"SELECT $"}, {{3, "SELECT $", "", ""}}},
        {{"SELECT $", "1;"}, {{3, "SELECT $", "", ""}, {1, "1;", "", ""}}},
        {{"-- only a comment\n"}, {{0, "", "", ""}}},
        {{"/* only a comment */"}, {{0, "", "", ""}}},
        {{"/* open", " still */"}, {{0, "/* open", "", ""}, {0, "", "", ""}}},
        {{"SELECT 1 /* a; b; */ + 2; x"}, {{1, "SELECT 1 /* a; b; */ + 2;", "", " x"}}},
        // block comments do not nest: the first */ ends the comment
        {{"SELECT 1 /* a /* b */ + 2; x"}, {{1, "SELECT 1 /* a /* b */ + 2;", "", " x"}}},
        {{"SELECT 'a;b', \"c;d\", $q$e;f$q$, E'g\\';h'; x"}, {{1, "SELECT 'a;b', \"c;d\", $q$e;f$q$, E'g\\';h';", "", " x"}}},
        {{"SELECT $tag$ a;", " b; $tag$;"}, {{0, "SELECT $tag$ a;", "", ""}, {1, "SELECT $tag$ a; b; $tag$;", "", ""}}},
        {{"SELECT 1 -- trailing; comment\n", ";"}, {{0, "SELECT 1 -- trailing; comment\n", "", ""}, {1, "SELECT 1 -- trailing; comment\n;", "", ""}}},
        {{"SELECT \"a", "b\";"}, {{0, "SELECT \"a", "", ""}, {1, "SELECT \"ab\";", "", ""}}},
        {{"SELECT E'a\\'", "b';"}, {{0, "SELECT E'a\\'", "", ""}, {1, "SELECT E'a\\'b';", "", ""}}},
        {{"SELECT 1;", "SELECT 2;"}, {{1, "SELECT 1;", "", ""}, {1, "SELECT 2;", "", ""}}},
        {{"SELECT", " 1", ";"}, {{0, "SELECT", "", ""}, {0, "SELECT 1", "", ""}, {1, "SELECT 1;", "", ""}}},
        {{"SELECT 1\0;"s}, {{3, "SELECT 1", "", "\0;"s}}},
        // white space kept before an open comment or a command is no statement
        {{"  /* open", " still */;"}, {{0, "  /* open", "", ""}, {0, "", "", ""}}},
        {{" \\dt", " -- c\n;"}, {{2, " ", "\\dt", ""}, {0, "", "", ""}}},
        {{"  /* open", " */ SELECT 1;"}, {{0, "  /* open", "", ""}, {1, "  /* open */ SELECT 1;", "", ""}}},
    };
    for (auto& c : cases) {
        StatementSplitter splitter;
        for (size_t index = 0; index < c.pieces.size(); ++index)
            EXPECT_EQ(feedPiece(splitter, c.pieces[index]), c.steps[index]) << c.pieces[0] << " piece " << index;
    }
}
//---------------------------------------------------------------------------
TEST(StatementSplitter, ClientLoopOverLines)
// Scripts typed line by line come out statement by statement
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> results;
    };
    // The newline after a finished statement comes back as a rest and is fed alone. It is dropped,
    // so the third result is "select 3;" with no newline in front, while the blank before "select
    // 2;" arrives with its statement and stays.
    std::vector<Case> cases = {
        {{"select 1; select 2;\n", "select 3;\n"}, {"select 1;", " select 2;", "select 3;"}},
        {{"create function f() returns int as $$\n", "begin; return 1; end;\n", "$$ language sql;\n"},
         {"create function f() returns int as $$\nbegin; return 1; end;\n$$ language sql;"}},
        {{"/* a; b\n", "c; */ select 1;\n"}, {"/* a; b\nc; */ select 1;"}},
        {{"\\dt\n", "select 1; \\q\n"}, {"cmd:\\dt", "select 1;", "cmd:\\q", "open: \n"}},
        {{"select 'unterminated\n"}, {"open:select 'unterminated\n"}},
        {{";\n", ";\n"}, {}},
    };
    for (auto& c : cases)
        EXPECT_EQ(splitAll(c.lines), c.results) << c.lines[0];
}
//---------------------------------------------------------------------------
TEST(StatementSplitter, ResetForgetsOpenText)
// An open literal does not survive a reset
{
    StatementSplitter splitter;
    feedPiece(splitter, "SELECT 'open");
    splitter.reset();
    // Without the reset this text would continue the literal, so its semicolon would be quoted and
    // the feed would end in state 0.
    EXPECT_EQ(feedPiece(splitter, "SELECT 1;"), (Step{1, "SELECT 1;", "", ""}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Plans a statement that returns a query's result as a chart specification: one row with one JSON
 * text. Each input row becomes a tuple of column names and values, a static group-by aggregates
 * the tuples, and a Map concatenates a fixed prefix, the aggregate and a closing text. That
 * closing text is already complete at analysis time, built from the column names, the mark and the
 * user's properties. The JSON writers append to a string passed by reference, and the property
 * writer recurses through nested arrays and objects, using the number and string writers for its
 * leaves.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/AsciiCase.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The encoding channels of a chart, in the order they are filled and written
constexpr std::array<const char*, 5> chartChannelNames = {"x", "y", "color", "shape", "tooltip"};
/// The text before the data values of a chart specification
constexpr std::string_view chartPrefix = "{\n   \"data\":{\"values\":[";
//---------------------------------------------------------------------------
/// A column chosen for a channel: the field and its encoding type
struct ChartChannel {
    /// The column name
    std::string field;
    /// "quantitative" or "nominal"
    const char* type;
};
//---------------------------------------------------------------------------
std::unique_ptr<Expression> chartText(std::string_view text)
// A non-nullable text constant
{
    return makeTextConstant(text.data(), text.size());
}
//---------------------------------------------------------------------------
void writeChartNumber(std::string& out, std::string_view text)
// A number token as a JSON number, which has no leading zeros and a digit on
// both sides of a point: 007 is 7, .5 is 0.5, 1. is 1.0; the exponent stays
{
    // The token carries no sign; a minus is written by the caller. It is cut into integer digits,
    // an optional fraction and a remainder, and each piece is appended in turn.
    size_t integerEnd = 0;
    while (integerEnd < text.size() && isAsciiDigit(text[integerEnd])) ++integerEnd;
    // Stops before the last integer digit so that a zero survives: 000 leaves significant at 2 and
    // writes 0.
    size_t significant = 0;
    while (significant + 1 < integerEnd && text[significant] == '0') ++significant;
    if (integerEnd == 0)
        out += '0';
    else
        out.append(text.substr(significant, integerEnd - significant));
    size_t rest = integerEnd;
    if (rest < text.size() && text[rest] == '.') {
        size_t fractionEnd = rest + 1;
        while (fractionEnd < text.size() && isAsciiDigit(text[fractionEnd])) ++fractionEnd;
        // The point is copied with its digits, so 1.e5 appends a bare point, then the 0 below,
        // then e5, which gives 1.0e5.
        out.append(text.substr(rest, fractionEnd - rest));
        if (fractionEnd == rest + 1) out += '0';
        rest = fractionEnd;
    }
    // When nothing remains, rest equals the size, for which substr yields an empty view instead of
    // throwing.
    out.append(text.substr(rest));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void writeChartString(std::string& out, std::string_view text)
// Quote, backslash and control bytes escaped; all other bytes as they are
{
    constexpr const char* hexDigits = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // Plain char may be signed; without the conversion, bytes from 0x80 up could compare as
        // negative and UTF-8 text would be escaped as control bytes.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            // The high digit can only be 0 or 1 here: a line feed, 0x0a, is written as 000a after
            // the backslash and u.
            out += "\\u00";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 15];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    out += '"';
}
//---------------------------------------------------------------------------
void SemanticAnalysis::writeChartPropertyValue(std::string& out, const ParseNode& value) const
// By the node's code: array, object, negative number, number, string. A
// level per nested array or object, which the client chooses
{
    // Stands before the switch so that every recursive call for an element or a property value is
    // counted.
    checkRecursionDepth();
    switch (value.variant()) {
        case 0: {
            out += '[';
            bool first = true;
            // The loop's step clears first after each cell, so the separator precedes every
            // element but the first, and a list without cells gives [].
            for (const ParseNode* cell = parseListBegin(value.child(0)); cell; parseListNext(cell), first = false) {
                if (!first) out += ", ";
                writeChartPropertyValue(out, *parseListValue(cell));
            }
            out += ']';
            break;
        }
        case 1: {
            out += '{';
            bool first = true;
            for (const ParseNode* cell = parseListBegin(value.child(0)); cell; parseListNext(cell), first = false) {
                // Child 0 is the name and child 1 the value, the same layout that analyzeVisualize
                // reads for the top-level properties.
                const ParseNode& property = *parseListValue(cell);
                if (!first) out += ", ";
                writeChartString(out, identifierText(*property.child(0)));
                out += ": ";
                writeChartPropertyValue(out, *property.child(1));
            }
            out += '}';
            break;
        }
        case 2:
            // The sign goes out before the digits are normalized, so -.5 becomes -0.5.
            out += '-';
            writeChartNumber(out, std::string_view(value.child(0)->text, value.child(0)->length));
            break;
        case 3: writeChartNumber(out, std::string_view(value.child(0)->text, value.child(0)->length)); break;
        case 4: writeChartString(out, identifierText(*value.child(0))); break;
        default: break;
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzeVisualize(const ParseNode& node)
// The query's rows aggregated into one text of JSON objects, framed by the
// fixed parts of the specification computed here
{
    if (node.childCount() != 3 || !node.child(0) || !node.child(1)) invalidAstNode();
    // The query is finished as a statement's query is: code generation
    // needs its correlated subqueries unnested
    std::unique_ptr<QueryStatement> query = analyzeQueryStatement(*node.child(0), nullptr, true);

    // The data row: name and value of every column; names choose the channels
    std::vector<ExpressionPtr> tuple;
    // Indexed like chartChannelNames; an empty entry means that no column has the channel. Columns
    // whose names match no channel wait in spares, in query order.
    std::array<std::optional<ChartChannel>, chartChannelNames.size()> channels;
    std::vector<ChartChannel> spares;
    for (auto& column : query->output) {
        // The type has to be read before the expression is moved into the tuple.
        const char* type = isPromotableToDouble(column.expression->getType()) ? "quantitative" : "nominal";
        // Names and values alternate, so three columns give six entries. Columns that end up
        // without a channel are in the data too.
        tuple.emplace_back(nullptr, chartText(column.name));
        tuple.emplace_back(nullptr, std::move(column.expression));
        // The match is exact: x fills channel 0, while X becomes a spare. Of two columns named x,
        // the later one keeps the channel.
        size_t channel = 0;
        while (channel < chartChannelNames.size() && column.name != chartChannelNames[channel]) ++channel;
        if (channel < chartChannelNames.size())
            channels[channel] = ChartChannel{column.name, channel == 1 ? type : "nominal"};
        else if (spares.size() <= 5)
            spares.push_back(ChartChannel{column.name, type});
    }
    size_t nextSpare = 0;
    // Spares fill the gaps in channel order. For columns month, sales and color, color holds
    // channel 2 by name, month becomes x and sales becomes y. Only channel 1 keeps the type
    // derived from the column; the others are nominal even for numbers.
    for (size_t channel = 0; channel < channels.size() && nextSpare < spares.size(); ++channel)
        if (!channels[channel]) {
            channels[channel] = std::move(spares[nextSpare++]);
            if (channel != 1) channels[channel]->type = "nominal";
        }

    // Exactly one row, also for a query without rows
    auto* groupBy = new GroupBy(std::move(query->planRoot), GroupingMode::Static);
    // The plan owns the group-by from here on; the raw pointer remains only to add the aggregate.
    OperatorPtr plan(groupBy);
    std::unique_ptr<Expression> tupleExpression = std::make_unique<NaryExpression>(operation::PlotTuple, std::move(tuple));
    Collation noCollation{};
    IU* data = groupBy->addAggregate(AggregateFunction::PlotAgg, &tupleExpression, &noCollation, typeword::make(SqlTypeId::Text, 0, 0, true), 0, false, nullptr);

    // Closes the array and the object that chartPrefix opens. The text then grows up to the final
    // brace and enters the plan as one constant.
    std::string document = "]}";
    // Collected before anything is written, so that a default is left out when the user sets the
    // same property: a width of 300 suppresses "container".
    tsl::hopscotch_set<std::string> names;
    for (const ParseNode* cell = parseListBegin(node.child(2)); cell; parseListNext(cell)) names.insert(identifierText(*parseListValue(cell)->child(0)));
    if (!names.count("width")) document += ",\n   \"width\": \"container\"";
    if (!names.count("height")) document += ",\n   \"height\": \"container\"";
    if (!names.count("mark") && !names.count("layer")) {
        std::string mark = identifierText(*node.child(1));
        // The name custom writes no mark at all; other names are passed on as given.
        if (mark != "custom") {
            document += ",\n   \"mark\": ";
            writeChartString(document, mark);
        }
    }
    // Without an x channel there is no encoding: a query whose only column is named y fills
    // channel 1 and leaves no spare for channel 0.
    if (channels[0] && !names.count("encoding")) {
        document += ",\n   \"encoding\": {";
        bool first = true;
        for (size_t channel = 0; channel < channels.size(); ++channel) {
            // Channels can have gaps, as with the columns x and color, so the comma depends on
            // first and not on the index.
            if (!channels[channel]) continue;
            if (!first) document += ",";
            first = false;
            document += "\"";
            document += chartChannelNames[channel];
            document += "\": {\"field\":";
            writeChartString(document, channels[channel]->field);
            document += ", \"type\":";
            writeChartString(document, channels[channel]->type);
            document += "}";
        }
        document += "}";
    }
    // The user's properties follow in the order written. The data member always precedes them, so
    // each can start with a comma.
    for (const ParseNode* cell = parseListBegin(node.child(2)); cell; parseListNext(cell)) {
        const ParseNode& property = *parseListValue(cell);
        document += ",\n   ";
        writeChartString(document, identifierText(*property.child(0)));
        document += ":";
        writeChartPropertyValue(document, *property.child(1));
    }
    document += "\n}";

    std::vector<ExpressionPtr> parts;
    parts.emplace_back(nullptr, chartText(chartPrefix));
    // A query without rows has no data objects: the aggregate is NULL, which
    // would make the whole concatenation NULL
    std::vector<ExpressionPtr> dataOrEmpty;
    dataOrEmpty.emplace_back(nullptr, std::make_unique<IURefExpression>(data));
    dataOrEmpty.emplace_back(nullptr, chartText(""));
    parts.emplace_back(nullptr, std::make_unique<CoalesceExpression>(std::move(dataOrEmpty)));
    parts.emplace_back(nullptr, chartText(document));
    auto plot = std::make_unique<IU>(typeword::make(SqlTypeId::Text), explaining ? "plot" : "");
    // Taken before the IU moves into the Map's computed column, because the output refers to it
    // below.
    IU* plotIU = plot.get();
    std::vector<ComputedIU> computed;
    computed.emplace_back(nullptr, std::move(plot), std::make_unique<NaryExpression>(operation::Concat, std::move(parts)));
    plan = OperatorPtr(new Map(std::move(plan), std::move(computed)));

    std::vector<QueryOutputColumn> output;
    // A new output list is needed, since the query's own expressions were moved into the tuple.
    output.emplace_back("plot", std::make_unique<IURefExpression>(plotIU), Collation{});
    return std::make_unique<QueryStatement>(std::move(plan), std::move(output), statementkind::Visualize, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

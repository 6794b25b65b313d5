#include "cts/semana/FormatAnalyzePlan.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* formatAnalyzePlanSource = "cts/semana/FormatAnalyzePlan";
//---------------------------------------------------------------------------
/// The setting `printpredicates`: after how many characters predicates are abbreviated
TypedSetting<int32_t> printPredicatesSetting("printpredicates", "Print predicates in EXPLAIN. Specify after how many characters to abbreviate, 0 to disable, -1 for unlimited", 10);
//---------------------------------------------------------------------------
/// The restriction modes of table scans by code; codes above 1 have a value, above 9 an upper bound
constexpr std::string_view explainRestrictionModes[] = {"false", "isnotnull", "=", "!=", "is", "isnot", "<", "<=", ">", ">=", "[]", "(]", "[)", "()"};
/// The first restriction mode with a value
constexpr size_t explainFirstValueMode = 2;
/// The first range restriction mode
constexpr size_t explainFirstRangeMode = 10;
/// No limit on a predicate text
constexpr size_t explainUnlimited = std::numeric_limits<size_t>::max();
//---------------------------------------------------------------------------
/// One operator's box
struct ExplainBox {
    /// The text lines, top to bottom
    std::vector<std::string> labels;
    /// The pipelines the operator takes part in, in the order found
    std::vector<int32_t> pipelines;
    /// The boxes of the inputs, left to right
    std::vector<std::unique_ptr<ExplainBox>> children;
    /// The width in columns
    uint32_t width = 0;
    /// The height in lines, the boxes below included
    uint32_t height = 0;
};
//---------------------------------------------------------------------------
/// A coloured stretch of one output line
struct ColorSpan {
    /// The first column
    uint64_t column;
    /// The line
    uint64_t line;
    /// The number of columns
    uint64_t length;
    /// The ANSI SGR code
    uint64_t colour;
};
//---------------------------------------------------------------------------
/// The pipeline data of an analysed plan
struct ExplainPipelines {
    /// The pipeline numbers of each operator id
    std::vector<std::vector<int32_t>> byOperator;
    /// The accumulated duration of the pipelines each operator ends
    tsl::hopscotch_map<uint32_t, uint64_t> durations;
    /// The duration of all pipelines
    uint64_t total = 0;
};
//---------------------------------------------------------------------------
/// Is the byte the first one of a UTF-8 character?
bool startsExplainCharacter(char byte)
// Continuation bytes are 10xxxxxx
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}
//---------------------------------------------------------------------------
/// The characters of a UTF-8 text: one column each in the drawing
size_t explainColumns(std::string_view text)
// The bytes that start a character
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), startsExplainCharacter));
}
//---------------------------------------------------------------------------
/// The text split into its characters, one per column
std::vector<std::string> explainCharacters(std::string_view text)
// A character is its first byte and the continuation bytes behind it
{
    std::vector<std::string> characters;
    for (char byte : text) {
        if (startsExplainCharacter(byte) || characters.empty()) characters.emplace_back();
        characters.back() += byte;
    }
    return characters;
}
//---------------------------------------------------------------------------
void cutExplainText(std::string& text, size_t limit)
// Longer texts keep limit - 3 characters and end in "..."; the cut falls
// between characters, so the text stays valid UTF-8
{
    if (explainColumns(text) <= limit) return;
    size_t kept = (limit > 3) ? limit - 3 : 0, end = 0;
    for (size_t characters = 0; end < text.size(); ++end)
        if (startsExplainCharacter(text[end]) && characters++ == kept) break;
    text.resize(end);
    text += "...";
}
//---------------------------------------------------------------------------
/// The member of an object or null
const JSONValue* explainMember(const JSONValue& object, std::string_view name)
// An optional member
{
    return object.findMember(name, false);
}
//---------------------------------------------------------------------------
/// The text of a constant's value object as a query shows the value; "null" for NULL
std::string explainConstantText(const JSONValue& object)
// The stored form (bits, bytes, scaled integers, day numbers) read back into its value
{
    if (!explainMember(object, "value")) return "null";
    PlanReader reader(nullptr);
    Value value;
    readValueJson(&reader, object, &value);
    return value.toText();
}
//---------------------------------------------------------------------------
void appendExplainExpression(std::string& text, const JSONValue& expression, size_t limit)
// By expression kind; the limit applies to the whole text
{
    const std::string& kind = expression.getString("expression");
    if (kind == "iuref") {
        // The first occurrence of an IU is its definition object
        const JSONValue& iu = *expression.findMember("iu", true);
        text += (iu.getKind() == JSONValue::Object) ? iu.getString("iu") : iu.asString();
    } else if (kind == "const") {
        text += explainConstantText(expression.getObject("value"));
    } else if (kind == "compare") {
        appendExplainExpression(text, expression.getObject("left"), limit);
        text += ' ';
        text += expression.getString("direction");
        text += ' ';
        appendExplainExpression(text, expression.getObject("right"), limit);
    } else if (kind == "and") {
        bool first = true;
        for (const JSONValue* element = expression.getArray("input").getFirstChild(); element; element = element->getNext()) {
            if (explainColumns(text) >= limit) break;
            if (!first) text += " & ";
            first = false;
            appendExplainExpression(text, *element, limit);
        }
    } else if (kind == "isnotnull") {
        appendExplainExpression(text, *expression.findMember("input", true), limit);
        text += " isnotnull";
    } else {
        text += '?';
    }
    cutExplainText(text, limit);
}
//---------------------------------------------------------------------------
std::string explainRestrictionText(const JSONValue& scan, size_t limit)
// "<attribute> <mode>[ <value>[, <upper>]]" joined by " & "
{
    const JSONValue& attributes = scan.getArray("attributes");
    std::vector<const JSONValue*> attributeList;
    for (const JSONValue* attribute = attributes.getFirstChild(); attribute; attribute = attribute->getNext()) attributeList.push_back(attribute);
    std::string text;
    for (const JSONValue* restriction = scan.getArray("restrictions").getFirstChild(); restriction; restriction = restriction->getNext()) {
        uint64_t position = restriction->getUnsigned("attribute");
        if (position >= attributeList.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(formatAnalyzePlanSource, "invalid restriction attribute"));
        const std::string& mode = restriction->getString("mode");
        size_t code = std::find(std::begin(explainRestrictionModes), std::end(explainRestrictionModes), mode) - std::begin(explainRestrictionModes);
        text += attributeList[position]->getString("name");
        text += ' ';
        text += mode;
        if (code >= explainFirstValueMode && code < std::size(explainRestrictionModes)) {
            text += ' ';
            appendExplainExpression(text, restriction->getObject("value"), limit);
            if (code >= explainFirstRangeMode) {
                text += ", ";
                appendExplainExpression(text, restriction->getObject("upper"), limit);
            }
        }
        text += " & ";
    }
    if (!text.empty()) text.resize(text.size() - 3);
    cutExplainText(text, limit);
    return text;
}
//---------------------------------------------------------------------------
/// The SQL type an access operation yields, for its label
std::string_view explainAccessType(std::string_view operation)
// Empty for an operation that is no access
{
    static constexpr std::pair<std::string_view, std::string_view> types[] = {{"access", "jsonb"}, {"accesstext", "text"}, {"accessint", "bigint"}, {"accessdouble", "double"}, {"accessnumeric", "numeric"}, {"accesstimestamp", "timestamp"}, {"accesschar1", "char"}};
    for (auto& [name, type] : types)
        if (name == operation) return type;
    return {};
}
//---------------------------------------------------------------------------
/// Appends the key path of an access expression: the document, then each
/// key (doc->'a'->0); false for any other expression
bool appendExplainKeyPath(std::string& text, const JSONValue& expression, const std::unordered_map<std::string, std::string>& computed)
// The document is the first input, the key the second; a document that is
// another computation's IU is written as that computation's path
{
    if (explainAccessType(expression.getString("expression")).empty()) return false;
    const JSONValue* document = expression.getArray("input").getFirstChild();
    const JSONValue* key = document ? document->getNext() : nullptr;
    if (!key) return false;
    if (document->getString("expression") == "iuref") {
        const JSONValue& iu = *document->findMember("iu", true);
        auto path = computed.find((iu.getKind() == JSONValue::Object) ? iu.getString("iu") : iu.asString());
        if (path != computed.end()) text += path->second;
        else appendExplainExpression(text, *document, explainUnlimited);
    } else if (!appendExplainKeyPath(text, *document, computed)) {
        appendExplainExpression(text, *document, explainUnlimited);
    }
    text += "->";
    if (key->getString("expression") == "const" && explainMember(key->getObject("value"), "value") && explainMember(key->getObject("value"), "value")->getKind() == JSONValue::String) {
        text += '\'';
        text += key->getObject("value").getString("value");
        text += '\'';
    } else {
        appendExplainExpression(text, *key, explainUnlimited);
    }
    return true;
}
//---------------------------------------------------------------------------
/// One label per key path a scan computes, with the type it reads:
/// "path doc->'a' bigint"
void appendExplainComputations(std::vector<std::string>& labels, const JSONValue& scan)
// The computations of the scan in order
{
    const JSONValue* computations = explainMember(scan, "computations");
    if (!computations || computations->getKind() != JSONValue::Array) return;
    std::unordered_map<std::string, std::string> computed;
    for (const JSONValue* computation = computations->getFirstChild(); computation; computation = computation->getNext()) {
        const JSONValue& expression = computation->getObject("expression");
        std::string path;
        if (!appendExplainKeyPath(path, expression, computed)) continue;
        const JSONValue& iu = *computation->findMember("iu", true);
        computed[(iu.getKind() == JSONValue::Object) ? iu.getString("iu") : iu.asString()] = path;
        labels.push_back("path " + path + " " + std::string(explainAccessType(expression.getString("expression"))));
    }
}
//---------------------------------------------------------------------------
std::string explainOperatorName(const JSONValue& op)
// The operator name with its join type and method, set operation or index access
{
    std::string name = op.getString("operator");
    if (name == "join") {
        if (auto* type = explainMember(op, "type"); type && type->asString() != "inner") name = type->asString() + " " + name;
        if (auto* method = explainMember(op, "method"); method && method->asString() != "auto") name += " (" + method->asString() + ")";
    } else if (name == "groupjoin") {
        if (auto* behavior = explainMember(op, "behavior"); behavior && behavior->asString() != "inner") name = behavior->asString() + " " + name;
    } else if (name == "setoperation") {
        if (auto* operation = explainMember(op, "operation")) name = operation->asString();
    } else if (name == "tablescan") {
        if (explainMember(op, "indexScan")) name = "indexscan";
    }
    return name;
}
//---------------------------------------------------------------------------
std::string explainPaddedNumber(const char* label, const std::string& number, size_t width)
// The label, then the number right-aligned to the width
{
    return label + std::string(width - number.size(), ' ') + number;
}
//---------------------------------------------------------------------------
/// Builds the boxes of a plan document
class ExplainBoxBuilder {
    /// The pipeline data; null for a plan that was not analysed
    const ExplainPipelines* pipelines;
    /// The setting printpredicates
    int32_t printPredicates;
    /// Are the boxes coloured?
    bool colored;

    /// The cardinality labels
    void addCardinalities(ExplainBox& box, const JSONValue& op) const;
    /// The pipelines and the time label of an analysed operator
    void addPipelines(ExplainBox& box, const JSONValue& op) const;
    /// The predicate label
    void addPredicates(ExplainBox& box, const JSONValue& op) const;
    /// The box of an operator object
    std::unique_ptr<ExplainBox> makeBox(const JSONValue& op) const;

    public:
    /// Constructor
    ExplainBoxBuilder(const ExplainPipelines* pipelines, int32_t printPredicates, bool colored) : pipelines(pipelines), printPredicates(printPredicates), colored(colored) {}

    /// Appends the boxes of the operators in the value to the list
    void walk(const JSONValue& value, std::vector<std::unique_ptr<ExplainBox>>& list) const;
};
//---------------------------------------------------------------------------
void ExplainBoxBuilder::addCardinalities(ExplainBox& box, const JSONValue& op) const
// Measured and estimated numbers aligned on their last digit; the estimate alone when not analysed
{
    const JSONValue* estimate = explainMember(op, "cardinality");
    const JSONValue* measured = pipelines ? explainMember(op, "analyzePlanCardinality") : nullptr;
    if (measured && estimate) {
        size_t width = std::max(measured->getText().size(), estimate->getText().size());
        box.labels.push_back(explainPaddedNumber("card     ", measured->getText(), width));
        box.labels.push_back(explainPaddedNumber("estimate ", estimate->getText(), width));
    } else if (measured) {
        box.labels.push_back("card     " + measured->getText());
    } else if (estimate) {
        box.labels.push_back((pipelines ? "estimate " : "card ") + estimate->getText());
    }
}
//---------------------------------------------------------------------------
void ExplainBoxBuilder::addPipelines(ExplainBox& box, const JSONValue& op) const
// The id's pipelines; the time share rounded to a percentage, with stars from 5 percent on
{
    const JSONValue* idValue = explainMember(op, "analyzePlanId");
    if (!pipelines || !idValue) return;
    uint64_t id = idValue->asUnsigned();
    if (id < pipelines->byOperator.size()) box.pipelines.insert(box.pipelines.end(), pipelines->byOperator[id].begin(), pipelines->byOperator[id].end());
    auto duration = pipelines->durations.find(static_cast<uint32_t>(id));
    if (duration == pipelines->durations.end()) return;
    uint64_t total = pipelines->total;
    uint64_t percent = total ? (duration->second * 100 + total / 2) / total : 100;
    const char* stars = (percent >= 50) ? "***" : (percent >= 15) ? "**" : (percent >= 5) ? "*" : "";
    box.labels.push_back("time " + std::to_string(percent) + " " + stars);
}
//---------------------------------------------------------------------------
void ExplainBoxBuilder::addPredicates(ExplainBox& box, const JSONValue& op) const
// Join and select conditions, restrictions of table scans and inline tables;
// the limit is never below the name's length
{
    if (!printPredicates) return;
    const std::string& name = box.labels.front();
    size_t limit = (printPredicates < 0) ? explainUnlimited : std::max<size_t>(printPredicates, explainColumns(name));
    if (name.find("join") != std::string::npos || name == "select") {
        if (const JSONValue* condition = explainMember(op, "condition")) {
            std::string text;
            appendExplainExpression(text, *condition, limit);
            box.labels.push_back(std::move(text));
        }
    } else if (name == "inlinetable" || name == "tablescan") {
        std::string text = explainRestrictionText(op, limit);
        if (!text.empty()) box.labels.push_back(std::move(text));
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<ExplainBox> ExplainBoxBuilder::makeBox(const JSONValue& op) const
// Labels, then the boxes of every member in member order, then the size
{
    auto box = std::make_unique<ExplainBox>();
    box->labels.push_back(explainOperatorName(op));
    if (const JSONValue* table = explainMember(op, "indexname") ? explainMember(op, "indexname") : explainMember(op, "tablename")) box->labels.push_back(table->asString());
    if (const JSONValue* method = explainMember(op, "groupJoinMethod"); method && method->asString() != "auto") box->labels.push_back(method->asString());
    addCardinalities(*box, op);
    addPipelines(*box, op);
    addPredicates(*box, op);
    if (box->labels.front() == "tablescan") appendExplainComputations(box->labels, op);
    for (const JSONValue* member = op.getFirstChild(); member; member = member->getNext()) walk(*member, box->children);

    size_t longest = 0;
    for (auto& label : box->labels) longest = std::max(longest, explainColumns(label));
    box->width = static_cast<uint32_t>(longest + (colored ? 2 : 0));
    box->height = static_cast<uint32_t>(box->labels.size());
    if (!box->children.empty()) {
        uint32_t childWidths = static_cast<uint32_t>(box->children.size() - 1), childHeight = 0;
        for (auto& child : box->children) {
            childWidths += child->width;
            childHeight = std::max(childHeight, child->height);
        }
        box->height += 1 + childHeight;
        box->width = std::max(box->width, childWidths);
    }
    return box;
}
//---------------------------------------------------------------------------
void ExplainBoxBuilder::walk(const JSONValue& value, std::vector<std::unique_ptr<ExplainBox>>& list) const
// Operator objects make boxes; other objects and arrays pass their members on
{
    if (value.getKind() == JSONValue::Object) {
        if (explainMember(value, "operator")) {
            list.push_back(makeBox(value));
        } else {
            for (const JSONValue* member = value.getFirstChild(); member; member = member->getNext()) walk(*member, list);
        }
    } else if (value.getKind() == JSONValue::Array) {
        for (const JSONValue* element = value.getFirstChild(); element; element = element->getNext()) walk(*element, list);
    }
}
//---------------------------------------------------------------------------
ExplainPipelines readExplainPipelines(const JSONValue& pipelineList)
// Pipelines numbered in array order; each one's duration goes to its last operator
{
    ExplainPipelines result;
    int32_t number = 0;
    for (const JSONValue* pipeline = pipelineList.asArray().getFirstChild(); pipeline; pipeline = pipeline->getNext(), ++number) {
        uint64_t last = 0;
        for (const JSONValue* id = pipeline->getArray("operators").getFirstChild(); id; id = id->getNext()) {
            last = id->asUnsigned();
            if (last >= result.byOperator.size()) result.byOperator.resize(last + 1);
            result.byOperator[last].push_back(number);
        }
        uint64_t duration = static_cast<uint64_t>(pipeline->getInt("stop")) - static_cast<uint64_t>(pipeline->getInt("start"));
        result.durations[static_cast<uint32_t>(last)] += duration;
        result.total += duration;
    }
    return result;
}
//---------------------------------------------------------------------------
/// The text lines and colour spans of a drawing
class ExplainCanvas {
    /// The lines, one character per column
    std::vector<std::vector<std::string>> lines;
    /// The colour spans
    std::vector<ColorSpan> spans;
    /// Are the boxes coloured?
    bool colored;

    /// Writes text at a position, adding lines and padding as needed
    void write(uint64_t column, uint64_t line, const std::string& text);
    /// The colour spans of a box's labels
    void addColors(const ExplainBox& box, uint64_t column, uint64_t line, uint64_t longest);

    public:
    /// Constructor
    explicit ExplainCanvas(bool colored) : colored(colored) {}

    /// Draws a box and its children with its top left corner at a position
    void draw(const ExplainBox& box, uint64_t column, uint64_t line);
    /// The lines with the colour escapes, joined by "\n"
    std::string finish();
};
//---------------------------------------------------------------------------
void ExplainCanvas::write(uint64_t column, uint64_t line, const std::string& text)
// Overwrites the columns the text covers
{
    if (lines.size() <= line) lines.resize(line + 1);
    std::vector<std::string>& target = lines[line];
    std::vector<std::string> characters = explainCharacters(text);
    if (target.size() < column + characters.size()) target.resize(column + characters.size(), " ");
    std::move(characters.begin(), characters.end(), target.begin() + static_cast<std::ptrdiff_t>(column));
}
//---------------------------------------------------------------------------
/// The colour of a pipeline: a background colour, reverse video for none
uint64_t explainPipelineColour(int32_t pipeline)
// 41 to 46 in rotation
{
    return (pipeline >= 0) ? 41 + static_cast<uint64_t>(pipeline % 6) : 7;
}
//---------------------------------------------------------------------------
void ExplainCanvas::addColors(const ExplainBox& box, uint64_t column, uint64_t line, uint64_t longest)
// The upper half in the first pipeline's colour, the lower half split among the others
{
    uint64_t labelCount = box.labels.size(), length = longest + 2;
    int32_t first = box.pipelines.empty() ? -1 : box.pipelines.front();
    if (labelCount >= 2)
        for (uint64_t upper = 0; upper < labelCount / 2; ++upper) spans.push_back({column, line + upper, length, explainPipelineColour(first)});
    std::vector<int32_t> lower;
    if (box.pipelines.size() <= 1) {
        lower.push_back(first);
    } else if (box.children.size() == 2 && box.pipelines.size() == 2) {
        lower = {box.pipelines[1], box.pipelines[0]};
    } else {
        lower.assign(box.pipelines.begin() + 1, box.pipelines.end());
    }
    uint64_t part = length / lower.size();
    for (uint64_t row = labelCount / 2; row < labelCount; ++row) {
        for (size_t index = 0; index < lower.size(); ++index) {
            uint64_t partLength = (index + 1 == lower.size()) ? length - part * index : part;
            spans.push_back({column + part * index, line + row, partLength, explainPipelineColour(lower[index])});
        }
    }
}
//---------------------------------------------------------------------------
void ExplainCanvas::draw(const ExplainBox& box, uint64_t column, uint64_t line)
// Labels centred in the box's width, colours around them, children from the
// line after the gap below
{
    uint64_t longest = 0;
    for (auto& label : box.labels) longest = std::max<uint64_t>(longest, explainColumns(label));
    uint64_t offset = (longest < box.width) ? (box.width - longest) / 2 : 0;
    for (size_t index = 0; index < box.labels.size(); ++index) write(column + offset, line + index, box.labels[index]);
    if (colored && !box.labels.empty()) addColors(box, column + offset - 1, line, longest);
    uint64_t childColumn = column, gap = colored ? 2 : 1;
    for (auto& child : box.children) {
        draw(*child, childColumn, line + box.labels.size() + 1);
        childColumn += child->width + gap;
    }
}
//---------------------------------------------------------------------------
std::string ExplainCanvas::finish()
// Spans right to left, so that insertions leave the positions of the others
{
    std::stable_sort(spans.begin(), spans.end(), [](const ColorSpan& a, const ColorSpan& b) { return a.column > b.column; });
    for (auto& span : spans) {
        std::vector<std::string>& target = lines[span.line];
        if (target.size() < span.column + span.length) target.resize(span.column + span.length, " ");
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(span.column + span.length), "\033[0m");
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(span.column), "\033[" + std::to_string(span.colour) + "m");
    }
    std::string result;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index) result += '\n';
        for (auto& character : lines[index]) result += character;
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string formatAnalyzePlan(std::string_view planJson)
// Parse, read the pipelines of an analysed plan, build the boxes, draw the first one
{
    std::string text(planJson);
    StringInputStream in(text);
    JSONDocument document;
    document.parse(in);
    const JSONValue& root = document.root();

    std::unique_ptr<ExplainPipelines> pipelines;
    if (root.getKind() == JSONValue::Object)
        if (const JSONValue* pipelineList = explainMember(root, "analyzePlanPipelines")) pipelines = std::make_unique<ExplainPipelines>(readExplainPipelines(*pipelineList));

    UseColor useColor = useColorSetting.get();
    bool colored = (useColor == UseColor::On) || (useColor == UseColor::Sql);
    std::vector<std::unique_ptr<ExplainBox>> boxes;
    ExplainBoxBuilder(pipelines.get(), printPredicatesSetting.get(), colored).walk(root, boxes);
    if (boxes.empty()) return {};

    ExplainCanvas canvas(colored);
    canvas.draw(*boxes.front(), 0, 0);
    return canvas.finish();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

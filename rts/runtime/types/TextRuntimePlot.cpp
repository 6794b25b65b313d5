#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The channels of specifications without a name, by position
constexpr std::string_view plotDefaultChannels[] = {"x", "y", "color", "shape", "tooltip"};
//---------------------------------------------------------------------------
/// Takes over the texts of an argument array: each entry is cleared at once,
/// the temporaries are released when the function leaves, also by an exception
class PlotArguments {
    /// The texts
    std::vector<RuntimeString> texts;
    /// Releases the texts
    TemporaryRelease<RuntimeString[]> release;

    public:
    /// Constructor
    PlotArguments(RuntimeString* values, uint32_t count) : texts(values, values + count), release(texts.data(), texts.size()) {
        for (uint32_t index = 0; index < count; ++index) values[index] = RuntimeString{};
    }

    /// The bytes of text index
    std::string_view operator[](uint32_t index) const { return texts[index].view(); }
};
//---------------------------------------------------------------------------
/// The parts of one channel specification
struct PlotChannelSpec {
    /// The channel name; empty when none was given
    std::string_view name;
    /// The encoding type; empty when none was given
    std::string_view type;
    /// The field
    std::string_view field;
    /// Was a name given?
    bool hasName = false;
    /// Was a type given?
    bool hasType = false;
    /// Does the text hold a field at all?
    bool matched = false;
};
//---------------------------------------------------------------------------
bool isPlotSpace(char c)
// The white space that separates the parts of a channel specification
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
//---------------------------------------------------------------------------
/// Reads "[name [type] =] field", the leftmost match of the pattern
/// (?:(\S+)(?:\s+(\S+))?\s*=)?\s*(\S+) with the backtracking order of a
/// regular expression engine: the longest name first, with a type before
/// without, an '=' inside a run of non-blanks splitting it at its last
/// possible position, and a field required after the '='
class PlotChannelReader {
    /// The text
    std::string_view text;

    /// The first position at or after position that is not blank
    size_t skipSpaces(size_t position) const {
        while (position < text.size() && isPlotSpace(text[position])) ++position;
        return position;
    }
    /// The end of the run of non-blanks that starts at position
    size_t runEnd(size_t position) const {
        while (position < text.size() && !isPlotSpace(text[position])) ++position;
        return position;
    }
    /// The field after an '=' at position; empty when none follows
    std::string_view fieldAfter(size_t equals) const {
        size_t start = skipSpaces(equals + 1);
        return text.substr(start, runEnd(start) - start);
    }
    /// Tries the '=' at the end of the run [start, end): first after blanks
    /// following the whole run, then inside the run from the right. Returns
    /// the run's kept length and the field, or no field.
    std::pair<size_t, std::string_view> splitAtEquals(size_t start, size_t end) const {
        size_t equals = skipSpaces(end);
        if (equals < text.size() && text[equals] == '=') {
            auto field = fieldAfter(equals);
            if (!field.empty()) return {end - start, field};
        }
        for (size_t position = end - 1; position > start; --position) {
            if (text[position] != '=') continue;
            auto field = fieldAfter(position);
            if (!field.empty()) return {position - start, field};
        }
        return {0, {}};
    }

    public:
    /// Constructor
    explicit PlotChannelReader(std::string_view text) : text(text) {}

    /// The parts
    PlotChannelSpec read() const {
        PlotChannelSpec spec;
        size_t first = skipSpaces(0);
        if (first == text.size()) return spec;
        spec.matched = true;
        if (first == 0) {
            size_t nameEnd = runEnd(0);
            // Name and type
            size_t typeStart = skipSpaces(nameEnd);
            if (typeStart > nameEnd && typeStart < text.size()) {
                auto [typeLength, field] = splitAtEquals(typeStart, runEnd(typeStart));
                if (!field.empty()) {
                    spec.name = text.substr(0, nameEnd);
                    spec.type = text.substr(typeStart, typeLength);
                    spec.field = field;
                    spec.hasName = spec.hasType = true;
                    return spec;
                }
            }
            // Name alone
            auto [nameLength, field] = splitAtEquals(0, nameEnd);
            if (!field.empty()) {
                spec.name = text.substr(0, nameLength);
                spec.field = field;
                spec.hasName = true;
                return spec;
            }
        }
        // Field alone
        spec.field = text.substr(first, runEnd(first) - first);
        return spec;
    }
};
//---------------------------------------------------------------------------
bool isPlotJsonNumber(std::string_view text)
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
{
    size_t position = 0;
    auto digits = [&] {
        size_t start = position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
        return position - start;
    };
    if (position < text.size() && text[position] == '-') ++position;
    size_t intDigits = digits();
    if (!intDigits || (intDigits > 1 && text[position - intDigits] == '0')) return false;
    if (position < text.size() && text[position] == '.') {
        ++position;
        if (!digits()) return false;
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
        if (!digits()) return false;
    }
    return position == text.size();
}
//---------------------------------------------------------------------------
RuntimeString plotResult(const std::string& text)
// Copies the text into a new string
{
    RuntimeStringBuilder builder(text.size());
    if (!text.empty()) std::memcpy(builder.data(), text.data(), text.size());
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::generatePlotTuple(RuntimeString* values, const uint8_t* types, const bool* nulls, uint32_t count)
// One member per (name, value) pair; names and quoted values are escaped so that the object is always JSON
{
    PlotArguments arguments(values, count);
    StringOutputStream out;
    JSONWriter writer(out);
    out.writeChar('{');
    for (uint32_t column = 0; column < count / 2; ++column) {
        if (column) out.writeChar(',');
        writer.writeString(arguments[2 * column]);
        out.writeChar(':');
        auto type = static_cast<SqlTypeId>(types[column]);
        bool unquoted = type >= SqlTypeId::Bool && type <= SqlTypeId::Double;
        std::string_view value = arguments[2 * column + 1];
        if (!unquoted) {
            // A NULL of a quoted type is the string "null"
            writer.writeString(nulls[column] ? std::string_view("null") : value);
        } else if (nulls[column]) {
            out.write("null");
        } else if (type == SqlTypeId::Bool) {
            out.write((!value.empty() && value[0] == 't') ? "true" : "false");
        } else if (isPlotJsonNumber(value)) {
            out.write(value);
        } else {
            // NaN and the infinities are no JSON numbers
            writer.writeString(value);
        }
    }
    out.writeChar('}');
    return plotResult(out.str());
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::generatePlotDescriptor(RuntimeString* values, int32_t count)
// The chart specification around the dataset, one encoding member per channel specification
{
    uint32_t total = count > 0 ? static_cast<uint32_t>(count) : 0;
    PlotArguments arguments(values, total);
    StringOutputStream out;
    JSONWriter writer(out);
    out.write("{\"data\":{\"name\":\"__talvo\"},\"mark\":");
    writer.writeString(total > 1 ? arguments[1] : std::string_view());
    out.write(",\"encoding\":{");
    for (uint32_t index = 2; index < total; ++index) {
        auto spec = PlotChannelReader(arguments[index]).read();
        std::string_view name, type;
        if (spec.matched) {
            name = spec.hasName ? spec.name : (index - 2 < std::size(plotDefaultChannels) ? plotDefaultChannels[index - 2] : std::string_view("error"));
            type = spec.hasType ? spec.type : ((name == "x" || name == "y") ? std::string_view("quantitative") : std::string_view("nominal"));
        }
        if (index > 2) out.writeChar(',');
        writer.writeString(name);
        out.write(":{\"field\":");
        writer.writeString(spec.field);
        out.write(",\"type\":");
        writer.writeString(type);
        out.writeChar('}');
    }
    out.write("},\"datasets\":{\"__talvo\":[");
    if (total > 0) out.write(arguments[0]);
    out.write("]}}");
    return plotResult(out.str());
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextRuntime::Descriptors::generatePlotDescriptor = RuntimeFunctionDescriptor::describe("generatePlotDescriptor", &TextRuntime::generatePlotDescriptor, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::generatePlotTuple = RuntimeFunctionDescriptor::describe("generatePlotTuple", &TextRuntime::generatePlotTuple, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

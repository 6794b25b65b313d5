#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
#include <cstring>
#include <string>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char valueSource[] = "rts/runtime/Value";
//---------------------------------------------------------------------------
/// The text conversion of one type id
struct TextCodec {
    /// Parses text into the value, whose type is set
    void (*input)(Value& value, RuntimeString text);
    /// Writes the value's text
    void (*output)(OutputTarget& target, const Value& value);
};
//---------------------------------------------------------------------------
/// The codec of a payload type from its runtime's input and output functions
template <typename T, T (*inputFunction)(RuntimeString, TypeWord, bool*), void (*outputFunction)(OutputTarget*, TypeWord, T)>
struct PayloadCodec {
    /// The parsed value goes into the low bytes of the payload
    static void input(Value& value, RuntimeString text) {
        T result = inputFunction(text, value.type, nullptr);
        std::memcpy(value.payload, &result, sizeof(T));
    }
    /// The payload's low bytes are the value; any non-zero byte is true
    static void output(OutputTarget& target, const Value& value) {
        T bits;
        if constexpr (std::is_same_v<T, bool>) bits = value.payload[0] != 0;
        else std::memcpy(&bits, value.payload, sizeof(T));
        outputFunction(&target, value.type, bits);
    }
    /// The table entry
    static constexpr TextCodec codec = {&input, &output};
};
//---------------------------------------------------------------------------
/// The spelling of a type in messages; the id for ids without a spelling
std::string typeNameForMessage(TypeWord type)
// sqlTypeSpelling, or "type id <n>"
{
    std::string spelling = sqlTypeSpelling(type);
    if (spelling.empty()) return formatText("type id {0}", static_cast<uint32_t>(typeword::id(type)));
    return spelling;
}
//---------------------------------------------------------------------------
/// The codec of a string type from its runtime's input and output functions
template <RuntimeString (*inputFunction)(RuntimeString, TypeWord, bool*), void (*outputFunction)(OutputTarget*, TypeWord, RuntimeString)>
struct StringCodec {
    /// The runtime's checks; a temporary result is released after the copy.
    /// Outside a transaction a context of its own holds the temporaries.
    static void input(Value& value, RuntimeString text) {
        auto run = [&] {
            RuntimeString result = inputFunction(text, value.type, nullptr);
            value.text.assign(result.data(), result.length());
            RuntimeString::releaseTemporary(result);
        };
        if (currentValueContext()) return run();
        StandaloneValueContext context;
        run();
    }
    /// A persistent reference to the value's text
    static void output(OutputTarget& target, const Value& value) {
        RuntimeString text = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Persistent);
        outputFunction(&target, value.type, text);
    }
    /// The table entry
    static constexpr TextCodec codec = {&input, &output};
};
//---------------------------------------------------------------------------
/// The codecs by type id; null where the type has no text conversion yet
constexpr TextCodec noCodec = {nullptr, nullptr};
constexpr TextCodec textCodecs[maxSqlTypeId + 1] = {
    PayloadCodec<bool, &UnknownRuntime::input, &UnknownRuntime::output>::codec,
    PayloadCodec<bool, &VoidRuntime::input, &VoidRuntime::output>::codec,
    PayloadCodec<bool, &BoolRuntime::input, &BoolRuntime::output>::codec,
    PayloadCodec<int16_t, &SmallIntRuntime::input, &SmallIntRuntime::output>::codec,
    PayloadCodec<int32_t, &IntegerRuntime::input, &IntegerRuntime::output>::codec,
    PayloadCodec<int64_t, &BigIntRuntime::input, &BigIntRuntime::output>::codec,
    PayloadCodec<int64_t, &NumericRuntime::input, &NumericRuntime::output>::codec,
    PayloadCodec<int128, &BigNumericRuntime::input, &BigNumericRuntime::output>::codec,
    PayloadCodec<double, &DoubleRuntime::input, &DoubleRuntime::output>::codec,
    PayloadCodec<uint32_t, &Char1Runtime::input, &Char1Runtime::output>::codec,
    StringCodec<&CharRuntime::input, &CharRuntime::output>::codec,
    StringCodec<&TextRuntime::input, &TextRuntime::output>::codec,
    StringCodec<&BitRuntime::input, &BitRuntime::output>::codec,
    StringCodec<&BitRuntime::input, &BitRuntime::output>::codec,
    PayloadCodec<uint32_t, &DateRuntime::input, &DateRuntime::output>::codec,
    PayloadCodec<uint64_t, &TimeRuntime::input, &TimeRuntime::output>::codec,
    PayloadCodec<uint64_t, &TimestampRuntime::input, &TimestampRuntime::output>::codec,
    PayloadCodec<uint64_t, &TimestampRuntime::input, &TimestampRuntime::output>::codec,
    PayloadCodec<IntervalValue, &IntervalRuntime::input, &IntervalRuntime::output>::codec,
    StringCodec<&JSONRuntime::input, &JSONRuntime::output>::codec,
    StringCodec<&JSONBRuntime::input, &JSONBRuntime::output>::codec,
    noCodec, // Array
    StringCodec<&ByteArrayRuntime::input, &ByteArrayRuntime::output>::codec,
};
//---------------------------------------------------------------------------
/// The codec of the array types, whose elements are converted by theirs;
/// needs no transaction
struct ArrayCodec {
    /// The value's bytes go into the text
    static void input(Value& value, RuntimeString text) { value.text = ArrayRuntime::inputBytes(text.view(), value.type, nullptr); }
    /// A persistent reference to the value's bytes
    static void output(OutputTarget& target, const Value& value) {
        RuntimeString bytes = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Persistent);
        ArrayRuntime::output(&target, value.type, bytes);
    }
};
constexpr TextCodec arrayTextCodec = {&ArrayCodec::input, &ArrayCodec::output};
//---------------------------------------------------------------------------
const TextCodec& codecFor(TypeWord type)
// An array's id is its element's; ids without a codec raise 0A000
{
    uint8_t id = typeword::id(type);
    if (id <= maxSqlTypeId && textCodecs[id].input) return typeword::isArray(type) ? arrayTextCodec : textCodecs[id];
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(valueSource, "text conversion of type {0} not supported"), typeNameForMessage(type)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Value Value::fromText(const char* text, uint64_t length, TypeWord type)
// The input function reads a borrowed view of the text and raises on invalid text
{
    const TextCodec& codec = codecFor(type);
    RuntimeString::checkLength(length);
    Value result;
    result.type = type;
    codec.input(result, RuntimeString::create(text, static_cast<uint32_t>(length), RuntimeString::Persistent));
    return result;
}
//---------------------------------------------------------------------------
std::string Value::toText() const
// The output function appends to a string target
{
    if (isNull) return "NULL";
    const TextCodec& codec = codecFor(type);
    StringOutputTarget target;
    codec.output(target, *this);
    target.finish();
    return target.take();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

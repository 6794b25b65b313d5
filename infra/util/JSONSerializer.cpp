#include "infra/util/JSONSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/RuntimeException.hpp"
#include <string>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char jsonSerializerSource[] = "infra/util/JSONSerializer";
//---------------------------------------------------------------------------
void JSONSerializer::member(const JSONSerializer& serializer, const char* key, void* field, ReadFunction read, WriteFunction write, Mode mode)
// Read or write one member
{
    if (serializer.value) {
        if (auto found = serializer.value->findMember(key, mode == Required)) read(serializer.readContext, *found, field);
    } else if (mode != Omit) {
        serializer.object->key(key);
        write(serializer.object->getWriter(), field);
    }
}
//---------------------------------------------------------------------------
/// The hash map of an EnumNameMap
struct EnumNameMap::Entries {
    /// The value of every name
    tsl::hopscotch_map<std::string_view, uint32_t> values;
};
//---------------------------------------------------------------------------
EnumNameMap::EnumNameMap()
    : entries(std::make_unique<Entries>())
// Constructor
{
}
//---------------------------------------------------------------------------
EnumNameMap::EnumNameMap(NameFunction name)
    : EnumNameMap()
// Constructor
{
    build(name);
}
//---------------------------------------------------------------------------
EnumNameMap::~EnumNameMap()
// Destructor
{
}
//---------------------------------------------------------------------------
void EnumNameMap::build(NameFunction name)
// Build the map from a name function
{
    entries->values.clear();
    for (uint32_t value = 0;; ++value) {
        const char* text = name(value);
        if (!text) break;
        entries->values.insert_or_assign(std::string_view(text), value);
    }
}
//---------------------------------------------------------------------------
uint32_t EnumNameMap::lookup(uint64_t length, const char* name) const
// The value of a name
{
    auto iter = entries->values.find(std::string_view(name, length));
    if (iter == entries->values.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(jsonSerializerSource, "unknown enum value"));
    return iter->second;
}
//---------------------------------------------------------------------------
uint32_t readJsonEnumValue(const JSONValue& value, const EnumNameMap& map)
// The value of a string in an enumeration's name map
{
    return map.lookup(value.asString());
}
//---------------------------------------------------------------------------
void readJsonChar(void* /*readContext*/, const JSONValue& value, void* field)
// Read a character from a string of one byte; other lengths give 0
{
    auto& text = value.asString();
    *static_cast<char*>(field) = (text.size() == 1) ? text[0] : 0;
}
//---------------------------------------------------------------------------
void writeJsonChar(JSONWriter& writer, const void* field)
// Write a character as a string of one byte; 0 as the empty string
{
    auto& c = *static_cast<const char*>(field);
    writer.writeString(c ? 1 : 0, &c);
}
//---------------------------------------------------------------------------
void readJsonBool(void* /*readContext*/, const JSONValue& value, void* field)
// Read a boolean
{
    *static_cast<bool*>(field) = value.asBool();
}
//---------------------------------------------------------------------------
void writeJsonBool(JSONWriter& writer, const void* field)
// Write a boolean
{
    writer.writeBool(*static_cast<const bool*>(field));
}
//---------------------------------------------------------------------------
void readJsonInt16(void* /*readContext*/, const JSONValue& value, void* field)
// Read the low 16 bits of a signed integer
{
    *static_cast<int16_t*>(field) = static_cast<int16_t>(value.asInt());
}
//---------------------------------------------------------------------------
void writeJsonInt16(JSONWriter& writer, const void* field)
// Write a signed 16-bit integer
{
    writer.writeInt(*static_cast<const int16_t*>(field));
}
//---------------------------------------------------------------------------
void readJsonUInt16(void* /*readContext*/, const JSONValue& value, void* field)
// Read the low 16 bits of an unsigned integer
{
    *static_cast<uint16_t*>(field) = static_cast<uint16_t>(value.asUnsigned());
}
//---------------------------------------------------------------------------
void writeJsonUInt16(JSONWriter& writer, const void* field)
// Write an unsigned 16-bit integer
{
    writer.writeUnsigned(*static_cast<const uint16_t*>(field));
}
//---------------------------------------------------------------------------
void readJsonInt32(void* /*readContext*/, const JSONValue& value, void* field)
// Read the low 32 bits of a signed integer
{
    *static_cast<int32_t*>(field) = static_cast<int32_t>(value.asInt());
}
//---------------------------------------------------------------------------
void writeJsonInt32(JSONWriter& writer, const void* field)
// Write a signed 32-bit integer
{
    writer.writeInt(*static_cast<const int32_t*>(field));
}
//---------------------------------------------------------------------------
void readJsonUInt32(void* /*readContext*/, const JSONValue& value, void* field)
// Read the low 32 bits of an unsigned integer
{
    *static_cast<uint32_t*>(field) = static_cast<uint32_t>(value.asUnsigned());
}
//---------------------------------------------------------------------------
void writeJsonUInt32(JSONWriter& writer, const void* field)
// Write an unsigned 32-bit integer
{
    writer.writeUnsigned(*static_cast<const uint32_t*>(field));
}
//---------------------------------------------------------------------------
void readJsonInt64(void* /*readContext*/, const JSONValue& value, void* field)
// Read a signed 64-bit integer
{
    *static_cast<int64_t*>(field) = value.asInt();
}
//---------------------------------------------------------------------------
void writeJsonInt64(JSONWriter& writer, const void* field)
// Write a signed 64-bit integer
{
    writer.writeInt(*static_cast<const int64_t*>(field));
}
//---------------------------------------------------------------------------
void readJsonUInt64(void* /*readContext*/, const JSONValue& value, void* field)
// Read an unsigned 64-bit integer
{
    *static_cast<uint64_t*>(field) = value.asUnsigned();
}
//---------------------------------------------------------------------------
void writeJsonUInt64(JSONWriter& writer, const void* field)
// Write an unsigned 64-bit integer
{
    writer.writeUnsigned(*static_cast<const uint64_t*>(field));
}
//---------------------------------------------------------------------------
void readJsonDouble(void* /*readContext*/, const JSONValue& value, void* field)
// Read a double
{
    *static_cast<double*>(field) = value.asDouble();
}
//---------------------------------------------------------------------------
void writeJsonDouble(JSONWriter& writer, const void* field)
// Write a double
{
    writer.writeDouble(*static_cast<const double*>(field));
}
//---------------------------------------------------------------------------
void readJsonString(void* /*readContext*/, const JSONValue& value, void* field)
// Read a string
{
    *static_cast<std::string*>(field) = value.asString();
}
//---------------------------------------------------------------------------
void writeJsonString(JSONWriter& writer, const void* field)
// Write a string
{
    writer.writeString(*static_cast<const std::string*>(field));
}
//---------------------------------------------------------------------------
void readJsonUInt32List(void* readContext, const JSONValue& value, void* field)
// Read a list of u32 from an array of numbers
{
    auto& array = value.asArray();
    auto& list = *static_cast<std::vector<uint32_t>*>(field);
    list.resize(array.size());
    auto entry = list.begin();
    for (auto element = array.getFirstChild(); element; element = element->getNext()) readJsonUInt32(readContext, *element, &*entry++);
}
//---------------------------------------------------------------------------
void writeJsonUInt32List(JSONWriter& writer, const void* field)
// Write a list of u32 as an array of numbers
{
    JSONWriter::Array array(writer);
    for (uint32_t number : *static_cast<const std::vector<uint32_t>*>(field)) array.writeUnsigned(number);
}
//---------------------------------------------------------------------------
void readJsonStringList(void* /*readContext*/, const JSONValue& value, void* field)
// Read a list of strings from an array of strings
{
    auto& array = value.asArray();
    auto& list = *static_cast<std::vector<std::string>*>(field);
    list.clear();
    list.reserve(array.size());
    for (auto element = array.getFirstChild(); element; element = element->getNext()) list.push_back(element->asString());
}
//---------------------------------------------------------------------------
void writeJsonStringList(JSONWriter& writer, const void* field)
// Write a list of strings as an array of strings
{
    JSONWriter::Array array(writer);
    for (auto& element : *static_cast<const std::vector<std::string>*>(field)) array.writeString(element);
}
//---------------------------------------------------------------------------
void readJsonBoolVector(void* /*readContext*/, const JSONValue& value, void* field)
// Read a bit vector from an array of booleans
{
    auto& array = value.asArray();
    auto& bits = *static_cast<std::vector<bool>*>(field);
    bits.resize(array.size());
    std::size_t index = 0;
    for (auto element = array.getFirstChild(); element; element = element->getNext()) bits[index++] = element->asBool();
}
//---------------------------------------------------------------------------
void writeJsonBoolVector(JSONWriter& writer, const void* field)
// Write a bit vector as an array of booleans
{
    JSONWriter::Array array(writer);
    for (bool bit : *static_cast<const std::vector<bool>*>(field)) array.writeBool(bit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

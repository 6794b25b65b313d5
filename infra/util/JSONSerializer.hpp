#pragma once
//---------------------------------------------------------------------------
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONWriter.hpp"
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The two-way visitor of a record stored as a JSON object: a visit function
/// calls member once per field, and the serializer either reads the field
/// from value or writes it into object.
struct JSONSerializer {
    /// How a member is read and written
    enum Mode : uint8_t {
        /// Reading requires the key; always written
        Required = 0,
        /// Reading leaves the field unchanged when the key is missing; always written
        Optional = 1,
        /// Reading leaves the field unchanged when the key is missing; not written
        Omit = 2
    };
    /// Reads a member's value into a field or raises
    using ReadFunction = void (*)(void* readContext, const JSONValue& value, void* field);
    /// Writes a field as one JSON value
    using WriteFunction = void (*)(JSONWriter& writer, const void* field);

    /// The caller's state handed to every read function; null when writing
    void* readContext;
    /// The object read; non-null exactly when reading
    const JSONValue* value;
    /// The object written; null when reading
    JSONWriter::Object* object;

    /// Read one member when value is set, otherwise write it
    static void member(const JSONSerializer& serializer, const char* key, void* field, ReadFunction read, WriteFunction write, Mode mode);
};
//---------------------------------------------------------------------------
/// Maps the names of an enumeration to their values. The names are static
/// texts that the map refers to without copying; lookup is case-sensitive.
class EnumNameMap {
    public:
    /// The name of a value, null past the last value
    using NameFunction = const char* (*)(uint32_t value);

    private:
    struct Entries;
    /// The entries
    std::unique_ptr<Entries> entries;

    public:
    /// Constructor; an empty map
    EnumNameMap();
    /// Constructor; builds the map from a name function
    explicit EnumNameMap(NameFunction name);
    /// Destructor
    ~EnumNameMap();

    /// Build the map from name(0), name(1), ... up to the first null; a repeated name gets the later value
    void build(NameFunction name);
    /// The value of a name
    uint32_t lookup(uint64_t length, const char* name) const;
    /// The value of a name
    uint32_t lookup(std::string_view name) const { return lookup(name.size(), name.data()); }
};
//---------------------------------------------------------------------------
// Value functions for JSONSerializer::member; the read functions ignore the read context
void readJsonChar(void* readContext, const JSONValue& value, void* field);
void writeJsonChar(JSONWriter& writer, const void* field);
void readJsonBool(void* readContext, const JSONValue& value, void* field);
void writeJsonBool(JSONWriter& writer, const void* field);
void readJsonInt16(void* readContext, const JSONValue& value, void* field);
void writeJsonInt16(JSONWriter& writer, const void* field);
void readJsonUInt16(void* readContext, const JSONValue& value, void* field);
void writeJsonUInt16(JSONWriter& writer, const void* field);
void readJsonInt32(void* readContext, const JSONValue& value, void* field);
void writeJsonInt32(JSONWriter& writer, const void* field);
void readJsonUInt32(void* readContext, const JSONValue& value, void* field);
void writeJsonUInt32(JSONWriter& writer, const void* field);
void readJsonInt64(void* readContext, const JSONValue& value, void* field);
void writeJsonInt64(JSONWriter& writer, const void* field);
void readJsonUInt64(void* readContext, const JSONValue& value, void* field);
void writeJsonUInt64(JSONWriter& writer, const void* field);
void readJsonDouble(void* readContext, const JSONValue& value, void* field);
void writeJsonDouble(JSONWriter& writer, const void* field);
/// A std::string field
void readJsonString(void* readContext, const JSONValue& value, void* field);
void writeJsonString(JSONWriter& writer, const void* field);
/// A std::vector<uint32_t> field, as an array of numbers; reading resizes the list to the array
void readJsonUInt32List(void* readContext, const JSONValue& value, void* field);
void writeJsonUInt32List(JSONWriter& writer, const void* field);
/// A std::vector<std::string> field, as an array of strings; reading resizes the list to the array
void readJsonStringList(void* readContext, const JSONValue& value, void* field);
void writeJsonStringList(JSONWriter& writer, const void* field);
/// A std::vector<bool> field, as an array of booleans
void readJsonBoolVector(void* readContext, const JSONValue& value, void* field);
void writeJsonBoolVector(JSONWriter& writer, const void* field);
/// The value of a string in an enumeration's name map
uint32_t readJsonEnumValue(const JSONValue& value, const EnumNameMap& map);
//---------------------------------------------------------------------------
/// A member that reads as defaultValue when missing and is always written
template <typename T>
void jsonMemberOrDefault(const JSONSerializer& serializer, const char* key, T& field, const T& defaultValue, JSONSerializer::ReadFunction read, JSONSerializer::WriteFunction write) {
    if (serializer.value) field = defaultValue;
    JSONSerializer::member(serializer, key, &field, read, write, JSONSerializer::Optional);
}
/// A member that reads as defaultValue when missing and is written only when it differs from it
template <typename T>
void jsonMemberUnlessDefault(const JSONSerializer& serializer, const char* key, T& field, const T& defaultValue, JSONSerializer::ReadFunction read, JSONSerializer::WriteFunction write) {
    if (serializer.value) field = defaultValue;
    JSONSerializer::member(serializer, key, &field, read, write, (!serializer.value && field == defaultValue) ? JSONSerializer::Omit : JSONSerializer::Optional);
}
//---------------------------------------------------------------------------
// Records with a visit function visitJson(const JSONSerializer&), read from
// and written as objects, alone or in lists
/// Reads a record with a visit from an object
template <typename T>
void readJsonRecord(void* readContext, const JSONValue& value, void* field) {
    static_cast<T*>(field)->visitJson({readContext, &value.asObject(), nullptr});
}
/// Writes a record with a visit as an object
template <typename T>
void writeJsonRecord(JSONWriter& writer, const void* field) {
    JSONWriter::Object object(writer);
    // A visit in writing mode only reads the record
    const_cast<T*>(static_cast<const T*>(field))->visitJson({nullptr, nullptr, &object});
}
/// Reads a list of records from an array of objects; element i into entry i
template <typename T>
void readJsonRecordList(void* readContext, const JSONValue& value, void* field) {
    auto& array = value.asArray();
    auto& list = *static_cast<std::vector<T>*>(field);
    list.resize(array.size());
    auto entry = list.begin();
    for (auto element = array.getFirstChild(); element; element = element->getNext()) readJsonRecord<T>(readContext, *element, &*entry++);
}
/// Writes a list of records as an array of objects
template <typename T>
void writeJsonRecordList(JSONWriter& writer, const void* field) {
    JSONWriter::Array array(writer);
    for (auto& record : *static_cast<const std::vector<T>*>(field)) {
        array.next();
        writeJsonRecord<T>(writer, &record);
    }
}
//---------------------------------------------------------------------------
namespace jsonenum {
/// The name of value by the enumeration's name function, which takes the enumeration or an unsigned value
template <typename E, auto nameFunction>
const char* nameOf(uint32_t value) {
    if constexpr (std::is_invocable_v<decltype(nameFunction), E>)
        return nameFunction(static_cast<E>(value));
    else
        return nameFunction(value);
}
}
//---------------------------------------------------------------------------
/// Read an enumeration field of type E by name; the map is built on first use
template <typename E, auto nameFunction>
void readJsonEnum(void* /*readContext*/, const JSONValue& value, void* field) {
    static const EnumNameMap map(&jsonenum::nameOf<E, nameFunction>);
    *static_cast<E*>(field) = static_cast<E>(readJsonEnumValue(value, map));
}
//---------------------------------------------------------------------------
/// Write an enumeration field of type E as its name
template <typename E, auto nameFunction>
void writeJsonEnum(JSONWriter& writer, const void* field) {
    writer.writeString(jsonenum::nameOf<E, nameFunction>(static_cast<uint32_t>(*static_cast<const E*>(field))));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

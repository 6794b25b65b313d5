#include "cts/algebra/scans/CSVOptions.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONWriter.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Writes a format as its name: "csv" for the CSV format, "text" for any other value
void writeJsonCSVFormat(JSONWriter& writer, const void* field)
// Never a name past the table
{
    writer.writeString((*static_cast<const CSVFormat*>(field) == CSVFormat::CSV) ? "csv" : "text");
}
//---------------------------------------------------------------------------
/// The members of the options object in their order
void visitCSVOptions(const JSONSerializer& serializer, CSVOptions& options)
// The null text is emptied before it is read, as it is optional
{
    JSONSerializer::member(serializer, "format", &options.format, readJsonEnum<CSVFormat, csvFormatName>, writeJsonCSVFormat, JSONSerializer::Required);
    JSONSerializer::member(serializer, "delimiter", &options.delimiter, readJsonChar, writeJsonChar, JSONSerializer::Required);
    JSONSerializer::member(serializer, "quote", &options.quote, readJsonChar, writeJsonChar, JSONSerializer::Required);
    JSONSerializer::member(serializer, "escape", &options.escape, readJsonChar, writeJsonChar, JSONSerializer::Required);
    if (serializer.value) options.null.clear();
    JSONSerializer::member(serializer, "null", &options.null, readJsonString, writeJsonString, JSONSerializer::Optional);
    JSONSerializer::member(serializer, "header", &options.header, readJsonBool, writeJsonBool, JSONSerializer::Required);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* csvFormatName(uint32_t format)
// "text", "csv"
{
    static constexpr const char* names[] = {"text", "csv"};
    return (format < sizeof(names) / sizeof(names[0])) ? names[format] : nullptr;
}
//---------------------------------------------------------------------------
void readJsonCSVOptions(void* readContext, const JSONValue& value, void* field)
// The members of the object
{
    visitCSVOptions(JSONSerializer{readContext, &value.asObject(), nullptr}, *static_cast<CSVOptions*>(field));
}
//---------------------------------------------------------------------------
void writeJsonCSVOptions(JSONWriter& writer, const void* field)
// One object on one line
{
    JSONWriter::Object object(writer);
    visitCSVOptions(JSONSerializer{nullptr, nullptr, &object}, *const_cast<CSVOptions*>(static_cast<const CSVOptions*>(field)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

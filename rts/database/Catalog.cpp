#include "rts/database/Catalog.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONWriter.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void Catalog::visitJson(const JSONSerializer& serializer)
// The keys of the document in their order
{
    JSONSerializer::member(serializer, "referenceBulkLoadEpoch", &referenceBulkLoadEpoch, readJsonUInt64, writeJsonUInt64, JSONSerializer::Required);
}
//---------------------------------------------------------------------------
void Catalog::createDefaults()
// The stand-in has no objects
{
}
//---------------------------------------------------------------------------
void Catalog::resetReference()
// Without objects only the reference goes
{
    referenceBulkLoadEpoch = noReference;
}
//---------------------------------------------------------------------------
void Catalog::writeJson(JSONWriter& writer) const
// One object; the visit only reads the fields when writing
{
    JSONWriter::Object object(writer);
    const_cast<Catalog*>(this)->visitJson(JSONSerializer{nullptr, nullptr, &object});
}
//---------------------------------------------------------------------------
void Catalog::readJson(const JSONValue& root)
// The root must be an object
{
    visitJson(JSONSerializer{this, &root.asObject(), nullptr});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

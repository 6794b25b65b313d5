#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
class JSONWriter;
struct JSONSerializer;
//---------------------------------------------------------------------------
/// The catalog of a database, persisted as the JSON document of the
/// database file.
///
/// A stand-in until the catalog object model exists: it holds only the
/// bulk-load epoch reference, and createDefaults creates no objects. Its
/// document is the object {"referenceBulkLoadEpoch": n}, which the real
/// catalog's document extends.
class Catalog {
    /// The bulk-load epoch the objects' reference flags refer to; all bits
    /// set means no reference
    uint64_t referenceBulkLoadEpoch = noReference;

    /// Reads or writes the document's keys
    void visitJson(const JSONSerializer& serializer);

    public:
    /// referenceBulkLoadEpoch without a reference
    static constexpr uint64_t noReference = ~uint64_t(0);

    /// Constructor; empty
    Catalog() = default;
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    /// Fills an empty catalog with the default objects
    void createDefaults();
    /// Folds the objects' reference flags away; no reference afterwards
    void resetReference();
    /// Sets the bulk-load epoch reference
    void setReferenceEpoch(uint64_t epoch) { referenceBulkLoadEpoch = epoch; }
    /// The bulk-load epoch reference
    uint64_t getReferenceEpoch() const { return referenceBulkLoadEpoch; }

    /// Writes the catalog document
    void writeJson(JSONWriter& writer) const;
    /// Fills an empty catalog from a document's root; raises XX000 for a
    /// root that is not an object or lacks a required entry
    void readJson(const JSONValue& root);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

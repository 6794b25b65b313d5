#pragma once
//---------------------------------------------------------------------------
#include "infra/util/JSONSerializer.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class ExpressionParent;
class ExpressionPtr;
class IU;
class IURefExpression;
class JSONValue;
class Operator;
class OperatorPtr;
class OperatorRef;
class PlanReader;
class PlanWriter;
//---------------------------------------------------------------------------
/// The plan name of an expression kind ("searchedcase"), null past the last kind
const char* expressionKindName(unsigned kind);
//---------------------------------------------------------------------------
/// The two-way field visitor of plan JSON. Every operator and expression
/// class names its members once, in a visit function that calls the field
/// operations below (or JSONSerializer::member for scalars); the same calls
/// read the members when the serializer reads and write them otherwise.
/// The record has exactly the fields of JSONSerializer; when reading, its
/// read context is the PlanReader.
///
/// Optional fields: writing skips an empty value (null pointer, empty list)
/// together with its key; reading empties the field when the key is absent.
/// A required field must hold a value when written and raises "unknown entry"
/// when its key is absent.
struct PlanSerializer : JSONSerializer {
    /// Constructor; reads the members of object, which must be a JSON object
    PlanSerializer(PlanReader& reader, const JSONValue& object);
    /// Constructor; writes into the open object of a PlanWriter
    explicit PlanSerializer(JSONWriter::Object& object);

    /// Is the serializer reading? Work that must follow reading (recomputing a type) tests it
    bool isReading() const { return value; }
    /// The reader; null when writing
    PlanReader* getReader() const { return static_cast<PlanReader*>(readContext); }
    /// The writer of the open object; only when writing
    PlanWriter& getWriter() const;

    /// A scalar member through its read and write functions
    void member(const char* key, void* field, ReadFunction read, WriteFunction write, Mode mode = Required) const { JSONSerializer::member(*this, key, field, read, write, mode); }
    /// A type word as a type object (required)
    void type(const char* key, TypeWord& type) const;

    /// An owning IU slot of the operator producer (may be null): the IU's
    /// definition at its first occurrence in the document, later its name
    void iu(const char* key, Operator* producer, std::unique_ptr<IU>& slot, bool optional) const;
    /// A bound IU reference (required), written as the IU
    void iuReference(const char* key, IURefExpression& reference) const;
    /// A reference with an owned IU that takes its place: "originalIU" as a
    /// reference, then "iu" (required, no producer)
    void iuMapping(IURefExpression& originalIU, std::unique_ptr<IU>& iu) const;

    /// An expression slot; parent is the owning operator or the parent expression
    void expression(const char* key, ExpressionPtr& slot, ExpressionParent parent, bool optional) const;
    /// A list of expressions, each placed under parent; reading empties the list first
    void expressionList(const char* key, std::vector<ExpressionPtr>& list, ExpressionParent parent, bool optional) const;

    /// An input slot of the operator parent
    void input(const char* key, Operator* parent, OperatorPtr& slot, bool optional) const;
    /// An operator slot linked without parent (inputs kept in records, whole trees)
    void detachedOperator(const char* key, OperatorPtr& slot, bool optional) const;
    /// A weak operator reference (required), written as the target's id, 0 for none.
    /// A reference to an operator later in the document is completed when that
    /// operator is read; until then it must not move.
    void operatorReference(const char* key, OperatorRef& reference) const;
    /// A list of weak operator references as an array of ids. Reading replaces
    /// the list by new references without owner; the elements are not moved
    /// afterwards, so references completed later stay valid. A class that owns
    /// its references sets the owners after this call.
    void operatorReferenceList(const char* key, std::vector<OperatorRef>& list, bool optional) const;

    /// A list of records as a JSON array of single-line objects: reading
    /// resizes the list to the array's length and runs visit(element,
    /// serializer) over each element's object; writing writes one object per
    /// element. Optional: an absent key reads as empty, an empty list is not written.
    template <typename T, typename Visit>
    void recordList(const char* key, std::vector<T>& list, bool optional, Visit&& visit) const {
        struct Context {
            std::vector<T>* list;
            Visit* visit;
        } context{&list, &visit};
        recordArray(key, optional, list.size(), &context, [](void* c, uint64_t size) { static_cast<Context*>(c)->list->resize(size); },
                    [](void* c, uint64_t index, const PlanSerializer& serializer) {
                        auto* context = static_cast<Context*>(c);
                        (*context->visit)((*context->list)[index], serializer);
                    });
    }

    /// One record as a nested single-line object: reading runs
    /// visit(serializer) over the member's object (optional: an absent key
    /// skips the visit, leaving the record as it is); writing always writes it
    template <typename Visit>
    void record(const char* key, bool optional, Visit&& visit) const {
        recordObject(key, optional, &visit, [](void* v, const PlanSerializer& serializer) { (*static_cast<std::remove_reference_t<Visit>*>(v))(serializer); });
    }

    private:
    /// The untyped core of recordList
    void recordArray(const char* key, bool optional, uint64_t count, void* context, void (*resize)(void*, uint64_t), void (*visitElement)(void*, uint64_t, const PlanSerializer&)) const;
    /// The untyped core of record
    void recordObject(const char* key, bool optional, void* context, void (*visitObject)(void*, const PlanSerializer&)) const;
};
//---------------------------------------------------------------------------
/// The writing scope of one operator or expression object: opens the object
/// on the writer (indented for operators, compact for expressions), writes
/// its header members and offers the serializer for the class's members; the
/// object is closed at the end of the scope. A class's serialize is
/// `PlanObjectScope scope(writer, *this); visit(scope.serializer);`.
class PlanObjectScope {
    /// The open object
    JSONWriter::Object object;

    public:
    /// The writing serializer over the object
    PlanSerializer serializer;

    /// Constructor; opens an operator object and writes its header
    PlanObjectScope(PlanWriter& writer, const Operator& op);
    /// Constructor; opens an expression object and writes its header
    PlanObjectScope(PlanWriter& writer, const Expression& expression);
    /// Not copyable
    PlanObjectScope(const PlanObjectScope&) = delete;
    /// Not copyable
    PlanObjectScope& operator=(const PlanObjectScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

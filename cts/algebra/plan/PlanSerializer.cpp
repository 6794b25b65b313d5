/*
 * Lets one sequence of field calls serve both directions: each operation tests isReading() and
 * either looks its key up in the parsed object or emits key and value through the open writer
 * object. Child operators and expressions recurse from here into the reader, or into their own
 * serialize functions, behind stack guards. IU names and operator ids belong to the PlanReader or
 * PlanWriter shared by the whole document, so the order of calls decides which occurrence of an IU
 * carries its definition. PlanObjectScope opens an object and writes its header before a class's
 * visit adds members.
 */
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "infra/util/JSONDocument.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Read a type word from its object
void readJsonTypeWord(void* /*readContext*/, const JSONValue& value, void* field) {
    // The cast is valid only because type() pairs this function with a TypeWord field.
    readTypeJson(value, *static_cast<TypeWord*>(field));
}
/// Write a type word as its object
void writeJsonTypeWord(JSONWriter& writer, const void* field) {
    writeTypeJson(writer, *static_cast<const TypeWord*>(field));
}
//---------------------------------------------------------------------------
/// Read a nested operator on a fresh stack when the stack runs low
std::unique_ptr<Operator> readOperatorGuarded(PlanReader& reader, const JSONValue& value) {
    // Reading is recursive: an operator's visit calls input(), which comes back here, so the
    // nesting of the document sets the stack depth.
    return callStackGuarded([&] { return readOperator(reader, value); });
}
/// Read a nested expression on a fresh stack when the stack runs low
std::unique_ptr<Expression> readExpressionGuarded(PlanReader& reader, const JSONValue& value) {
    return callStackGuarded([&] { return readExpression(reader, value); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* expressionKindName(unsigned kind)
// The plan name of an expression kind
{
    // Indexed by the numeric kind, so the order must follow the enumerators: kind 2 yields
    // "coalesce".
    static constexpr const char* names[] = {"binary", "cast", "coalesce", "compare", "const", "error", "greatestleast", "iuref", "in", "nary", "nullif", "param", "quantified", "searchedcase", "simplecase", "udf", "unary"};
    // Guards the count only; a reordered enumerator still compiles and changes the names written.
    static_assert(sizeof(names) / sizeof(names[0]) == expressionKindCount);
    return (kind < expressionKindCount) ? names[kind] : nullptr;
}
//---------------------------------------------------------------------------
PlanSerializer::PlanSerializer(PlanReader& reader, const JSONValue& object)
    : JSONSerializer{&reader, &object.asObject(), nullptr}
// Constructor; reading
{
}
//---------------------------------------------------------------------------
PlanSerializer::PlanSerializer(JSONWriter::Object& object)
    : JSONSerializer{nullptr, nullptr, &object}
// Constructor; writing
{
}
//---------------------------------------------------------------------------
PlanWriter& PlanSerializer::getWriter() const
// The writer of the open object
{
    // Valid only while writing, since object is null when reading. The downcast relies on the
    // object having been opened on a PlanWriter.
    return static_cast<PlanWriter&>(object->getWriter());
}
//---------------------------------------------------------------------------
void PlanSerializer::type(const char* key, TypeWord& type) const
// A type word as a type object
{
    member(key, &type, readJsonTypeWord, writeJsonTypeWord, Required);
}
//---------------------------------------------------------------------------
void PlanSerializer::iu(const char* key, Operator* producer, std::unique_ptr<IU>& slot, bool optional) const
// An owning IU slot
{
    if (isReading()) {
        // Asking for the key with !optional makes a missing required member fail inside
        // findMember, so the reset below is reached only for optional slots.
        if (auto found = value->findMember(key, !optional))
            getReader()->readIU(*found, producer, slot);
        else
            slot.reset();
    } else if (slot) {
        // The key must go first because writeIU emits just a value, either a definition object or
        // a name string.
        object->key(key);
        getWriter().writeIU(slot);
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::iuReference(const char* key, IURefExpression& reference) const
// A bound IU reference
{
    if (isReading()) {
        getReader()->readIUReference(*value->findMember(key, true), reference);
    } else {
        object->key(key);
        // The reference must be bound: an IU without a name so far is dereferenced for its name
        // and type.
        getWriter().writeIU(reference.getIU());
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::iuMapping(IURefExpression& originalIU, std::unique_ptr<IU>& iu) const
// A reference with the owned IU that takes its place
{
    // The order shows in the names: if the original is "x", the only name used so far, a
    // replacement also called "x" is defined as "x2".
    iuReference("originalIU", originalIU);
    // The parameter iu hides the method of that name, hence the explicit this.
    this->iu("iu", nullptr, iu, false);
}
//---------------------------------------------------------------------------
void PlanSerializer::expression(const char* key, ExpressionPtr& slot, ExpressionParent parent, bool optional) const
// An expression slot
{
    if (isReading()) {
        if (auto found = value->findMember(key, !optional))
            slot.assign(parent, readExpressionGuarded(*getReader(), *found));
        else
            slot.reset();
    } else if (slot) {
        // Writing tests the slot, not optional: a null slot leaves out its key in either case.
        object->key(key);
        slot->serializeGuarded(getWriter());
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::expressionList(const char* key, std::vector<ExpressionPtr>& list, ExpressionParent parent, bool optional) const
// A list of expressions
{
    if (isReading()) {
        // Emptied before the lookup, so an absent optional key does not leave old expressions
        // behind.
        list.clear();
        auto found = value->findMember(key, !optional);
        if (!found) return;
        auto& array = found->asArray();
        list.reserve(array.size());
        for (auto element = array.getFirstChild(); element; element = element->getNext()) list.emplace_back(parent, readExpressionGuarded(*getReader(), *element));
    } else if (!optional || !list.empty()) {
        // A required list gets here even when empty and becomes an empty array, because reading
        // insists on its key.
        object->key(key);
        auto& writer = getWriter();
        JSONWriter::Array array(writer);
        for (auto& element : list) {
            array.next();
            // Elements are not tested for null, unlike a single slot, so the list must hold no
            // empty entries.
            element->serializeGuarded(writer);
        }
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::input(const char* key, Operator* parent, OperatorPtr& slot, bool optional) const
// An input slot of parent
{
    if (isReading()) {
        if (auto found = value->findMember(key, !optional))
            slot.assign(parent, readOperatorGuarded(*getReader(), *found).release());
        else
            slot.reset();
    } else if (slot) {
        object->key(key);
        auto& writer = getWriter();
        // Writing descends as deep as reading does, so it needs the same stack guard.
        callStackGuarded([&] { slot->serialize(writer); });
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::detachedOperator(const char* key, OperatorPtr& slot, bool optional) const
// An operator slot without parent
{
    // The null parent matters only for reading, where it is passed to the slot's assign; writing
    // ignores it.
    input(key, nullptr, slot, optional);
}
//---------------------------------------------------------------------------
void PlanSerializer::operatorReference(const char* key, OperatorRef& reference) const
// A weak operator reference as the target's id
{
    if (isReading()) {
        auto id = static_cast<uint32_t>(value->findMember(key, true)->asUnsigned());
        getReader()->resolveOperatorReference(id, reference);
    } else {
        auto& writer = getWriter();
        // Asking for the id may assign it before the target is written. With ids 1 and 2 taken, a
        // new target gets 3 here, and its own header later repeats 3.
        object->writeUnsigned(key, writer.operatorId(reference.get()));
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::operatorReferenceList(const char* key, std::vector<OperatorRef>& list, bool optional) const
// A list of weak operator references as an array of ids
{
    if (isReading()) {
        list.clear();
        auto found = value->findMember(key, !optional);
        if (!found) return;
        auto& array = found->asArray();
        // Built at its final size: pending fix-ups keep the addresses of the elements
        list = std::vector<OperatorRef>(array.size());
        auto reference = list.begin();
        for (auto element = array.getFirstChild(); element; element = element->getNext(), ++reference) getReader()->resolveOperatorReference(static_cast<uint32_t>(element->asUnsigned()), *reference);
    } else if (!optional || !list.empty()) {
        auto& writer = getWriter();
        JSONWriter::Array array(object->beginArray(key));
        // Empty references are written as 0 instead of being skipped, so positions survive: ids 4,
        // none, 2 give 4, 0, 2.
        for (auto& reference : list) array.writeUnsigned(writer.operatorId(reference.get()));
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::recordArray(const char* key, bool optional, uint64_t count, void* context, void (*resize)(void*, uint64_t), void (*visitElement)(void*, uint64_t, const PlanSerializer&)) const
// Each element is one object, single-line
{
    if (isReading()) {
        auto found = value->findMember(key, !optional);
        if (!found) {
            resize(context, 0);
            return;
        }
        auto& array = found->asArray();
        // All elements exist before the first visit, so references held in a record are not moved
        // by later growth. For recordList, elements already present are reused with their old
        // values, not reset.
        resize(context, array.size());
        uint64_t index = 0;
        for (auto element = array.getFirstChild(); element; element = element->getNext(), ++index) visitElement(context, index, PlanSerializer(*getReader(), *element));
    } else if (!optional || count) {
        // count is used only in this direction; reading takes the size from the array.
        object->key(key);
        auto& writer = getWriter();
        JSONWriter::Array array(writer);
        for (uint64_t index = 0; index < count; ++index) {
            array.next();
            // Scoped to one iteration, so the object is closed before the array moves on to the
            // next element.
            JSONWriter::Object element(writer);
            visitElement(context, index, PlanSerializer(element));
        }
    }
}
//---------------------------------------------------------------------------
void PlanSerializer::recordObject(const char* key, bool optional, void* context, void (*visitObject)(void*, const PlanSerializer&)) const
// A single-line object
{
    if (isReading()) {
        if (auto found = value->findMember(key, !optional)) visitObject(context, PlanSerializer(*getReader(), *found));
    } else {
        object->key(key);
        JSONWriter::Object nested(getWriter());
        // The visitor's keys land in the nested object, while getWriter() still yields the same
        // PlanWriter, so names and ids stay shared with the rest of the document.
        visitObject(context, PlanSerializer(nested));
    }
}
//---------------------------------------------------------------------------
PlanObjectScope::PlanObjectScope(PlanWriter& writer, const Operator& op)
    : object(writer, true), serializer(object)
// Constructor; an operator object with its header
{
    // The header comes before any visited member, and writing it fixes the operator's id. The
    // serializer keeps the address of object, so the scope must stay where it was built.
    writeOperatorHeader(object, op);
}
//---------------------------------------------------------------------------
PlanObjectScope::PlanObjectScope(PlanWriter& writer, const Expression& expression)
    : object(writer), serializer(object)
// Constructor; an expression object with its header
{
    // Expressions receive no id or cardinality here, only their operation or kind name.
    writeExpressionHeader(object, expression);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char planReaderSource[] = "cts/algebra/plan/PlanReader";
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The registered reading constructors; filled at static initialisation,
/// only read afterwards. Plain arrays are zero before any registration runs.
OperatorFactory operatorFactories[operatorKindCount];
ExpressionFactory expressionFactories[expressionKindCount];
OperationExpressionFactory operationFactories[3];
OperationAccessor operationAccessors[3];
//---------------------------------------------------------------------------
/// The arity class of the operation expression kinds, -1 for other kinds
int operationArityOf(ExpressionKind kind) {
    switch (kind) {
        case ExpressionKind::Unary: return 0;
        case ExpressionKind::Binary: return 1;
        case ExpressionKind::Nary: return 2;
        default: return -1;
    }
}
//---------------------------------------------------------------------------
/// Raise the error of an IU name that cannot be resolved here
[[noreturn]] void raiseUnknownIU() {
    throw RuntimeException(sqlstate::InternalError, sourceMessage(planReaderSource, "unknown IU reference"));
}
//---------------------------------------------------------------------------
/// Raise the error of a kind whose class registered no reading constructor
[[noreturn]] void raiseUnreadable(const std::string& name) {
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(planReaderSource, "no reader for plan kind \"%s\""), name));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorFactory replaceOperatorFactory(OperatorKind kind, OperatorFactory factory)
// Install the reading constructor of an operator kind
{
    return std::exchange(operatorFactories[static_cast<unsigned>(kind)], factory);
}
//---------------------------------------------------------------------------
OperatorFactoryRegistration::OperatorFactoryRegistration(OperatorKind kind, OperatorFactory factory)
// Register the reading constructor of an operator kind
{
    replaceOperatorFactory(kind, factory);
}
//---------------------------------------------------------------------------
ExpressionFactoryRegistration::ExpressionFactoryRegistration(ExpressionKind kind, ExpressionFactory factory)
// Register the reading constructor of an expression kind
{
    expressionFactories[static_cast<unsigned>(kind)] = factory;
}
//---------------------------------------------------------------------------
OperationFactoryRegistration::OperationFactoryRegistration(uint32_t arityClass, OperationExpressionFactory factory, OperationAccessor accessor)
// Register the class of one arity class of operations
{
    operationFactories[arityClass] = factory;
    operationAccessors[arityClass] = accessor;
}
//---------------------------------------------------------------------------
uint32_t expressionOperation(const Expression& expression)
// The operation code of a unary, binary or n-ary expression
{
    return operationAccessors[operationArityOf(expression.getKind())](expression);
}
//---------------------------------------------------------------------------
PlanReader::PlanReader(Catalog* catalog)
    : catalog(catalog)
// Constructor
{
}
//---------------------------------------------------------------------------
PlanReader::~PlanReader()
// Destructor
{
    // The pending IUs unbind the references still bound to them as they die
    pendingIUs.clear();
}
//---------------------------------------------------------------------------
std::unique_ptr<IU> PlanReader::readIUDefinition(const JSONValue& value, std::string& name)
// Read an IU definition into a new nameless IU
{
    auto& object = value.asObject();
    name = object.getString("iu");
    auto iu = std::make_unique<IU>(TypeWord(0), std::string());
    auto type = object.findMember("type", true);
    readTypeJson(*type, iu->type);
    return iu;
}
//---------------------------------------------------------------------------
void PlanReader::readIU(const JSONValue& value, Operator* producer, std::unique_ptr<IU>& slot)
// Fill an owning IU slot
{
    if (value.getKind() == JSONValue::Object) {
        std::string name;
        auto iu = readIUDefinition(value, name);
        IU* defined = iu.get();
        assignIU(slot, producer, std::move(iu));
        definedIUs.insert_or_assign(std::move(name), defined);
        return;
    }

    // A name: only an IU defined inside a reference and not yet owned can be claimed
    auto iter = pendingIUs.find(value.asString());
    if (iter == pendingIUs.end()) raiseUnknownIU();
    auto iu = std::move(iter.value());
    pendingIUs.erase(iter);
    assignIU(slot, producer, std::move(iu));
}
//---------------------------------------------------------------------------
void PlanReader::readIUReference(const JSONValue& value, IURefExpression& reference)
// Bind a reference to the IU of a name or of a definition
{
    if (value.getKind() != JSONValue::Object) {
        auto iter = definedIUs.find(value.asString());
        if (iter == definedIUs.end()) raiseUnknownIU();
        reference.bindResolved(iter->second);
        return;
    }

    std::string name;
    auto iu = readIUDefinition(value, name);
    if (auto iter = definedIUs.find(name); iter != definedIUs.end()) {
        // An earlier definition of the name wins; the type of this one is not used
        reference.bindResolved(iter->second);
        return;
    }
    reference.bindResolved(iu.get());
    definedIUs.insert_or_assign(name, iu.get());
    pendingIUs.insert_or_assign(std::move(name), std::move(iu));
}
//---------------------------------------------------------------------------
void PlanReader::registerOperator(const JSONValue& object, Operator* op)
// Register a new operator under its id
{
    if (auto member = object.findMember("operatorId", false)) {
        auto id = static_cast<uint32_t>(member->asInt());
        if (auto iter = pendingReferences.find(id); iter != pendingReferences.end()) {
            auto waiting = std::move(iter.value());
            pendingReferences.erase(iter);
            for (auto& pending : waiting) pending.setter(pending.reference, op);
        }
        operators.insert_or_assign(id, op);
    } else {
        operators.insert_or_assign(static_cast<uint32_t>(operators.size() + 1), op);
    }
}
//---------------------------------------------------------------------------
void PlanReader::resolveOperatorReference(uint32_t id, void* reference, Setter setter)
// Resolve a reference now or when its operator is registered
{
    if (!id) {
        setter(reference, nullptr);
    } else if (auto iter = operators.find(id); iter != operators.end()) {
        setter(reference, iter->second);
    } else {
        pendingReferences[id].push_back({reference, setter});
    }
}
//---------------------------------------------------------------------------
void PlanReader::resolveOperatorReference(uint32_t id, OperatorRef& reference)
// Resolve an operator reference
{
    resolveOperatorReference(id, &reference, [](void* ref, Operator* op) { static_cast<OperatorRef*>(ref)->set(op); });
}
//---------------------------------------------------------------------------
std::unique_ptr<Operator> readOperator(PlanReader& reader, const JSONValue& value)
// Read an operator object into a new operator
{
    static const EnumNameMap kindNames(&operatorKindName);

    auto& object = value.asObject();
    auto& name = object.getString("operator");
    auto kind = kindNames.lookup(name);
    // Test data tables are read as inline tables
    if (kind == static_cast<unsigned>(OperatorKind::TestDataTable)) kind = static_cast<unsigned>(OperatorKind::InlineTable);
    auto factory = operatorFactories[kind];
    if (!factory) raiseUnreadable(name);

    auto op = factory(reader);
    reader.registerOperator(object, op.get());
    op->deserialize(reader, object);
    return op;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> readExpression(PlanReader& reader, const JSONValue& value)
// Read an expression object into a new expression
{
    static const EnumNameMap kindNames(&expressionKindName);

    auto& object = value.asObject();
    auto& name = object.getString("expression");
    std::unique_ptr<Expression> expression;
    if (uint32_t operation; operationCode(name, operation)) {
        auto factory = operationFactories[arityClass(operationName(operation).properties)];
        if (!factory) raiseUnreadable(name);
        expression = factory(operation);
    } else {
        auto kind = static_cast<ExpressionKind>(kindNames.lookup(name));
        // Operation expressions are always written under their operation's name
        if (operationArityOf(kind) >= 0) throw RuntimeException(sqlstate::InternalError, sourceMessage(planReaderSource, "unknown enum value"));
        auto factory = expressionFactories[static_cast<unsigned>(kind)];
        if (!factory) raiseUnreadable(name);
        expression = factory();
    }
    expression->deserialize(reader, object);
    return expression;
}
//---------------------------------------------------------------------------
void mapCopiedIUs(const PlanReader& reader, const PlanWriter& writer, IUMapping& mapping)
// Map every IU the writer wrote onto the IU read under its name
{
    auto& copies = reader.getDefinedIUs();
    auto& pending = reader.getPendingIUs();
    for (auto& [source, name] : writer.getIUNames()) {
        // An IU that no operator of the copy produces stays the source's own IU
        if (pending.count(name)) continue;
        if (auto iter = copies.find(name); iter != copies.end()) mapping.set(const_cast<IU*>(source), iter->second);
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<Operator> copyOperatorTree(Operator* root, IUMapping& mapping)
// Copy an operator tree through its plan text
{
    StringOutputStream text;
    PlanWriter writer(text);
    root->serialize(writer);

    // The schema stays unchanged while operators look catalog objects up
    auto schema = currentTransaction()->getDatabase()->readSchema();
    PlanReader reader(schema.getCatalog());
    MemoryInputStream in(text.str().size(), text.str().data());
    reader.document.parse(in);
    auto copy = readOperator(reader, reader.document.root());

    // IUs produced outside the tree were recreated as pending IUs that die with
    // the reader: the copy refers to the source's IUs instead
    if (!reader.getPendingIUs().empty()) {
        for (auto& [source, name] : writer.getIUNames())
            if (auto iter = reader.getPendingIUs().find(name); iter != reader.getPendingIUs().end()) iter->second->replaceUses(const_cast<IU*>(source));
    }
    mapCopiedIUs(reader, writer, mapping);
    return copy;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#pragma once
//---------------------------------------------------------------------------
#include "infra/util/JSONDocument.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class Expression;
class IU;
class IUMapping;
class IURefExpression;
class Operator;
class OperatorRef;
class PlanWriter;
enum class ExpressionKind : uint32_t;
enum class OperatorKind : uint8_t;
//---------------------------------------------------------------------------
/// The state of reading one plan document back into operators, expressions
/// and IUs. IUs are connected by the names the document gives them (a name
/// is usable only after its definition), operators by their ids (references
/// to operators later in the document are completed when those are read).
/// An IU defined inside a reference and never claimed by an owning field
/// stays with the reader and dies with it.
class PlanReader {
    public:
    /// Completes a reference once its operator is known
    using Setter = void (*)(void* reference, Operator* op);

    /// The parsed document; the user parses the plan text into it
    JSONDocument document;
    /// The catalog, for operators that resolve catalog objects while read
    Catalog* const catalog;

    private:
    /// A reference waiting for the operator of its id
    struct PendingReference {
        /// The reference to fill
        void* reference;
        /// The setter to call with it
        Setter setter;
    };

    /// The IU read for each name of the document, not owned
    tsl::hopscotch_map<std::string, IU*> definedIUs;
    /// IUs defined inside references that no owning field has taken yet
    tsl::hopscotch_map<std::string, std::unique_ptr<IU>> pendingIUs;
    /// The operator registered under each id, not owned
    tsl::hopscotch_map<uint32_t, Operator*> operators;
    /// The fix-ups waiting for each id, in arrival order
    tsl::hopscotch_map<uint32_t, std::vector<PendingReference>> pendingReferences;

    public:
    /// Constructor
    explicit PlanReader(Catalog* catalog);
    /// Destructor; deletes the IUs still pending, drops the pending fix-ups
    ~PlanReader();
    /// Not copyable
    PlanReader(const PlanReader&) = delete;
    /// Not copyable
    PlanReader& operator=(const PlanReader&) = delete;

    /// Read an IU definition {"iu", "type"} into a new nameless IU; name receives the document's name
    std::unique_ptr<IU> readIUDefinition(const JSONValue& value, std::string& name);
    /// Fill an owning IU slot from a definition or the name of a pending IU
    void readIU(const JSONValue& value, Operator* producer, std::unique_ptr<IU>& slot);
    /// Bind a reference to the IU of a name or of a definition
    void readIUReference(const JSONValue& value, IURefExpression& reference);
    /// Register a new operator under its "operatorId" (or the next implicit id), completing the references waiting for it
    void registerOperator(const JSONValue& object, Operator* op);
    /// Resolve the reference to the operator of id now (0: none) or when that operator is registered
    void resolveOperatorReference(uint32_t id, void* reference, Setter setter);
    /// Resolve an operator reference
    void resolveOperatorReference(uint32_t id, OperatorRef& reference);

    /// The IU read for each name of the document
    const tsl::hopscotch_map<std::string, IU*>& getDefinedIUs() const { return definedIUs; }
    /// The IUs defined inside references and not yet owned
    const tsl::hopscotch_map<std::string, std::unique_ptr<IU>>& getPendingIUs() const { return pendingIUs; }
};
//---------------------------------------------------------------------------
/// Read an operator object into a new operator, not yet linked under a parent
std::unique_ptr<Operator> readOperator(PlanReader& reader, const JSONValue& value);
/// Read an expression object into a new expression, not yet placed in a slot
std::unique_ptr<Expression> readExpression(PlanReader& reader, const JSONValue& value);
/// Copy an operator tree through its plan text. The copy has new nameless IUs
/// and no estimates; mapping receives every source IU written onto its copy.
/// Runs inside a transaction and holds a shared schema access while reading.
std::unique_ptr<Operator> copyOperatorTree(Operator* root, IUMapping& mapping);
/// Map every IU the writer wrote onto the IU the reader read under its name,
/// except IUs still pending (produced outside the copied tree)
void mapCopiedIUs(const PlanReader& reader, const PlanWriter& writer, IUMapping& mapping);
//---------------------------------------------------------------------------
// Factories. Each operator and expression class registers the constructor
// for reading of its kind from its own unit, at static initialisation.
//---------------------------------------------------------------------------
/// Creates an empty operator of one kind to be filled by deserialize
using OperatorFactory = std::unique_ptr<Operator> (*)(PlanReader& reader);
/// Creates an empty expression of one kind to be filled by deserialize
using ExpressionFactory = std::unique_ptr<Expression> (*)();
/// Creates an empty unary, binary or n-ary expression of an operation
using OperationExpressionFactory = std::unique_ptr<Expression> (*)(uint32_t operation);
/// The operation code of a unary, binary or n-ary expression
using OperationAccessor = uint32_t (*)(const Expression& expression);
//---------------------------------------------------------------------------
/// Registers the reading constructor of an operator kind
struct OperatorFactoryRegistration {
    /// Constructor
    OperatorFactoryRegistration(OperatorKind kind, OperatorFactory factory);
};
/// Registers the reading constructor of an expression kind
struct ExpressionFactoryRegistration {
    /// Constructor
    ExpressionFactoryRegistration(ExpressionKind kind, ExpressionFactory factory);
};
/// Registers the class of the operations of one arity class (0 unary, 1
/// binary, 2 n-ary): its reading constructor and its operation code accessor
struct OperationFactoryRegistration {
    /// Constructor
    OperationFactoryRegistration(uint32_t arityClass, OperationExpressionFactory factory, OperationAccessor accessor);
};
/// Install the reading constructor of an operator kind; returns the one it replaces (null when none)
OperatorFactory replaceOperatorFactory(OperatorKind kind, OperatorFactory factory);
/// The operation code of a unary, binary or n-ary expression, through the accessor its class registered
uint32_t expressionOperation(const Expression& expression);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

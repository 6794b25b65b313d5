/*
 * Runs CREATE FUNCTION: the statement checks the language and the signature, then performs a
 * modification that adds the function to the catalog. Applying the modification places the
 * function and registers its name; after logging, the language handler validates the definition
 * and is attached to the catalog entry. If that validation fails, the exception becomes the
 * statement's error and revert undoes the creation. The handler itself is not part of the JSON
 * record, which holds only the ids, the name and the properties.
 */
#include "rts/statement/CreateFunctionStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/UDFLanguages.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* createFunctionSource = "rts/statement/CreateFunctionStatement";
//---------------------------------------------------------------------------
/// The language handler of a definition; an unknown language raises 42P13
std::unique_ptr<UDFLogic> createLanguageHandler(const FunctionProperties& properties)
// By the language's exact name
{
    auto handler = UDFLanguages::createHandler(properties.language);
    // Callers can use the result without a null test, as an unknown language ends here.
    if (!handler) throw RuntimeException(sqlstate::InvalidFunctionDefinition, formatText(sourceMessage(createFunctionSource, "unknown language \"{0}\""), properties.language));
    return handler;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint16_t CreateFunctionModification::logKind() const
// The CREATE FUNCTION record
{
    return static_cast<uint16_t>(LogRecordKind::CreateFunction);
}
//---------------------------------------------------------------------------
void CreateFunctionModification::apply(SchemaAccess::Exclusive::Guard& access)
// The namespace must exist; it is looked up before anything changes
{
    Catalog& catalog = *access.getCatalog();
    CatalogNamespace& space = catalog.namespaces.at(namespaceId);
    // The id was chosen by execute and travels in the record, so a modification read back from
    // JSON places the function under the same id.
    catalog.functions.placeAt(functionId, CatalogFunction(namespaceId, ownerId, name, properties)).markCreated(catalog, false);
    // Entered last, so a failure while placing the function leaves no name pointing to it.
    space.functionNames.insert(name, functionId);
}
//---------------------------------------------------------------------------
void CreateFunctionModification::afterLogged()
// The language's refusal is the statement's error; the rollback reverts
{
    auto handler = createLanguageHandler(properties);
    // Validation runs before this method asks for write access and before the handler is attached,
    // so a refused definition never gets a handler in the catalog.
    handler->validate(properties);
    SchemaAccess::Exclusive access(currentCatalogDatabase().writeSchema());
    // The function is found again by its id, which works because apply has already placed it.
    // Ownership of the handler passes to the catalog entry.
    access.getCatalog()->functions.at(functionId).languageHandler = std::move(handler);
}
//---------------------------------------------------------------------------
void CreateFunctionModification::revert(SchemaAccess::Exclusive::Guard& access)
// The name stays registered with a function no longer visible
{
    Catalog& catalog = *access.getCatalog();
    catalog.functions.at(functionId).revertCreated(catalog, false);
}
//---------------------------------------------------------------------------
void CreateFunctionModification::visitJson(const JSONSerializer& serializer)
// Every member required
{
    constexpr auto required = JSONSerializer::Required;
    // The same list reads and writes the record, so the quoted names are part of its format. The
    // properties are nested as a record of their own.
    JSONSerializer::member(serializer, "namespaceId", &namespaceId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "ownerId", &ownerId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "functionId", &functionId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, required);
    JSONSerializer::member(serializer, "properties", &properties, readJsonRecord<FunctionProperties>, writeJsonRecord<FunctionProperties>, required);
}
//---------------------------------------------------------------------------
CreateFunctionStatement::CreateFunctionStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, FunctionProperties properties, bool orReplace)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), properties(std::move(properties)), orReplace(orReplace)
// Takes the name and the definition over
{
}
//---------------------------------------------------------------------------
void CreateFunctionStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t CreateFunctionStatement::execute(ResultAcceptor& acceptor)
// The language is known before the catalog is touched; the signature of
// the input parameters and the function's kind must be new in the namespace
{
    // Refused before any lock is taken.
    if (orReplace) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(createFunctionSource, "CREATE OR REPLACE FUNCTION not implemented yet"));
    prepareExecution(acceptor);
    // Called only for its error; the handler is dropped at once and afterLogged creates the one
    // that is kept. An unknown language thus fails before exclusive access is taken.
    createLanguageHandler(properties);

    CreateFunctionModification modification;
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    // The flags start at 4 and gain one more bit: a table function has 5, a window function 6 and
    // any other function 4. TABLE is tested first, so it wins when both options are set.
    FunctionSignature signature{name, {}, 4};
    if (properties.hasOption(FunctionOption::Table))
        signature.flags |= 1;
    else if (properties.hasOption(FunctionOption::Window))
        signature.flags |= 2;
    // Parameters that are not inputs are left out, so two definitions that differ only in their
    // OUT parameters have the same signature and collide.
    for (auto& parameter : properties.parameters)
        if (parameter.isInput()) signature.arguments.push_back(FunctionArgument{parameter.type, std::nullopt});
    ResolvedFunction found;
    // The results 1 and 2 mean the function exists, 3 and 4 that a concurrent transaction is
    // involved, which gets an error class of its own. With any other result the signature is free.
    switch (catalog.lookupFunction(signature, namespaceId, found)) {
        case 1:
        case 2: throw RuntimeException(sqlstate::DuplicateFunction, formatText(sourceMessage(createFunctionSource, "function \"{0}\" already exists"), name));
        case 3:
        case 4: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createFunctionSource, "function \"{0}\" modified by concurrent transaction"), name));
        default: break;
    }
    modification.namespaceId = namespaceId;
    modification.ownerId = ownerId;
    // Allocated after the lookup, so a duplicate uses up no function id.
    modification.functionId = catalog.functions.allocate();
    modification.name = name;
    modification.properties = properties;
    // Written to the modification's copy, so the statement's own properties stay as analysed and
    // each execution takes the settings of its own session. Without a session the analysed
    // settings are kept.
    if (Session* session = currentTransaction()->getSession()) modification.properties.settings = session->settings;
    // The guard held since before the lookup is handed on, so no other writer can add the same
    // signature in between.
    modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

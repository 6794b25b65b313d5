#include "rts/statement/SetStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char setStatementSource[] = "rts/statement/SetStatement";
//---------------------------------------------------------------------------
/// Is the session's role a superuser? Resolved under a shared schema access
bool sessionIsSuperuser(const SessionSettings& settings)
// Through the current transaction's database; the access is released at once
{
    Transaction* transaction = currentTransaction();
    if (!transaction || !transaction->getDatabase()) throw RuntimeException(sqlstate::InternalError, sourceMessage(setStatementSource, "SET without a transaction"));
    ResolvedSessionSettings resolved;
    {
        SchemaAccess::Shared schema = transaction->getDatabase()->readSchema();
        settings.resolve(*schema.getCatalog(), resolved);
    }
    return resolved.superuser;
}
}
//---------------------------------------------------------------------------
SetStatement::SetStatement(std::vector<std::string> names, std::vector<std::string> values, bool toDefault, SessionSettings& settings)
    : settings(settings), names(std::move(names)), values(std::move(values)), toDefault(toDefault)
// Constructor
{
}
//---------------------------------------------------------------------------
uint64_t SetStatement::execute(ResultAcceptor& /*acceptor*/)
// A global setting first, then a configuration parameter; a global value
// that does not parse leaves the setting as it was and fails the statement
{
    if (names.size() == 2 && names[0] == "debug") {
        if (Setting* setting = findSettingFolded(names[1])) {
            if (!sessionIsSuperuser(settings)) throw RuntimeException(sqlstate::InsufficientPrivilege, sourceMessage(setStatementSource, "Superuser privileges required to alter 'debug' settings"));
            if (setting->readOnly()) throw RuntimeException(sqlstate::CantChangeRuntimeParameter, formatText(sourceMessage(setStatementSource, "parameter \"debug.{0}\" cannot be changed"), names[1]));
            // Every setting holds one value; a list is refused, not cut to its first element
            if (values.size() > 1) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(setStatementSource, "SET debug.{0} takes only one argument"), names[1]));
            if (toDefault)
                setting->reset();
            else if (!values.empty() && !setting->set(values.front()))
                throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(setStatementSource, "invalid value for parameter \"debug.{0}\": \"{1}\""), names[1], values.front()));
            return 0;
        }
    }
    if (names.empty() || (names.size() == 1 && lookupPgSetting(names[0]))) {
        if (!names.empty() && pgSettingNeedsSuperuser(names[0]) && !sessionIsSuperuser(settings)) throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(setStatementSource, "permission denied to set parameter \"{0}\""), names[0]));
        const TimeZone* zone = settings.timeZone;
        if (names.empty())
            settings.resetAll();
        else if (toDefault)
            settings.reset(names[0]);
        else
            settings.set(names[0], values);
        // The transaction's local time was taken in the zone before; it is taken again in the new one
        if (settings.timeZone != zone)
            if (Transaction* transaction = currentTransaction()) transaction->localTimestamp.store(0);
        return 0;
    }
    std::string name;
    for (auto& part : names) {
        if (!name.empty()) name += '.';
        name += part;
    }
    throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(setStatementSource, "unrecognized configuration parameter \"{0}\""), name));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

#include "rts/statement/StatementRuntime.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/TypeLogicServices.hpp"
#include "cts/codegen/udf/BuiltinUDFLanguages.hpp"
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/IndexStorageServices.hpp"
#include "rts/runtime/AnalyzePlanRuntime.hpp"
#include "rts/runtime/session/SessionFactory.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/ContinuousViewBuild.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include "rts/storage/PagedOldLogRecord.hpp"
#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "rts/storage/RelationStorageServices.hpp"
#include "rts/storage/RelationWriterLock.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void installStatementRuntime()
// The drawing of the boxes renders analysed plans; the analyses of the
// statements this layer defines; the services of the database
{
    AnalyzePlanRuntime::setRenderer(&formatAnalyzePlan);
    registerStatementAnalyses();
    installDatabaseServices();
}
//---------------------------------------------------------------------------
void installDatabaseServices()
// The database layer's own answers to the layers below it first; values
// reach the type logic of code generation and their session's settings;
// each layer's log record kinds through its own registration; code
// generation compiles the statements' plans and the optimizer's subplans,
// and makes the logic objects of the catalog and the handlers of the
// function languages
{
    installDatabaseLayer();
    registerSessionValueSettings();
    installTypeLogics();
    installQueryCompilation();
    PagedOldLogRecord::registerHandlers();
    PagedPartitionLogRecord::registerHandlers();
    BTreeLogRecord::registerHandlers();
    RelationWriterLock::registerLogRecords();
    registerCatalogRecordHandlers();
    registerInternalSessionFactory();
    installCatalogLogic();
    Database::installContinuousViewBuilder(&buildContinuousViews);
    installBuiltinUDFLanguages();
    installRelationStorageServices();
    installIndexStorageServices();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

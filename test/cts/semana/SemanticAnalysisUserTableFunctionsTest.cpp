#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/codegen/algebra/expressions/UDFCallLogic.hpp"
#include "rts/database/UDFLanguages.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/UDFTableFunction.hpp"
#include "infra/util/Collation.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisusertablefunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the test builder saw and does
struct BuilderRecord {
    /// Does the language supply a builder?
    bool supplies = true;
    /// The number of result columns the builder makes
    uint32_t resultColumns = 2;
    /// The function index the builder was made for
    uint32_t functionIndex = ~0u;
    /// The arguments as text
    std::string arguments;
    /// The tree the builder returned
    Operator* tree = nullptr;
    /// The result IUs, owned by the tree
    std::vector<IU*> results;
    /// Was the builder destroyed?
    bool destroyed = false;
};
//---------------------------------------------------------------------------
/// A builder that records its arguments and returns an empty constant
/// table with columns r1, r2, ...; r2 has the collation de_DE
class RecordingTableCall : public UDFTableFunction {
    /// The record
    BuilderRecord* record;

    public:
    /// Constructor
    explicit RecordingTableCall(BuilderRecord* record) : record(record) {}
    /// Destructor
    ~RecordingTableCall() override { record->destroyed = true; }
    /// Records the arguments and makes the table
    OperatorPtr expand(std::vector<TableCallArgument> arguments, std::vector<TableCallColumn>& columns) override {
        for (auto& argument : arguments) {
            if (!record->arguments.empty()) record->arguments += "; ";
            if (argument.isTable()) {
                record->arguments += "TABLE(";
                for (auto& column : argument.columns) record->arguments += column.name + ":" + column.iu->name + (column.collation != Collation{} ? "@collated" : "") + " ";
                record->arguments += ")";
            } else {
                record->arguments += describeExpression(*argument.value);
            }
        }
        std::vector<NamedIU> attributes;
        for (uint32_t index = 1; index <= record->resultColumns; ++index) {
            std::string name = "r" + std::to_string(index);
            attributes.push_back(NamedIU{name, std::make_unique<IU>(typeword::make(SqlTypeId::Integer), name)});
            record->results.push_back(attributes.back().iu.get());
            columns.push_back(TableCallColumn{name, attributes.back().iu.get(), index == 2 ? parseCollationName("de_DE") : Collation{}});
        }
        auto* table = new InlineTable(std::move(attributes), 0, {});
        record->tree = table;
        return OperatorPtr(table);
    }
};
//---------------------------------------------------------------------------
/// A language whose builders record into a record
class RecordingLanguage : public UDFLogic {
    /// The record
    BuilderRecord* record;

    public:
    /// Constructor
    explicit RecordingLanguage(BuilderRecord* record) : record(record) {}
    /// The name
    std::string_view getLanguage() const override { return "sql"; }
    /// Accepts every definition
    void validate(const FunctionProperties& /*definition*/) const override {}
    /// None
    std::unique_ptr<UDFCallLogic> createCallLogic(uint32_t, const CatalogFunction&, CompilationContext&, Pipeline*) const override { return nullptr; }
    /// A recording builder, unless the record says the language has none
    std::unique_ptr<UDFTableFunction> createTableFunction(uint32_t functionIndex, const CatalogFunction& /*function*/, SemanticAnalysis& /*caller*/) const override {
        record->functionIndex = functionIndex;
        return record->supplies ? std::make_unique<RecordingTableCall>(record) : nullptr;
    }
};
//---------------------------------------------------------------------------
/// The catalog fixture with table functions in s1 whose language records:
/// tf(a integer, t TABLE) returning (r1, r2); any(a integer) with no
/// declared result columns; granted(a integer), executable by role 1 only;
/// outp(a integer, OUT b integer); and script(a integer) in the script language
class UserTableFunctions : public semanatest::SemanaCatalogTest {
    protected:
    /// The builders' record
    BuilderRecord record;
    /// The function indexes by name
    uint32_t tf = 0, any = 0, granted = 0, outp = 0, script = 0;
    /// The scope of the FROM item
    Scope scope{nullptr};
    /// The columns of the table argument: p, hidden h, q collated de_DE
    IU p{typeword::make(SqlTypeId::Integer), "p"}, h{typeword::make(SqlTypeId::BigInt), "h"}, q{typeword::make(SqlTypeId::Text), "q"};
    /// A value that no parameter type can take
    IU array{typeword::arrayOf(typeword::make(SqlTypeId::Integer)), "arr"};

    /// Adds a table function to s1
    uint32_t addTableFunction(Catalog& catalog, const char* name, std::vector<FunctionParameter> parameters, std::vector<ReturnAttribute> results, const char* language, std::vector<Permission> permissions) {
        FunctionProperties properties;
        properties.parameters = std::move(parameters);
        properties.returnAttributes = std::move(results);
        properties.language = language;
        properties.options = 1u << static_cast<uint32_t>(FunctionOption::Table);
        uint32_t id = catalog.functions.allocate();
        CatalogFunction function(s1, 1, name, properties);
        function.permissions = std::move(permissions);
        auto& placed = catalog.functions.placeAt(id, std::move(function));
        placed.markCreated(catalog, false);
        if (properties.language == "sql")
            placed.languageHandler = std::make_unique<RecordingLanguage>(&record);
        else
            placed.languageHandler = UDFLanguages::createHandler(language);
        catalog.namespaces.at(s1).functionNames.insert(name, id);
        return id;
    }
    /// Adds the functions
    void SetUp() override {
        SemanaCatalogTest::SetUp();
        analysis->schema = {};
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            auto integer = ParameterType::scalar(typeword::make(SqlTypeId::Integer, 0, 0, true));
            FunctionParameter a{"a", integer, ParameterMode::In, ""};
            std::vector<ReturnAttribute> twoResults{{"r1", typeword::make(SqlTypeId::Integer)}, {"r2", typeword::make(SqlTypeId::Integer)}};
            tf = addTableFunction(catalog, "tf", {a, FunctionParameter{"t", ParameterType::table(TableParameter{}), ParameterMode::Unspecified, ""}}, twoResults, "sql", {});
            any = addTableFunction(catalog, "any", {a}, {}, "sql", {});
            granted = addTableFunction(catalog, "granted", {a}, twoResults, "sql", {Permission{1, privilege::Execute}});
            outp = addTableFunction(catalog, "outp", {a, FunctionParameter{"b", integer, ParameterMode::Out, ""}}, twoResults, "sql", {});
            script = addTableFunction(catalog, "script", {a}, twoResults, "ruzirediduv", {});
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
    }
    /// An analysed value argument reading an IU
    static SemanticAnalysis::FunctionArgument valueArgument(std::unique_ptr<Expression> value) {
        SemanticAnalysis::FunctionArgument argument;
        argument.value.emplace(std::move(value));
        return argument;
    }
    /// An analysed TABLE argument over an empty table of p, h and q, bound
    /// as x(p, hidden h, q); q's collation is conflicting when asked
    SemanticAnalysis::FunctionArgument tableArgument(bool conflicting) {
        SemanticAnalysis::FunctionArgument argument;
        argument.isTable = true;
        argument.table = OperatorPtr(new InlineTable({}, 0, {}));
        argument.tableScope = std::make_unique<Scope>(nullptr);
        CollationInfo collation{parseCollationName("de_DE"), conflicting ? CollationDerivation::ImplicitConflict : CollationDerivation::Implicit};
        argument.tableScope->addTableWithColumns("x", {ColumnBinding{"p", &p, {}, false}, ColumnBinding{"h", &h, {}, true}, ColumnBinding{"q", &q, collation, false}});
        argument.tableScope->addTableWithColumns("y", {ColumnBinding{"z", &p, {}, false}});
        return argument;
    }
    /// The outcome of a call: the builder's arguments, then the bindings of the scope
    std::string call(uint32_t function, std::vector<SemanticAnalysis::FunctionArgument>& arguments, bool lateral = false) {
        return outcome([&] {
            OperatorPtr tree = analysis->analyzeUserTableFunction(function, arguments, scope, lateral);
            EXPECT_EQ(tree.get(), record.tree);
            std::string described = record.arguments + " ->";
            for (auto& table : scope.tables) {
                described += " " + table.name + "(";
                for (auto& column : table.columns) described += " " + column.name + (column.collation.derivation == CollationDerivation::Implicit ? "@collated" : "");
                described += " )";
            }
            return described;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(UserTableFunctions, TheLanguageBuildsTheCall)
// Values are coerced to the parameter types, tables hand over their first
// binding's visible columns; the result is bound under the function's name
{
    std::vector<SemanticAnalysis::FunctionArgument> arguments;
    arguments.push_back(valueArgument(makeIntegerConstant(7)));
    arguments.push_back(tableArgument(false));
    EXPECT_EQ(call(tf, arguments), "cast(7:integer):integer?; TABLE(p:p q:q@collated ) -> tf( r1 r2@collated )");
    EXPECT_EQ(record.functionIndex, tf);
    EXPECT_TRUE(record.destroyed);
    EXPECT_FALSE(arguments[1].table);
    ASSERT_EQ(record.results.size(), 2u);
    EXPECT_EQ(scope.tables[0].columns[0].iu, record.results[0]);
    EXPECT_EQ(scope.tables[0].columns[1].iu, record.results[1]);
}
//---------------------------------------------------------------------------
TEST_F(UserTableFunctions, ResultColumns)
// Without declared columns any count is accepted; a declared count must be
// met; the scope's names are not checked for duplicates
{
    std::vector<SemanticAnalysis::FunctionArgument> arguments;
    arguments.push_back(valueArgument(makeIntegerConstant(1)));
    record.resultColumns = 3;
    EXPECT_EQ(call(any, arguments), "cast(1:integer):integer? -> any( r1 r2@collated r3 )");

    scope.addTable("granted");
    analysis->resolved.roleId = 1;
    analysis->resolved.roles = {0, 1};
    record = BuilderRecord{};
    record.resultColumns = 1;
    std::vector<SemanticAnalysis::FunctionArgument> second;
    second.push_back(valueArgument(makeIntegerConstant(1)));
    EXPECT_EQ(call(granted, second), "error XX000 mismatching number of columns from function call");
    EXPECT_TRUE(record.destroyed);

    record = BuilderRecord{};
    std::vector<SemanticAnalysis::FunctionArgument> third;
    third.push_back(valueArgument(makeIntegerConstant(1)));
    EXPECT_EQ(call(granted, third), "cast(1:integer):integer? -> any( r1 r2@collated r3 ) granted( ) granted( r1 r2@collated )");
}
//---------------------------------------------------------------------------
TEST_F(UserTableFunctions, RefusalsInTheirOrder)
// LATERAL, parameter modes, the privilege and a missing builder are refused
// before any argument is converted; then conversions and collations fail
{
    struct Case {
        const char* name;
        uint32_t function;
        bool lateral;
        bool castable;
        bool conflicting;
        const char* expected;
    };
    Case cases[] = {
        {"lateral", outp, true, false, false, "error 0A000 LATERAL call to UDFs not implemented yet"},
        {"out parameter", outp, false, false, false, "error 0A000 calling table functions with non-input arguments not implemented yet"},
        {"no execute", granted, false, false, false, "error 42501 permission denied for call to \"granted\""},
        {"script language", script, false, false, false, "error 0A000 table functions in language ruzirediduv not implemented yet"},
        {"no cast", any, false, false, false, "error 42804 unable to cast from integer[] to integer"},
        {"conflicting collation", tf, false, true, true, "error 42P21 collation mismatch between implicit collations"},
    };
    for (auto& c : cases) {
        record = BuilderRecord{};
        std::vector<SemanticAnalysis::FunctionArgument> arguments;
        if (c.castable)
            arguments.push_back(valueArgument(makeIntegerConstant(1)));
        else
            arguments.push_back(valueArgument(std::make_unique<IURefExpression>(&array)));
        if (c.function == tf) arguments.push_back(tableArgument(c.conflicting));
        EXPECT_EQ(call(c.function, arguments, c.lateral), c.expected) << c.name;
        EXPECT_TRUE(scope.tables.empty()) << c.name;
    }
    record = BuilderRecord{};
    record.supplies = false;
    std::vector<SemanticAnalysis::FunctionArgument> arguments;
    arguments.push_back(valueArgument(makeIntegerConstant(1)));
    EXPECT_EQ(call(any, arguments), "error 0A000 table functions in language sql not implemented yet");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

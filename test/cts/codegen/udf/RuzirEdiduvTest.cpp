/*
 * Feeds the script language's handler a row of function definitions and checks that it refuses
 * them with SQLSTATE 0A000 and a fixed message. Several rows break more than one rule at once, so
 * the message that comes back shows which check ran first.
 */
#include "cts/codegen/udf/RuzirEdiduv.hpp"
#include "cts/codegen/algebra/expressions/UDFCallLogic.hpp"
#include "cts/semana/UDFTableFunction.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ruzirediduvtest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(RuzirEdiduv, EveryDefinitionIsRefused)
// Options before parameters, parameters in order, then the missing compiler
{
    auto integer = ParameterType::scalar(typeword::make(SqlTypeId::Integer));
    FunctionParameter in{"a", integer, ParameterMode::In, ""};
    FunctionParameter out{"b", integer, ParameterMode::Out, ""};
    FunctionParameter table{"t", ParameterType::table(TableParameter{}), ParameterMode::In, ""};
    uint32_t tableOption = 1u << static_cast<uint32_t>(FunctionOption::Table), windowOption = 1u << static_cast<uint32_t>(FunctionOption::Window);
    struct Case {
        const char* name;
        uint32_t options;
        std::vector<FunctionParameter> parameters;
        const char* expected;
    };
    // The first row has the WINDOW and the table option and an OUT parameter, and WINDOW is
    // reported. Rows three and four hold the same parameters in a different order: the first
    // offending one decides, so {in, out, table} names OUT and {in, table, out} names the table
    // parameter.
    Case cases[] = {
        {"window table function", windowOption | tableOption, {out}, "Talvo script does not support WINDOW functions"},
        {"table function with out parameter", tableOption, {out}, "Talvo script does not support table functions"},
        {"out before table parameter", 0, {in, out, table}, "Talvo script only supports IN parameters"},
        {"table parameter", 0, {in, table, out}, "Talvo script does not support table parameters"},
        {"in parameters only", 0, {in, in}, "Talvo script not implemented yet"},
    };
    for (auto& c : cases) {
        FunctionProperties definition;
        definition.language = "ruzirediduv";
        definition.options = c.options;
        definition.parameters = c.parameters;
        try {
            // A return without an exception counts as a failure, since even the definition with
            // nothing but IN parameters has to be refused.
            RuzirEdiduvUDFLogic().validate(definition);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "0A000") << c.name;
            EXPECT_STREQ(e.what(), c.expected) << c.name;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

/*
 * Looks up names in the tables of built-in functions, types, operators and extract units and
 * checks the codes found. A lookup returns whether the name is known and delivers its code through
 * a reference, which has to keep its start value on a miss. Function ids combine a kind with a
 * number, and a flag selects which of two function tables is searched. Lists of expected entries
 * drive the checks, with near misses among them to show that names have to match exactly.
 */
#include "rts/database/BuiltinFunctionNames.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace builtinfunctionnamestest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(BuiltinFunctionNames, FunctionsByTable)
// Aliases share an id, the two tables differ, names are not folded
{
    struct Case {
        std::string name;
        // Chooses the table, so one name can have two outcomes: plot is scalar 62 without the flag
        // and unknown with it. split_part is found either way, under the same id.
        bool general;
        bool found;
        // Like number, compared only when found is true; the entries for misses just fill the
        // field.
        BuiltinFunctionKind kind;
        uint32_t number;
    };
    using enum BuiltinFunctionKind;
    std::vector<Case> cases = {
        {"ceil", true, true, Scalar, 25},
        {"ceiling", true, true, Scalar, 25},
        {"char_length", true, true, Scalar, 26},
        {"length", true, true, Scalar, 26},
        {"width_bucket", true, true, Scalar, 101},
        {"stddev", true, true, Aggregate, 20},
        {"stddev_samp", true, true, Aggregate, 20},
        {"variance", true, true, Aggregate, 22},
        {"var_samp", true, true, Aggregate, 22},
        {"regr_sxy", true, true, Aggregate, 18},
        {"regr_svxy", true, true, Aggregate, 18},
        {"count", true, true, Aggregate, 5},
        {"nth_value", true, true, Window, 10},
        {"regexp_matches", true, true, Table, 4},
        {"regexp_split_to_table", true, true, Table, 4},
        {"split_part", true, true, Scalar, 83},
        {"split_part", false, true, Scalar, 83},
        {"plot", false, true, Scalar, 62},
        {"plot_agg", false, true, Aggregate, 24},
        {"kmeans", false, true, Table, 1},
        {"plot", true, false, Scalar, 0},
        {"abs", false, false, Scalar, 0},
        {"COUNT", true, false, Scalar, 0},
        {"Abs", true, false, Scalar, 0},
        {"abs ", true, false, Scalar, 0},
        {"", true, false, Scalar, 0},
        {"normalize_datetime", true, false, Scalar, 0},
    };
    for (auto& c : cases) {
        // A value that the misses below must leave in place, so a failed lookup that writes to id
        // is noticed.
        BuiltinFunctionId id = 12345;
        EXPECT_EQ(lookupBuiltinFunction(c.name, id, c.general), c.found) << c.name << " " << c.general;
        if (c.found) {
            EXPECT_EQ(builtinFunctionKind(id), c.kind) << c.name;
            EXPECT_EQ(builtinFunctionNumber(id), c.number) << c.name;
        } else {
            EXPECT_EQ(id, 12345u) << c.name;
        }
    }
}
//---------------------------------------------------------------------------
TEST(BuiltinFunctionNames, NoNameIsTheStarCount)
// Aggregate number 0 is reached by no name of either table
{
    // plot_agg is missing from one of the tables, so every name is tried in both and a miss is no
    // failure here.
    for (auto name : {"count", "any", "sum", "plot_agg"})
        for (bool general : {true, false}) {
            // Has no initial value and may be read only after a successful lookup.
            BuiltinFunctionId id;
            if (lookupBuiltinFunction(name, id, general)) {
                EXPECT_NE(id, makeBuiltinFunctionId(BuiltinFunctionKind::Aggregate, 0)) << name;
            }
        }
}
//---------------------------------------------------------------------------
TEST(BuiltinFunctionNames, TypesOperatorsAndUnits)
// The other tables, with their absent neighbours
{
    struct TypeCase {
        std::string name;
        bool found;
        SqlTypeId id;
    };
    // Several names can lead to one type, as name and character varying both give Text. Case and
    // inner blanks count: Integer and bit varying with two blanks are misses.
    std::vector<TypeCase> types = {{"real", true, SqlTypeId::Double},      {"name", true, SqlTypeId::Text},        {"character varying", true, SqlTypeId::Text},
                                   {"char", true, SqlTypeId::Char},        {"character", true, SqlTypeId::Char},   {"bit varying", true, SqlTypeId::BitVar},
                                   {"array", true, SqlTypeId::Array},      {"float", false, SqlTypeId::Unknown},   {"double", false, SqlTypeId::Unknown},
                                   {"bit  varying", false, SqlTypeId::Unknown}, {"Integer", false, SqlTypeId::Unknown}};
    for (auto& c : types) {
        // The cases expect Unknown on a miss, so a failed lookup must not leave another type
        // behind.
        SqlTypeId id = SqlTypeId::Unknown;
        EXPECT_EQ(lookupBuiltinTypeName(c.name, id), c.found) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    struct CodeCase {
        std::string text;
        bool found;
        uint32_t code;
    };
    // The code 0 belongs to @ and is also what a miss leaves, so only the return value tells the
    // two apart. The spellings != and <> share code 24.
    std::vector<CodeCase> operators = {{"!=", true, 24}, {"<>", true, 24}, {"^", true, 29}, {"|/", true, 36}, {"||/", true, 7}, {"@", true, 0}, {"+", true, 28}, {"=<", false, 0}, {"", false, 0}};
    for (auto& c : operators) {
        uint32_t code = 0;
        EXPECT_EQ(lookupOperatorName(c.text, code), c.found) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    // Units are matched as a whole: timezone_hour is known, while timezonehour without its
    // underscore is not.
    std::vector<CodeCase> units = {{"timezone_hour", true, 32}, {"century", true, 15}, {"year", true, 35}, {"timezonehour", false, 0}, {"weeks", false, 0}};
    for (auto& c : units) {
        uint32_t code = 0;
        EXPECT_EQ(lookupExtractUnit(c.text, code), c.found) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

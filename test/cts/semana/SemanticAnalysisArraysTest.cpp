#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/ArrayTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisarraystest {
//---------------------------------------------------------------------------
using namespace talvo;
using Case = semanatest::ExpressionCase;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// ARRAY constructors and subscripts over the tables t and u
using SemanticAnalysisArrays = semanatest::ArrayTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisArrays, Constructor)
// Appends to an empty array of the common element type; nested lists nest
{
    Case cases[] = {
        {"ARRAY[1, 2]", "arrayappend(arrayappend({}:integer[], 1:integer):integer[], 2:integer):integer[]"},
        {"ARRAY[1, NULL]", "arrayappend(arrayappend({}:integer[]?, cast(1:integer):integer?):integer[]?, NULL:integer?):integer[]?"},
        {"ARRAY[1, 2.5]", "arrayappend(arrayappend({}:numeric(11,1)[], cast(1:integer):numeric(11,1)):numeric(11,1)[], cast(2.5:numeric(2,1)):numeric(11,1)):numeric(11,1)[]"},
        {"ARRAY[]", "{}:unknown[]"},
        {"ARRAY[[1], [2]]", "arrayappend(arrayappend({}:integer[], arrayappend({}:integer[], 1:integer):integer[]):integer[]?, arrayappend({}:integer[], 2:integer):integer[]):integer[]?"},
        // An empty inner bracket pair is an empty array of unknown elements
        {"ARRAY[[], [1]]", "error 42804 data type mismatch, unable to generalize types unknown[] and integer[]"},
        {"ARRAY[1, d]", "error 42804 data type mismatch, unable to generalize types integer and date"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisArrays, Subscripts)
// One access, or one slice with open bounds filled in when any slice is written
{
    Case cases[] = {
        {"(a)[2]", "arrayaccess(a:integer[], 2:integer):integer?"},
        {"(a)[n]", "arrayaccess(a:integer[], n:integer?):integer?"},
        {"(a)[2:3]", "arrayslice(a:integer[], 2:integer, 3:integer):integer[]?"},
        {"(a)[1][2:3]", "arrayslice(a:integer[], -2147483648:integer, 1:integer, 2:integer, 3:integer):integer[]?"},
        {"(a)[:]", "arrayslice(a:integer[], -2147483648:integer, 2147483647:integer):integer[]?"},
        {"(i)[1]", "error 42804 not an array"},
        {"(i)[d]", "error 42804 not an array"},
        {"(a)[d]", "error 42804 array access needs integer argument"},
        {"(a)[d:1]", "error 42804 array slice needs integer arguments"},
        // A field selection is refused, never dropped
        {"(a).f", "error 0A000 field selection not implemented yet"},
        {"(a).f[1]", "error 0A000 field selection not implemented yet"},
        {"(a).*", "error 0A000 field selection not implemented yet"},
        {"(i)", "i:integer"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;

    AnalyzedExpression result;
    analyzeInto(result, "(x)[1]");
    EXPECT_EQ(result.collation.derivation, CollationDerivation::None);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

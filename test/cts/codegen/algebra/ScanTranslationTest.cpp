#include "cts/codegen/algebra/ScanTranslation.hpp"
#include "TableTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scantranslationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
//---------------------------------------------------------------------------
TEST(ScanTranslationTest, RequiredColumns)
// Restricted and used attributes, sorted and unique; "false" adds nothing
{
    TableDatabase database;
    auto scan = database.scanOf(database.createTable("t"));
    EXPECT_TRUE(computeRequiredColumns(*scan).empty());
    scan->appendRestriction(1, RestrictionMode::False, nullptr, nullptr);
    EXPECT_TRUE(computeRequiredColumns(*scan).empty());
    scan->appendRestriction(1, RestrictionMode::IsNotNull, nullptr, nullptr);
    EXPECT_EQ(computeRequiredColumns(*scan), (vector<uint32_t>{1}));
    IURefExpression first(scan->getAttributes()[0].iu.get()), second(scan->getAttributes()[1].iu.get());
    EXPECT_EQ(computeRequiredColumns(*scan), (vector<uint32_t>{0, 1}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

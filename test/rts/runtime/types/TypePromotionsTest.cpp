/*
 * Checks the promotion lookup of type words through two tables of cases. promoteType turns a
 * source type and a target id into a complete type word, and promotionRank does the same while
 * adding the promotion's place in the source type's list to a running cost. The second test feeds
 * its successful cases back into promoteType, so the two functions have to agree on the resulting
 * type. Both loops preset their out parameters, so that values left alone show a refused
 * promotion.
 */
#include "rts/runtime/types/TypePromotions.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typepromotionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord smallIntType = typeword::make(SqlTypeId::SmallInt);
constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
constexpr TypeWord dateType = typeword::make(SqlTypeId::Date);
constexpr TypeWord numeric122 = typeword::make(SqlTypeId::Numeric, 12, 2);
// Shares precision 12 and scale 2 with numeric122, so a promotion between them must carry both
// over and change the id alone.
constexpr TypeWord bigNumeric122 = typeword::make(SqlTypeId::BigNumeric, 12, 2);
constexpr TypeWord integerArray = typeword::arrayOf(integerType);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TypePromotionsTest, PromoteTypeTakesTheEntryModifiers) {
    struct Case {
        const char* name;
        TypeWord from;
        // Goes in as a bare id; modifiers of the result come from the promotion. Smallint gives
        // numeric(5,0), enough for the five digits of 32767.
        SqlTypeId target;
        bool promotes;
        // Is 0 for refused promotions, because out starts at 0 and must not be written then.
        TypeWord expected;
    };
    vector<Case> cases = {
        {"smallint to numeric(5,0), nullability kept", nullableSmallInt, SqlTypeId::Numeric, true, typeword::make(SqlTypeId::Numeric, 5, 0, true)},
        {"numeric keeps its modifiers as bignumeric", numeric122, SqlTypeId::BigNumeric, true, bigNumeric122},
        {"the own id gives the type itself", numeric122, SqlTypeId::Numeric, true, numeric122},
        {"integer to double", integerType, SqlTypeId::Double, true, doubleType},
        {"integer does not promote to text", integerType, SqlTypeId::Text, false, 0},
        {"double has no promotions", doubleType, SqlTypeId::Numeric, false, 0},
        {"date to timestamp", dateType, SqlTypeId::Timestamp, true, typeword::make(SqlTypeId::Timestamp)},
        {"an integer array promotes to nothing", integerArray, SqlTypeId::BigInt, false, 0},
        {"an array is its own id 21", integerArray, SqlTypeId::Array, true, integerArray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeWord out = 0;
        EXPECT_EQ(promoteType(c.from, static_cast<uint8_t>(c.target), out), c.promotes);
        EXPECT_EQ(out, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(TypePromotionsTest, PromotionRankIsThePlaceInTheList) {
    struct Case {
        const char* name;
        TypeWord from;
        SqlTypeId target;
        bool promotes;
        // The amount added to the cost, counted from 1 for the first promotion. It is 0 both for
        // the type's own id and for a refusal, so promotes has to tell them apart.
        int32_t cost;
    };
    vector<Case> cases = {
        {"smallint to numeric is third", smallIntType, SqlTypeId::Numeric, true, 3},
        {"smallint to integer is first", nullableSmallInt, SqlTypeId::Integer, true, 1},
        {"the own id costs nothing", smallIntType, SqlTypeId::SmallInt, true, 0},
        {"bigint to double is third", bigIntType, SqlTypeId::Double, true, 3},
        {"no promotion leaves the cost", doubleType, SqlTypeId::Numeric, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeWord out = 0, promoted = 0;
        // Starts above zero to tell adding from assigning: smallint to numeric must end at 10 + 3
        // = 13, and the refused double to numeric must stay at 10.
        int32_t cost = 10;
        EXPECT_EQ(promotionRank(c.from, out, static_cast<uint8_t>(c.target), cost), c.promotes);
        EXPECT_EQ(cost, 10 + c.cost);
        if (c.promotes) {
            EXPECT_TRUE(promoteType(c.from, static_cast<uint8_t>(c.target), promoted));
            EXPECT_EQ(out, promoted);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

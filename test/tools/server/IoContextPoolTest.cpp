#include "tools/server/IoContextPool.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iocontextpooltest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(IoContextPool, HandsOutLoopsInRotation)
{
    IoContextPool pool(4);
    ASSERT_EQ(pool.size(), 4u);
    vector<boost::asio::io_context*> loops;
    for (uint32_t i = 0; i < 4; ++i) loops.push_back(&pool.at(i));
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = i + 1; j < 4; ++j) EXPECT_NE(loops[i], loops[j]);
    // The first call hands out loop 0, then 1, 2, 3 and 0 again
    const uint32_t expected[] = {0, 1, 2, 3, 0, 1};
    for (uint32_t index : expected) EXPECT_EQ(&pool.next(), loops[index]);
}
//---------------------------------------------------------------------------
TEST(IoContextPool, SingleLoopIsAlwaysLoopZero)
{
    IoContextPool pool(1);
    EXPECT_EQ(&pool.next(), &pool.at(0));
    EXPECT_EQ(&pool.next(), &pool.at(0));
}
//---------------------------------------------------------------------------
TEST(IoContextPool, IdleLoopKeepsRunningUntilStopped)
{
    IoContextPool pool(2);
    bool ran = false;
    boost::asio::post(pool.at(1), [&] {
        ran = true;
        pool.at(1).stop();
    });
    // run returns only because of stop: the work guard keeps an idle loop running
    pool.at(1).run();
    EXPECT_TRUE(ran);
}
//---------------------------------------------------------------------------
TEST(IoContextPool, RequiresOneLoop)
{
    try {
        IoContextPool pool(0);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "22023");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

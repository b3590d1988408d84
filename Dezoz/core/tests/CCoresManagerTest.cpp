/*
 * Checks that Init and Term keep the one CCoresManager instance, whose own Init accepts 0 and
 * 0xFFFF.
 */
#include "core/CCoresManager.h"

#include <gtest/gtest.h>

TEST(CCoresManagerTest, SingleInstanceAndExports)
{
    EXPECT_EQ(Init(), 1);
    CCoresManager* m = CCoresManager::Instance();
    EXPECT_EQ(m, CCoresManager::Instance());
    EXPECT_EQ(m->Init(0), 1);
    EXPECT_EQ(m->Init(0xFFFF), 1);
    Term();
    EXPECT_EQ(m, CCoresManager::Instance());
}

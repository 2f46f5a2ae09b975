#include "MessageMasking.h"

#include <gtest/gtest.h>

TEST(MessageMasking, OnlyKeysCount)
{
    EXPECT_TRUE(MessageMasking::holdsSecret(R"({"a":1,"PassWord":"x"})"));
    EXPECT_TRUE(MessageMasking::holdsSecret(R"({"nested":{"refresh_token":"x"}})"));
    EXPECT_FALSE(MessageMasking::holdsSecret(R"({"a":"password"})"));
    EXPECT_FALSE(MessageMasking::holdsSecret(R"({"a":"\"password\":"})"));
    EXPECT_FALSE(MessageMasking::holdsSecret("password:"));
    EXPECT_FALSE(MessageMasking::holdsSecret("\"unterminated"));
}

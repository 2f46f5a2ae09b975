/*
 * Checks that the credentials hold one account at a time and hand its password out only for that
 * exact name. The second test lets one thread replace and forget the pair while three others read
 * it, and looks for mixed results.
 */
#include "SessionCredentials.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(SessionCredentials, PasswordOnlyForTheRememberedAccountUntilForgotten)
{
    SessionCredentials credentials;
    EXPECT_EQ(credentials.password("ann@brightfen.test"), "");
    EXPECT_EQ(credentials.password(""), "");

    credentials.remember("ann@brightfen.test", "typed secret");
    EXPECT_EQ(credentials.user(), "ann@brightfen.test");
    EXPECT_EQ(credentials.password("ann@brightfen.test"), "typed secret");
    EXPECT_EQ(credentials.password("zed@brightfen.test"), "");
    // Names are compared with case, so another spelling gets nothing.
    EXPECT_EQ(credentials.password("ANN@brightfen.test"), "");
    EXPECT_EQ(credentials.password(""), "");

    // A log-in as another account replaces the first one.
    credentials.remember("zed@brightfen.test", "other");
    EXPECT_EQ(credentials.password("ann@brightfen.test"), "");
    EXPECT_EQ(credentials.password("zed@brightfen.test"), "other");

    credentials.forget();
    EXPECT_EQ(credentials.user(), "");
    EXPECT_EQ(credentials.password("zed@brightfen.test"), "");
}

TEST(SessionCredentials, ReadersOnOtherThreadsSeeWholePairs)
{
    SessionCredentials credentials;
    bool torn = false;
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            credentials.remember("a", "password-of-a");
            credentials.remember("b", "password-of-b");
            credentials.forget();
        }
    });
    std::vector<std::thread> readers;
    // Holds char, not bool: vector<bool> packs its elements into shared bytes, which the readers
    // would then write at the same time.
    std::vector<char> tornBy(3, 0);
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            for (int i = 0; i < 20000; ++i) {
                const std::string a = credentials.password("a");
                const std::string b = credentials.password("b");
                // Empty is a valid answer, as the other account may be held or none. Only a
                // non-empty password of the wrong account counts as torn.
                if ((!a.empty() && a != "password-of-a") || (!b.empty() && b != "password-of-b"))
                    tornBy[r] = 1;
            }
        });
    }
    writer.join();
    for (std::thread &reader : readers)
        reader.join();
    for (char t : tornBy)
        torn = torn || t;
    EXPECT_FALSE(torn);
}

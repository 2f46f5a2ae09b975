#include "Rudi2Vez.h"
#include "StandIn.h"

#include <gtest/gtest.h>

namespace {
std::string U(const wxString &text)
{
    return std::string(text.utf8_str());
}

TEST(ClientUnitsTest, ErrorTextsAndVersion)
{
    EXPECT_EQ(U(Rudi2Vez::GetErrorText(-1)),
              "Callback functions have not been set, call SetCallbacks() first.");
    EXPECT_EQ(U(Rudi2Vez::GetErrorText(-15)), "The selected account has \"Suspended\" status.");
    EXPECT_EQ(U(Rudi2Vez::GetErrorText(0)), "No error description available.");
    EXPECT_EQ(U(Rudi2Vez::GetErrorText(-16)), "No error description available.");
    EXPECT_EQ(Rudi2Vez::GetVersionString(), "1.0.2983");
}

TEST(ClientUnitsTest, ConnectRefusalsComeBeforeAnySend)
{
    Rudi2Vez client;
    EXPECT_EQ(client.Connect("https://127.0.0.1:1/", 0), R2A_ERR_NO_CALLBACKS);
    EXPECT_EQ(client.Factory(), nullptr);
    ClientRecorder recorder;
    recorder.Attach(client);
    EXPECT_EQ(client.Connect(wxString(), 0), R2A_ERR_EMPTY_URL);
    EXPECT_NE(client.Factory(), nullptr);
    // Plain http to a host that is not loopback, or without the test setting, is refused.
    for (const char *url : {"http://example.com/api", "http://127.0.0.1:9/api"}) {
        EXPECT_EQ(client.Connect(url, 0), R2A_ERR_EMPTY_URL) << url;
    }
    EXPECT_EQ(recorder.Of("connect", -10).size(), 2u);
    EXPECT_FALSE(client.IsConnected());
}

TEST(ClientUnitsTest, PathRuleByDepth)
{
    Rudi2Vez client;
    struct Case
    {
        const char *path;
        bool read, change, upload;
    } cases[] = {{"/a/b", true, true, true},  {"/ab", true, false, true},
                 {"/a", true, false, false},  {"/", true, false, false},
                 {"ab", false, false, false}, {"", false, false, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(client.OperationIsAllowed(R2A_PERM_READ, 0, c.path), c.read) << c.path;
        EXPECT_EQ(client.OperationIsAllowed(R2A_PERM_CHANGE, 0, c.path), c.change) << c.path;
        EXPECT_EQ(client.OperationIsAllowed(R2A_PERM_UPLOAD, 0, c.path), c.upload) << c.path;
    }
}

TEST(ClientUnitsTest, SlugsNameAccountsAndShortenPaths)
{
    Rudi2Vez client;
    client.SlugsMapAdd(5, "s1", "", "", "", "", "", "", "", "https://api.example/x", "active");
    client.SlugsMapAdd(6, "s2", "", "", "", "", "", "", "", "https://api.example/y", "suspended");
    struct Case
    {
        int id;
        const char *path;
        int result;
        const char *after;
    } cases[] = {{-1, "/s1/storage/x", 5, "/storage/x"},
                 {-1, "/s1", 5, "/"},
                 {-1, "/zz/a", -11, "/zz/a"},
                 {6, "/s2/a", -15, "/a"},
                 {-1, "/s2/a", -15, "/a"}};
    for (const Case &c : cases) {
        wxString path = c.path;
        EXPECT_EQ(client.GetSlugIdFromPath(c.id, path), c.result) << c.path;
        EXPECT_EQ(U(path), c.after) << c.path;
    }
    SAccountData data;
    wxString path = "/s1/a";
    client.GetSlugIdFromPath(-1, path);
    ASSERT_TRUE(client.GetAccountData(-1, &data));
    EXPECT_EQ(data.apiUrl, "https://api.example/x");
}

TEST(ClientUnitsTest, UrlsCarryEncodedCredentialsOnlyToTheServiceOverHttps)
{
    Rudi2Vez client;
    ClientRecorder recorder;
    recorder.Attach(client);
    client.Connect("https://127.0.0.1:1/api v1/", "u@x", "p@ss:w/rd", "basic", 0);
    client.AbortFurtherProcessing();
    EXPECT_EQ(U(client.BuildUrl("https://127.0.0.1:1/api v1/%41?q=a b", "x", true)),
              "https://u%40x:p%40ss%3Aw%2Frd@127.0.0.1:1/api%20v1/A?q=a b/x");
    EXPECT_EQ(U(client.BuildUrl("https://other.example/api", "", true)),
              "https://other.example/api");
    EXPECT_EQ(U(client.BuildUrl("no-scheme", "", true)), "");
    EXPECT_FALSE(client.MayReceiveCredentials("http://127.0.0.1:1/"));
    EXPECT_TRUE(client.MayReceiveCredentials("https://127.0.0.1:1/upload/1"));
}
} // namespace

#pragma once

#include <string>
#include <wx/string.h>

// The one place where job URLs are taken apart: credentials out of the URL for libcurl's
// user name and password options, user-info stripped for anything shown or logged, and the
// percent-encoders of paths and credentials.
class TransferUrl
{
public:
    // The URL without "user[:password]@"; everything else unchanged.
    static wxString StripUserInfo(const wxString &url);
    // Same, and hands back the percent-decoded user and password (UTF-8 text).
    // Answers whether the URL carried a user part.
    static bool SplitCredentials(const wxString &url, wxString *user, wxString *password,
                                 wxString *urlWithout);
    // Text for logs and result texts: never holds a credential.
    static wxString ForDisplay(const wxString &url);
    // An effective URL as libcurl reports it, with any user part shown as "***:***".
    static wxString MaskEffective(const wxString &url);

    // Path encoding on UTF-8 bytes: letters, digits, ".", "/", "_", "~" stay, every other byte
    // (a blank too) becomes %XX.
    static std::string EncodePath(const wxString &path);
    // Every byte but letters, digits, "-", ".", "_", "~" becomes %XX.
    static std::string EncodeText(const wxString &text);
    // Credentials for a URL's user part: the seven URL delimiters and every other byte outside
    // the unreserved set are percent-encoded.
    static wxString EncodeCredential(const wxString &text);
    // Decodes %XX sequences (UTF-8); malformed escapes stay as they are.
    static wxString Decode(const wxString &text);

    // Scheme, host and port of a URL ("" when there is no "://").
    static wxString Authority(const wxString &url, size_t *authorityStart, size_t *authorityEnd);
};

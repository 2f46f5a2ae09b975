/*
 * Takes transfer URLs apart and percent-encodes or decodes their pieces, working on the text
 * alone. Authority finds the stretch between "://" and the next slash, question mark or hash, and
 * the functions that split, strip or mask credentials build on its positions. Encoding works on
 * UTF-8 bytes, so one non-ASCII character becomes several escapes.
 */
#include "TransferUrl.h"

#include <cctype>

namespace {
bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void appendEscape(std::string &out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

wxString TransferUrl::Authority(const wxString &url, size_t *authorityStart, size_t *authorityEnd)
{
    size_t scheme = url.find("://");
    if (scheme == wxString::npos)
        return wxString();
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == wxString::npos)
        end = url.length();
    if (authorityStart)
        *authorityStart = start;
    if (authorityEnd)
        *authorityEnd = end;
    return url.substr(start, end - start);
}

bool TransferUrl::SplitCredentials(const wxString &url, wxString *user, wxString *password,
                                   wxString *urlWithout)
{
    size_t start = 0, end = 0;
    wxString authority = Authority(url, &start, &end);
    // The last @ ends the credentials and the first colon splits them, so "me:a@b:c@host" gives
    // user "me" and password "a@b:c". Decoding comes after the split, so an escaped %3A is not
    // taken for the separator.
    size_t at = authority.rfind('@');
    if (authority.empty() || at == wxString::npos) {
        if (urlWithout)
            *urlWithout = url;
        if (user)
            user->clear();
        if (password)
            password->clear();
        return false;
    }
    wxString userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(':');
    if (user)
        *user = Decode(colon == wxString::npos ? userInfo : userInfo.substr(0, colon));
    if (password)
        *password = colon == wxString::npos ? wxString() : Decode(userInfo.substr(colon + 1));
    if (urlWithout)
        *urlWithout = url.substr(0, start) + authority.substr(at + 1) + url.substr(end);
    return true;
}

wxString TransferUrl::StripUserInfo(const wxString &url)
{
    wxString out;
    SplitCredentials(url, nullptr, nullptr, &out);
    return out;
}

wxString TransferUrl::ForDisplay(const wxString &url)
{
    return StripUserInfo(url);
}

wxString TransferUrl::MaskEffective(const wxString &url)
{
    size_t start = 0, end = 0;
    wxString authority = Authority(url, &start, &end);
    size_t at = authority.rfind('@');
    if (authority.empty() || at == wxString::npos)
        return url;
    return url.substr(0, start) + "***:***" + url.substr(start + at);
}

std::string TransferUrl::EncodePath(const wxString &path)
{
    const wxScopedCharBuffer bytes = path.utf8_str();
    std::string out;
    for (size_t i = 0; i < bytes.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes.data()[i]);
        // The slash stays as separator while the hyphen is escaped: "/a b-c" becomes "/a%20b%2Dc".
        // A percent sign is escaped too, so text that is already encoded would be encoded twice.
        if (isAsciiAlnum(c) || c == '.' || c == '/' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            appendEscape(out, c);
    }
    return out;
}

std::string TransferUrl::EncodeText(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::string out;
    for (size_t i = 0; i < bytes.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes.data()[i]);
        if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            appendEscape(out, c);
    }
    return out;
}

wxString TransferUrl::EncodeCredential(const wxString &text)
{
    // The encoded text is plain ASCII, with colon and @ as %3A and %40, so SplitCredentials cannot
    // mistake them for separators.
    return wxString::FromUTF8(EncodeText(text));
}

wxString TransferUrl::Decode(const wxString &text)
{
    std::string bytes;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const std::string in(utf8.data(), utf8.length());
    for (size_t i = 0; i < in.size(); ++i) {
        // An escape needs two characters after the percent sign; a cut or invalid one such as "%4"
        // or "%zz" is copied as it stands.
        if (in[i] == '%' && i + 2 < in.size()) {
            int hi = hexValue(in[i + 1]);
            int lo = hexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        bytes += in[i];
    }
    wxString out = wxString::FromUTF8(bytes);
    // FromUTF8 gives an empty string for invalid UTF-8; the input then comes back undecoded, as
    // for "%E9", which is a lone byte 0xE9.
    return out.empty() && !bytes.empty() ? text : out;
}

// User texts of transfer outcome codes (FtpWorkerEngine::ErrorMessage).
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"

#include <map>
#include <wx/intl.h>

namespace {
// Pairs an outcome code with its English text. Both members are plain constants: the text points
// at a string literal, which lives as long as the program, so nobody allocates or frees it.
struct ErrorText
{
    // Must equal the row's index plus one, because ErrorMessage finds a row by position and does
    // not search for this value. It lets a reader check by eye that the table is still in step.
    int code;
    // Takes one of three forms. Readable text is shown after translation. Null means there is
    // nothing to explain, and the user sees just the bracketed number. A string starting with the
    // byte \x01 marks a code without its own wording, which gets the generic sentence with the
    // number in it. Readable text must therefore never begin with that byte.
    const char *text;
};

// Rows run from 1 to 79 without a gap, so code 28 sits at index 27. Removing a row, or inserting
// one in the middle, would shift every later code onto its neighbour's text; a code without
// wording keeps its row and holds null or the \x01 marker instead. A row 80 at the end is reached
// only once the upper bound in ErrorMessage is raised too. The compiler joins the adjacent
// literals of a long text as they are, so each piece needs its own space where the sentence
// continues.
const ErrorText kErrorTexts[] = {
        {1,
         "The specified protocol is not supported. Please check your server settings and try "
         "again. If you are sure you have selected the correct protocol, please contact the server "
         "administrator."},
        {2,
         "An internal error occurred. If this problem persists, please save any work and restart "
         "the application."},
        {3, "The URL is not properly formatted."},
        {4, nullptr},
        {5,
         "The program could not find the proxy host you are trying to use. Double-check your proxy "
         "settings to make sure everything is entered correctly."},
        {6,
         "The program could not find the specified server. Check your server settings. If you are "
         "sure you have entered the correct information, contact the server administrator."},
        {7,
         "There was a problem connecting to your host or proxy. Please check your server settings "
         "and try again. If you are sure you have entered the correct information, please contact "
         "your network administrator or the server administrator."},
        {8,
         "The program got a strange or invalid response from the server. This is probably due to a "
         "configuration error on the remote server."},
        {9,
         "Access denied. Make sure you have entered the correct login information in your server "
         "settings and try again. If you are sure you have entered the correct information, "
         "contact the server administrator to resolve this issue."},
        {10, nullptr},
        {11,
         "The program sent the password to your server, but received an abnormal response. If this "
         "problem persists, please contact the server administrator."},
        {12,
         "The Program sent the username to your server, but received an abnormal response. If this "
         "problem persists, contact the server administrator."},
        {13,
         "Your server did not send back a usable response back when trying to use PASV or EPSV, "
         "and therefore the program cannot continue. Something may not be configured correctly on "
         "your server."},
        {14, "Failed to parse a server 227-line response to a PASV command."},
        {15, "An internal failure to look up the host used for the new connection."},
        {16,
         "Your server sent a bad return code when trying to use PASV or EPSV, and therefore the "
         "program cannot continue. Something may not be configured correctly on your server. "
         "Please contact the server administrator."},
        {17,
         "Received an error when trying to set the transfer mode to binary. Please contact the "
         "server administrator to resolve this issue."},
        {18,
         "Warning, a file transfer was shorter or longer than expected. This warning is not "
         "uncommon for a transfer that you paused and resumed and need not indicate a problem. In "
         "any other situation, the warning should not be ignored, but try tranfering the file "
         "again."},
        {19,
         "Received an abnormal reply to a RETR command. This happens e.g. when the server sends "
         "fewer bytes than expected. Typical situations are listings of empty directories or "
         "downloads of hidden file (filename starting with a '.')."},
        {20,
         "After completing the file transfer, the FTP server did not respond with a proper "
         "'Transfer successful' code. Your files may have been transferred properly, but this "
         "indicates a problem on the server. You should contact your host provider if problems "
         "persist."},
        {21,
         "When sending custom QUOTE commands to the remote server, one of the commands returned a "
         "400 or higher error code."},
        {22, "The HTTP server returns a 400 or higher error code."},
        {23,
         "There was an error writing to a local file. It may be locked by another program, the "
         "path may not exists or you may not have sufficient permissions."},
        {24, nullptr},
        {25,
         "The server denied the STOR operation. Please check your login information in your server "
         "settings. If you are sure you have entered the correct information, check your "
         "permissions with the server administrator."},
        {26,
         "An error occurred while trying to read a local file. Please restart the program and try "
         "again."},
        {27,
         "Out of memory. A memory allocation request failed. Restart the program and try again."},
        {28, "Sorry, the action you are trying to complete has timed out."},
        {29,
         "Failed to set ASCII transfer type (TYPE A). If this problem persists, please contact the "
         "server administrator."},
        {30,
         "The  server returned and error on the PORT command. Check the settings for this server "
         "and try again using PASSIVE FTP mode."},
        {31,
         "Your server returned an error when sending the REST command. Please contact the server "
         "administrator, as this indicates a problem with the server."},
        {32,
         "The FTP 'SIZE' command returned an error. Please contact the server administrator to "
         "make sure their FTP server supports it."},
        {33, "The HTTP server does not support or accept range requests."},
        {34,
         "An error occurred that was probably caused by an internal mix-up. Please restart "
         "Portlift and try again."},
        {35,
         "There has been a problem negotiating an SSL or TLS connection. The program cannot "
         "continue. Please contact your hosting host provider."},
        {36, "Attempting FTP resume beyond file size."},
        {37,
         "A file given with FILE:// could not be opened. Most probably because the file path does "
         "not identify an existing file or permission is denied."},
        {38, "LDAP cannot bind. LDAP bind operation failed."},
        {39, "LDAP search failed."},
        {40, "The LDAP library was not found."},
        {41, "A required LDAP function was not found."},
        {42, "Aborted by callback function."},
        {43,
         "Internal error: A function was called with a bad parameter. Restart the program and try "
         "again. If the problem persists, please report this to technical support."},
        {44, nullptr},
        {45, "A specified outgoing interface could not be used."},
        {46, nullptr},
        {47, "Too many redirects."},
        {48, "Requested option for Telnet is not recognized/known."},
        {49, "A Telnet option string was illegally formatted."},
        {50, nullptr},
        {51,
         "Could not certify your server's SSL certificate. Please contact the server administrator "
         "to resolve this issue."},
        {52,
         "The program expected a response from your server, but your server did not respond. This "
         "could be caused by a communication problem. Reconnect to your server and try again."},
        {53, "The specified crypto engine was not found."},
        {54, "Failed setting the selected SSL crypto engine as default."},
        {55,
         "There was a problem sending data across the network. Check your system for firewalls and "
         "antivirus programs that may be blocking the program's network access."},
        {56,
         "There was a problem receiving data across the network. Check your system for firewalls "
         "and antivirus programs that may be blocking the program's network access. You could also "
         "try to change the Passive mode setting for this server."},
        {57,
         "That particular share is in use. Please reestablish a connection or try again later."},
        {58,
         "There is a problem with the local client certificate. Please check your security "
         "settings and/or contact your server administrator."},
        {59, "Could not use specified cipher."},
        {60,
         "The certificate for this server cannot be authenticated, which may make your connection "
         "less secure. You can allow \"insecure\" certificates for this server in the My Servers "
         "window."},
        {61,
         "Unrecognized transfer encoding. Please check your connection and server settings and try "
         "again."},
        {62, "Invalid LDAP URL."},
        {63, "You have reached or exceeded your maximum file size or capacity."},
        {64, "Requested FTP SSL level failed."},
        {65, "Data rewind operation failed when doing a send operation."},
        {66, "Initiating the SSL Engine failed."},
        {67,
         "The remote server denied login. Your username and/or password is not correct, or "
         "attempting more concurrent connections than the server allows."},
        {68, "\x01"},
        {69, "\x01"},
        {70, "\x01"},
        {71, "\x01"},
        {72, "\x01"},
        {73, "\x01"},
        {74, "\x01"},
        {75, "\x01"},
        {76, "\x01"},
        {77, "\x01"},
        {78, "\x01"},
        {79,
         "An unspecified error occurred during the SSH session. Restart the program and try "
         "again."},
};
} // namespace

// Turns an outcome code into the finished line for the user, in the current language and ending
// with the number in brackets. Code 47 gives "Too many redirects. [47]" when no translation
// applies. Every int is accepted, and 0 gets no special treatment: it yields the generic error
// sentence, so callers should ask for a message only when there is an outcome to report. Each call
// also writes a trace entry, so calling it just to compare or test texts leaves entries in the
// log.
wxString FtpWorkerEngine::ErrorMessage(int code)
{
    // Stays empty when the table holds null for the code, as for 4 or 10; the result is then just
    // a space and "[4]" or "[10]".
    wxString message;
    // Starting with the marker gives codes outside the table the same path as rows that hold it:
    // both 78 and 500 end in the generic sentence. Starting with null would instead show an
    // unknown code as a bare number.
    const char *text = "\x01";
    // Guards the array access. The lower bound matters as much as the upper one, since code 0
    // would read index -1. With both in place the index stays within 0 to 78, which is exactly the
    // 79 rows of the table.
    if (code >= 1 && code <= 79)
        text = kErrorTexts[code - 1].text;
    // The null test has to come first, because the marker test reads the first character. The
    // English text doubles as the key for the translation lookup, so rewording a row detaches it
    // from its existing translations and the user sees English until the catalogues follow. The
    // table has to be valid UTF-8, since FromUTF8 returns an empty string for malformed input.
    if (text && text[0] == '\x01')
        message = wxString::Format(_("An unexpected error occurred: %d."), code);
    else if (text)
        message = wxGetTranslation(wxString::FromUTF8(text));
    // The message goes in as an argument and not as the format, so a percent sign in a table text
    // or its translation is printed as it stands. The pattern itself is translatable and must keep
    // one string and one integer placeholder. For code 68 the number appears twice: "An unexpected
    // error occurred: 68. [68]".
    wxString result = wxString::Format(_("%s [%d]"), message, code);
    // Logs the finished line, so the trace shows the translated wording the user gets, and the
    // bracketed number identifies the code in any language.
    FTPLOG(FTL_ERROR, "Message to user: \"%s\".", result);
    return result;
}

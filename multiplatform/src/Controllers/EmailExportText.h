#pragma once

#include <string>
#include <vector>

// Text passes of the e-mail export, each a single forward walk over the page.
class EmailExportText
{
public:
    // A reference to a project resource as it appears in the HTML, and what replaces it
    // together with the characters that may follow it ([A-Za-z0-9&;=?]*).
    struct Reference
    {
        std::string literal;
        std::string target;
    };

    // Every run of blanks (tab, line feed, vertical tab, form feed, carriage return, space)
    // outside "textarea", "pre" and "script" elements becomes one space. A run is inside such
    // an element when the next such tag after it, in any letter case, is a closing one.
    static std::string collapseBlanks(const std::string &html);

    // Every reference replaced, in the order given, as if each were replaced over the whole
    // text in turn. False (html untouched) when the references could interact with each other
    // or with the replacements, so that only the one-by-one order gives the result.
    static bool replaceReferences(const std::string &html, const std::vector<Reference> &references,
                                  std::string &result);

private:
    enum class Tag { None, Opening, Closing };
    static Tag specialTagAt(const std::string &html, size_t at);
    static bool independent(const std::vector<Reference> &references);
};

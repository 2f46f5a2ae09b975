/*
 * Rewrites the HTML of an exported e-mail: one pass shortens runs of blanks, the other puts
 * targets in place of resource references. The blank pass looks ahead with specialTagAt to find
 * out whether a run has to be kept. The reference pass first has independent check that a single
 * walk gives the same text as replacing one reference after another. If it can't be sure, it
 * returns false and leaves the result string alone, so the caller has to test the return value
 * before using it.
 */
#include "EmailExportText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// Plain ASCII ranges, independent of the locale: the bytes of a multi-byte UTF-8 character never
// count as blank.
bool isBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isWord(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Characters a reference match takes after its literal part.
bool isTail(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '&'
            || c == ';' || c == '=' || c == '?';
}

// Only the text is folded to lower case, so word has to be given in lower case. at must not exceed
// the text's size, or the subtraction below would wrap around.
bool startsWithNoCase(const std::string &text, size_t at, const char *word)
{
    const size_t length = std::strlen(word);
    if (text.size() - at < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

// One of a and b is a prefix of the other.
bool prefixRelated(std::string_view a, std::string_view b)
{
    // "./a" and "./a.png" are related, "./a" and "./b" are not. An empty string is related to
    // everything.
    const size_t length = std::min(a.size(), b.size());
    return a.compare(0, length, b, 0, length) == 0;
}

const char kStart[] = "./";

} // namespace

// Expects at to be the index of a '<'. "<pre>" is Opening and "</PRE>" Closing, while "<preview>"
// is None because a word character follows the name.
EmailExportText::Tag EmailExportText::specialTagAt(const std::string &html, size_t at)
{
    size_t name = at + 1;
    const bool closing = name < html.size() && html[name] == '/';
    if (closing)
        ++name;
    for (const char *word : {"textarea", "pre", "script"}) {
        if (!startsWithNoCase(html, name, word))
            continue;
        const size_t end = name + std::strlen(word);
        if (end == html.size() || !isWord(static_cast<unsigned char>(html[end])))
            return closing ? Tag::Closing : Tag::Opening;
    }
    return Tag::None;
}

// In "a  b<pre>x  y</pre>" the first run is followed by an opening tag and becomes one space; the
// run between x and y is followed by a closing tag and is copied unchanged.
std::string EmailExportText::collapseBlanks(const std::string &html)
{
    std::string out;
    out.reserve(html.size());
    const size_t size = html.size();
    // The next textarea/pre/script tag at or after the last run's end, found once and kept
    // until a run ends beyond it.
    size_t tagAt = 0;
    Tag tag = Tag::None;
    bool tagKnown = false;
    size_t at = 0;
    while (at < size) {
        size_t start = at;
        while (start < size && !isBlank(static_cast<unsigned char>(html[start])))
            ++start;
        out.append(html, at, start - at);
        if (start == size)
            break;
        size_t end = start;
        while (end < size && isBlank(static_cast<unsigned char>(html[end])))
            ++end;
        // Searches again only when the known tag lies behind this run. Once a search has found no
        // tag, none can follow later either, so that answer is final. This keeps the pass from
        // rescanning the rest of the page for each run.
        if (!tagKnown || (tag != Tag::None && tagAt < end)) {
            tagKnown = true;
            tag = Tag::None;
            for (size_t lt = html.find('<', end); lt != std::string::npos;
                 lt = html.find('<', lt + 1)) {
                tag = specialTagAt(html, lt);
                if (tag != Tag::None) {
                    tagAt = lt;
                    break;
                }
            }
        }
        if (tag == Tag::Closing)
            out.append(html, start, end - start);
        else
            out.push_back(' ');
        at = end;
    }
    return out;
}

// Errs on the side of refusing: a false costs the caller only the single pass, while a wrong true
// would change the result.
bool EmailExportText::independent(const std::vector<Reference> &references)
{
    for (const Reference &reference : references) {
        const std::string &literal = reference.literal;
        if (literal.compare(0, 2, kStart) != 0 || literal.size() < 2)
            return false;
        // No literal may overlap another or itself (a later part of one starting another),
        // nor run into a replacement, nor may one begin inside a replacement.
        for (size_t at = 1; at < literal.size(); ++at) {
            // The rest of "./img/a.png" from its second dot, ".png", can't begin a "./" literal
            // and passes. "./a./b" beside "./b" is refused. An empty target is refused too, being
            // a prefix of any rest.
            const std::string_view rest(literal.data() + at, literal.size() - at);
            for (const Reference &other : references) {
                if ((literal[at] == '.' && prefixRelated(rest, other.literal))
                    || prefixRelated(rest, other.target))
                    return false;
            }
        }
        // With "./a" and "./a.png" the order would decide which one wins, so one literal inside
        // another is refused. Equal literals are let through.
        for (const Reference &other : references)
            if (other.literal != literal && other.literal.find(literal) != std::string::npos)
                return false;
        const std::string &target = reference.target;
        for (size_t dot = target.find('.'); dot != std::string::npos;
             dot = target.find('.', dot + 1)) {
            // A target that ends in a dot is refused as well: together with a slash after it in
            // the page it could form a new reference.
            const std::string_view rest(target.data() + dot, target.size() - dot);
            for (const Reference &other : references)
                if (prefixRelated(rest, other.literal))
                    return false;
        }
    }
    return true;
}

bool EmailExportText::replaceReferences(const std::string &html,
                                        const std::vector<Reference> &references,
                                        std::string &result)
{
    if (!independent(references))
        return false;
    // The keys are views into the strings of references, which therefore have to stay unchanged
    // during the walk.
    std::unordered_map<std::string_view, size_t> byLiteral;
    std::vector<size_t> lengths;
    for (size_t i = 0; i < references.size(); ++i) {
        byLiteral.emplace(references[i].literal, i); // the first of equal ones replaces
        lengths.push_back(references[i].literal.size());
    }
    // Ascending order lets the lookup stop at the first length that exceeds the remaining text.
    // Since no literal is a prefix of a different one, at most one length can match.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());

    std::string out;
    out.reserve(html.size());
    size_t copied = 0;
    size_t lastEnd = std::string::npos;
    size_t lastIndex = 0;
    for (size_t at = html.find(kStart); at != std::string::npos; at = html.find(kStart, at)) {
        const std::string_view rest(html.data() + at, html.size() - at);
        auto found = byLiteral.end();
        for (size_t length : lengths) {
            if (length > rest.size())
                break;
            found = byLiteral.find(rest.substr(0, length));
            if (found != byLiteral.end())
                break;
        }
        if (found == byLiteral.end()) {
            ++at;
            continue;
        }
        // A reference replaced earlier in the order right after one replaced later would
        // lengthen the later one's tail: only the one-by-one order gives that.
        if (lastEnd == at && found->second < lastIndex)
            return false;
        size_t end = at + found->first.size();
        // The tail goes with the reference: for the literal "./a.png" the text "./a.png?v=2" is
        // replaced as a whole, while a quote or a slash ends it.
        while (end < html.size() && isTail(static_cast<unsigned char>(html[end])))
            ++end;
        out.append(html, copied, at - copied);
        out += references[found->second].target;
        copied = end;
        lastEnd = end;
        lastIndex = found->second;
        at = end;
    }
    out.append(html, copied, std::string::npos);
    // The only write to result, after the last point at which the walk can give up.
    result.swap(out);
    return true;
}

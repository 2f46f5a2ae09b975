// The e-mail export's single-walk text passes against the patterns they replace: the whitespace
// pattern and one literal-reference pattern per resource applied in turn, over generated pages.
#include "EmailExportText.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The whitespace pattern the export used; kept here only as the reference for sameness.
const boost::regex kOldBlanks("(?ix)(?>[^\\S ]\\s*| \\s{2,})(?=[^<]*+(?:<(?!/?(?:textarea|pre|"
                              "script)\\b)[^<]*+)*+(?:<(?>textarea|pre|script)\\b| \\z))");

// The reference pattern runs in free-spacing mode, so bare blanks in it mean nothing: it takes one
// whitespace character other than a space plus what follows, or two or more in a row. The
// lookahead then demands that the next textarea, pre or script tag is an opening one, or that none
// follows. So "a \n b" becomes "a b" and "a b" stays, while the blanks in "<pre>  x</pre>" are
// kept because "</pre" comes next.
std::string oldCollapse(const std::string &html)
{
    return boost::regex_replace(html, kOldBlanks, " ");
}

// One regex per reference, applied in the given order, as the export did.
std::string oldReplace(std::string html, const std::vector<EmailExportText::Reference> &refs)
{
    // The text changed by one reference is the input of the next, so a target that contains a
    // later literal is replaced again. That order dependence is what a single walk has to
    // reproduce or decline.
    for (const auto &ref : refs) {
        std::string pattern;
        for (char c : ref.literal) {
            if (std::string("^.$|()[]*+?/\\").find(c) != std::string::npos)
                pattern += '\\';
            pattern += c;
        }
        // The trailing class also takes letters, digits and & ; = ? that follow the literal. With
        // "./a.png" the whole of "./a.png?v=3" gives way to the target, and the match ends at the
        // closing quote.
        const boost::regex expression(pattern + "[A-Za-z0-9&;=?]*", boost::regex::perl);
        // The literal format keeps "$" and "\" in a target from being read as format sequences.
        html = boost::regex_replace(html, expression, ref.target,
                                    boost::match_default | boost::regex_constants::format_literal);
    }
    return html;
}

// Near misses such as "<prefix>" and "<pre_x>" sit beside "<pre-x>", which does count as a pre tag
// because a word boundary follows "pre". Cut tags such as "<pre" join with whatever comes next,
// and the high bytes appear both alone and inside UTF-8 pairs.
const std::vector<std::string> kTokens = {"<td>",
                                          "</td>",
                                          "<td class=\"a\">",
                                          "<pre>",
                                          "</pre>",
                                          "<PRE class=x>",
                                          "</Pre >",
                                          "<pre",
                                          "</pre",
                                          "<prefix>",
                                          "</prefix>",
                                          "<pre_x>",
                                          "<pre-x>",
                                          "<pre\xC3\xA9>",
                                          "<textarea>",
                                          "</TEXTAREA>",
                                          "<textareas>",
                                          "<script>",
                                          "</script>",
                                          "<ScRiPt src=a>",
                                          "</scripts>",
                                          "<",
                                          "</",
                                          "<<",
                                          ">",
                                          "/",
                                          "word",
                                          "a",
                                          "x_y",
                                          "\xC3\xA9",
                                          "\xC2\xA0",
                                          "\x85",
                                          "\xA0",
                                          "\x1C",
                                          "\x1F",
                                          std::string(1, '\0'),
                                          " ",
                                          " ",
                                          " ",
                                          "\t",
                                          "\n",
                                          "\v",
                                          "\f",
                                          "\r",
                                          "  ",
                                          " \t",
                                          "\t ",
                                          "\r\n",
                                          "\n    ",
                                          " \n\t\v\f\r "};

// Pieces are drawn independently, so blocks may be left open, closed twice or crossed. The
// generator is taken by reference, so successive calls go on along one sequence and give different
// pages.
std::string generatedPage(std::mt19937 &random, size_t tokens)
{
    std::uniform_int_distribution<size_t> pick(0, kTokens.size() - 1);
    std::string page;
    for (size_t i = 0; i < tokens; ++i)
        page += kTokens[pick(random)];
    return page;
}

} // namespace

TEST(EmailExportTextTest, CollapsesBlanksLikeTheWhitespacePattern)
{
    std::mt19937 random(20261217);
    // A length of zero is in range, which covers the empty page.
    std::uniform_int_distribution<size_t> length(0, 120);
    for (int i = 0; i < 20000; ++i) {
        const std::string page = generatedPage(random, length(random));
        ASSERT_EQ(EmailExportText::collapseBlanks(page), oldCollapse(page)) << "page: " << page;
    }
}

TEST(EmailExportTextTest, EveryByteIsABlankOrNotAsThePatternSays)
{
    for (int byte = 0; byte < 256; ++byte) {
        // Two copies are needed because the pattern leaves a lone space untouched; doubled, a
        // space too must collapse. The pages put the run between letters, alone, inside and after
        // a pre block, and right behind "<p" and "<pre", where the byte decides whether the tag
        // name ends.
        const std::string run(2, static_cast<char>(byte));
        for (const std::string &page : {"a" + run + "b", run, "<pre>" + run + "</pre>" + run,
                                        "<p" + run + "<pre" + std::string(1, char(byte)) + ">"}) {
            ASSERT_EQ(EmailExportText::collapseBlanks(page), oldCollapse(page)) << "byte " << byte;
        }
    }
}

TEST(EmailExportTextTest, LongPageWithBlocksMatchesThePattern)
{
    std::string page;
    // Blocks follow rows 0, 50 and so on up to 350, so the blanks of the last 49 rows have no
    // block tag after them and collapse through the end-of-page branch.
    for (int i = 0; i < 400; ++i)
        page += "<tr>\n  <td>  cell " + std::to_string(i) + "\t</td>\n</tr>\n"
                + (i % 50 == 0 ? "<pre>  kept \n  as is </pre>\n<script>  var a;\n</script>" : "");
    EXPECT_EQ(EmailExportText::collapseBlanks(page), oldCollapse(page));
}

TEST(EmailExportTextTest, ReferencesInOnePassMatchOneByOne)
{
    std::mt19937 random(7);
    // The few letters make literals overlap or begin one another, and mix characters the trailing
    // class takes with ones that stop it, such as "%" and "<".
    const std::string alphabet = "./ab%2&?x <";
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> size(0, 5);
    auto word = [&](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += alphabet[letter(random)];
        return text;
    };
    int onePass = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<EmailExportText::Reference> refs;
        // One to three references, since the draw is 0 to 5 and its remainder by 3 is 0 to 2.
        const size_t count = 1 + size(random) % 3;
        for (size_t r = 0; r < count; ++r)
            refs.push_back({"./" + word(size(random)), "u/" + word(size(random))});
        std::string page = word(10 + size(random) * 10);
        for (const auto &ref : refs)
            page.insert(std::min(page.size(), size_t(size(random) * 7)), ref.literal);
        std::string result;
        // A false return means the references can't be handled in one walk, so there is no result
        // to compare.
        if (!EmailExportText::replaceReferences(page, refs, result))
            continue;
        ++onePass;
        ASSERT_EQ(result, oldReplace(page, refs)) << "page: " << page;
    }
    // Without this floor the test would still pass if nearly every case were declined.
    EXPECT_GT(onePass, 2000);
}

TEST(EmailExportTextTest, NewsletterReferencesTakeTheOnePass)
{
    std::vector<EmailExportText::Reference> refs;
    std::string page;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "./images/photo%20" + std::to_string(i) + "%402x.png";
        refs.push_back(
                {name,
                 "https://cdn.example.com/u1/images/photo%20" + std::to_string(i) + "_at_2x.png"});
        page += "<img src=\"" + name + "?v=3\"> <a href=\"" + name + "\">" + name + "</a>\n";
    }
    std::string result;
    // Declining is a failure here, unlike in the random test: such a list has to take the single
    // walk.
    ASSERT_TRUE(EmailExportText::replaceReferences(page, refs, result));
    EXPECT_EQ(result, oldReplace(page, refs));
    EXPECT_EQ(result.find("./images"), std::string::npos);
}

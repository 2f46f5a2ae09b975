/*
 * Pins down three things about the project model: the values a new one starts with, what makeModel
 * takes from JSON text, and which differences make two projects unequal. The comparison tests
 * change one copy and compare it with a saved one, which is the right operand throughout. Names,
 * layout and grid values count, while page HTML, generated CSS and metadata do not. The e-mail
 * fields join in only under a condition on the saved project, so they have a test of their own.
 */
#include "ProjectModel.h"

#include <gtest/gtest.h>

namespace {

// Builds a page with one level of subpages, one per name in the given order; everything but the
// names keeps the PageModel defaults. A third level has to be assigned by hand.
PageModel page(const std::string &name, const std::vector<std::string> &subNames = {})
{
    PageModel p;
    p.name = name;
    for (const std::string &sub : subNames) {
        PageModel s;
        s.name = sub;
        p.pages.push_back(s);
    }
    return p;
}

} // namespace

TEST(ProjectModelTest, DefaultsMatchAFreshProject)
{
    const PageModel p;
    EXPECT_EQ(p.html, "<html></html>");
    EXPECT_EQ(p.name, "index");
    EXPECT_TRUE(p.pages.empty());
    EXPECT_EQ(p.headerContent, "");
    EXPECT_EQ(p.footerContent, "");

    const ProjectModel m;
    EXPECT_EQ(m.layout_name, "");
    // The id -1 means that no server is chosen, and the list id below uses it the same way; the
    // e-mail comparison depends on both.
    EXPECT_EQ(m.email_server.id, -1);
    EXPECT_EQ(m.email_server.server, "");
    EXPECT_EQ(m.email.type, "list");
    EXPECT_EQ(m.email.list, -1);
    EXPECT_TRUE(m.position.empty());
    EXPECT_TRUE(m.pages.empty());
    EXPECT_EQ(m.breakpoints, std::vector<std::string> {"600"});
    EXPECT_EQ(m.gridMediaQuery, 600);
    EXPECT_EQ(m.gridWidth, 600);
    EXPECT_EQ(m.gridGutter, 20);
    EXPECT_TRUE(m.gridFluid);
    EXPECT_EQ(m.app_id, "Postwright");
    EXPECT_EQ(m.build_number, "845");
    // These four start as empty objects, while the three values after them start as null, a
    // different JSON type.
    for (const Json::Value *v :
         {&m.classAutoCompletes, &m.usedFonts, &m.inheritanceMap, &m.fallbackProperties})
        EXPECT_TRUE(v->isObject() && v->empty());
    for (const Json::Value *v : {&m.baseSelectors, &m.reverseBaseSelectors, &m.resourcesInUse})
        EXPECT_TRUE(v->isNull());
    EXPECT_TRUE(m.gridLowerMediaQueries.isArray() && m.gridLowerMediaQueries.empty());
}

TEST(ProjectModelTest, MakeModelReadsOnlyBreakpoints)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> breakpoints;
    };
    // A missing key, or text that is not a JSON object, keeps the default 600. A key that is
    // present replaces the list, so both an empty array and a bare string leave it empty.
    const Case cases[] = {
            {R"({"layout_name":"x"})", {"600"}},
            {R"({"breakpoints":[]})", {}},
            {R"({"breakpoints":["480","600"]})", {"480", "600"}},
            {"not json", {"600"}},
            {"", {"600"}},
            {R"([1,2])", {"600"}},
            // Not a string: a whole number becomes its decimal text, anything else is skipped.
            {R"({"breakpoints":[320,"600",1.5,null,true,{"a":1},640.0]})", {"320", "600", "640"}},
            {R"({"breakpoints":"600"})", {}},
    };
    for (const Case &c : cases) {
        const ProjectModel m = ProjectModel::makeModel(c.text);
        EXPECT_EQ(m.breakpoints, c.breakpoints) << c.text;
        // The first case supplies the layout name "x", yet the model keeps its empty default.
        EXPECT_EQ(m.layout_name, "") << c.text;
        EXPECT_EQ(m.gridWidth, 600) << c.text;
    }
}

TEST(ProjectModelTest, ComparesWhatTheUserEditsNatively)
{
    using Change = void (*)(ProjectModel &);
    // Each row applies one change to a default project; equal tells whether it must still match an
    // untouched one.
    struct Case
    {
        const char *what;
        Change change;
        bool equal;
    };
    const Case cases[] = {
            {"nothing", [](ProjectModel &) {}, true},
            {"layout_name", [](ProjectModel &m) { m.layout_name = "x"; }, false},
            {"slug_id", [](ProjectModel &m) { m.slug_id = "s"; }, false},
            {"gridGutter", [](ProjectModel &m) { m.gridGutter = 10; }, false},
            {"gridWidth", [](ProjectModel &m) { m.gridWidth = 10; }, false},
            {"gridMediaQuery", [](ProjectModel &m) { m.gridMediaQuery = 10; }, false},
            {"gridFluid", [](ProjectModel &m) { m.gridFluid = false; }, false},
            {"breakpoints", [](ProjectModel &m) { m.breakpoints.push_back("480"); }, false},
            {"page name", [](ProjectModel &m) { m.pages = {page("a")}; }, false},
            {"user_email", [](ProjectModel &m) { m.user_email = "u@x"; }, true},
            {"position", [](ProjectModel &m) { m.position = {1}; }, true},
            {"elementsCss", [](ProjectModel &m) { m.elementsCss = "p{}"; }, true},
            {"gridCss", [](ProjectModel &m) { m.gridCss = "p{}"; }, true},
            {"metadata", [](ProjectModel &m) { m.usedFonts["a"] = 1; }, true},
            {"app_id", [](ProjectModel &m) { m.app_id = "Other"; }, true},
            {"build_number", [](ProjectModel &m) { m.build_number = "1"; }, true},
            // The last-saved record has no server and list: the e-mail group does not count.
            {"email subject", [](ProjectModel &m) { m.email.subject = "Hi"; }, true},
            {"email server id", [](ProjectModel &m) { m.email_server.id = 3; }, true},
    };
    for (const Case &c : cases) {
        ProjectModel current;
        c.change(current);
        const ProjectModel saved;
        EXPECT_EQ(current == saved, c.equal) << c.what;
        // The inequality operator is checked as well, so that the two cannot disagree.
        EXPECT_EQ(current != saved, !c.equal) << c.what;
    }
}

TEST(ProjectModelTest, EmailGroupCountsOnlyWhenSavedServerAndListAreSet)
{
    ProjectModel saved;
    ProjectModel current;
    current.email.subject = "Hi";
    // Subject and server id now both differ, but one id alone does not switch the e-mail
    // comparison on.
    saved.email_server.id = 2;
    EXPECT_TRUE(current == saved) << "list id still -1";
    saved.email_server.id = -1;
    saved.email.list = 4;
    EXPECT_TRUE(current == saved) << "server id still -1";
    saved.email_server.id = 2;
    current.email_server.id = 2;
    current.email.list = 4;
    // With both ids set and matching, the subject "Hi" against an empty one is the only difference
    // left.
    EXPECT_FALSE(current == saved);
    current.email.subject = "";
    EXPECT_TRUE(current == saved);
    // The unary plus turns each lambda into a plain function pointer; without it the lambdas have
    // different types and the braced list does not compile.
    for (auto change :
         {+[](ProjectModel &m) { m.email_server.server = "s"; },
          +[](ProjectModel &m) { m.email_server.username = "u"; },
          +[](ProjectModel &m) { m.email.to = "t"; }, +[](ProjectModel &m) { m.email.from = "f"; },
          +[](ProjectModel &m) { m.email.type = "to"; },
          +[](ProjectModel &m) { m.email.list = 5; }}) {
        // A fresh copy per change keeps the differences from adding up, so each field must break
        // equality by itself.
        ProjectModel changed = current;
        change(changed);
        EXPECT_FALSE(changed == saved);
    }
}

TEST(ProjectModelTest, PagesCompareNamesHeadersFootersNeverHtml)
{
    ProjectModel saved;
    saved.pages = {page("Email", {"A", "B"}), page("Second")};
    ProjectModel current = saved;
    // HTML is changed on a top page and on a subpage, since both levels are compared for other
    // fields.
    current.pages[0].html = "<html>changed</html>";
    current.pages[0].pages[1].html = "<p>x</p>";
    EXPECT_TRUE(current == saved);

    ProjectModel swapped = saved;
    // The same names in another order count as a change.
    std::swap(swapped.pages[0].pages[0], swapped.pages[0].pages[1]);
    EXPECT_FALSE(swapped == saved);

    ProjectModel header = saved;
    header.pages[0].pages[0].headerContent = "<style/>";
    EXPECT_FALSE(header == saved);

    ProjectModel footer = saved;
    footer.pages[1].footerContent = "bye";
    EXPECT_FALSE(footer == saved);

    ProjectModel fewer = saved;
    fewer.pages[0].pages.pop_back();
    EXPECT_FALSE(fewer == saved);

    // Below the second level nothing is compared.
    ProjectModel deep = saved;
    // Subpage "A" gains a child the saved project lacks, and the two still compare equal.
    deep.pages[0].pages[0].pages = {page("deep")};
    EXPECT_TRUE(deep == saved);
}

/*
 * Sets a project's defaults, reads breakpoints from JSON text and compares two projects. makeModel
 * fills in nothing but the breakpoints; the other fields keep their constructor values. Equality
 * goes from cheap single fields to the page tree and covers a chosen set of fields, so projects
 * that differ only in page HTML, for example, still count as equal.
 */
#include "ProjectModel.h"

#include "JsonHelper.h"

namespace {

// Pages and their sub-pages are equal when names, headers and footers match position by
// position; the HTML never takes part.
bool samePageTexts(const PageModel &a, const PageModel &b)
{
    return a.name == b.name && a.headerContent == b.headerContent
            && a.footerContent == b.footerContent;
}

bool samePages(const std::vector<PageModel> &a, const std::vector<PageModel> &b)
{
    // Equal sizes are checked first because the loop indexes both lists; the same holds for the
    // sub-pages below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!samePageTexts(a[i], b[i]) || a[i].pages.size() != b[i].pages.size())
            return false;
        // Compares exactly one level of sub-pages; pages nested deeper don't affect the result.
        for (size_t j = 0; j < a[i].pages.size(); ++j) {
            if (!samePageTexts(a[i].pages[j], b[i].pages[j]))
                return false;
        }
    }
    return true;
}

bool sameEmailSettings(const ProjectModel &a, const ProjectModel &b)
{
    return a.email_server.server == b.email_server.server && a.email_server.id == b.email_server.id
            && a.email_server.username == b.email_server.username && a.email.to == b.email.to
            && a.email.from == b.email.from && a.email.subject == b.email.subject
            && a.email.type == b.email.type && a.email.list == b.email.list;
}

} // namespace

// The JSON members start as empty objects or an empty array rather than null, so their type is
// settled before anything is stored.
ProjectModel::ProjectModel()
    : breakpoints {"600"}
    , classAutoCompletes(Json::objectValue)
    , usedFonts(Json::objectValue)
    , inheritanceMap(Json::objectValue)
    , fallbackProperties(Json::objectValue)
    , gridLowerMediaQueries(Json::arrayValue)
    , app_id("Postwright")
    , build_number("845")
{ }

ProjectModel ProjectModel::makeModel(const std::string &text)
{
    ProjectModel model;
    const Json::Value root = JsonHelper::ReadStringToJson(text);
    // Without the key the default "600" stays; with it the default is dropped, so an empty list
    // gives a model with no breakpoints.
    if (!JsonHelper::has(root, "breakpoints"))
        return model;
    model.breakpoints.clear();
    const Json::Value list = JsonHelper::getArray(root, "breakpoints");
    // For example, "480", 600 and true give "480" and "600". The unsigned branch is reached only
    // by numbers too large for a signed 64-bit integer.
    for (const Json::Value &element : list) {
        // Breakpoints are stored as strings; a whole number is taken as its decimal text and
        // anything else is skipped rather than ending the read.
        if (element.isString())
            model.breakpoints.push_back(element.asString());
        else if (element.isInt64())
            model.breakpoints.push_back(std::to_string(element.asInt64()));
        else if (element.isUInt64())
            model.breakpoints.push_back(std::to_string(element.asUInt64()));
    }
    return model;
}

bool ProjectModel::operator==(const ProjectModel &rhs) const
{
    if (layout_name != rhs.layout_name || slug_id != rhs.slug_id)
        return false;
    if (gridGutter != rhs.gridGutter || gridWidth != rhs.gridWidth
        || gridMediaQuery != rhs.gridMediaQuery || gridFluid != rhs.gridFluid)
        return false;
    // E-mail settings count only when the right-hand project has both a server id and a list other
    // than -1; otherwise differences in them are passed over.
    if (rhs.email_server.id != -1 && rhs.email.list != -1 && !sameEmailSettings(*this, rhs))
        return false;
    if (breakpoints != rhs.breakpoints)
        return false;
    // The page tree comes last, as the costliest comparison.
    return samePages(pages, rhs.pages);
}

bool ProjectModel::operator!=(const ProjectModel &rhs) const
{
    return !(*this == rhs);
}

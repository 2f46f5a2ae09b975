/*
 * Holds the open project as a record and moves it between messages, the project archive, the
 * editor page and the exports. Opening unpacks the archive, checks and repairs project.json,
 * replaces the record and then upgrades it by its build number; saving stages the files, packs
 * them and only then updates the path and the last-saved copy. That copy serves both the test for
 * changes and the revert. File work, resources and page rendering are asked of other controllers
 * by message. Start-up may unpack a project in the background, and each later open, new or prepare
 * request first waits for that work.
 */
#include "ProjectController.h"

#include "BrightfenResourcesController.h"
#include "EmailExportText.h"
#include "EncodeHelper.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "MessageCodes.h"
#include "PageNames.h"
#include "PathUtils.h"
#include "ProfilesController.h"
#include "ResourcesController.h"
#include "S3UrlReplacerController.h"
#include "WebBrowserController.h"
#include "ZipUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <boost/format.hpp>
#include <boost/regex.hpp>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// What every project file says about its writer.
const char kBuildNumber[] = "845";
// Written into the saved document in place of the record's own app_id.
const char kAppId[] = "Postwright";
// The file name reported while the project has no path.
const char kNewProjectName[] = "New Project";
// Name of the page that a new project starts with, and of the one repairPageTree adds to a project
// without pages.
const char kFirstPageName[] = "Email";

// Names shared by two upgrade steps, one importing them into the resource tree and one copying the
// files.
const char *const kPlaceholders[] = {
        "placeholder-1x1.png", "placeholder-1x2.png", "placeholder-1x3.png",
        "placeholder-2x1.png", "placeholder-3x2.png", "placeholder-4x3.png",
        "placeholder-5x2.png", "placeholder-5x3.png", "placeholder-3x4.png",
};

const char *const kSocialIcons[] = {
        "webicon-facebook.png",   "webicon-flickr.png",     "webicon-youtube.png",
        "webicon-linkedin.png",   "webicon-pinterest.png",  "webicon-vimeo.png",
        "webicon-googleplus.png", "webicon-twitter.png",    "webicon-instagram.png",
        "webicon-aboutme.png",    "webicon-foursquare.png", "webicon-zgeneric.png",
        "webicon-goodreads.png",
};

// The three tags that upgradeInkStylesheet puts in place of the old style sheet link;
// upgradeInkLessTags uses the first two again for pages that already had such tags.
const char kLessStyleTag[] = "<link class=\"less-tarnwellmailer-style\" rel=\"stylesheet/less\" "
                             "type=\"text/css\" "
                             "href=\"../../shared/divirididoviva-less/divirididoviva.less\" />";
const char kLessConfigTag[] = "<script class=\"less-tarnwellmailer-config\" "
                              "src=\"../../shared/divirididoviva-less/config.js\"></script>";
const char kLessScriptTag[] =
        "<script class=\"less\" src=\"../../shared/less/less-1.7.3.js\"></script>";

// The base of most file requests here; callers add members such as "content" before they send it.
Json::Value pathRequest(const std::string &path)
{
    Json::Value request(Json::objectValue);
    request["path"] = path;
    return request;
}

// ---- Reading members: a member of another type than the key's reads as absent; a member
// present with null reads as the empty value of the key's type. ----

bool presentNull(const Json::Value &document, const char *key)
{
    // Presence is tested as well as null, so that an absent member is not taken for one
    // deliberately set to null.
    return JsonHelper::has(document, key) && JsonHelper::getMember(document, key).isNull();
}

// With always set, as for a file, a missing or mistyped member clears the text; without it, as for
// an update, the old text stays. So {"slug_id": 5} clears the slug when read from a file and
// changes nothing in an update, while null clears it in both.
void readText(const Json::Value &document, const char *key, std::string &out, bool always)
{
    if (JsonHelper::hasString(document, key))
        out = JsonHelper::getString(document, key);
    else if (always || presentNull(document, key))
        out.clear();
}

// Follows the rule of readText, with 0 as the empty value.
void readInt(const Json::Value &document, const char *key, int &out, bool always)
{
    if (JsonHelper::hasInt(document, key))
        out = JsonHelper::getInt(document, key);
    else if (always || presentNull(document, key))
        out = 0;
}

// Follows the rule of readText, with false as the empty value.
void readBool(const Json::Value &document, const char *key, bool &out, bool always)
{
    if (JsonHelper::hasBool(document, key))
        out = JsonHelper::getBool(document, key);
    else if (always || presentNull(document, key))
        out = false;
}

// Takes a value of any type, so there is no mistyped case: a member that is present replaces the
// old value, null included.
void readValue(const Json::Value &document, const char *key, Json::Value &out, bool always)
{
    if (always || JsonHelper::has(document, key))
        out = JsonHelper::getMember(document, key);
}

// The four texts of an entry; a page also takes its variations, a variation never has any.
PageModel readPage(const Json::Value &object, bool withVariations)
{
    PageModel page;
    page.html = JsonHelper::getString(object, "html");
    page.name = JsonHelper::getString(object, "name");
    page.headerContent = JsonHelper::getString(object, "headerContent");
    page.footerContent = JsonHelper::getString(object, "footerContent");
    if (withVariations) {
        // The recursion passes false, so the tree is read two levels deep and pages nested inside
        // a variation are dropped.
        for (const Json::Value &variation : JsonHelper::getArray(object, "pages")) {
            if (variation.isObject())
                page.pages.push_back(readPage(variation, false));
        }
    }
    return page;
}

// True when the member is present as a list of pages (null: an empty list).
bool readPages(const Json::Value &document, std::vector<PageModel> &out)
{
    const Json::Value pages = JsonHelper::getMember(document, "pages");
    if (!pages.isArray() && !presentNull(document, "pages"))
        return false;
    // Cleared only once the member is known to be usable; an update without a page list therefore
    // keeps the pages it had.
    out.clear();
    // Entries that are not objects are passed over, so [{...}, 5, {...}] gives two pages.
    for (const Json::Value &page : JsonHelper::getArray(document, "pages")) {
        if (page.isObject())
            out.push_back(readPage(page, true));
    }
    return true;
}

// True when the member is present as a list of integers (null: an empty list).
bool readPosition(const Json::Value &document, std::vector<int> &out)
{
    const Json::Value position = JsonHelper::getMember(document, "position");
    if (presentNull(document, "position")) {
        out.clear();
        return true;
    }
    if (!position.isArray())
        return false;
    // Indices are gathered apart and handed over at the end, so a list such as [0, "1"] is refused
    // without leaving half a position behind.
    std::vector<int> indices;
    for (const Json::Value &index : position) {
        if (!index.isInt())
            return false;
        indices.push_back(index.asInt());
    }
    out = indices;
    return true;
}

// Breakpoints by the record's own rule, so that files and messages read them alike.
std::vector<std::string> readBreakpoints(const Json::Value &document)
{
    // The member is wrapped in an object of its own, so makeModel sees nothing else of the
    // document and the rest of its result can be ignored.
    Json::Value only(Json::objectValue);
    only["breakpoints"] = JsonHelper::getMember(document, "breakpoints");
    return ProjectModel::makeModel(JsonHelper::WriteJsonToString(only)).breakpoints;
}

// Each group is skipped unless it is an object, and inside it a missing member keeps the project's
// value. This holds for files as well as for updates, so a new record keeps its defaults.
void readEmailSettings(const Json::Value &document, ProjectModel &project)
{
    if (JsonHelper::getMember(document, "email_server").isObject()) {
        const Json::Value server = JsonHelper::getObject(document, "email_server");
        readText(server, "server", project.email_server.server, false);
        readText(server, "username", project.email_server.username, false);
        readInt(server, "id", project.email_server.id, false);
    }
    if (JsonHelper::getMember(document, "email").isObject()) {
        const Json::Value email = JsonHelper::getObject(document, "email");
        readText(email, "type", project.email.type, false);
        readInt(email, "list", project.email.list, false);
        readText(email, "to", project.email.to, false);
        readText(email, "from", project.email.from, false);
        readText(email, "subject", project.email.subject, false);
    }
}

// These values are replaced whole, never merged: an update has to send the complete value of the
// member it changes.
void readEditorValues(const Json::Value &document, ProjectModel &project)
{
    readValue(document, "classAutoCompletes", project.classAutoCompletes, false);
    readValue(document, "usedFonts", project.usedFonts, false);
    readValue(document, "inheritanceMap", project.inheritanceMap, false);
    readValue(document, "baseSelectors", project.baseSelectors, false);
    readValue(document, "reverseBaseSelectors", project.reverseBaseSelectors, false);
    readValue(document, "resourcesInUse", project.resourcesInUse, false);
    readValue(document, "fallbackProperties", project.fallbackProperties, false);
}

// Writes the keys that readPage reads. A variation gets no "pages" member, in keeping with the
// two-level tree.
Json::Value pageToJson(const PageModel &page, bool withVariations)
{
    Json::Value object(Json::objectValue);
    object["html"] = page.html;
    object["name"] = page.name;
    object["headerContent"] = page.headerContent;
    object["footerContent"] = page.footerContent;
    if (withVariations) {
        Json::Value variations(Json::arrayValue);
        for (const PageModel &variation : page.pages)
            variations.append(pageToJson(variation, false));
        object["pages"] = variations;
    }
    return object;
}

// The whole text must be one JSON object: a truncated project.json parses in part, one
// followed by more text parses up to it, and a project read in part would be saved over the
// complete file later.
bool readWholeObject(const std::string &text, Json::Value &document)
{
    return JsonHelper::ParseDocument(text, document) && document.isObject();
}

// One index names a page, two name a variation of it. With two pages, the first having one
// variation, [1] and [0, 0] are valid, while [2], [0, 1] and [] are not.
bool isValidPosition(const ProjectModel &project)
{
    const std::vector<int> &position = project.position;
    if (position.empty() || position.size() > 2 || position[0] < 0
        || position[0] >= static_cast<int>(project.pages.size()))
        return false;
    if (position.size() == 1)
        return true;
    // The cast and the access are in range because the first index was checked above.
    const PageModel &page = project.pages[static_cast<size_t>(position[0])];
    return position[1] >= 0 && position[1] < static_cast<int>(page.pages.size());
}

// A decimal integer with an optional sign and nothing else.
// True when path lies in the application's resources folder, literally or once links are
// resolved: the shipped files are never a project's own file.
bool insideResources(const std::string &resources, const std::string &path)
{
    if (resources.empty() || path.empty())
        return false;
    // The literal test comes first and needs no file on disk.
    if (PathUtils::isInside(resources, path))
        return true;
    // canonicalFilePath is empty for a path that does not exist, in which case the literal answer
    // stands. A link outside the folder that leads to a shipped file is caught here.
    const QString folder = QFileInfo(QString::fromStdString(resources)).canonicalFilePath();
    const QString file = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return !folder.isEmpty() && !file.isEmpty()
            && PathUtils::isInside(folder.toStdString(), file.toStdString());
}

// Removes the temporary files that interrupted saves of the project file left beside it:
// exactly NAME + ".tmp" + digits, plain files only, in the file's own folder.
void removeStaleSaveTemporaries(const std::string &projectFile)
{
    const QFileInfo file(QString::fromStdString(projectFile));
    // The file name is escaped so that its dots match as dots. For "mail.x" the name
    // "mail.x.tmp12" matches, but "mail.x.tmp" and "mail.x.tmp12a" do not.
    const QRegularExpression pattern(QStringLiteral("\\A")
                                     + QRegularExpression::escape(file.fileName())
                                     + QStringLiteral("\\.tmp[0-9]+\\z"));
    const QDir folder = file.absoluteDir();
    // Hidden files are listed too, since the project file's own name may begin with a dot.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QFileInfo entry(folder.filePath(name));
        // isFile follows links, so links are ruled out by a test of their own.
        if (pattern.match(name).hasMatch() && entry.isFile() && !entry.isSymLink())
            QFile::remove(entry.filePath());
    }
}

// Accepts text that is an integer from its first to its last character: "+600" gives 600, while
// "600px", " 600" and an empty text are refused.
bool wholeInteger(const std::string &text, int &value)
{
    // The expression is stricter than std::stoi, which would skip leading blanks and stop quietly
    // at the first other character.
    static const boost::regex integer("[+-]?[0-9]+");
    if (!boost::regex_match(text, integer))
        return false;
    // The text has the right form here but may not fit an int; std::stoi throws for "99999999999",
    // which then counts as no integer.
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception &) {
        return false;
    }
}

// Every page first, then its variations: the order in which names keep or lose their claim.
std::vector<Json::Value *> entriesInTreeOrder(Json::Value &document)
{
    // The pointers lead into the document, so the caller can edit entries in place. They hold as
    // long as no entry is added to or removed from the arrays.
    std::vector<Json::Value *> entries;
    if (!JsonHelper::getMember(document, "pages").isArray())
        return entries;
    // The type check above must come first, because this access would otherwise create a missing
    // "pages" member.
    Json::Value &pages = document["pages"];
    for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
        Json::Value &page = pages[i];
        if (!page.isObject())
            continue;
        entries.push_back(&page);
        // A page without a variation list has already been added itself; just its inner loop is
        // skipped.
        if (!JsonHelper::getMember(page, "pages").isArray())
            continue;
        Json::Value &variations = page["pages"];
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j) {
            if (variations[j].isObject())
                entries.push_back(&variations[j]);
        }
    }
    return entries;
}

// ---- Exports ----

// Style sheets every web-exported entry links to, in this order, before its own header.
const char kGridLink[] =
        " <link rel=\"stylesheet\" href=\"css/divirididoviva/divirididoviva.css\"/>\n  ";
const char kElementsLink[] = " <link rel=\"stylesheet\" href=\"css/main.css\"/>\n";

// One entry of the editor page's rendered list: page i, or variation j of page i.
struct ExportEntry
{
    Json::Value entry;
    // Index in the rendered list, counted with the entries that were skipped, so that it can be
    // compared with the project's position.
    int page;
    int variation; // -1 for a page
};

// Pages in list order, each followed by its variations.
std::vector<ExportEntry> exportEntries(const Json::Value &rendered)
{
    std::vector<ExportEntry> entries;
    const Json::Value pages = JsonHelper::getArray(rendered, "pages");
    for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
        const Json::Value page = JsonHelper::at(pages, i);
        if (!page.isObject())
            continue;
        // For a rendered list of page, null, page the entries carry 0 and 2, not 0 and 1.
        entries.push_back({page, static_cast<int>(i), -1});
        const Json::Value variations = JsonHelper::getArray(page, "pages");
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j) {
            const Json::Value variation = JsonHelper::at(variations, j);
            if (variation.isObject())
                entries.push_back({variation, static_cast<int>(i), static_cast<int>(j)});
        }
    }
    return entries;
}

// A page matches a position of one index only, so with [1, 0] the variation counts as current and
// page 1 itself does not.
bool isCurrentEntry(const std::vector<int> &position, const ExportEntry &entry)
{
    if (entry.variation < 0)
        return position.size() == 1 && position[0] == entry.page;
    return position.size() == 2 && position[0] == entry.page && position[1] == entry.variation;
}

std::string insertBeforeFirst(std::string html, const char *tag, const std::string &text)
{
    // The search is case-sensitive. HTML without the tag comes back unchanged, and the text is
    // then not inserted anywhere.
    const size_t at = html.find(tag);
    if (at != std::string::npos)
        html.insert(at, text);
    return html;
}

// The entry's HTML with head text (and its header content) before the first "</head>" and its
// footer content before the first "</body>"; a preview leaves both contents out.
std::string withContents(const Json::Value &entry, std::string head, bool isPreview)
{
    const std::string header = JsonHelper::getString(entry, "headerContent");
    const std::string footer = JsonHelper::getString(entry, "footerContent");
    // The header content follows the style sheet links, so style rules in it come later in the
    // cascade than the linked ones.
    if (!header.empty() && !isPreview)
        head += header + "\n";
    // The head text goes in for a preview too; a preview leaves out just the page's own header and
    // footer content.
    std::string html = insertBeforeFirst(JsonHelper::getString(entry, "html"), "</head>", head);
    if (!footer.empty() && !isPreview)
        html = insertBeforeFirst(html, "</body>", footer + "\n");
    return html;
}

// The search goes on behind each replacement, so replacing "a" by "aa" in "aba" gives "aabaa" and
// ends. The text searched for must not be empty, as it would then be found at each place without
// end.
std::string replacedAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// An address as the HTML writes it: parsed leniently, written back fully percent-encoded.
// Empty when it does not parse.
std::string encodedAddress(const std::string &address)
{
    // A blank, for example, becomes "%20". replaceResourcesPaths searches the HTML for this form,
    // so it has to match the way the page writes its addresses.
    const QUrl parsed(QString::fromUtf8(address.data(), static_cast<int>(address.size())),
                      QUrl::TolerantMode);
    return parsed.toEncoded(QUrl::FullyEncoded).toStdString();
}

// A resource's escaped reference as its percent-encoded form in the HTML; each backslash the
// escaping put before one of these characters now escapes the "%". Given the reference itself,
// the literal text that pattern matches.
std::string percentEncodedPattern(std::string escaped)
{
    // No entry searches for "%", a digit or a letter, so codes put in by one entry are not encoded
    // again by a later one. The escaped text "a\(1\).png" becomes "a\%281\%29.png", which as a
    // pattern matches "a%281%29.png".
    static const std::pair<const char *, const char *> codes[] = {
            {"@", "%40"}, {"#", "%23"}, {"+", "%2B"}, {"(", "%28"}, {")", "%29"},
            {"[", "%5B"}, {"]", "%5D"}, {"$", "%24"}, {"?", "%3F"}, {"&", "%26"},
            {"'", "%27"}, {"=", "%3D"}, {",", "%2C"}, {";", "%3B"},
    };
    for (const auto &code : codes)
        escaped = replacedAll(escaped, code.first, code.second);
    return escaped;
}

// The name under which the uploaded resource was stored, relative to the uploaded folder:
// the escaped reference without its leading "./", with "@", "#", "?" spelled out.
// An address written into an attribute or a CSS url(): the characters that could end either
// are percent-encoded (the storage address itself has none of them).
std::string attributeSafeAddress(std::string address)
{
    // "%" is not in the list, so percent codes already in the address survive: "it's%20a.png"
    // becomes "it%27s%20a.png".
    static const std::pair<const char *, const char *> codes[] = {
            {"\"", "%22"}, {"'", "%27"}, {"<", "%3C"}, {">", "%3E"}, {" ", "%20"}};
    for (const auto &code : codes)
        address = replacedAll(address, code.first, code.second);
    return address;
}

// Turns an escaped reference into a plain relative name, for instance "\.\/img\/a%40b\.png" into
// "img/a_at_b.png". The result must agree with the name the uploaded file was given, or the
// exported e-mail points to nothing.
std::string uploadedName(const std::string &escaped)
{
    // Four characters are what "./" takes once both are escaped. A text of four characters or
    // fewer gives an empty name.
    std::string name = escaped.size() > 4 ? escaped.substr(4) : std::string();
    // A character of the file's name is spelled the same whether the page wrote it as it is
    // or percent-encoded.
    static const std::pair<const char *, const char *> spelled[] = {
            {"%40", "_at_"}, {"%23", "_pound_"}, {"%3F", "_question_"}, {"%3f", "_question_"},
            {"@", "_at_"},   {"#", "_pound_"},   {"?", "_question_"},   {"\\", ""}};
    // The last entry strips the backslashes that the escaping added, including those left in front
    // of a spelled-out character.
    for (const auto &code : spelled)
        name = replacedAll(name, code.first, code.second);
    return name;
}

} // namespace

ProjectController::ProjectController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    AddHandler(GetProjectDataMessage, &ProjectController::GetProjectData);
    AddHandler(SetProjectDataMessage, &ProjectController::SetProjectData);
    AddHandler(SaveProjectDataMessage, &ProjectController::SaveProjectData);
    AddHandler(IsThereChangesDataMessage, &ProjectController::IsThereChangesData);
    AddHandler(IsAlreadySavedDataMessage, &ProjectController::IsAlreadySavedData);
    AddHandler(RevertProjectDataMessage, &ProjectController::RevertProjectData);
    AddHandler(NewProjectDataMessage, &ProjectController::NewProjectData);
    AddHandler(OpenProjectDataMessage, &ProjectController::OpenProjectData);
    AddHandler(OpenStartProjectMessage, &ProjectController::OpenStartProject);
    AddHandler(PrepareStartProjectMessage, &ProjectController::PrepareStartProject);
    AddHandler(GetProjectFileNameMessage, &ProjectController::GetProjectFileName);
    AddHandler(GetProjectNameMessage, &ProjectController::GetProjectName);
    AddHandler(ExportAsWebProjectDataMessage, &ProjectController::ExportAsWebProjectData);
    AddHandler(ExportAsEmailProjectDataMessage, &ProjectController::ExportAsEmailProjectData);
}

ProjectController::~ProjectController()
{
    // The background task uses this object, so it has to end before the members are destroyed.
    Settle();
}

// Waits for the background preparation without taking its result, so takePrepared can still use it
// afterwards. Returns at once when nothing was started or the result has been taken.
void ProjectController::Settle()
{
    if (_prepared.valid())
        _prepared.wait();
}

// ---- Record and project JSON ----

Json::Value ProjectController::projectToJson(const ProjectModel &project)
{
    // Serves as the answer to messages, as the content of project.json and as the input for
    // rendering. The keys are the ones projectFromFile and updateProject read, so a member added
    // here needs its reader there.
    Json::Value document(Json::objectValue);
    document["layout_name"] = project.layout_name;
    document["user_email"] = project.user_email;
    document["slug_id"] = project.slug_id;

    Json::Value server(Json::objectValue);
    server["server"] = project.email_server.server;
    server["username"] = project.email_server.username;
    server["id"] = project.email_server.id;
    document["email_server"] = server;

    Json::Value email(Json::objectValue);
    email["type"] = project.email.type;
    email["list"] = project.email.list;
    email["to"] = project.email.to;
    email["from"] = project.email.from;
    email["subject"] = project.email.subject;
    document["email"] = email;

    Json::Value pages(Json::arrayValue);
    for (const PageModel &page : project.pages)
        pages.append(pageToJson(page, true));
    document["pages"] = pages;
    Json::Value position(Json::arrayValue);
    for (int index : project.position)
        position.append(index);
    document["position"] = position;
    Json::Value breakpoints(Json::arrayValue);
    for (const std::string &breakpoint : project.breakpoints)
        breakpoints.append(breakpoint);
    document["breakpoints"] = breakpoints;

    document["gridCss"] = project.gridCss;
    document["elementsCss"] = project.elementsCss;
    document["gridMediaQuery"] = project.gridMediaQuery;
    document["gridWidth"] = project.gridWidth;
    document["gridGutter"] = project.gridGutter;
    document["gridLowerMediaQueries"] = project.gridLowerMediaQueries;
    document["gridFluid"] = project.gridFluid;
    // These are the values the project was read with. SaveProjectData replaces them in the
    // document it writes, not in the record.
    document["app_id"] = project.app_id;
    document["build_number"] = project.build_number;

    document["classAutoCompletes"] = project.classAutoCompletes;
    document["usedFonts"] = project.usedFonts;
    document["inheritanceMap"] = project.inheritanceMap;
    document["baseSelectors"] = project.baseSelectors;
    document["reverseBaseSelectors"] = project.reverseBaseSelectors;
    document["resourcesInUse"] = project.resourcesInUse;
    document["fallbackProperties"] = project.fallbackProperties;
    return document;
}

ProjectModel ProjectController::projectFromFile(const Json::Value &document)
{
    ProjectModel project;
    // Unlike the texts below, missing breakpoints leave the record's defaults in place.
    if (JsonHelper::has(document, "breakpoints"))
        project.breakpoints = readBreakpoints(document);

    // The last argument makes a missing or mistyped member empty, so the result depends on the
    // file alone.
    readText(document, "layout_name", project.layout_name, true);
    readText(document, "user_email", project.user_email, true);
    readText(document, "slug_id", project.slug_id, true);
    readEmailSettings(document, project);
    readPages(document, project.pages);
    // This covers a position that cannot be read; whether the indices point to an existing entry
    // is checked later by repairPageTree.
    if (!readPosition(document, project.position))
        project.position = {0};
    readText(document, "gridCss", project.gridCss, true);
    readText(document, "elementsCss", project.elementsCss, true);
    readInt(document, "gridMediaQuery", project.gridMediaQuery, true);
    readInt(document, "gridWidth", project.gridWidth, true);
    readInt(document, "gridGutter", project.gridGutter, true);
    readValue(document, "gridLowerMediaQueries", project.gridLowerMediaQueries, true);
    readBool(document, "gridFluid", project.gridFluid, true);
    // Kept at the record's default when the file lacks them. The build number then decides which
    // upgrade steps run.
    readText(document, "app_id", project.app_id, false);
    readText(document, "build_number", project.build_number, false);
    readEditorValues(document, project);
    return project;
}

// Changes just what the document mentions: {"gridWidth": 640} sets the width and leaves the rest.
// app_id and build_number are not taken from an update, so a sender cannot change them.
void ProjectController::updateProject(ProjectModel &project, const Json::Value &document)
{
    readText(document, "layout_name", project.layout_name, false);
    readText(document, "user_email", project.user_email, false);
    readText(document, "slug_id", project.slug_id, false);
    readEmailSettings(document, project);
    // The results of these two reads are not needed: on false the old pages or the old position
    // simply stay.
    readPages(document, project.pages);
    readPosition(document, project.position);
    if (JsonHelper::has(document, "breakpoints"))
        project.breakpoints = readBreakpoints(document);
    readText(document, "gridCss", project.gridCss, false);
    readText(document, "elementsCss", project.elementsCss, false);
    readInt(document, "gridMediaQuery", project.gridMediaQuery, false);
    readInt(document, "gridWidth", project.gridWidth, false);
    readInt(document, "gridGutter", project.gridGutter, false);
    readValue(document, "gridLowerMediaQueries", project.gridLowerMediaQueries, false);
    readBool(document, "gridFluid", project.gridFluid, false);
    readEditorValues(document, project);
}

// ---- Page names ----

void ProjectController::repairPageNames(Json::Value &document)
{
    // Holds the lower-case form of the names settled so far. The first entry to use a name keeps
    // it, and later ones are renamed.
    std::set<std::string> earlier;
    for (Json::Value *entry : entriesInTreeOrder(document)) {
        const std::string original = JsonHelper::getString(*entry, "name");
        const std::string base = PageNames::safePageName(original);
        // Case is ignored, so "News" and "news" clash: as file names they would be one file
        // wherever the file system ignores case.
        const bool clash = earlier.count(PathUtils::asciiLower(base)) > 0;
        std::string name = original;
        if (base != original || clash) {
            // The generator gets the whole document, in which the names settled so far already
            // stand. The new name is written back before the next entry is looked at.
            name = PageNames::generateName(document, base);
            (*entry)["name"] = name;
            LogError((boost::format("Page name \"%1%\" changed to \"%2%\" on OpenProjectData: "
                                    "page names become file names")
                      % original % name)
                             .str());
        }
        // The final name is recorded, not the original, so a later entry that already bears the
        // generated name is renamed in its turn.
        earlier.insert(PathUtils::asciiLower(name));
    }
}

void ProjectController::repairPageTree(ProjectModel &project)
{
    // The rest of the controller can then count on at least one page.
    if (project.pages.empty()) {
        PageModel page;
        page.html = readFile(pathTo(FileSystemController::AppResourcesPath)
                             + "/editor/email/canvas/index.html");
        page.name = kFirstPageName;
        project.pages.push_back(page);
    }
    // Checked after the page has been added, so that {0} points to an existing page even in a
    // project that came without any.
    if (!isValidPosition(project))
        project.position = {0};
}

// ---- Requests ----

bool ProjectController::pathRequested(const std::string &request, const char *handler,
                                      std::string &path, Json::Value *req)
{
    const Json::Value object = JsonHelper::readObject(request);
    // A missing path is logged under the handler's name and leaves the output arguments untouched.
    // An empty text still counts as a path, so callers that cannot use one test for it themselves.
    if (!JsonHelper::hasString(object, "path")) {
        LogMissing("\"path\"", handler);
        return false;
    }
    path = JsonHelper::getString(object, "path");
    // Spares callers that need further members of the request a second parse.
    if (req)
        *req = object;
    return true;
}

// ---- Messages to neighbours ----

std::string ProjectController::pathTo(int pathId)
{
    // Callers test the result for being empty before they build a path on it, as an empty base
    // would turn "/editor" into a folder at the root.
    Json::Value request(Json::objectValue);
    request["path_id"] = pathId;
    return JsonHelper::getString(
            JsonHelper::readObject(Route(FileSystemController::PathToMessage,
                                         JsonHelper::WriteJsonToString(request))),
            "path");
}

bool ProjectController::fileOperation(int type, const Json::Value &request)
{
    // An answer without "success" counts as a failure, so a message that nobody handled is not
    // mistaken for finished work.
    return JsonHelper::getBool(
            JsonHelper::readObject(Route(type, JsonHelper::WriteJsonToString(request))), "success");
}

std::string ProjectController::readFile(const std::string &path, bool *ok)
{
    const Json::Value answer =
            JsonHelper::readObject(Route(FileSystemController::GetFileContentsMessage,
                                         JsonHelper::WriteJsonToString(pathRequest(path))));
    // Empty content alone does not tell an empty file from a failed read; callers that care pass
    // ok.
    if (ok)
        *ok = JsonHelper::getBool(answer, "sucess");
    return JsonHelper::getString(answer, "content");
}

bool ProjectController::emptyFolder(const std::string &folder)
{
    // Refused before anything is sent, so no removal is ever requested for an empty path.
    if (folder.empty())
        return false;
    const bool removed = fileOperation(FileSystemController::RemoveDirMessage, pathRequest(folder));
    // Creation is attempted even after a failed removal, but the folder counts as empty only when
    // both steps succeeded.
    return fileOperation(FileSystemController::CreateDirectoryMessage, pathRequest(folder))
            && removed;
}

bool ProjectController::makeFreshEditorCopy()
{
    const std::string work = pathTo(FileSystemController::WorkFolderPath);
    const std::string resources = pathTo(FileSystemController::AppResourcesPath);
    // Without a work folder the copy would land at the root of the file system.
    if (work.empty() || work[0] != '/') {
        LogError("The work folder is unknown: no editor copy made");
        return false;
    }
    // The outcome of the removal is not looked at, since there may be no earlier copy; the copy
    // step below decides the result.
    fileOperation(FileSystemController::RemoveDirMessage, pathRequest(work + "/editor"));
    Json::Value copy(Json::objectValue);
    copy["source"] = resources + "/editor";
    copy["target"] = work + "/editor";
    return fileOperation(FileSystemController::CopyDirMessage, copy);
}

bool ProjectController::unzipInto(const std::string &path, const std::string &unpack)
{
    // "zipfile" names the archive and "path" the folder it is unpacked to, unlike most requests
    // here, where "path" is the file itself.
    Json::Value unzip(Json::objectValue);
    unzip["zipfile"] = path;
    unzip["path"] = unpack;
    return fileOperation(FileSystemController::UnZipToFolderMessage, unzip);
}

// Waits for the background preparation and tells whether it serves this path. The result can be
// taken once; callers that want to drop it pass an empty path and thereby still wait for the work
// to end.
bool ProjectController::takePrepared(const std::string &path)
{
    if (!_prepared.valid())
        return false;
    // get comes first, so it runs whichever path was asked for, and it leaves the future invalid.
    // The stamp must be unchanged as well: a file saved again since the preparation is unpacked
    // afresh.
    const bool ready = _prepared.get() && !path.empty() && path == _preparedPath
            && fileStamp(path) == _preparedStamp;
    _preparedPath.clear();
    return ready;
}

// Size, modification time and inode in one text, such as "2048:17.500:77". The inode tells apart a
// file that was replaced by another of the same size and time. Empty when the file cannot be
// examined.
std::string ProjectController::fileStamp(const std::string &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "."
            + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino);
}

bool ProjectController::packProject(const std::string &path, const std::string &staging)
{
    // The staged files and the work resources, packed from where they lie.
    std::vector<ZipUtils::Source> sources = {{staging, std::string()}};
    const std::string resources = pathTo(FileSystemController::WorkResourcesPath);
    // A project may have no resources folder yet; the archive is then packed from the staging
    // folder alone.
    if (!resources.empty() && QFileInfo(QString::fromStdString(resources)).isDir())
        sources.emplace_back(resources, "resources");
    const std::string target = PathUtils::cleanPath(FileSystemController::normalize_path(path));
    // A path that cleans to nothing counts as a failed pack, and no archive is attempted.
    return !target.empty() && ZipUtils().ZipSources(target, sources);
}

// For notices that need no reply: the page's answer is dropped.
void ProjectController::tellPage(int method)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

// ---- Handlers ----

std::string ProjectController::GetProjectData(const std::string &)
{
    return JsonHelper::WriteJsonToString(projectToJson(_currentProject));
}

std::string ProjectController::SetProjectData(const std::string &request)
{
    // The answer is the whole record after the merge, so the sender sees which of its values were
    // taken.
    updateProject(_currentProject, JsonHelper::ReadStringToJson(request));
    return GetProjectData(std::string());
}

std::string ProjectController::SaveProjectData(const std::string &request)
{
    std::string path;
    if (!pathRequested(request, "SaveProjectData", path))
        return std::string();
    // A failed step leaves the last good file, the path and the last-saved copy as they were.
    auto failed = [this, &path](const std::string &step) {
        LogError((boost::format("SaveProjectData failed to %1% for \"%2%\"") % step % path).str());
        Json::Value answer(Json::objectValue);
        answer["success"] = false;
        return JsonHelper::WriteJsonToString(answer);
    };

    const std::string staging = pathTo(FileSystemController::CompressFolderPath);
    // Emptied first, so that files left by an earlier save cannot end up in the new archive.
    if (!emptyFolder(staging))
        return failed("prepare the staging folder \"" + staging + "\"");

    // The resources answer {"success": false} when they could not be staged.
    const Json::Value resources =
            JsonHelper::readObject(Route(ResourcesController::SaveResourcesMessage, std::string()));
    // Only an explicit false stops the save; an answer without the member lets it go on.
    if (JsonHelper::has(resources, "success") && !JsonHelper::getBool(resources, "success"))
        return failed("stage the resources");
    // SaveProfiles is used here and not StoreProfiles, so that the settings window's column layout
    // is stored along with the profiles.
    Route(ProfilesController::SaveProfilesMessage, std::string());
    Route(ListsController::SaveListsMessage, std::string());

    Json::Value document = projectToJson(_currentProject);
    // Set in the document alone: the record keeps the build number it was opened with.
    document["build_number"] = kBuildNumber;
    document["app_id"] = kAppId;
    Json::Value write = pathRequest(staging + "/project.json");
    write["content"] = JsonHelper::WriteJsonToString(document);
    if (!fileOperation(FileSystemController::SetFileContentsMessage, write))
        return failed("write \"" + staging + "/project.json\"");

    // The last step that can fail. Up to here neither the path nor the last-saved copy has
    // changed.
    if (!packProject(path, staging))
        return failed("pack the project file");

    // Done after the new file is in place, so that leftovers are cleared only by a save that
    // worked.
    removeStaleSaveTemporaries(path);
    Route(ResourcesController::ResourcesSavedMessage, std::string());
    _projectPath = path;
    // From here on IsThereChangesData compares with this state, and RevertProjectData returns to
    // it.
    _lastSavedProject = _currentProject;
    tellPage(WebBrowserController::NotifyProjectDataSaved);
    return GetProjectData(std::string());
}

std::string ProjectController::IsThereChangesData(const std::string &)
{
    Json::Value ask(Json::objectValue);
    ask["method"] = WebBrowserController::GetEditorChanges;
    // The page is asked directly because its edits may not have reached the record yet; comparing
    // the two records would miss them.
    const bool pageChanges = JsonHelper::getBool(
            JsonHelper::readObject(Route(WebBrowserController::SendMessageMessage,
                                         JsonHelper::WriteJsonToString(ask))),
            "changes");
    const bool resourceChanges = JsonHelper::getBool(
            JsonHelper::readObject(Route(ResourcesController::AreThereResourcesChangesMessage, "")),
            "changes");
    Json::Value answer(Json::objectValue);
    // Each of the three sources alone is enough: unsent page edits, changed resources, or a record
    // that differs from the last-saved copy.
    answer["changes"] = pageChanges || resourceChanges || _currentProject != _lastSavedProject;
    return JsonHelper::WriteJsonToString(answer);
}

std::string ProjectController::IsAlreadySavedData(const std::string &)
{
    Json::Value answer(Json::objectValue);
    // False for a new project, the start project and one opened from the application's own files,
    // all of which have an empty path.
    answer["saved"] = !_projectPath.empty();
    answer["path"] = _projectPath;
    return JsonHelper::WriteJsonToString(answer);
}

std::string ProjectController::RevertProjectData(const std::string &)
{
    // Goes back to the copy in memory without reading the file again. Opening and creating set
    // that copy too, so a project that was never saved returns to its starting state.
    _currentProject = _lastSavedProject;
    Route(ResourcesController::RevertResourcesDataMessage, std::string());
    return GetProjectData(std::string());
}

std::string ProjectController::NewProjectData(const std::string &request)
{
    // Waits for a running preparation and drops it. Otherwise the background task could still be
    // replacing the editor folder while the next line does the same.
    takePrepared(std::string());
    makeFreshEditorCopy();
    const std::string firstPage = readFile(pathTo(FileSystemController::AppResourcesPath)
                                           + "/editor/email/canvas/index.html");
    const Json::Value req = JsonHelper::readObject(request);

    // makeModel supplies the grid values from the request's configuration; the first page and its
    // position are added below.
    _currentProject = ProjectModel::makeModel(JsonHelper::getString(req, "gridConfig"));
    PageModel page;
    page.html = firstPage;
    page.name = kFirstPageName;
    page.headerContent.clear();
    page.footerContent.clear();
    _currentProject.pages.push_back(page);
    _currentProject.position.push_back(0);
    // The copy is taken after the first page was added, so a fresh project does not count as
    // changed.
    _lastSavedProject = _currentProject;
    _projectPath.clear();

    Route(ResourcesController::NewResourcesMessage, std::string());
    return GetProjectData(std::string());
}

std::string ProjectController::OpenProjectData(const std::string &request)
{
    std::string path;
    if (!pathRequested(request, "OpenProjectData", path))
        return std::string();
    // Until the file has been read whole, nothing of the open project is touched.
    auto refused = [this, &path](const std::string &reason) {
        LogError((boost::format("OpenProjectData refused \"%1%\": %2%") % path % reason).str());
        return std::string();
    };

    // Start-up may have unpacked it already, with the editor copy made.
    const bool prepared = takePrepared(path);
    // The same folder PrepareStartProject unpacks into, which is why a prepared project can be
    // read from it without further steps.
    const std::string unpack = pathTo(FileSystemController::DecompressFolderPath);
    if (!prepared && !emptyFolder(unpack))
        return refused("the unpack folder \"" + unpack + "\" could not be prepared");
    if (!prepared && !unzipInto(path, unpack))
        return refused("it is not a project archive that can be unpacked safely");
    // Kept apart from the text, so that a missing project.json is reported as such and not as bad
    // JSON.
    bool read = false;
    const std::string text = readFile(unpack + "/project.json", &read);
    if (!read)
        return refused("it holds no readable project.json");
    Json::Value document;
    if (!readWholeObject(text, document))
        return refused("its project.json is not a JSON object");

    // An unprepared open makes the copy only now, after project.json proved readable, so a refused
    // file leaves the editor folder of the open project alone.
    if (!prepared)
        makeFreshEditorCopy();
    // Names are repaired in the JSON, before the record is built, so the record and the last-saved
    // copy hold just the repaired names.
    repairPageNames(document);
    ProjectModel project = projectFromFile(document);
    // Runs on the record, since it needs the page list as it was actually read.
    repairPageTree(project);

    _currentProject = project;
    // A project opened from the application's own files has no file of its own: its first
    // save asks where to go, so the shipped copy is never written over.
    _projectPath = insideResources(pathTo(FileSystemController::AppResourcesPath), path)
            ? std::string()
            : path;
    // Copied before the upgrade below: a project that the upgrade alters counts as changed, and
    // the user is offered to save it.
    _lastSavedProject = _currentProject;
    // Must come before the upgrade, as several of its steps import or forget entries in the
    // resources opened here.
    Route(ResourcesController::OpenResourcesMessage, std::string());
    backwardsProjectModel();
    return GetProjectData(std::string());
}

std::string ProjectController::PrepareStartProject(const std::string &request)
{
    std::string path;
    if (!pathRequested(request, "PrepareStartProject", path))
        return std::string();
    // An earlier task has to end first, since both would unpack into the same folder.
    takePrepared(std::string());
    // Looked up on the calling thread and handed to the task as a copy.
    const std::string unpack = pathTo(FileSystemController::DecompressFolderPath);
    _preparedPath = path;
    // Taken before the unpacking starts. If the file changes while it is being unpacked, the
    // stamps differ later and the project is unpacked again.
    _preparedStamp = fileStamp(path);
    // File work only, through the file-system controller, which keeps no state: start-up
    // builds and shows the window meanwhile.
    _prepared = std::async(std::launch::async, [this, path, unpack] {
        return emptyFolder(unpack) && unzipInto(path, unpack) && makeFreshEditorCopy();
    });
    // Not empty, so it can be told from the empty answer given when the path is missing.
    return "{}";
}

std::string ProjectController::OpenStartProject(const std::string &request)
{
    std::string path;
    if (!pathRequested(request, "OpenStartProject", path))
        return std::string();
    const std::string answer = OpenProjectData(request);
    // An empty answer means that the open was refused and the earlier project is still there. Its
    // path must not be cleared.
    if (answer.empty())
        return answer;
    // The sample opens as a project without a file: its first save asks for a name.
    _projectPath.clear();
    return answer;
}

std::string ProjectController::GetProjectFileName(const std::string &)
{
    // Stands when the project has no path; otherwise it is replaced by the last part of the path
    // without its extension.
    std::string name = kNewProjectName;
    if (!_projectPath.empty()) {
        Json::Value request = pathRequest(_projectPath);
        request["withoutFileExtension"] = true;
        name = JsonHelper::getString(
                JsonHelper::readObject(Route(FileSystemController::GetLastPathComponentMessage,
                                             JsonHelper::WriteJsonToString(request))),
                "path");
    }
    Json::Value answer(Json::objectValue);
    answer["projectFileName"] = name;
    return JsonHelper::WriteJsonToString(answer);
}

std::string ProjectController::GetProjectName(const std::string &)
{
    std::string name;
    // The layout name is preferred, but it is first rid of characters that a file name cannot
    // hold.
    if (!_currentProject.layout_name.empty()) {
        Json::Value request(Json::objectValue);
        request["fileName"] = _currentProject.layout_name;
        name = JsonHelper::getString(
                JsonHelper::readObject(
                        Route(FileSystemController::ClearNotValidCharsInFileNameMessage,
                              JsonHelper::WriteJsonToString(request))),
                "fileName");
    }
    // Reached without a layout name and also when the cleaning left nothing of it, so the answer
    // falls back to the file name or "New Project".
    if (name.empty()) {
        name = JsonHelper::getString(
                JsonHelper::readObject(Route(GetProjectFileNameMessage, std::string())),
                "projectFileName");
    }
    Json::Value answer(Json::objectValue);
    answer["projectName"] = name;
    return JsonHelper::WriteJsonToString(answer);
}

// ---- Exports ----

std::string ProjectController::ExportAsWebProjectData(const std::string &request)
{
    Json::Value req;
    std::string folder;
    if (!pathRequested(request, "ExportAsWebProjectData", folder, &req))
        return std::string();
    const bool isPreview = JsonHelper::getBool(req, "isPreview");
    // Every step is attempted; any that failed makes the export answer a failure.
    bool complete = true;

    const std::string exported = Route(ResourcesController::ExportResourcesMessage,
                                       JsonHelper::WriteJsonToString(pathRequest(folder)));
    if (!JsonHelper::getBool(JsonHelper::readObject(exported), "success")) {
        LogError("Could not export the resources in use to \"" + folder
                 + "\" on ExportAsWebProjectData");
        complete = false;
    }

    const Json::Value rendered = renderedPages(WebBrowserController::GetWebExportPages, folder);
    if (!JsonHelper::getMember(rendered, "pages").isArray()) {
        LogError("The editor page gave no pages to export on ExportAsWebProjectData");
        complete = false;
    }
    const std::string head = std::string(kGridLink) + kElementsLink;
    for (const ExportEntry &entry : exportEntries(rendered)) {
        const std::string html = withContents(entry.entry, head, isPreview);
        // The combined assignment evaluates its right side every time, so the remaining pages are
        // still written after one has failed.
        complete &= writeEntryFile(folder, JsonHelper::getString(entry.entry, "name"), html,
                                   "ExportAsWebProjectData");
    }

    // Comes before the two writes below, so the rendered style sheets have the last word over
    // copied files of the same name.
    complete &= copyCanvasStyles(folder);
    // The sheet lies one folder below the pages, so its relative addresses need a step up:
    // "url(./img/a.png)" becomes "url(../img/a.png)".
    complete &= writeExportFile(
            folder + "/css/main.css",
            replacedAll(JsonHelper::getString(rendered, "elementsCss"), "url(./", "url(../"),
            "ExportAsWebProjectData");
    complete &=
            writeExportFile(folder + "/css/divirididoviva/divirididoviva.css",
                            JsonHelper::getString(rendered, "gridCss"), "ExportAsWebProjectData");
    // Success is answered with an empty text and failure with {"success": false}, so a caller has
    // to look for the member. A missing path also gives an empty text.
    if (complete)
        return std::string();
    Json::Value answer(Json::objectValue);
    answer["success"] = false;
    return JsonHelper::WriteJsonToString(answer);
}

std::string ProjectController::ExportAsEmailProjectData(const std::string &request)
{
    // Kept changeable because the answer is the request itself with "html" added.
    Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path") || !JsonHelper::hasString(req, "url")) {
        LogMissing("\"path\" or \"url\"", "ExportAsEmailProjectData");
        return std::string();
    }
    const std::string folder = JsonHelper::getString(req, "path");
    const std::string url = JsonHelper::getString(req, "url");
    const bool isPreview = JsonHelper::getBool(req, "isPreview");
    bool complete = true;

    const Json::Value rendered = renderedPages(WebBrowserController::GetEmailExportPages, folder);
    if (!JsonHelper::getMember(rendered, "pages").isArray()) {
        LogError("The editor page gave no pages to export on ExportAsEmailProjectData");
        complete = false;
    }
    // Stays empty when no rendered entry matches the project's position.
    std::string current;
    for (const ExportEntry &entry : exportEntries(rendered)) {
        const std::string html = emailHtml(entry.entry, entry.variation >= 0, url, isPreview);
        complete &= writeEntryFile(folder, JsonHelper::getString(entry.entry, "name"), html,
                                   "ExportAsEmailProjectData");
        // The position comes from the record and the entry numbers from the page's list, which was
        // rendered from that same record.
        if (isCurrentEntry(_currentProject.position, entry))
            current = html;
    }
    req["html"] = current;
    // Added only on failure; the HTML of the current page is returned either way.
    if (!complete)
        req["success"] = false;
    return JsonHelper::WriteJsonToString(req);
}

std::string ProjectController::emailHtml(const Json::Value &entry, bool variation,
                                         const std::string &url, bool isPreview)
{
    // Header and footer content go in first, so that the resource addresses inside them are
    // rewritten as well.
    std::string html = withContents(entry, variation ? " " : "", isPreview);
    html = replaceResourcesPaths(url, html);
    html = EmailExportText::collapseBlanks(html);
    // The pattern holds a single blank, so this step follows collapseBlanks: "</td> <td>" becomes
    // "</td><td>".
    return exportReplace(html, "/td> <td", "/td><td");
}

// Points the page's resource references at their uploaded places under url, then hands the text
// with the list of addresses to the storage step. A reference that cannot be encoded is logged and
// left as it is.
std::string ProjectController::replaceResourcesPaths(std::string url, const std::string &html)
{
    Json::Value addresses(Json::arrayValue);
    // The two lists run in parallel: entry i of each describes the same resource, once as literal
    // text and once as a pattern.
    std::vector<EmailExportText::Reference> references;
    std::vector<std::string> patterns;
    const Json::Value inUse = JsonHelper::getArray(
            JsonHelper::readObject(
                    Route(ResourcesController::GetResourcesInUseMessage, std::string())),
            "resourcesInUse");
    for (const Json::Value &reference : inUse) {
        if (!reference.isString())
            continue;
        const std::string encoded = encodedAddress(reference.asString());
        // An empty pattern would match between every two characters of the HTML.
        if (encoded.empty()) {
            LogError("Resource reference \"" + reference.asString()
                     + "\" is not an address: left as it is in the e-mail export");
            continue;
        }
        const std::string escaped = EncodeHelper::regex_escape(encoded);
        const std::string target = attributeSafeAddress(url + "/" + uploadedName(escaped));
        references.push_back({percentEncodedPattern(encoded), target});
        // The tail also takes in letters, digits and query characters behind the reference, so in
        // "./a.png?v=2" the "?v=2" goes with it.
        patterns.push_back(percentEncodedPattern(escaped) + "[A-Za-z0-9&;=?]*");
        addresses.append(target);
    }
    // One pass over the page; one pass per reference only where they could interact.
    std::string result;
    // False means that the single pass was not used; the text is then built from the original HTML
    // again, in list order.
    if (!EmailExportText::replaceReferences(html, references, result)) {
        result = html;
        for (size_t i = 0; i < references.size(); ++i)
            result = exportReplace(result, patterns[i], references[i].target);
    }

    const Json::Value hosted = JsonHelper::getArray(
            JsonHelper::readObject(
                    Route(BrightfenResourcesController::GetBrightfenResourcesInUseMessage,
                          std::string())),
            "resourcesInUse");
    for (const Json::Value &address : hosted) {
        // Hosted resources already have full addresses. They are not rewritten here, just added to
        // the list for the storage step.
        const std::string encoded = address.isString() ? encodedAddress(address.asString()) : "";
        // "+" is spelled "%2B" here as in the patterns above, so both kinds of address use the
        // same form.
        if (!encoded.empty())
            addresses.append(replacedAll(encoded, "+", "%2B"));
    }

    Json::Value replace(Json::objectValue);
    replace["content"] = result;
    replace["urls"] = addresses;
    const Json::Value answer = JsonHelper::readObject(Route(
            S3UrlReplacerController::ReplaceS3UrlsMessage, JsonHelper::WriteJsonToString(replace)));
    // Without a rewritten text the references rewritten so far are kept, never dropped.
    if (!JsonHelper::hasString(answer, "content")) {
        LogError("The storage addresses were not followed: no content from ReplaceS3Urls");
        return result;
    }
    return JsonHelper::getString(answer, "content");
}

Json::Value ProjectController::renderedPages(int method, const std::string &exportPath)
{
    // Sent with the request, so the page renders from this record and the caller need not save
    // first.
    Json::Value project = projectToJson(_currentProject);
    project["export_path"] = exportPath;
    Json::Value ask(Json::objectValue);
    ask["method"] = method;
    // The project goes in as JSON text inside the JSON request, not as a nested object, so the
    // receiver parses twice.
    ask["params"] = JsonHelper::WriteJsonToString(project);
    return JsonHelper::readObject(
            Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(ask)));
}

// Returns the outcome and logs a failure with the path and the calling handler, so callers just
// have to add up the results.
bool ProjectController::writeExportFile(const std::string &path, const std::string &content,
                                        const char *handler)
{
    Json::Value write = pathRequest(path);
    write["content"] = content;
    if (fileOperation(FileSystemController::SetFileContentsMessage, write))
        return true;
    LogError((boost::format("Could not write the file \"%1%\" on %2%") % path % handler).str());
    return false;
}

bool ProjectController::writeEntryFile(const std::string &folder, const std::string &entryName,
                                       const std::string &content, const char *handler)
{
    // A page name is a file name only when it stays a single name inside the folder.
    const std::string path = PathUtils::joinInside(folder, PathUtils::pageFileName(entryName));
    if (path.empty()) {
        LogError((boost::format("Page \"%1%\" not exported on %2%: its name can not be a file "
                                "name")
                  % entryName % handler)
                         .str());
        return false;
    }
    return writeExportFile(path, content, handler);
}

bool ProjectController::copyCanvasStyles(const std::string &folder)
{
    const std::string work = pathTo(FileSystemController::WorkFolderPath);
    // Read from the work folder's editor copy, which opening or creating a project makes, and not
    // from the application's resources.
    const std::string source = work + "/editor/email/canvas/css";
    Json::Value copy(Json::objectValue);
    copy["source"] = source;
    copy["target"] = folder + "/css";
    // Without a work folder the source would be a folder at the root of the file system.
    if (work.empty() || !fileOperation(FileSystemController::CopyDirMessage, copy)) {
        LogError("Could not copy the style sheets \"" + source + "\" to \"" + folder
                 + "/css\" on ExportAsWebProjectData");
        return false;
    }
    return true;
}

std::string ProjectController::exportReplace(const std::string &text, const std::string &pattern,
                                             const std::string &replacement)
{
    std::string error;
    // The error text stays empty unless the replacement failed, in which case the result is the
    // text as it came.
    std::string result = replaceLiteral(text, pattern, replacement, error);
    if (!error.empty())
        LogError("Pattern \"" + pattern + "\" left the export text unchanged: " + error);
    return result;
}

// Just the replacement is literal; the pattern is a Perl regular expression. A "$1" in the
// replacement is inserted as those two characters.
std::string ProjectController::replaceLiteral(const std::string &text, const std::string &pattern,
                                              const std::string &replacement, std::string &error)
{
    // The replacement goes in as it stands: resource paths may hold "$" or backslashes.
    try {
        const boost::regex expression(pattern, boost::regex::perl);
        return boost::regex_replace(text, expression, replacement,
                                    boost::match_default | boost::regex_constants::format_literal);
    } catch (const std::exception &e) {
        // Boost throws for a pattern it cannot compile and for a match that grows too complex. In
        // both cases the text is returned unchanged and the reason is passed on.
        error = e.what();
        return text;
    }
}

// ---- Upgrade of projects written by older builds ----

void ProjectController::backwardsProjectModel()
{
    // Read as a formatted stream reads an integer: "845abc" is 845, no number means no step.
    std::istringstream in(_currentProject.build_number);
    int build = 0;
    // A project without a readable build number is not upgraded at all.
    if (!(in >> build))
        return;
    using Step = void (ProjectController::*)();
    // Each number is the last build whose projects still need the step. The order matters: the
    // step of 147 sets the grid width, the one of 152 copies it to the media query, and the one of
    // 209 compares breakpoints with that.
    static const std::pair<int, Step> steps[] = {
            {64, &ProjectController::upgradeServerId},
            {147, &ProjectController::upgradeInkStylesheet},
            {152, &ProjectController::upgradeMediaQuery},
            {164, &ProjectController::upgradeInkLessTags},
            {209, &ProjectController::upgradeLowerMediaQueries},
            {278, &ProjectController::upgradeFluidGrid},
            {467, &ProjectController::upgradeImportPlaceholders},
            {550, &ProjectController::upgradeCopyPlaceholders},
            {566, &ProjectController::upgradeCopySocialIcons},
            {590, &ProjectController::upgradeSocialIconsFolder},
            {619, &ProjectController::upgradeFallbackProperties},
    };
    for (const auto &step : steps) {
        // A project of build 500 runs the steps of 550, 566, 590 and 619; one of build 550 still
        // runs the first of these, and one of 845 runs none.
        if (build <= step.first)
            (this->*step.second)();
    }
}

std::string ProjectController::replaceAll(const std::string &text, const std::string &pattern,
                                          const std::string &replacement)
{
    std::string error;
    std::string result = replaceLiteral(text, pattern, replacement, error);
    if (!error.empty())
        LogError("Project upgrade left a text unchanged: " + error);
    return result;
}

// Touches the HTML of pages and variations; their header and footer contents are left as they are.
void ProjectController::replaceInPages(const std::string &pattern, const std::string &replacement)
{
    for (PageModel &page : _currentProject.pages) {
        page.html = replaceAll(page.html, pattern, replacement);
        for (PageModel &variation : page.pages)
            variation.html = replaceAll(variation.html, pattern, replacement);
    }
}

void ProjectController::upgradeServerId()
{
    _currentProject.email_server.id = -1;
}

void ProjectController::upgradeInkStylesheet()
{
    const std::string blanks(8, ' ');
    // One old link gives way to the style, configuration and script tags in this order, with eight
    // blanks between them.
    replaceInPages("<link rel=\"stylesheet\" href=\"css/ink/ink.css\">",
                   std::string(kLessStyleTag) + blanks + kLessConfigTag + blanks + kLessScriptTag);
    // Set whatever the file said; upgradeMediaQuery, which follows for the same projects, builds
    // on the 600.
    _currentProject.gridWidth = 600;
    _currentProject.gridGutter = 20;
}

void ProjectController::upgradeMediaQuery()
{
    // Takes the width as it stands now: 600 for projects that just went through the step before,
    // the file's own value for builds 148 to 152.
    _currentProject.gridMediaQuery = _currentProject.gridWidth;
    Route(ResourcesController::InitSharedResourcesMessage, std::string());
}

void ProjectController::upgradeInkLessTags()
{
    auto either = [](const std::string &tag) { return "(" + tag + "|" + tag + ")"; };
    // Pages that already load their styles through the ink tags get the newer style and
    // configuration tags here.
    replaceInPages(either("<link class=\"less-ink-style\" rel=\"stylesheet/less\" "
                          "type=\"text/css\" href=\"../../shared/ink-less/ink.less\">"),
                   kLessStyleTag);
    replaceInPages(either("<script class=\"less-ink-config\" "
                          "src=\"../../shared/ink-less/config.js\"></script>"),
                   kLessConfigTag);
    // An empty replacement removes these two links from the pages.
    replaceInPages(either("<link href=\"css/wireframe.css\" rel=\"stylesheet\">"), "");
    replaceInPages(either("<link rel=\"stylesheet\" href=\"css/ink/ink-extend.css\">"), "");
}

void ProjectController::upgradeLowerMediaQueries()
{
    // A reference into the record, so the appends below change the project directly.
    Json::Value &lower = _currentProject.gridLowerMediaQueries;
    // append needs an array; a value of another type is dropped, while entries already in an array
    // are kept in front.
    if (!lower.isArray())
        lower = Json::Value(Json::arrayValue);
    for (const std::string &breakpoint : _currentProject.breakpoints) {
        int value = 0;
        // Entries that are not whole integers are passed over.
        if (wholeInteger(breakpoint, value) && value < _currentProject.gridMediaQuery)
            lower.append(value);
    }
}

void ProjectController::upgradeFluidGrid()
{
    _currentProject.gridFluid = true;
}

void ProjectController::upgradeImportPlaceholders()
{
    // The files are imported from the work folder's editor copy, which OpenProjectData has in
    // place before the upgrade starts.
    const std::string folder = pathTo(FileSystemController::WorkFolderPath) + "/editor/email/canvas"
            + "/resource-images/";
    for (const char *name : kPlaceholders) {
        Json::Value request = pathRequest(folder + name);
        request["parent_id"] = 2;
        request["use_dialog"] = false;
        request["hidden"] = true;
        // A project's tree may hold them already (a new tree does): they stay as they are.
        request["keep_existing"] = true;
        Route(ResourcesController::BatchFolderFilesMessage, JsonHelper::WriteJsonToString(request));
    }
}

void ProjectController::upgradeCopyPlaceholders()
{
    // The count goes along because the array reaches the shared function as a bare pointer.
    upgradeCopyImages("/resource-images/", kPlaceholders, std::size(kPlaceholders));
}

void ProjectController::upgradeCopySocialIcons()
{
    upgradeCopyImages("/resource-images/socialicons/", kSocialIcons, std::size(kSocialIcons));
}

// Brings shipped images into the editor's canvas and the project's working resources, replacing
// what is there under the same names. subFolder must begin and end with a slash, since it is
// joined to names without one.
void ProjectController::upgradeCopyImages(const std::string &subFolder, const char *const *names,
                                          size_t count)
{
    const std::string application = pathTo(FileSystemController::AppResourcesPath);
    const std::string work = pathTo(FileSystemController::WorkFolderPath);
    const std::string resources = pathTo(FileSystemController::WorkResourcesPath);
    // Copies go into the work folder only; without its paths there is nowhere to copy to.
    if (work.empty() || resources.empty())
        return;
    const std::string source = application + "/editor/email/canvas" + subFolder;
    const std::string canvas = work + "/editor/email/canvas" + subFolder;
    const std::string working = resources + subFolder;
    // The work and canvas copies may share their data with the last-saved copy: they are
    // replaced, never written through.
    for (size_t i = 0; i < count; ++i) {
        // Checked before the removal below, so a file the application does not have never costs
        // the project its own copy.
        if (!QFileInfo(QString::fromStdString(source + names[i])).isFile())
            continue;
        Json::Value copy(Json::objectValue);
        copy["source"] = source + names[i];
        // Each image goes to both places, the one the editor shows and the one that packProject
        // puts into the archive.
        for (const std::string &target : {canvas + names[i], working + names[i]}) {
            fileOperation(FileSystemController::RemoveFileMessage, pathRequest(target));
            copy["target"] = target;
            fileOperation(FileSystemController::CopyFileMessage, copy);
        }
    }
}

void ProjectController::upgradeSocialIconsFolder()
{
    // The icons are imported from the application's files under their new folder before the old
    // one is removed.
    Json::Value import = pathRequest(pathTo(FileSystemController::AppResourcesPath)
                                     + "/editor/email/canvas" + "/socialicons");
    import["parent_id"] = 0;
    import["use_dialog"] = false;
    import["hidden"] = false;
    import["keep_existing"] = true;
    Route(ResourcesController::BatchFolderFilesMessage, JsonHelper::WriteJsonToString(import));

    // The old folder goes from the canvas and from the working resources, so the next save no
    // longer packs it.
    fileOperation(FileSystemController::RemoveDirMessage,
                  pathRequest(pathTo(FileSystemController::WorkFolderPath) + "/editor/email/canvas"
                              + "/resource-images/socialicons/"));
    fileOperation(FileSystemController::RemoveDirMessage,
                  pathRequest(pathTo(FileSystemController::WorkResourcesPath)
                              + "/resource-images/socialicons/"));
    // The tree follows: the icons are in it once, under their new folder.
    Json::Value moved(Json::objectValue);
    // Written the way the project refers to its resources, relative with a leading "./", and not
    // as a path on disk.
    moved["path"] = "./resource-images/socialicons";
    Route(ResourcesController::ForgetResourcesFolderMessage, JsonHelper::WriteJsonToString(moved));

    // Both texts keep their slashes, so just a whole folder name matches:
    // "./resource-images/socialicons/webicon-flickr.png" becomes
    // "./socialicons/webicon-flickr.png".
    const std::string oldFolder = "/resource-images/socialicons/";
    const std::string newFolder = "/socialicons/";
    _currentProject.elementsCss = replaceAll(_currentProject.elementsCss, oldFolder, newFolder);
    // The style sheet, the pages and the list of used resources must change together, or some
    // references would still lead to the removed folder.
    replaceInPages(oldFolder, newFolder);
    // The list is rewritten as JSON text and parsed again, which reaches addresses at any depth
    // without walking the value.
    _currentProject.resourcesInUse = JsonHelper::ReadStringToJson(replaceAll(
            JsonHelper::WriteJsonToString(_currentProject.resourcesInUse), oldFolder, newFolder));
}

void ProjectController::upgradeFallbackProperties()
{
    // Whatever the older project stored here is dropped for an empty object.
    _currentProject.fallbackProperties = Json::Value(Json::objectValue);
}

#pragma once

#include "PageModel.h"

#include <json/json.h>
#include <string>
#include <vector>

// The in-memory record of one project. Field names follow the keys of the project data; the
// editor metadata is opaque JSON that is stored and handed back to the page unchanged.
class ProjectModel
{
public:
    struct EmailServer
    {
        std::string server;
        std::string username;
        int id = -1;
    };

    struct Email
    {
        std::string type = "list";
        int list = -1;
        std::string to;
        std::string from;
        std::string subject;
    };

    ProjectModel();

    // A default record whose breakpoints come from the text's "breakpoints" array; no other
    // member of the text is read.
    static ProjectModel makeModel(const std::string &text);

    // Compares what the user edits natively; page HTML is compared by asking the page.
    // rhs is the last-saved record: its server and list ids decide whether the e-mail
    // settings take part.
    bool operator==(const ProjectModel &rhs) const;
    bool operator!=(const ProjectModel &rhs) const;

    std::string layout_name;
    std::string user_email;
    std::string slug_id;
    EmailServer email_server;
    Email email;
    std::vector<int> position;
    std::vector<PageModel> pages;
    std::vector<std::string> breakpoints;
    Json::Value classAutoCompletes;
    Json::Value baseSelectors;
    Json::Value reverseBaseSelectors;
    Json::Value usedFonts;
    Json::Value inheritanceMap;
    Json::Value resourcesInUse;
    Json::Value fallbackProperties;
    std::string gridCss;
    std::string elementsCss;
    int gridMediaQuery = 600;
    int gridWidth = 600;
    int gridGutter = 20;
    Json::Value gridLowerMediaQueries;
    bool gridFluid = true;
    std::string app_id;
    std::string build_number;
};

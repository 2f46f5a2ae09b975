#pragma once

#include "JsonHelper.h"

#include <string>
#include <vector>

// E-mail pages and page entries of project records, written as the editor writes them.
namespace EmailPagesSupport {

// An e-mail page of one row and one column holding an image element for each source.
inline std::string imagePage(const std::vector<std::string> &sources)
{
    std::string body;
    for (const std::string &src : sources)
        body += "<div data-pw-type=\"image\"><img src=\"" + src
                + "\" alt=\"i\" width=\"100\" height=\"75\"></div>";
    return "<!DOCTYPE html><html><head><title>Spring</title></head><body><div class=\"pw-email\" "
           "data-pw-width=\"600\" style=\"max-width:600px;\"><div class=\"pw-row\"><div "
           "class=\"pw-col\" style=\"width:100%;\">"
            + body + "</div></div></div></body></html>";
}

// A page of the project record with its variations, without header and footer content.
inline Json::Value pageEntry(const std::string &name, const std::string &html,
                             const std::vector<Json::Value> &variations = {})
{
    Json::Value page(Json::objectValue);
    page["name"] = name;
    page["html"] = html;
    page["headerContent"] = "";
    page["footerContent"] = "";
    page["pages"] = Json::Value(Json::arrayValue);
    for (const Json::Value &variation : variations)
        page["pages"].append(variation);
    return page;
}

} // namespace EmailPagesSupport

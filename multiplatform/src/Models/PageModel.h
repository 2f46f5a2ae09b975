#pragma once

#include <string>
#include <vector>

// One page of a project's page tree; a top-level page may hold sub-pages (variations).
class PageModel
{
public:
    PageModel();

    std::string html;
    std::vector<PageModel> pages;
    std::string name;
    std::string headerContent;
    std::string footerContent;
};

/*
 * A new page starts as an empty HTML document named "index".
 */
#include "PageModel.h"

PageModel::PageModel()
    : html("<html></html>")
    , name("index")
{ }

// Packs a folder into a project file with the program's own zip code, so that the shipped
// sample project is written exactly as a save writes one.
//
//   pw_packfolder <folder> <archive>
#include "ZipUtils.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <archive>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::string archive = argv[2];
    ZipUtils zip;
    if (!zip.ZipFolder(&archive[0], folder)) {
        std::fprintf(stderr, "%s: could not pack \"%s\" into \"%s\"\n", argv[0], folder.c_str(),
                     archive.c_str());
        return 1;
    }
    return 0;
}

/*
 * Opens a library with dlopen and looks up names in it, keeping the text of the first failure.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char *fileName)
    : m_fileName(fileName)
{
    m_handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror may return null, from which a std::string must not be built.
        const char *why = dlerror();
        m_error = why ? why : m_fileName + " could not be loaded";
    }
}

void *SharedLibrary::symbol(const char *name)
{
    if (!m_handle)
        return nullptr;
    void *found = dlsym(m_handle, name);
    if (!found && m_error.empty())
        m_error = m_fileName + " has no " + name;
    return found;
}

#pragma once

#include <string>

// An installed library opened when the program first needs it rather than when the program
// starts: loading a library costs start-up time even when nothing calls it. Opened with
// RTLD_LOCAL, so its names stay out of the program's scope and nothing binds to it past the
// entry points resolved here. It stays loaded for the rest of the run: what it handed out may
// outlive any owner. Callers make one, once (a function-local static), and resolve its entry
// points right after.
class SharedLibrary
{
public:
    explicit SharedLibrary(const char *fileName);
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    // Points target at the library's function name; false when the library could not be
    // opened or has no such name (error() then says which).
    template<class F> bool resolve(const char *name, F &target)
    {
        target = reinterpret_cast<F>(symbol(name));
        return target != nullptr;
    }

    // Why the library, or the first name asked for, could not be had; empty when all was.
    const std::string &error() const { return m_error; }

private:
    void *symbol(const char *name);

    std::string m_fileName;
    void *m_handle = nullptr;
    std::string m_error;
};

#pragma once

#include <string>

// An installed library opened when the program first needs it rather than when the program
// starts: loading a library costs start-up time even when nothing calls it. Opened with
// RTLD_LOCAL, so its names stay out of the program's scope and nothing binds to it past the
// entry points resolved here. It stays loaded for the rest of the run: what it handed out may
// outlive any owner. LazyLibrary below makes one once and resolves its entry points.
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

// A library's entry points (Api, a struct of function pointers) as the program's forwarding
// calls use them: the library is opened and resolveAll fills them the first time they are
// asked for. Made once, as a function-local static, which makes the first use thread-safe.
template<class Api> class LazyLibrary
{
public:
    using Resolver = bool (*)(SharedLibrary &, Api &);

    LazyLibrary(const char *fileName, Resolver resolveAll)
        : m_library(fileName)
        , m_loaded(resolveAll(m_library, m_api))
    { }

    // The entry points, or null when the library or one of them could not be had.
    const Api *api() const { return m_loaded ? &m_api : nullptr; }
    const std::string &error() const { return m_library.error(); }

private:
    SharedLibrary m_library;
    Api m_api = {};
    bool m_loaded;
};

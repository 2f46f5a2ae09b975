#include "CurlLibrary.h"

// The names below are the library's own functions here, not its type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "SharedLibrary.h"

#include <cstdarg>

namespace {

const char *const kLibraryName = "libcurl.so.4";

// The library's entry points, resolved once.
struct Api
{
    CURLcode (*globalInit)(long);
    CURL *(*easyInit)();
    CURLcode (*easySetopt)(CURL *, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...);
    CURLcode (*easyPerform)(CURL *);
    void (*easyCleanup)(CURL *);
    void (*easyReset)(CURL *);
    CURL *(*easyDuphandle)(CURL *);
    char *(*easyEscape)(CURL *, const char *, int);
    void (*free)(void *);
    curl_slist *(*slistAppend)(curl_slist *, const char *);
    void (*slistFreeAll)(curl_slist *);
};

bool resolveAll(SharedLibrary &l, Api &a)
{
    return l.resolve("curl_global_init", a.globalInit) && l.resolve("curl_easy_init", a.easyInit)
            && l.resolve("curl_easy_setopt", a.easySetopt)
            && l.resolve("curl_easy_getinfo", a.easyGetinfo)
            && l.resolve("curl_easy_perform", a.easyPerform)
            && l.resolve("curl_easy_cleanup", a.easyCleanup)
            && l.resolve("curl_easy_reset", a.easyReset)
            && l.resolve("curl_easy_duphandle", a.easyDuphandle)
            && l.resolve("curl_easy_escape", a.easyEscape) && l.resolve("curl_free", a.free)
            && l.resolve("curl_slist_append", a.slistAppend)
            && l.resolve("curl_slist_free_all", a.slistFreeAll);
}

const LazyLibrary<Api> &library()
{
    static const LazyLibrary<Api> loaded(kLibraryName, resolveAll);
    return loaded;
}

const Api *api()
{
    return library().api();
}

} // namespace

std::string CurlLibrary::LoadError()
{
    return library().error();
}

// ---- the library's calls, as the engine makes them ---------------------------------------

// The two calls below start their argument lists after an enumeration, as the library's own
// do. Their values need a whole int, so they are not promoted and va_start is sound here.
static_assert(sizeof(CURLoption) >= sizeof(int) && sizeof(CURLINFO) >= sizeof(int),
              "libcurl's option and information enumerations are int-sized");
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags)
{
    const Api *a = api();
    return a ? a->globalInit(flags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init()
{
    const Api *a = api();
    return a ? a->easyInit() : nullptr;
}

CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    const Api *a = api();
    if (!a)
        return CURLE_FAILED_INIT;
    // One argument, whose type the option's number range tells (as the library reads it).
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = a->easySetopt(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_OFF_T)
        result = a->easySetopt(curl, option, va_arg(args, void *)); // data or function
    else if (option < CURLOPTTYPE_BLOB)
        result = a->easySetopt(curl, option, va_arg(args, curl_off_t));
    else
        result = a->easySetopt(curl, option, va_arg(args, void *));
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    const Api *a = api();
    if (!a)
        return CURLE_FAILED_INIT;
    // Always one pointer to where the answer goes.
    va_list args;
    va_start(args, info);
    void *target = va_arg(args, void *);
    va_end(args);
    return a->easyGetinfo(curl, info, target);
}

CURLcode curl_easy_perform(CURL *curl)
{
    const Api *a = api();
    return a ? a->easyPerform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL *curl)
{
    if (const Api *a = api())
        a->easyCleanup(curl);
}

void curl_easy_reset(CURL *curl)
{
    if (const Api *a = api())
        a->easyReset(curl);
}

CURL *curl_easy_duphandle(CURL *curl)
{
    const Api *a = api();
    return a ? a->easyDuphandle(curl) : nullptr;
}

char *curl_easy_escape(CURL *curl, const char *text, int length)
{
    const Api *a = api();
    return a ? a->easyEscape(curl, text, length) : nullptr;
}

void curl_free(void *pointer)
{
    if (const Api *a = api())
        a->free(pointer);
}

curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
    const Api *a = api();
    return a ? a->slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list)
{
    if (const Api *a = api())
        a->slistFreeAll(list);
}

} // extern "C"

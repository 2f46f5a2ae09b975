/*
 * Defines Tcl's own C functions under their real names, so that code compiled against tcl.h links
 * without the library and reaches it only at run time. Each function fetches the shared table of
 * resolved pointers through api() and forwards its arguments unchanged, or gives a neutral result
 * when there is no table. The table lives in one function-local object, which also keeps the
 * reason for a failed load that LoadError() reports.
 */
#include "TclLibrary.h"

#include "SharedLibrary.h"

#include <tcl.h>

namespace {

const char *const kLibraryName = "libtcl8.6.so";

// The library's entry points, resolved once.
struct Api
{
    void (*findExecutable)(const char *);
    Tcl_Obj *(*newStringObj)(const char *, int);
    void (*freeObj)(Tcl_Obj *);
    Tcl_RegExp (*getRegExpFromObj)(Tcl_Interp *, Tcl_Obj *, int);
    int (*regExpExecObj)(Tcl_Interp *, Tcl_RegExp, Tcl_Obj *, int, int, int);
    void (*regExpGetInfo)(Tcl_RegExp, Tcl_RegExpInfo *);
    Tcl_Obj *(*getRange)(Tcl_Obj *, int, int);
    char *(*getStringFromObj)(Tcl_Obj *, int *);
    void (*finalizeThread)();
};

// The chain stops at the first symbol that is missing and makes the whole load fail, so the
// forwarders test one table pointer and not each entry.
bool resolveAll(SharedLibrary &l, Api &a)
{
    return l.resolve("Tcl_FindExecutable", a.findExecutable)
            && l.resolve("Tcl_NewStringObj", a.newStringObj) && l.resolve("TclFreeObj", a.freeObj)
            && l.resolve("Tcl_GetRegExpFromObj", a.getRegExpFromObj)
            && l.resolve("Tcl_RegExpExecObj", a.regExpExecObj)
            && l.resolve("Tcl_RegExpGetInfo", a.regExpGetInfo)
            && l.resolve("Tcl_GetRange", a.getRange)
            && l.resolve("Tcl_GetStringFromObj", a.getStringFromObj)
            && l.resolve("Tcl_FinalizeThread", a.finalizeThread);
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

std::string TclLibrary::LoadError()
{
    return library().error();
}

// ---- the library's calls, as the listing parser makes them --------------------------------
// Only made once LoadError() was empty; the fallbacks keep a call without the library harmless.

extern "C" {

void Tcl_FindExecutable(const char *argv0)
{
    if (const Api *a = api())
        a->findExecutable(argv0);
}

Tcl_Obj *Tcl_NewStringObj(const char *bytes, int length)
{
    const Api *a = api();
    return a ? a->newStringObj(bytes, length) : nullptr;
}

// The Tcl_DecrRefCount macro of tcl.h calls this when an object's count runs out, so it is needed
// even where no caller writes its name.
void TclFreeObj(Tcl_Obj *object)
{
    if (const Api *a = api())
        a->freeObj(object);
}

Tcl_RegExp Tcl_GetRegExpFromObj(Tcl_Interp *interp, Tcl_Obj *pattern, int flags)
{
    const Api *a = api();
    return a ? a->getRegExpFromObj(interp, pattern, flags) : nullptr;
}

int Tcl_RegExpExecObj(Tcl_Interp *interp, Tcl_RegExp expression, Tcl_Obj *text, int offset,
                      int matches, int flags)
{
    const Api *a = api();
    // -1 is Tcl's error result, distinct from 0 for no match and 1 for a match.
    return a ? a->regExpExecObj(interp, expression, text, offset, matches, flags) : -1;
}

void Tcl_RegExpGetInfo(Tcl_RegExp expression, Tcl_RegExpInfo *info)
{
    if (const Api *a = api())
        a->regExpGetInfo(expression, info);
}

Tcl_Obj *Tcl_GetRange(Tcl_Obj *object, int first, int last)
{
    const Api *a = api();
    return a ? a->getRange(object, first, last) : nullptr;
}

char *Tcl_GetStringFromObj(Tcl_Obj *object, int *length)
{
    const Api *a = api();
    return a ? a->getStringFromObj(object, length) : nullptr;
}

void Tcl_FinalizeThread()
{
    if (const Api *a = api())
        a->finalizeThread();
}

} // extern "C"

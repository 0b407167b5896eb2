/*
 * orvTestModule.h --
 *
 *	The loading of a test module, written once for all of them: the
 *	stubs of Tcl, Tk and orv::base, the module's commands, the package.
 */

#ifndef ORV_TEST_MODULE_H
#define ORV_TEST_MODULE_H

#include <stddef.h>

#include "orvFrame.h"

/* One command of a test module. */
struct OrvTestCommand {
    const char *name;		/* Its full name, namespace included. */
    Tcl_ObjCmdProc *proc;	/* Its procedure (no client data). */
};

/*
 * OrvTestModuleInit --
 *	Takes the stubs, then runs bind (when not null: what else the module
 *	needs before its commands work), creates the count commands and
 *	provides the package at version 1.0.  Returns TCL_OK, or TCL_ERROR
 *	with the message of what failed.
 */

inline int
OrvTestModuleInit(Tcl_Interp *interp, const char *package,
	const OrvTestCommand *commands, size_t count,
	int (*bind)(Tcl_Interp *) = nullptr)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr
	    || Tk_InitStubs(interp, "8.6", 0) == nullptr
	    || OrvBase_InitStubs(interp, ORV_BASE_VERSION, 0) == nullptr
	    || (bind != nullptr && bind(interp) != TCL_OK)) {
	return TCL_ERROR;
    }
    for (size_t i = 0; i < count; i++) {
	Tcl_CreateObjCommand(interp, commands[i].name, commands[i].proc,
		nullptr, nullptr);
    }
    return Tcl_PkgProvideEx(interp, package, "1.0", nullptr);
}

/*
 * ORV_TEST_MODULE --
 *	Defines the two entry points of a test module whose file name gives
 *	the prefix (Orvtest for liborvtest.so), the same in safe
 *	interpreters.
 */

#define ORV_TEST_MODULE(prefix, package, commands, bind)		\
    extern "C" ORV_EXPORT int						\
    prefix##_Init(Tcl_Interp *interp)					\
    {									\
	return OrvTestModuleInit(interp, package, commands,		\
		sizeof(commands) / sizeof((commands)[0]), bind);	\
    }									\
    extern "C" ORV_EXPORT int						\
    prefix##_SafeInit(Tcl_Interp *interp)				\
    {									\
	return prefix##_Init(interp);					\
    }

#endif /* ORV_TEST_MODULE_H */

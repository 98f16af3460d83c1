// How the 32-bit program and its plug-ins call each other.
//
// MOX_STDCALL: the stubs of the exported function table; the called function
// removes its arguments. MOX_PLUGIN_METHOD: the slots of interfaces that a
// module calls or implements: the C convention with the object's address
// first on the stack, where MinGW's own default for member functions would
// pass it in a register. The 64-bit builds have one convention, and both
// marks are empty there.

#pragma once

#if defined(__i386__) && defined(_WIN32)
#define MOX_STDCALL __attribute__((stdcall))
#define MOX_PLUGIN_METHOD __attribute__((cdecl))
#else
#define MOX_STDCALL
#define MOX_PLUGIN_METHOD
#endif

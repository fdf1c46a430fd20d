// How an action is declared: exported undecorated (src/exports.def) with
// the signature Windows Installer calls.
#pragma once

#include <windows.h>
#include <msi.h>

#define KEL_ACTION(name) extern "C" UINT __stdcall name(MSIHANDLE install)

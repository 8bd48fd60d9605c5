// The library loader: loads the preload list and then the bridge lmjniproxy, each found below the
// installation that holds javaferry, keeps them while javaferry is loaded, and frees them in the
// reverse order. It runs only inside javaferry's static initialisation and destruction, which the
// system runs on one thread under its loader lock, so its data needs no lock.
#pragma once

#include <afxstr.h>
#include <afxtempl.h>
#include <windef.h>

namespace javaferry {

// The loader's data. javaferry_module.cpp defines it ahead of the entry-point guards, so it is
// built before the first load and destroyed after the last unload.
extern const LPCWSTR g_preloadList[];
extern const int g_preloadCount;
extern CArray<HINSTANCE, HINSTANCE> g_libraryHandles; // element i: the module of preload row i + 1
extern HINSTANCE g_bridgeHandle;                      // lmjniproxy; null while nothing is loaded
extern bool g_librariesLoaded;
extern CString g_basePathCache; // empty until the base path has been worked out

void LoadAllLibraries();
void FreeAllLibraries();

// Never returns null: a library found nowhere ends the process.
HINSTANCE LoadProductLibrary(const CString &fileName);

CString GetBasePath();
CString GetProductDir();
CString GetProductDirLibraryPath(const CString &fileName);
CString GetCommonDir();
CString GetCommonDirLibraryPath(const CString &fileName);
bool FileExists(const CString &path);

void ReportLoadFailure(const CString &tried);
void FreeLibraryVerbose(HINSTANCE module);
// The text for a library or an entry point that cannot be found, naming it.
CString FatalTextFor(const CString &name);
// Writes the text and a line end to the wide standard output and ends the process with -1.
[[noreturn]] void ReportFatalError(const CString &text);
void ReportWarning(const wchar_t *text);

} // namespace javaferry

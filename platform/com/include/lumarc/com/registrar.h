// The registrar: runs a registration script (the text of a "REGISTRY" resource) to register
// or to unregister.
//
//   HKCR
//   {
//       Sample.Thing.1 = s 'Thing Class'
//       {
//           CLSID = s '{...}'
//       }
//       NoRemove CLSID
//       {
//           ForceRemove {...} = s 'Thing Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Roots: HKCR, HKCU, HKLM, HKU (or their HKEY_ names). A key is a bare name, a braced name
// ("{...}") or a quoted name ('...', '' for a quote), optionally preceded by NoRemove (never
// removed; its contents are), ForceRemove (its whole tree is removed before it is written, and
// removed whole by unregistration) or Delete (removed by registration, left alone by
// unregistration); "= s|d|b value" sets its default value; a block lists its subkeys and its
// named values ("val name = s|d|b value"). Values: s text (REG_SZ), d number (REG_DWORD, decimal
// or 0x hex), b hex digits (REG_BINARY); quoted or bare. %NAME% inside names and values is
// replaced (names compare without letter case; %% is a percent sign).
//
// Unregistration removes the named values and default values the script sets, removes
// ForceRemove trees whole, and removes every other key (except NoRemove ones) once nothing is
// left in it. Missing keys are not an error.
//
// The whole script is read before the registry is touched: a malformed script or an unknown
// replacement changes nothing and fails with DISP_E_EXCEPTION, with the thread's error
// information describing the fault and its line. A registry failure gives its
// HRESULT_FROM_WIN32.
#pragma once

#include "objbase.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumarc::com {

struct RegistrarReplacement {
    std::wstring name;
    std::wstring value;
};

HRESULT RunRegistrarScript(std::wstring_view script, bool registering,
                           const std::vector<RegistrarReplacement> &replacements);

} // namespace lumarc::com

// What the object database needs of an object's property sheet. The sheet classes (made with the
// user interface) implement it; a class record's sheet factory answers a new sheet through it, and
// an object reference fills it, shows it modally and takes over the edited properties.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvstore/QuvWin32.h"

// Header flag of a sheet without an Apply button.
inline constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;

class IQuvObjectPropertySheet {
 public:
  virtual ~IQuvObjectPropertySheet() = default;
  // Adds flags to the sheet's header flags before it is shown.
  virtual void AddHeaderFlags(DWORD flags) = 0;
  // Keeps the object's properties, adds the sheet's pages and fills them.
  virtual CQuvError Create(CQuvProperty& properties, bool readOnly) = 0;
  // Shows the sheet modally: IDOK, IDCANCEL or another answer of the platform.
  virtual INT_PTR DoModal() = 0;
  // The properties as the pages left them.
  virtual void GetNewObjectProperties(CQuvProperty& properties) = 0;
};

// The few things the tools ask of the user go through this interface. Unless a program or test
// installs its own, the GUI layer's file dialog (run on the GUI thread while the tool waits) and
// wait cursor serve; without a display every dialog answers Cancel.
#pragma once

#include "quvutil/QuvTypes.h"

// Flags of the open-file dialog, with their Windows values.
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_SHAREAWARE = 0x00004000;

class IZarvToolsUserInterface {
 public:
  virtual ~IZarvToolsUserInterface() = default;
  // The system's open-file dialog without an owner window, shown from the calling tool thread.
  // The filter is written as "Text (*.x)|*.x|All Files (*.*)|*.*||". False when the user
  // cancelled; otherwise the chosen paths in the dialog's order.
  virtual bool GetOpenFileNames(const CString& filter, DWORD flags, CStringList& paths) = 0;
  // The wait cursor, shown while files are read.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

// Installs the program's implementation (null: back to none). Not owned; it must outlive every
// tool that may use it.
void ZarvSetToolsUserInterface(IZarvToolsUserInterface* ui);
IZarvToolsUserInterface& ZarvGetToolsUserInterface();

// Shows the wait cursor for as long as it lives.
class CZarvWaitCursor {
 public:
  CZarvWaitCursor() { ZarvGetToolsUserInterface().BeginWaitCursor(); }
  ~CZarvWaitCursor() { ZarvGetToolsUserInterface().EndWaitCursor(); }
  CZarvWaitCursor(const CZarvWaitCursor&) = delete;
  CZarvWaitCursor& operator=(const CZarvWaitCursor&) = delete;
};

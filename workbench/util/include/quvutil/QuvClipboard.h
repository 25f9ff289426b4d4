// Plain text on the clipboard, through the GUI layer's clipboard seam (plat::gui::clipboard()).
//
// How to use
// ----------
//   CQuvError e = QuvSetClipboardText(mainWindow, selection.ToXml(0));
//   CString text;
//   e = QuvGetClipboardText(mainWindow, text);   // QUV_SKIPPED (not an error) when there is no text
//
// The owner is any pointer that stands for the window asking (a QWidget*); while one owner has
// the clipboard open, another's calls fail with QUV_SYSTEM_ERROR "Failed to open clipboard. The error was:
// ...". Tests put plat::gui::MemoryClipboard in place with plat::gui::SeamScope.
#pragma once

#include "quvutil/QuvError.h"
#include "quvutil/QuvTypes.h"

using HWND = const void*;

CQuvError QuvSetClipboardText(HWND owner, const CString& text);
bool QuvIsTextOnClipboard();
CQuvError QuvGetClipboardText(HWND owner, CString& text);

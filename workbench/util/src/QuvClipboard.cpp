#include "quvutil/QuvClipboard.h"

#include "QuvInternal.h"
#include "plat/gui/prompts.h"

namespace {

// What the system says when the clipboard is open elsewhere, and when its data cannot be had.
constexpr DWORD kAccessDenied = 5;
constexpr DWORD kInvalidHandle = 6;

// Ids of the string table.
constexpr UINT kFailedToOpenClipboard = 700;
constexpr UINT kFailedToEmptyClipboard = 701;
constexpr UINT kFailedToSetClipboardData = 704;
constexpr UINT kFailedToGetClipboardData = 708;

CQuvError Failure(DWORD win32Error, UINT textId) {
  return quv::SystemFailure(win32Error, QuvLoadUtilString(textId) + ".");
}

}  // namespace

CQuvError QuvSetClipboardText(HWND owner, const CString& text) {
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  if (!clipboard.open(owner)) return Failure(kAccessDenied, kFailedToOpenClipboard);
  CQuvError result;
  if (!clipboard.empty())
    result = Failure(kAccessDenied, kFailedToEmptyClipboard);
  else if (!clipboard.setText(text))
    result = Failure(kAccessDenied, kFailedToSetClipboardData);
  clipboard.close();
  return result;
}

bool QuvIsTextOnClipboard() { return plat::gui::clipboard().hasText(); }

CQuvError QuvGetClipboardText(HWND owner, CString& text) {
  text.clear();
  if (!QuvIsTextOnClipboard()) return CQuvError(QUV_SKIPPED);
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  if (!clipboard.open(owner)) return Failure(kAccessDenied, kFailedToOpenClipboard);
  CQuvError result;
  std::optional<std::string> got = clipboard.text();
  if (got) text = *got;
  else
    result = Failure(kInvalidHandle, kFailedToGetClipboardData);
  clipboard.close();
  return result;
}

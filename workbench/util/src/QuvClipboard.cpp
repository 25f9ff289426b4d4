/*
 * Moves text to and from the system clipboard through the GUI layer's clipboard object, reporting
 * a failed step as a system error with the library's own text. Once open succeeds, both directions
 * keep their outcome in result rather than returning early, so close() is reached either way.
 */
#include "quvutil/QuvClipboard.h"

#include "QuvInternal.h"
#include "QuvStringIds.h"
#include "plat/gui/prompts.h"

using namespace quv::strings;

namespace {

// What the system says when the clipboard is open elsewhere, and when its data cannot be had.
constexpr DWORD kErrorAccessDenied = 5;
constexpr DWORD kErrorInvalidHandle = 6;

CQuvError Failure(DWORD win32Error, UINT textId) {
  return quv::SystemFailure(win32Error, QuvLoadUtilString(textId) + ".");
}

}  // namespace

CQuvError QuvSetClipboardText(HWND owner, const CString& text) {
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  if (!clipboard.open(owner)) return Failure(kErrorAccessDenied, kFailedToOpenClipboard);
  CQuvError result;
  if (!clipboard.empty())
    result = Failure(kErrorAccessDenied, kFailedToEmptyClipboard);
  else if (!clipboard.setText(text))
    result = Failure(kErrorAccessDenied, kFailedToSetClipboardData);
  clipboard.close();
  return result;
}

bool QuvIsTextOnClipboard() { return plat::gui::clipboard().hasText(); }

// The text is cleared first, so it stays empty whenever no text is had. QUV_SKIPPED means there
// was none to fetch; text that disappears between that check and the read ends as
// kErrorInvalidHandle.
CQuvError QuvGetClipboardText(HWND owner, CString& text) {
  text.clear();
  if (!QuvIsTextOnClipboard()) return CQuvError(QUV_SKIPPED);
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  if (!clipboard.open(owner)) return Failure(kErrorAccessDenied, kFailedToOpenClipboard);
  CQuvError result;
  std::optional<std::string> got = clipboard.text();
  if (got) text = *got;
  else
    result = Failure(kErrorInvalidHandle, kFailedToGetClipboardData);
  clipboard.close();
  return result;
}

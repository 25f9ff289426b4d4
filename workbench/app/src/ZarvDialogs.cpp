// The workbench's small dialogs and pages.
#include "zarv10/ZarvDialogs.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvPictures.h"
#include "zarvobjects/ZarvBuildTree.h"

using namespace zarv::app;
using plat::gui::ControlKind;
using plat::gui::ControlTemplate;
using plat::gui::DialogTemplate;

namespace win = plat::gui::win;

namespace {

// Shared by the load options dialog and the Start-Up page, so that both offer the same two choices
// in the same words.
const char kMinimumLoadText[] = "Perform minimum ETK load (Includes modules and components)";
const char kFullLoadText[] =
    "Perform full ETK load (includes modules, components, dependency information, files, registry keys and "
    "values and functions)";

// The dialogs' controls.
constexpr int kMinimumLoad = 1021;
// This id and kMinimumLoad are used in two templates. The helpers for the load choice find their
// buttons by these ids and therefore work on either window.
constexpr int kFullLoad = 1022;
constexpr int kDontShowAgain = 1023;
constexpr int kShowLoadOptionsAtStartUp = 1024;
constexpr int kSetTreeViewFont = 1005;
constexpr int kSetOutputViewFont = 1006;
// Only the position and size of this control matter: it is hidden, and CZarvAboutDialog::onPaint
// draws the picture in its place.
constexpr int kAboutPictureArea = 1014;
constexpr int kAboutIcon = 128;

// The group flag on the first radio button opens the group of the two choices, and the one on the
// check box ends it. The Cancel button is listed although onInitDialog hides it.
DialogTemplate EtkLoadOptionsTemplate() {
  return {"ETK Load Start-Up Options",
          262,
          92,
          {
              {kMinimumLoad, ControlKind::RadioButton, kMinimumLoadText, 10, 10, 184, 20,
               plat::gui::kGroup | plat::gui::kMultiLine},
              {kFullLoad, ControlKind::RadioButton, kFullLoadText, 10, 34, 184, 28, plat::gui::kMultiLine},
              {kDontShowAgain, ControlKind::CheckBox, "Don't show me this dialog again", 10, 72, 184, 10,
               plat::gui::kGroup},
              {win::IDOK, ControlKind::PushButton, "OK", 204, 7, 50, 14, plat::gui::kDefault | plat::gui::kGroup},
              {ID_HELP, ControlKind::PushButton, "Help", 204, 25, 50, 14},
              {win::IDCANCEL, ControlKind::PushButton, "Cancel", 204, 43, 50, 14},
          },
          "id150"};
}

// Uses the same radio button ids as the load options dialog, but its check box has the opposite
// sense: here a tick means that the dialog is shown at start-up.
DialogTemplate StartUpTemplate() {
  return {
      "Start-Up",
      230,
      110,
      {
          {-1, ControlKind::GroupBox, "ETK load at start-up", 7, 7, 216, 72},
          {kMinimumLoad, ControlKind::RadioButton, kMinimumLoadText, 14, 20, 202, 20,
           plat::gui::kGroup | plat::gui::kMultiLine},
          {kFullLoad, ControlKind::RadioButton, kFullLoadText, 14, 44, 202, 28, plat::gui::kMultiLine},
          {kShowLoadOptionsAtStartUp, ControlKind::CheckBox, "Show ETK Load Options Dialog at start-up", 14, 88, 202,
           10, plat::gui::kGroup},
      },
      "id151"};
}

// The labels share the id -1 because no code addresses them; the two buttons need ids of their own
// for their click handlers.
DialogTemplate FontsTemplate() {
  return {"Fonts",
          230,
          110,
          {
              {-1, ControlKind::Static, "Tree Views:", 14, 16, 80, 8},
              {kSetTreeViewFont, ControlKind::PushButton, "Set Font...", 110, 13, 60, 14},
              {-1, ControlKind::Static, "Output View:", 14, 40, 80, 8},
              {kSetOutputViewFont, ControlKind::PushButton, "Set Font...", 110, 37, 60, 14},
          },
          "id141"};
}

DialogTemplate AboutTemplate() {
  return {"About Zarv Workbench 1.0",
          202,
          246,
          {
              {kAboutIcon, ControlKind::Picture, "", 7, 7, 21, 20},
              {-1, ControlKind::Static, "Zarv Workbench", 36, 8, 100, 8},
              {-1, ControlKind::Static, "Version 1.0.2.1", 36, 18, 100, 8},
              {-1, ControlKind::Static, "Copyright (C) 2026 Vantorine", 36, 30, 150, 8},
              {-1, ControlKind::Static, "All rights reserved.", 36, 40, 150, 8},
              {win::IDOK, ControlKind::PushButton, "OK", 145, 7, 50, 14, plat::gui::kDefault},
              {kAboutPictureArea, ControlKind::Static, "", 23, 54, 155, 110, plat::gui::kHidden},
              {-1, ControlKind::Static,
               "This program is protected by copyright law. Copying or passing it on, in whole or in part, "
               "without the maker's permission is not allowed.",
               7, 172, 188, 30},
              {-1, ControlKind::Static,
               "The program is given as it is, without any promise that it suits a purpose; the maker is not "
               "liable for damage that comes from using it.",
               7, 206, 188, 30},
          },
          "id140"};
}

DialogTemplate MultipleSelectionTemplate() {
  return {"Multiple Selection", 200, 60, {{-1, ControlKind::Static, "Multiple selection", 10, 10, 180, 8}}, "id145"};
}

// The two load choices are multi-line buttons: their text wraps at the button's width.
void WrapButtonText(QWidget* widget) {
  // The cast gives null for a missing control as well as for one that is not a button, and both
  // are left alone.
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button) return;
  const QFontMetrics metrics(button->font());
  // The indicator is taken to be about as wide as a line of text is high. A button 300 pixels wide
  // with a line height of 16 leaves 300 - 16 - 8 = 276 pixels for the words.
  const int width = button->width() - metrics.height() - 8;  // less the indicator
  QString wrapped, line;
  // Fills lines word by word. Splitting drops repeated spaces, so words end up joined by one space
  // or by a line break.
  for (const QString& word : button->text().split(' ', Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + ' ' + word;
    // The test for an empty line keeps a single word that is wider than the button from producing
    // a blank line before it; such a word simply stands on a line of its own.
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      wrapped += line + '\n';
      line = word;
    } else {
      line = longer;
    }
  }
  // The last line is still pending when the loop ends and is added without a break.
  button->setText(wrapped + line);
}

// Needs the real buttons with their width and font, so it is called from onInitDialog after the
// base class has run.
void WrapLoadChoices(plat::gui::DialogBase& dialog) {
  WrapButtonText(dialog.item(kMinimumLoad));
  WrapButtonText(dialog.item(kFullLoad));
}

// Sets both buttons explicitly, so exactly one is checked whatever their state was before.
void SetLoadChoice(plat::gui::DialogBase& dialog, bool minimum) {
  dialog.controls().setCheck(kMinimumLoad, minimum ? 1 : 0);
  dialog.controls().setCheck(kFullLoad, minimum ? 0 : 1);
}

// The radio buttons set the choice at once, not by data exchange.
void WireLoadChoice(plat::gui::DialogBase& dialog, bool& minimum) {
  // The handlers hold references to the dialog and to the flag, so both must live as long as the
  // handlers. The two callers pass themselves and a member of their own.
  dialog.onClicked(kMinimumLoad, [&dialog, &minimum] {
    SetLoadChoice(dialog, true);
    // The flag changes at the click, before OK is pressed. OnOptions reads it only after the sheet
    // was closed with OK, which is why a cancelled sheet has no effect on the settings.
    minimum = true;
  });
  dialog.onClicked(kFullLoad, [&dialog, &minimum] {
    SetLoadChoice(dialog, false);
    minimum = false;
  });
}

}  // namespace

plat::gui::LogFont ZarvToGuiFont(const LOGFONT& font) {
  plat::gui::LogFont out;
  out.height = font.lfHeight;
  out.width = font.lfWidth;
  out.escapement = font.lfEscapement;
  out.orientation = font.lfOrientation;
  out.weight = font.lfWeight;
  out.italic = font.lfItalic;
  out.underline = font.lfUnderline;
  out.strikeOut = font.lfStrikeOut;
  out.charSet = font.lfCharSet;
  out.outPrecision = font.lfOutPrecision;
  out.clipPrecision = font.lfClipPrecision;
  out.quality = font.lfQuality;
  out.pitchAndFamily = font.lfPitchAndFamily;
  // The length is bounded, so a face name that fills the whole array without a terminating zero is
  // still read within its limits.
  out.faceName.assign(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  return out;
}

LOGFONT ZarvFromGuiFont(const plat::gui::LogFont& font) {
  // The zeroed structure also supplies the terminator of the face name copied at the end.
  LOGFONT out{};
  out.lfHeight = font.height;
  out.lfWidth = font.width;
  out.lfEscapement = font.escapement;
  out.lfOrientation = font.orientation;
  out.lfWeight = font.weight;
  out.lfItalic = font.italic;
  out.lfUnderline = font.underline;
  out.lfStrikeOut = font.strikeOut;
  out.lfCharSet = font.charSet;
  out.lfOutPrecision = font.outPrecision;
  out.lfClipPrecision = font.clipPrecision;
  out.lfQuality = font.quality;
  out.lfPitchAndFamily = font.pitchAndFamily;
  // Copies at most LF_FACESIZE - 1 bytes and leaves the last one zero. With a size of 32, a name
  // of 40 characters is cut to its first 31.
  std::memcpy(out.lfFaceName, font.faceName.data(), std::min<std::size_t>(font.faceName.size(), LF_FACESIZE - 1));
  return out;
}

// Writes the font only when the dialog was confirmed; on false the caller's font is unchanged,
// which lets the Fonts page set its changed flags from the result.
bool ZarvChooseFont(LOGFONT& font) {
  plat::gui::LogFont chosen;
  if (!plat::gui::prompts().fontDialog(nullptr, chosen, win::CF_SCREENFONTS | win::CF_EFFECTS)) return false;
  font = ZarvFromGuiFont(chosen);
  return true;
}

// ---- property page base

CZarvPropertyPage::CZarvPropertyPage(DialogTemplate dialogTemplate, std::string caption)
    : PropertyPage(std::move(dialogTemplate), std::move(caption)) {}

// Keeps at most one page of a sheet marked active: this page sets its flag and clears that of its
// siblings. Pages of other classes fail the cast and are skipped, and without a sheet only the own
// flag is set.
bool CZarvPropertyPage::onSetActive() {
  m_bActive = true;
  if (m_pSheet)
    for (int i = 0; i < m_pSheet->pageCount(); ++i)
      if (auto* other = dynamic_cast<CZarvPropertyPage*>(m_pSheet->page(i)); other && other != this)
        other->m_bActive = false;
  return true;
}

// ---- ETK load options

CZarvEtkLoadOptionsDialog::CZarvEtkLoadOptionsDialog() : Dialog(EtkLoadOptionsTemplate()) {
  // Only the click handlers are attached here; the buttons get their first state in onInitDialog,
  // so a caller can still set the member between construction and display.
  WireLoadChoice(*this, m_bPerformMinimumEtkLoad);
  // The help file is not part of the workbench: the button has nothing to open.
  onClicked(ID_HELP, [] {});
}

// The base class runs first because the steps after it work on existing controls. The choice is
// shown last, from the value the caller left in the member.
bool CZarvEtkLoadOptionsDialog::onInitDialog() {
  Dialog::onInitDialog();
  // Takes the Cancel button out of sight, leaving OK and Help.
  controls().show(win::IDCANCEL, false);
  WrapLoadChoices(*this);
  SetLoadChoice(*this, m_bPerformMinimumEtkLoad);
  return true;
}

void CZarvEtkLoadOptionsDialog::doDataExchange(plat::gui::DataExchange& dx) {
  // Only the check box travels by data exchange; the load choice is already in its member through
  // the click handlers.
  dx.check(kDontShowAgain, m_bDontShowAgain);
}

// ---- Start-Up page

CZarvStartUpPropertyPage::CZarvStartUpPropertyPage() : PropertyPage(StartUpTemplate()) {
  WireLoadChoice(*this, m_bPerformMinimumEtkLoad);
}

bool CZarvStartUpPropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
  WrapLoadChoices(*this);
  // Shows the saved setting, which OnOptions put into the member before opening the sheet.
  SetLoadChoice(*this, m_bPerformMinimumEtkLoad);
  return true;
}

void CZarvStartUpPropertyPage::doDataExchange(plat::gui::DataExchange& dx) {
  dx.check(kShowLoadOptionsAtStartUp, m_bShowEtkLoadOptionsDialog);
}

// ---- Fonts page

CZarvFontsPropertyPage::CZarvFontsPropertyPage() : PropertyPage(FontsTemplate()) {
  // The page works on its own copies of the fonts. A confirmed choice raises the flag and nothing
  // here lowers it again, so OnOptions can tell which fonts to write back.
  onClicked(kSetTreeViewFont, [this] {
    if (ZarvChooseFont(m_treeViewFont)) m_bTreeViewFontChanged = true;
  });
  onClicked(kSetOutputViewFont, [this] {
    if (ZarvChooseFont(m_outputViewFont)) m_bOutputViewFontChanged = true;
  });
}

// ---- About box

CZarvAboutDialog::CZarvAboutDialog() : Dialog(AboutTemplate()) {}

bool CZarvAboutDialog::onInitDialog() {
  Dialog::onInitDialog();
  setPicture(kAboutIcon, ZarvApplicationIcon(32));
  return true;
}

void CZarvAboutDialog::onPaint(QPainter& painter) {
  // Looked up at each paint, and without the control nothing is drawn. Its geometry is relative to
  // its parent.
  QWidget* area = item(kAboutPictureArea);
  if (!area) return;
  // The picture is drawn over the hidden control, scaled to its area whatever its own size.
  painter.drawImage(area->geometry(), ZarvAboutPicture());
}

// ---- multiple selection

CZarvMultipleSelectionPropertyPage::CZarvMultipleSelectionPropertyPage() : PropertyPage(MultipleSelectionTemplate()) {}

bool CZarvMultipleSelectionPropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
  cancelToClose();
  return true;
}

// The page is a local object and must outlive doModal, because the sheet holds only its address.
// The result is ignored, as the page has nothing to store.
void ZarvShowMultipleSelectionSheet() {
  plat::gui::PropertySheet sheet(ZarvLoadAppString(kMultipleSelection));
  sheet.addHeaderFlags(plat::gui::PSH_NOAPPLYNOW);
  CZarvMultipleSelectionPropertyPage page;
  sheet.addPage(&page);
  sheet.doModal();
}

// ---- the program's prompts

CZarvPrompts::CZarvPrompts() : m_previous(plat::gui::setPrompts(this)) {}

// Puts back the prompts that were in force at construction. Nested objects must therefore be
// destroyed in reverse order, or an older one would be reinstated too early.
CZarvPrompts::~CZarvPrompts() { plat::gui::setPrompts(m_previous); }

// Uses the remembered prompts, or the Qt ones if there were none. Asking plat::gui::prompts() here
// instead would lead back to this object and recurse without end.
plat::gui::Prompts& CZarvPrompts::Inner() const { return m_previous ? *m_previous : plat::gui::qtPrompts(); }

int CZarvPrompts::messageBox(const plat::gui::MessageBoxRequest& request) { return Inner().messageBox(request); }

std::optional<std::vector<std::string>> CZarvPrompts::fileDialog(const plat::gui::FileDialogRequest& request) {
  // The request is constant, so the changes are made on a copy.
  plat::gui::FileDialogRequest windows = request;
  windows.windowsForm = true;
  // A bare name or none: the dialog starts at the root of the build tree.
  if (windows.initialFile.find_first_of("\\/:") == std::string::npos) {
    CString root;
    if (!ZarvGetWinceRoot(root).IsError() && !root.empty())
      windows.initialFile = (root.back() == '\\' ? root : root + "\\") + windows.initialFile;
  }
  return Inner().fileDialog(windows);
}

std::optional<std::string> CZarvPrompts::folderDialog(QWidget* owner, const std::string& title) {
  return Inner().folderDialog(owner, title);
}

bool CZarvPrompts::fontDialog(QWidget* owner, plat::gui::LogFont& font, unsigned flags) {
  return Inner().fontDialog(owner, font, flags);
}

// The logic of the in-place edit: its mask, its own modified flag, and what its keys, typed
// characters and focus changes do. The owner meets it in the edit notifications (OnCanBeginEdit,
// OnEditChar, OnEditEnd) and reads the edited text and the modified flag from it.
//
// The control owns one CCellGridMaskEdit for its whole life and attaches it to the text box of
// each edit window the view creates. The widget's edit window:
//  - answers WantsKey for Tab, Shift+Tab, Return and Escape before focus handling and sends those
//    key presses, and Up and Down, to KeyDown first; a key KeyDown takes is not handled further;
//  - sends every printable character a key press types to Char instead of inserting it itself;
//  - lets its line edit handle everything else (Backspace, Delete, cursor keys, clipboard, undo)
//    and calls TextEdited after each change that editing made;
//  - calls FocusIn and FocusOut on its focus changes.
// The modified flag is set by typing and editing and by nothing else: neither setting the text at
// the start of an edit nor re-applying the mask changes it.
#pragma once

#include <string>
#include <string_view>

#include "cellgrid/Mask.h"
#include "cellgrid/View.h"

namespace pw {

namespace grid {
class Control;
}

class CCellGridMaskEdit {
 public:
  explicit CCellGridMaskEdit(grid::Control& control) : m_control(control) {}
  CCellGridMaskEdit(const CCellGridMaskEdit&) = delete;
  CCellGridMaskEdit& operator=(const CCellGridMaskEdit&) = delete;

  // The text and state the owner sees.
  std::string GetText() const;
  std::u16string GetText16() const;
  bool GetModify() const { return m_modified; }
  void SetModify(bool modified) { m_modified = modified; }
  bool IsOpen() const { return m_box != nullptr; }
  bool IsActive() const { return m_active; }

  // An empty mask switches it off; otherwise the text is limited to the mask's length and laid
  // over it at once.
  void SetMask(std::string_view mask);
  bool IsMaskActive() const { return m_maskActive; }
  const grid::Mask& GetMask() const { return m_mask; }

  // Input from the edit window.
  bool WantsKey(int key) const;
  bool KeyDown(int key, unsigned modifiers);
  void Char(char16_t character);
  void TextEdited();
  void FocusIn();
  void FocusOut();

  // Used by the control as it opens and closes edit windows.
  void Attach(grid::TextBox* box);
  void Detach();
  grid::TextBox* Box() const { return m_box; }
  bool IsEndPending() const { return m_endPending; }
  void SetEndPending(bool pending) { m_endPending = pending; }

 private:
  bool PassesMask(char16_t c);
  void Reformat();
  void Insert(char16_t c);

  grid::Control& m_control;
  grid::TextBox* m_box = nullptr;
  grid::Mask m_mask;
  bool m_hasMask = false;  // a mask was given for this edit
  bool m_maskActive = false;
  bool m_reformatting = false;
  bool m_active = false;
  bool m_endPending = false;
  bool m_modified = false;
};

}  // namespace pw

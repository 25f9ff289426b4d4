// Sheets opened as the workbench opens them, through an object reference of a real CE object
// database, with their windows offscreen; message boxes and file dialogs are answered by the GUI
// layer's scripted prompts, and the build tree is the small fixture tree.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "zarv_build_tree_fixture.h"
#include "zarv_database_fixture.h"

namespace testkit = plat::gui::testkit;
using Strings = std::vector<std::string>;

class SheetWindowTest : public ZarvDatabaseTest {
 public:
  void SetUp() override {
    testkit::ensureApp();
    ZarvDatabaseTest::SetUp();
  }

  // Shows the object's sheet and runs act on its window once it is up; a sheet that act leaves
  // open is closed as with the close box. The answer of ShowPropertySheet; the reference then
  // names the object as the sheet left it.
  CQuvError Show(CQuvObjectReference& object, bool readOnly, const std::function<void(QWidget& sheet)>& act) {
    testkit::whenModal([act](QWidget& sheet) {
      act(sheet);
      if (sheet.isVisible()) sheet.close();
    });
    CQuvError result = object.ShowPropertySheet(readOnly);
    EXPECT_TRUE(testkit::modalActionsDone()) << "the sheet never came up";
    return result;
  }
  CQuvError Show(const CQuvProperty& key, bool readOnly, const std::function<void(QWidget& sheet)>& act) {
    CQuvObjectReference object(key);
    return Show(object, readOnly, act);
  }

  FixtureTree tree;
  plat::gui::ScriptedPrompts prompts;
  plat::gui::SeamScope scope{prompts};
};

inline std::string Std(const QString& text) { return text.toStdString(); }

inline QTabWidget& Tabs(QWidget& sheet) {
  auto* tabs = sheet.findChild<QTabWidget*>("tabs");
  EXPECT_NE(tabs, nullptr);
  return *tabs;
}

// The tab texts, the one shown marked by a star.
inline std::string TabTexts(QWidget& sheet) {
  QTabWidget& tabs = Tabs(sheet);
  std::string out;
  for (int i = 0; i < tabs.count(); ++i)
    out += (i ? ", " : "") + Std(tabs.tabText(i)) + (i == tabs.currentIndex() ? "*" : "");
  return out;
}

// The page on the tab shown now.
inline QWidget& Page(QWidget& sheet) { return *Tabs(sheet).currentWidget(); }

inline QWidget& Control(QWidget& page, const char* name) {
  auto* control = page.findChild<QWidget*>(name);
  if (!control) {
    ADD_FAILURE() << "no control " << name;
    return page;
  }
  return *control;
}

// What a control shows: a label's or edit's text, a combo box's current text, a button's caption.
inline std::string Shown(QWidget& page, const char* name) {
  QWidget& c = Control(page, name);
  if (auto* label = qobject_cast<QLabel*>(&c)) return Std(label->text());
  if (auto* edit = qobject_cast<QLineEdit*>(&c)) return Std(edit->text());
  // A box of whole texts shows them on lines of its own breaking: its lines joined.
  if (auto* text = qobject_cast<QPlainTextEdit*>(&c)) return Std(text->toPlainText().remove(u'\n'));
  if (auto* combo = qobject_cast<QComboBox*>(&c)) return Std(combo->currentText());
  if (auto* button = qobject_cast<QAbstractButton*>(&c)) return Std(button->text());
  ADD_FAILURE() << name << " shows no text";
  return {};
}

inline Strings Entries(QWidget& page, const char* name) {
  Strings out;
  if (auto* combo = qobject_cast<QComboBox*>(&Control(page, name)))
    for (int i = 0; i < combo->count(); ++i) out.push_back(Std(combo->itemText(i)));
  return out;
}

inline bool Checked(QWidget& page, const char* name) {
  auto* button = qobject_cast<QAbstractButton*>(&Control(page, name));
  return button && button->isChecked();
}

inline bool Enabled(QWidget& page, const char* name) { return Control(page, name).isEnabled(); }

// The user picks the entry of a drop-down list.
inline void Choose(QWidget& page, const char* name, const char* entry) {
  auto* combo = qobject_cast<QComboBox*>(&Control(page, name));
  ASSERT_NE(combo, nullptr) << name;
  const int index = combo->findText(QString::fromStdString(entry));
  ASSERT_GE(index, 0) << entry << " is not offered by " << name;
  combo->setFocus();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// The user replaces the text of an edit, a multi-line edit or a combo box that takes typing.
inline void Type(QWidget& page, const char* name, const std::string& text) {
  QWidget* target = &Control(page, name);
  if (auto* combo = qobject_cast<QComboBox*>(target)) target = combo->lineEdit();
  ASSERT_NE(target, nullptr) << name << " takes no typing";
  target->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(target))
    edit->selectAll();
  else if (auto* lines = qobject_cast<QPlainTextEdit*>(target))
    lines->selectAll();
  QTest::keyClick(target, Qt::Key_Delete);
  // A line break is the Return key.
  std::size_t from = 0;
  for (std::size_t to; (to = text.find('\n', from)) != std::string::npos; from = to + 1) {
    QTest::keyClicks(target, QString::fromStdString(text.substr(from, to - from)));
    QTest::keyClick(target, Qt::Key_Return);
  }
  QTest::keyClicks(target, QString::fromStdString(text.substr(from)));
}

// The user clicks a check box on its box.
inline void Tick(QWidget& page, const char* name) {
  auto* box = qobject_cast<QAbstractButton*>(&Control(page, name));
  ASSERT_NE(box, nullptr) << name;
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

inline void PressOK(QWidget& sheet) { testkit::click(sheet, "id1"); }
inline void PressCancel(QWidget& sheet) { testkit::click(sheet, "id2"); }

// Short ways of writing and reading property trees in the tests of the CE object model.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "quvstore/QuvProperty.h"
#include "quvtest/properties.h"
#include "zarvobjects/ZarvSheetLogic.h"

inline CQuvProperty Text(const CString& name, const CString& value) { return CQuvProperty(name, value); }

#include "quvutil/QuvUserInterface.h"

// Answers every message box with a set answer and writes down what was shown, for as long as it
// lives.
class ScriptedUserInterface : public CQuvNoUserInterface {
 public:
  explicit ScriptedUserInterface(int answer = IDOK) : CQuvNoUserInterface(false, answer) { QuvSetUserInterface(this); }
  ~ScriptedUserInterface() override { QuvSetUserInterface(nullptr); }
  ScriptedUserInterface(const ScriptedUserInterface&) = delete;
  ScriptedUserInterface& operator=(const ScriptedUserInterface&) = delete;
  // Each message as "<style in hex>: <text>".
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& m : Messages()) {
      char style[16];
      std::snprintf(style, sizeof style, "%x", m.style);
      out.push_back(std::string(style) + ": " + m.text);
    }
    return out;
  }
};

// What a page adds to empty new properties; the page's answer goes to result when asked for.
inline CQuvProperty Extracted(CZarvPageLogic& page, CQuvError* result = nullptr) {
  CQuvProperty properties = List({});
  CQuvError error = page.Extract(properties);
  if (result) *result = error;
  return properties;
}

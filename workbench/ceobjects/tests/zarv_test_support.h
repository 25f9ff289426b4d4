// Short ways of writing and reading property trees in the tests of the CE object model.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "quvstore/QuvProperty.h"
#include "zarvobjects/ZarvSheetLogic.h"

// A property list of the given children, unnamed unless a name is given.
inline CQuvProperty List(std::initializer_list<CQuvProperty> children, const CString& name = "") {
  CQuvProperty list(name);
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

inline CQuvProperty Text(const CString& name, const CString& value) { return CQuvProperty(name, value); }

// A property on one line: "[Class=CZarvProject Project Name=etk]", Uint32 values with a "u".
inline std::string Brief(const CQuvProperty& p) {
  std::string out;
  if (!p.GetName().empty()) out = p.GetName() + "=";
  switch (p.GetType()) {
    case QUV_PROPERTY_TYPE_STRING:
      return out + p.GetString();
    case QUV_PROPERTY_TYPE_UINT32:
      return out + std::to_string(p.GetUint32()) + "u";
    case QUV_PROPERTY_TYPE_INT32:
      return out + std::to_string(p.GetInt32());
    case QUV_PROPERTY_TYPE_PROPERTY_LIST: {
      std::string inner;
      for (unsigned i = 0; i < p.GetCount(); ++i) inner += (i ? " " : "") + Brief(p.GetProperty(i));
      return out + "[" + inner + "]";
    }
    case QUV_PROPERTY_TYPE_NULL:
      return out + "null";
    default:
      return out + "?";
  }
}

// The children of a list, each in brief.
inline std::vector<std::string> Briefs(const CQuvProperty& list) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < list.GetCount(); ++i) out.push_back(Brief(list.GetProperty(i)));
  return out;
}

inline std::string Message(const CQuvError& error) { return static_cast<const char*>(error); }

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

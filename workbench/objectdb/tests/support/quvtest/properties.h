// Short ways of writing and reading property trees and errors, shared by the tests of the
// workbench's libraries.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

// A property list of the given children, unnamed unless a name is given.
inline CQuvProperty List(std::initializer_list<CQuvProperty> children, const CString& name = "") {
  CQuvProperty list(name);
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

// A key, properties or a list of keys on one line: "[Class=CTestWidget Name=a]", Uint32 values
// with a "u".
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

// The children of a list (the keys of a result list, say), each in brief.
inline std::vector<std::string> Briefs(const CQuvProperty& list) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < list.GetCount(); ++i) out.push_back(Brief(list.GetProperty(i)));
  return out;
}

inline std::string Message(const CQuvError& error) { return static_cast<const char*>(error); }

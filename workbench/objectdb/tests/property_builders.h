// Short ways of writing property trees in the tests.
#pragma once

#include <initializer_list>

#include "quvstore/QuvProperty.h"

// A property list of the given children, unnamed unless a name is given.
inline CQuvProperty List(std::initializer_list<CQuvProperty> children, const CString& name = "") {
  CQuvProperty list(name);
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

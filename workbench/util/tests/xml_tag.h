// One tag as the XML reader hands it out: its kind, its name and its attributes' names and values.
#pragma once

#include "quvutil/QuvXml.h"

struct Tag {
  DWORD kind = 0;
  CString name;
  CQuvStringList names, values;
};

// Small pieces the relationship tree's sources share (the action files use some of them too).
#pragma once

#include "quvstore/QuvObjectDatabase.h"
#include "quvutil/QuvError.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"

namespace zarvtree {

// "Internal error." as a failure.
inline CQuvError Internal() { return CQuvError(QUV_FAILURE, ZarvAppText(zarv::app::kInternalError).c_str()); }

// A folder item stands for its relationship: its key is the relationship's.
inline bool IsFolderKey(const CQuvProperty& key) { return QuvClassNameFromProperties(key) == g_cCQuvRelationship; }

inline bool Int32Entry(const CQuvProperty& list, const CString& name, int& value) {
  const CQuvProperty* entry = list.GetPropertyPointer(name);
  if (!entry || entry->GetType() != QUV_PROPERTY_TYPE_INT32) return false;
  value = entry->GetInt32();
  return true;
}

inline bool IsYes(const CQuvError& e) { return e.GetErrorCode() == QUV_ANSWER_YES; }

}  // namespace zarvtree

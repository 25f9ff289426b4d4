// Inserts a hundred thousand objects into the object database, looks each up by its key, links
// them into a tree and walks the tree; each figure is set beside the same work on a standard hash
// map of property lists in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quvstore/QuvObjectDatabase.h"

namespace {

constexpr int kObjects = 100000;
constexpr int kFanOut = 10;

const CString kModule = "QUVBENCHOBJECTS.DLL";

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

CQuvProperty ListOf(std::initializer_list<CQuvProperty> children) {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

CString Name(int i) { return "Module" + std::to_string(i) + ".DLL"; }

CQuvProperty Item(int i) {
  return ListOf({CQuvProperty(g_cClassName, CString("CBenchItem")), CQuvProperty("Name", Name(i)),
                 CQuvProperty("Path", "$(_FLATRELEASEDIR)\\" + Name(i)),
                 CQuvProperty("Size", static_cast<unsigned>(i))});
}

CString Lower(CString text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void Report(const char* what, int operations, double seconds, double baselineSeconds) {
  double rate = operations / seconds, baseline = operations / baselineSeconds;
  std::printf("  %-26s %12.0f ops/s   hash map %12.0f ops/s   (%.4f of hash map)\n", what, rate, baseline,
              rate / baseline);
}

bool Check(const CQuvError& error, const char* what) {
  if (!error.IsError()) return true;
  std::fprintf(stderr, "%s failed: %s\n", what, static_cast<const char*>(error));
  return false;
}

}  // namespace

int main() {
  CQuvObjectDatabase db;
  CQuvProperty parameters = ListOf({CQuvProperty(g_cThreadPropertySheetImplementationModule, kModule),
                                    CQuvProperty(g_cThreadPropertySheetClassName, CString("CBenchSheet")),
                                    CQuvProperty(g_cRelationshipPropertySheetImplementationModule, kModule),
                                    CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CBenchSheet"))});
  if (!Check(db.Create(parameters, nullptr), "Create")) return 1;
  CQuvProperty keyAttribute = ListOf({CQuvProperty(g_cAttributeName, CString("Name"))});
  CQuvProperty record = ListOf({CQuvProperty(g_cClassName, CString("CBenchItem")),
                                CQuvProperty(g_cPropertySheetClassName, CString("CBenchSheet")),
                                CQuvProperty(g_cObjectImplementationModuleName, kModule),
                                CQuvProperty(g_cTableSize, 1000u), CQuvProperty(g_cKeyAttributes, keyAttribute)});
  if (!Check(db.InsertClass(record), "InsertClass")) return 1;
  CQuvProperty contains =
      ListOf({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("Contains")),
              CQuvProperty(g_cParentObjectAttributeName, CString("Contains")),
              CQuvProperty(g_cChildObjectAttributeName, CString("Contained By"))});
  if (!Check(db.InsertRelationship(contains), "InsertRelationship")) return 1;
  const CQuvProperty containsKey =
      ListOf({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("contains"))});

  std::vector<CQuvProperty> items, keys(kObjects);
  for (int i = 0; i < kObjects; ++i) items.push_back(Item(i));
  bool ok = true;

  double insert = Seconds([&] {
    for (int i = 0; i < kObjects && ok; ++i)
      ok = Check(db.InsertObject(items[i], keys[i], false, false), "InsertObject");
  });
  std::unordered_map<CString, CQuvProperty> map;
  double mapInsert = Seconds([&] {
    for (int i = 0; i < kObjects; ++i) map.emplace(Lower(items[i].GetString("Name")), items[i]);
  });

  CQuvProperty properties;
  double select = Seconds([&] {
    for (int i = 0; i < kObjects && ok; ++i)
      ok = Check(db.GetObjectProperties(keys[i], properties), "GetObjectProperties");
  });
  std::size_t found = 0;
  double mapSelect = Seconds([&] {
    for (int i = 0; i < kObjects; ++i) {
      properties = map.find(Lower(keys[i].GetString("Name")))->second;
      ++found;
    }
  });

  double relate = Seconds([&] {
    for (int i = 1; i < kObjects && ok; ++i)
      ok = Check(db.RelateObjects(keys[(i - 1) / kFanOut], containsKey, keys[i]), "RelateObjects");
  });
  double mapRelate = Seconds([&] {
    for (int i = 1; i < kObjects; ++i) {
      CQuvProperty& parent = map[Lower(keys[(i - 1) / kFanOut].GetString("Name"))];
      CQuvProperty& child = map[Lower(keys[i].GetString("Name"))];
      CQuvProperty parentLink("Contains", keys[i]), childLink("Contained By", keys[(i - 1) / kFanOut]);
      parent.Merge(ListOf({parentLink}));
      child.Merge(ListOf({childLink}));
    }
  });

  CQuvProperty walked;
  double walk =
      Seconds([&] { ok = ok && Check(db.SelectObjects(keys[0], containsKey, ListOf({}), walked), "SelectObjects"); });
  std::size_t mapWalked = 0;
  double mapWalk = Seconds([&] {
    std::vector<CString> stack{Lower(keys[0].GetString("Name"))};
    while (!stack.empty()) {
      CQuvProperty node = map.find(stack.back())->second;
      stack.pop_back();
      ++mapWalked;
      if (const CQuvProperty* children = node.GetPropertyPointer("Contains"))
        for (unsigned c = children->GetCount(); c-- > 0;)
          stack.push_back(Lower(children->GetPropertyPointer(c)->GetString("Name")));
    }
  });

  if (!ok || walked.GetCount() != static_cast<unsigned>(kObjects) || mapWalked != static_cast<std::size_t>(kObjects) ||
      found != static_cast<std::size_t>(kObjects)) {
    std::fprintf(stderr, "the database did not hold what was put in (walked %u of %d)\n", walked.GetCount(), kObjects);
    return 1;
  }
  std::printf("object database: %d objects, a tree of fan-out %d\n", kObjects, kFanOut);
  Report("insert", kObjects, insert, mapInsert);
  Report("select by key", kObjects, select, mapSelect);
  Report("relate", kObjects - 1, relate, mapRelate);
  Report("walk the relationship", kObjects, walk, mapWalk);
  return 0;
}

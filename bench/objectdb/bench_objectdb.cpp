// Inserts a hundred thousand objects into the object database, looks each up by its key, links
// them into a tree and walks the tree; each figure is set beside the same work on a standard hash
// map of property lists in the same run. Each is the best of three rounds, each round with a new
// database and a new map: one round's figures swung by half with the machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quvstore/QuvObjectDatabase.h"

namespace {

// Builds the items once, then runs rounds that each fill, query, link and walk a database and a
// map in paired, timed phases. The order of phases matters: the insert phase yields the keys that
// selecting, relating and walking use, and the walk follows the links made just before it. Each
// round ends with a count of what was reached, so a round that lost objects gives no figures. The
// smallest time of each phase goes into the report.
constexpr int kObjects = 100000;
constexpr int kFanOut = 10;
constexpr int kRounds = 3;

const CString kModule = "QUVBENCHOBJECTS.DLL";

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Without children the result is still a list, only an empty one, as the walk passes to
// SelectObjects.
CQuvProperty ListOf(std::initializer_list<CQuvProperty> children) {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

CString Name(int i) { return "Module" + std::to_string(i) + ".DLL"; }

// Item(7) has the Name "Module7.DLL" and the Size 7. The number keeps names distinct, which the
// map needs, since emplace drops a second entry with the same key.
CQuvProperty Item(int i) {
  return ListOf({CQuvProperty(g_cClassName, CString("CBenchItem")), CQuvProperty("Name", Name(i)),
                 CQuvProperty("Path", "$(_FLATRELEASEDIR)\\" + Name(i)),
                 CQuvProperty("Size", static_cast<unsigned>(i))});
}

// Works on its own copy and folds only A to Z, so "Module7.DLL" becomes "module7.dll". Inserts and
// lookups in the map must both go through it, or the keys won't meet.
CString Lower(CString text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A ratio above 1 means the database was faster. For example, 100000 operations in 0.5 s against
// 0.1 s give 200000 and 1000000 ops/s, a ratio of 0.2000.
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

// The seconds each phase took, the database's and the map's.
struct Timings {
  // A field added here must also join the list in main, or the report keeps its first round's
  // time.
  double insert, mapInsert, select, mapSelect, relate, mapRelate, walk, mapWalk;
};

// One round on a new database and a new map; false, with the reason told, when either did not hold
// what was put in.
bool Round(const std::vector<CQuvProperty>& items, Timings& t) {
  CQuvObjectDatabase db;
  CQuvProperty parameters = ListOf({CQuvProperty(g_cThreadPropertySheetImplementationModule, kModule),
                                    CQuvProperty(g_cThreadPropertySheetClassName, CString("CBenchSheet")),
                                    CQuvProperty(g_cRelationshipPropertySheetImplementationModule, kModule),
                                    CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CBenchSheet"))});
  if (!Check(db.Create(parameters, nullptr), "Create")) return false;
  // Name is the key attribute, so the map is keyed by Name too.
  CQuvProperty keyAttribute = ListOf({CQuvProperty(g_cAttributeName, CString("Name"))});
  CQuvProperty record = ListOf({CQuvProperty(g_cClassName, CString("CBenchItem")),
                                CQuvProperty(g_cPropertySheetClassName, CString("CBenchSheet")),
                                CQuvProperty(g_cObjectImplementationModuleName, kModule),
                                CQuvProperty(g_cTableSize, 1000u), CQuvProperty(g_cKeyAttributes, keyAttribute)});
  if (!Check(db.InsertClass(record), "InsertClass")) return false;
  CQuvProperty contains =
      ListOf({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("Contains")),
              CQuvProperty(g_cParentObjectAttributeName, CString("Contains")),
              CQuvProperty(g_cChildObjectAttributeName, CString("Contained By"))});
  if (!Check(db.InsertRelationship(contains), "InsertRelationship")) return false;
  // In lower case, while the relationship was inserted as "Contains": relating and walking rely on
  // the database matching the name regardless of case.
  const CQuvProperty containsKey =
      ListOf({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("contains"))});

  // Sized before the clock starts, so that InsertObject can fill keys[i] in place.
  std::vector<CQuvProperty> keys(kObjects);
  // The first database error clears this, and the database loops after it do no more work.
  bool ok = true;

  t.insert = Seconds([&] {
    for (int i = 0; i < kObjects && ok; ++i)
      ok = Check(db.InsertObject(items[i], keys[i], false, false), "InsertObject");
  });
  std::unordered_map<CString, CQuvProperty> map;
  t.mapInsert = Seconds([&] {
    for (int i = 0; i < kObjects; ++i) map.emplace(Lower(items[i].GetString("Name")), items[i]);
  });

  CQuvProperty properties;
  t.select = Seconds([&] {
    for (int i = 0; i < kObjects && ok; ++i)
      ok = Check(db.GetObjectProperties(keys[i], properties), "GetObjectProperties");
  });
  std::size_t found = 0;
  t.mapSelect = Seconds([&] {
    for (int i = 0; i < kObjects; ++i) {
      // Copies the whole property list, so the map also pays for handing the properties out.
      properties = map.find(Lower(keys[i].GetString("Name")))->second;
      ++found;
    }
  });

  t.relate = Seconds([&] {
    // Object 0 is the root and has no parent. Objects 1 to 10 go under 0, 11 to 20 under 1, and so
    // on, which makes kObjects - 1 links.
    for (int i = 1; i < kObjects && ok; ++i)
      ok = Check(db.RelateObjects(keys[(i - 1) / kFanOut], containsKey, keys[i]), "RelateObjects");
  });
  t.mapRelate = Seconds([&] {
    for (int i = 1; i < kObjects; ++i) {
      // The parent's number is always below i, so the two references name different entries.
      CQuvProperty& parent = map[Lower(keys[(i - 1) / kFanOut].GetString("Name"))];
      CQuvProperty& child = map[Lower(keys[i].GetString("Name"))];
      CQuvProperty parentLink("Contains", keys[i]), childLink("Contained By", keys[(i - 1) / kFanOut]);
      // The walk below needs Merge to gather the child keys under one "Contains" entry.
      parent.Merge(ListOf({parentLink}));
      child.Merge(ListOf({childLink}));
    }
  });

  CQuvProperty walked;
  t.walk =
      Seconds([&] { ok = ok && Check(db.SelectObjects(keys[0], containsKey, ListOf({}), walked), "SelectObjects"); });
  std::size_t mapWalked = 0;
  t.mapWalk = Seconds([&] {
    std::vector<CString> stack{Lower(keys[0].GetString("Name"))};
    while (!stack.empty()) {
      // The copy must outlive the loop over its children, as the pointer to them leads into it.
      CQuvProperty node = map.find(stack.back())->second;
      stack.pop_back();
      ++mapWalked;
      // Leaves have no such entry and push nothing. Children are pushed last to first, so they
      // come off the stack in their stored order.
      if (const CQuvProperty* children = node.GetPropertyPointer("Contains"))
        for (unsigned c = children->GetCount(); c-- > 0;)
          stack.push_back(Lower(children->GetPropertyPointer(c)->GetString("Name")));
    }
  });

  // Both walks must count the root as well as its descendants to reach kObjects.
  if (!ok || walked.GetCount() != static_cast<unsigned>(kObjects) || mapWalked != static_cast<std::size_t>(kObjects) ||
      found != static_cast<std::size_t>(kObjects)) {
    std::fprintf(stderr, "the database did not hold what was put in (walked %u of %d)\n", walked.GetCount(), kObjects);
    return false;
  }
  return true;
}

}  // namespace

int main() {
  std::vector<CQuvProperty> items;
  for (int i = 0; i < kObjects; ++i) items.push_back(Item(i));
  Timings best{};
  for (int round = 0; round < kRounds; ++round) {
    Timings t{};
    if (!Round(items, t)) return 1;
    // The first round is taken whole, because the zeros in best would win each minimum.
    if (round == 0) {
      best = t;
      continue;
    }
    // Each field is minimised by itself, so a database time and its map time may come from
    // different rounds.
    for (auto field : {&Timings::insert, &Timings::mapInsert, &Timings::select, &Timings::mapSelect, &Timings::relate,
                       &Timings::mapRelate, &Timings::walk, &Timings::mapWalk})
      best.*field = std::min(best.*field, t.*field);
  }
  std::printf("object database: %d objects, a tree of fan-out %d, the best of %d rounds\n", kObjects, kFanOut, kRounds);
  Report("insert", kObjects, best.insert, best.mapInsert);
  Report("select by key", kObjects, best.select, best.mapSelect);
  Report("relate", kObjects - 1, best.relate, best.mapRelate);
  Report("walk the relationship", kObjects, best.walk, best.mapWalk);
  return 0;
}

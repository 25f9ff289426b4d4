#include <gtest/gtest.h>

#include <cstdlib>

#include "quvstore/QuvProperty.h"

namespace {

// A time a few seconds from now counts as "the current time".
bool IsNow(const CTime& t) { return std::llabs(t.GetTime() - CTime::GetCurrentTime().GetTime()) <= 5; }

}  // namespace

TEST(QuvPropertyTypes, Predicates) {
  for (DWORD type = 0; type < 14; ++type) {
    EXPECT_EQ(QuvIsValidPropertyType(type), type < 12) << type;
    EXPECT_EQ(QuvIsSimplePropertyType(type), type < 6) << type;
    EXPECT_EQ(QuvIsSimpleListPropertyType(type), type >= 6 && type <= 10) << type;
  }
}

TEST(QuvPropertyTypes, NamesAndUserTexts) {
  struct Case {
    DWORD type;
    const char* name;
    const char* user;
  };
  const Case cases[] = {
      {0, "Null", "Null"},
      {1, "String", "String"},
      {2, "Uint32", "Uint32"},
      {3, "Int32", "Int32"},
      {4, "Double", "Double"},
      {5, "Time", "Time"},
      {6, "StringList", "String List"},
      {7, "Uint32List", "Uint32 List"},
      {8, "Int32List", "Int32 List"},
      {9, "DoubleList", "Double List"},
      {10, "TimeList", "Time List"},
      {11, "PropertyList", "Property List"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuvStringFromPropertyType(c.type), c.name);
    EXPECT_EQ(QuvUserStringFromPropertyType(c.type), c.user);
    EXPECT_EQ(QuvPropertyTypeFromUserString(c.user), c.type) << c.user;
    DWORD type = 99;
    EXPECT_TRUE(QuvPropertyTypeFromString(c.name, type));
    EXPECT_EQ(type, c.type);
  }
  // Invalid codes and unknown texts get the documented defaults.
  EXPECT_EQ(QuvStringFromPropertyType(12), "Uint32");
  EXPECT_EQ(QuvUserStringFromPropertyType(12), "String");
  DWORD type = 99;
  EXPECT_TRUE(QuvPropertyTypeFromString("propertylist", type));
  EXPECT_EQ(type, QUV_PROPERTY_TYPE_PROPERTY_LIST);
  EXPECT_FALSE(QuvPropertyTypeFromString("Text", type));
  EXPECT_EQ(type, QUV_PROPERTY_TYPE_STRING);
  EXPECT_EQ(QuvPropertyTypeFromUserString("property list"), QUV_PROPERTY_TYPE_STRING);
  EXPECT_EQ(QuvPropertyTypeFromUserString("Null"), QUV_PROPERTY_TYPE_NULL);
}

TEST(QuvPropertyValue, Constructors) {
  CQuvProperty unnamed;
  EXPECT_EQ(unnamed.GetType(), QUV_PROPERTY_TYPE_NULL);
  EXPECT_EQ(unnamed.GetName(), "");
  CQuvProperty named("N");
  EXPECT_EQ(named.GetType(), QUV_PROPERTY_TYPE_NULL);
  EXPECT_EQ(named.GetName(), "N");

  EXPECT_EQ(CQuvProperty("S", CString("x")).GetType(), QUV_PROPERTY_TYPE_STRING);
  EXPECT_EQ(CQuvProperty("S", CString("x")).GetString(), "x");
  EXPECT_EQ(CQuvProperty("S", "literal").GetString(), "literal");
  EXPECT_EQ(CQuvProperty("U", 7u).GetType(), QUV_PROPERTY_TYPE_UINT32);
  EXPECT_EQ(CQuvProperty("U", 7u).GetUint32(), 7u);
  EXPECT_EQ(CQuvProperty("I", -7).GetType(), QUV_PROPERTY_TYPE_INT32);
  EXPECT_EQ(CQuvProperty("I", -7).GetInt32(), -7);
  EXPECT_EQ(CQuvProperty("D", 0.5).GetType(), QUV_PROPERTY_TYPE_DOUBLE);
  EXPECT_EQ(CQuvProperty("D", 0.5).GetDouble(), 0.5);
  EXPECT_EQ(CQuvProperty("T", CTime(1000)).GetType(), QUV_PROPERTY_TYPE_TIME);
  EXPECT_EQ(CQuvProperty("T", CTime(1000)).GetTime(), CTime(1000));

  CQuvProperty child("C", 1);
  CQuvProperty list("L", child);
  EXPECT_EQ(list.GetType(), QUV_PROPERTY_TYPE_PROPERTY_LIST);
  EXPECT_EQ(list.GetName(), "L");
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_TRUE(*list.GetPropertyPointer(0u) == child);
  EXPECT_NE(list.GetPropertyPointer(0u), &child);  // a copy
}

TEST(QuvPropertyValue, GettersDoNotConvert) {
  const CQuvProperty values[] = {
      CQuvProperty("x"),    CQuvProperty("x", CString("7")), CQuvProperty("x", 7u),
      CQuvProperty("x", 7), CQuvProperty("x", 7.0),          CQuvProperty("x", CTime(7)),
  };
  for (const CQuvProperty& p : values) {
    DWORD t = p.GetType();
    EXPECT_EQ(p.GetString(), t == QUV_PROPERTY_TYPE_STRING ? "7" : "") << t;
    EXPECT_EQ(p.GetUint32(), t == QUV_PROPERTY_TYPE_UINT32 ? 7u : 0u) << t;
    EXPECT_EQ(p.GetInt32(), t == QUV_PROPERTY_TYPE_INT32 ? 7 : 0) << t;
    EXPECT_EQ(p.GetDouble(), t == QUV_PROPERTY_TYPE_DOUBLE ? 7.0 : 0.0) << t;
    if (t == QUV_PROPERTY_TYPE_TIME)
      EXPECT_EQ(p.GetTime(), CTime(7));
    else
      EXPECT_TRUE(IsNow(p.GetTime())) << t;
    EXPECT_TRUE(p.GetStringList().empty());
    EXPECT_TRUE(p.GetUint32List().empty());
    EXPECT_TRUE(p.GetInt32List().empty());
    EXPECT_TRUE(p.GetDoubleList().empty());
    EXPECT_TRUE(p.GetTimeList().empty());
  }
}

TEST(QuvPropertyValue, SettersKeepOrSetTheName) {
  CQuvProperty p("Keep", 1);
  p.SetString("text");
  EXPECT_EQ(p.GetName(), "Keep");
  EXPECT_EQ(p.GetString(), "text");
  p.SetUint32(4000000000u);
  EXPECT_EQ(p.GetUint32(), 4000000000u);
  p.SetInt32(-5);
  EXPECT_EQ(p.GetInt32(), -5);
  p.SetDouble(2.5);
  EXPECT_EQ(p.GetDouble(), 2.5);
  p.SetTime(CTime(86400));
  EXPECT_EQ(p.GetTime(), CTime(86400));
  p.SetStringList(CQuvStringList{"b", "a", "b"});
  EXPECT_TRUE(p.GetStringList() == (CQuvStringList{"b", "a", "b"}));
  p.SetUint32List(CQuvUint32List{3, 1});
  EXPECT_TRUE(p.GetUint32List() == (CQuvUint32List{3, 1}));
  p.SetInt32List(CQuvInt32List{-1, 2});
  EXPECT_TRUE(p.GetInt32List() == (CQuvInt32List{-1, 2}));
  p.SetDoubleList(CQuvDoubleList{0.25});
  EXPECT_TRUE(p.GetDoubleList() == (CQuvDoubleList{0.25}));
  p.SetTimeList(CQuvTimeList{CTime(1), CTime(2)});
  EXPECT_TRUE(p.GetTimeList() == (CQuvTimeList{CTime(1), CTime(2)}));
  EXPECT_EQ(p.GetType(), QUV_PROPERTY_TYPE_TIME_LIST);
  EXPECT_EQ(p.GetName(), "Keep");

  p.SetString("S", "v");
  EXPECT_EQ(p.GetName(), "S");
  p.SetUint32("U", 1u);
  EXPECT_EQ(p.GetName(), "U");
  p.SetInt32("I", 1);
  EXPECT_EQ(p.GetName(), "I");
  p.SetDouble("D", 1.0);
  EXPECT_EQ(p.GetName(), "D");
  p.SetTime("T", CTime(1));
  EXPECT_EQ(p.GetName(), "T");
  p.SetStringList("SL", {});
  EXPECT_EQ(p.GetName(), "SL");
  p.SetUint32List("UL", {});
  EXPECT_EQ(p.GetName(), "UL");
  p.SetInt32List("IL", {});
  EXPECT_EQ(p.GetName(), "IL");
  p.SetDoubleList("DL", {});
  EXPECT_EQ(p.GetName(), "DL");
  p.SetTimeList("TL", CQuvTimeList{CTime(3)});
  EXPECT_EQ(p.GetName(), "TL");
  EXPECT_EQ(p.GetCount(), 1u);
}

TEST(QuvPropertyValue, SetTypeCreatesEmptyValues) {
  CQuvProperty p("N", 5);
  p.AddProperty(CQuvProperty("child", 1));
  p.SetType(QUV_PROPERTY_TYPE_STRING);
  EXPECT_EQ(p.GetName(), "N");
  EXPECT_EQ(p.GetType(), QUV_PROPERTY_TYPE_STRING);
  EXPECT_EQ(p.GetString(), "");
  EXPECT_EQ(p.GetCount(), 0u);

  for (DWORD type = 1; type < 12; ++type) {
    p.SetType(type);
    EXPECT_EQ(p.GetType(), type);
    EXPECT_EQ(p.GetCount(), 0u);
    EXPECT_EQ(p.GetUint32(), 0u);
    EXPECT_EQ(p.GetInt32(), 0);
    EXPECT_EQ(p.GetDouble(), 0.0);
  }
  p.AddProperty(CQuvProperty("child", 1));
  p.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  EXPECT_EQ(p.GetCount(), 0u);
  p.SetType(12);
  EXPECT_EQ(p.GetType(), QUV_PROPERTY_TYPE_NULL);
  EXPECT_EQ(p.GetName(), "N");
}

TEST(QuvPropertyValue, EmptinessAndClear) {
  EXPECT_TRUE(CQuvProperty("n").IsEmpty());
  EXPECT_FALSE(CQuvProperty("s", CString()).IsEmpty());
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  EXPECT_TRUE(list.IsEmpty());
  list.AddProperty(CQuvProperty("x"));
  EXPECT_FALSE(list.IsEmpty());
  CQuvProperty strings;
  strings.SetType(QUV_PROPERTY_TYPE_STRING_LIST);
  EXPECT_FALSE(strings.IsEmpty());

  list.SetName("named");
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetName(), "");
  EXPECT_EQ(list.GetType(), QUV_PROPERTY_TYPE_NULL);
}

TEST(QuvPropertyValue, CopiesAreDeep) {
  CQuvProperty inner("Inner", CQuvProperty("Leaf", CString("old")));
  CQuvProperty source("Root", inner);
  source.AddProperty(CQuvProperty("Tags", CString("t")));

  CQuvProperty copy(source);
  copy.GetPropertyPointer("Inner")->GetPropertyPointer("Leaf")->SetString("new");
  EXPECT_EQ(source.GetPropertyPointer("Inner")->GetString("Leaf"), "old");
  EXPECT_EQ(copy.GetPropertyPointer("Inner")->GetString("Leaf"), "new");

  CQuvProperty assigned;
  assigned = source;
  EXPECT_TRUE(assigned == source);
  assigned.RemoveProperty("Tags");
  EXPECT_TRUE(source.ContainsProperty("Tags"));

  // The copy keeps the order of the source exactly.
  ASSERT_EQ(copy.GetCount(), source.GetCount());
  for (unsigned i = 0; i < source.GetCount(); ++i)
    EXPECT_EQ(copy.GetPropertyPointer(i)->GetName(), source.GetPropertyPointer(i)->GetName());
}

TEST(QuvPropertyValue, AssignFromItselfOrADescendant) {
  CQuvProperty p("Root", CQuvProperty("Child", CQuvProperty("Leaf", 3)));
  const CQuvProperty before(p);
  p = p;
  EXPECT_TRUE(p == before);
  p.SetProperty(p);
  EXPECT_TRUE(p == before);

  // The descendant is read completely before the tree it lives in is released.
  p = *p.GetPropertyPointer("Child");
  EXPECT_EQ(p.GetName(), "Child");
  EXPECT_EQ(p.GetInt32("Leaf"), 3);
  p = *p.GetPropertyPointer(0u);
  EXPECT_EQ(p.GetName(), "Leaf");
  EXPECT_EQ(p.GetInt32(), 3);
}

TEST(QuvPropertyValue, RawValueMatchesTheType) {
  struct Access : CQuvProperty {
    using CQuvProperty::CQuvProperty;
    using CQuvProperty::GetValue;
  };
  Access null("n");
  EXPECT_EQ(null.GetValue(), nullptr);
  Access text("s", CString("abc"));
  EXPECT_EQ(*static_cast<CString*>(text.GetValue()), "abc");
  Access number("u", 9u);
  EXPECT_EQ(*static_cast<unsigned*>(number.GetValue()), 9u);
  Access list;
  list.SetStringList(CQuvStringList{"a"});
  EXPECT_TRUE(*static_cast<CQuvStringList*>(list.GetValue()) == CQuvStringList{"a"});
  list.AddProperty(CQuvProperty("c"));
  EXPECT_EQ(static_cast<CQuvSortedPropertyListMap*>(list.GetValue())->GetSize(), 1u);
}

/*
 * Checks the typed lists and the string stack built for them. Lists compare by length, order and
 * exact value, copy their elements, and can be handed to code that takes a plain string list. The
 * stack returns the latest token first and reports an empty stack through its error result.
 */
#include <gtest/gtest.h>

#include "quvutil/QuvLists.h"

TEST(QuvLists, EqualityIsElementByElement) {
  EXPECT_TRUE(CQuvStringList() == CQuvStringList());
  EXPECT_FALSE((CQuvStringList{"a"}) == (CQuvStringList{"a", "b"}));
  EXPECT_FALSE((CQuvStringList{"Abc"}) == (CQuvStringList{"abc"}));
  EXPECT_TRUE((CQuvStringList{"a", "b"}) == (CQuvStringList{"a", "b"}));
  EXPECT_FALSE((CQuvStringList{"a", "b"}) == (CQuvStringList{"b", "a"}));
  EXPECT_TRUE((CQuvInt32List{-1, 2}) == (CQuvInt32List{-1, 2}));
  EXPECT_FALSE((CQuvUint32List{1}) == (CQuvUint32List{2}));
  EXPECT_TRUE((CQuvDoubleList{0.5, 1e300}) == (CQuvDoubleList{0.5, 1e300}));
  EXPECT_TRUE((CQuvTimeList{CTime(10), CTime(20)}) == (CQuvTimeList{CTime(10), CTime(20)}));
  EXPECT_FALSE((CQuvTimeList{CTime(10)}) == (CQuvTimeList{CTime(11)}));
}

TEST(QuvLists, CopiesAreIndependentAndSelfAssignmentKeeps) {
  CQuvStringList a{"x", "y"};
  CQuvStringList b(a);
  b.push_back("z");
  EXPECT_EQ(a.size(), 2u);
  // Assigning through a reference makes this a real self-assignment, which must not empty the list
  // before copying from it.
  CQuvStringList& alias = a;
  a = alias;
  EXPECT_TRUE(a == (CQuvStringList{"x", "y"}));
  b = a;
  EXPECT_TRUE(b == a);
  CStringList& plain = b;  // a typed string list passes where a string list is asked for
  plain.remove("x");
  EXPECT_TRUE(b == (CQuvStringList{"y"}));
}

TEST(QuvLists, StringStack) {
  CQuvStringStack stack;
  EXPECT_FALSE(stack.PushToken("A").IsError());
  EXPECT_FALSE(stack.PushToken("B").IsError());
  CString text;
  EXPECT_FALSE(stack.PopToken(text).IsError());
  EXPECT_EQ(text, "B");
  EXPECT_FALSE(stack.PeekToken(text).IsError());
  EXPECT_EQ(text, "A");
  EXPECT_EQ(stack.GetCount(), 1u);
  EXPECT_FALSE(stack.Clear().IsError());
  // A marker value: a failed pop must leave the caller's string as it was, so the error is the
  // sole sign that no token came.
  text = "unchanged";
  CQuvError e = stack.PopToken(text);
  EXPECT_TRUE(e == QUV_END_OF_DATA);
  EXPECT_EQ(CString(e), "The stack is empty.");
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(stack.PeekToken(text) == QUV_END_OF_DATA);
}

// Typed lists passed by value, and the string stack.
#pragma once

#include "quvutil/QuvError.h"

// The lists are the standard list of their element type, copied by value and equal when equal
// element by element (strings compared exactly, case significant).
template <class T>
class CQuvTypedList : public std::list<T> {
 public:
  using std::list<T>::list;
  CQuvTypedList() = default;
  CQuvTypedList(const CQuvTypedList&) = default;
  CQuvTypedList& operator=(const CQuvTypedList&) = default;
  virtual ~CQuvTypedList() = default;
  bool operator==(const CQuvTypedList& other) const {
    return static_cast<const std::list<T>&>(*this) == static_cast<const std::list<T>&>(other);
  }
};

class CQuvStringList : public CQuvTypedList<CString> {
 public:
  using CQuvTypedList<CString>::CQuvTypedList;
};
class CQuvInt32List : public CQuvTypedList<std::int32_t> {
 public:
  using CQuvTypedList<std::int32_t>::CQuvTypedList;
};
class CQuvUint32List : public CQuvTypedList<std::uint32_t> {
 public:
  using CQuvTypedList<std::uint32_t>::CQuvTypedList;
};
class CQuvDoubleList : public CQuvTypedList<double> {
 public:
  using CQuvTypedList<double>::CQuvTypedList;
};
class CQuvTimeList : public CQuvTypedList<CTime> {
 public:
  using CQuvTypedList<CTime>::CQuvTypedList;
};

// A stack of texts; the head of the list is the top.
class CQuvStringStack {
 public:
  CQuvStringStack() = default;
  virtual ~CQuvStringStack();
  virtual CQuvError Clear();
  virtual CQuvError PushToken(const CString& text);
  // Empty stack: QUV_END_OF_DATA with "The stack is empty.", text unchanged.
  virtual CQuvError PopToken(CString& text);
  virtual CQuvError PeekToken(CString& text);
  virtual DWORD GetCount();

 private:
  CStringList m_list;
};

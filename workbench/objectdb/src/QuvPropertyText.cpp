// The property text: writing a tree as tags, one property per line, and reading it back through
// the tag reader.
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

#include "QuvPropertyInternals.h"
#include "QuvStoreInternal.h"
#include "QuvStoreStringIds.h"
#include "plat/fs/atomic.h"
#include "plat/fs/file.h"
#include "quvstore/QuvProperty.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvXml.h"

using namespace quvstore::strings;

namespace {

// ----------------------------------------------------------------- writing

// How escaping changes each character: 0 not at all, else the growth of its entity. A blank grows
// only when it follows a blank.
constexpr auto kGrowth = [] {
  std::array<unsigned char, 256> table{};
  table['&'] = 4;
  table['<'] = 3;
  table['>'] = 3;
  table['"'] = 5;
  table['\''] = 5;
  table[' '] = 5;
  return table;
}();

std::size_t EscapedLength(const CString& text) {
  std::size_t length = text.size();
  char previous = 0;
  for (char c : text) {
    unsigned growth = kGrowth[static_cast<unsigned char>(c)];
    if (growth && (c != ' ' || previous == ' ')) length += growth;
    previous = c;
  }
  return length;
}

// The entity of a character that escaping replaces; a blank is replaced only after a blank.
std::string_view EntityOf(unsigned char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return "&nbsp;";
  }
}

// The escaped form of names and string values, appended in runs: the first blank of a run of
// blanks stays a blank, every further one becomes "&nbsp;".
void AppendEscaped(CString& out, const CString& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  bool afterBlank = false;
  for (; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    bool blank = c == ' ';
    if (!kGrowth[c] || (blank && !afterBlank)) {
      afterBlank = blank;
      continue;
    }
    afterBlank = blank;
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(EntityOf(c));
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

// Longest value texts of the number types, and the fixed length of a time.
constexpr std::size_t kUint32Length = 10;
constexpr std::size_t kInt32Length = 11;
constexpr std::size_t kDoubleLength = 24;
constexpr std::size_t kTimeLength = 20;
constexpr std::size_t kTimeBound = 21;  // a year before 1900 may come out as "-50"

template <class T>
void AppendNumber(CString& out, T value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// "%.15lg", whatever the user's locale.
void AppendNumber(CString& out, double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  out.append(buffer, result.ptr);
}

void AppendTwoDigits(char*& p, int value) {
  *p++ = static_cast<char>('0' + value / 10);
  *p++ = static_cast<char>('0' + value % 10);
}

// The local time as "%m/%d/%y %I:%M:%S %p", written here rather than through printf: times are
// frequent in the files and the formatting would cost more than the rest of the line.
void AppendTime(CString& out, const CTime& value) {
  std::time_t t = static_cast<std::time_t>(value.GetTime());
  std::tm tm{};
  if (!localtime_r(&t, &tm) || tm.tm_year < 0) {
    out += QuvStringFromTime(value);  // years before 1900 keep the library's own rendering
    return;
  }
  char text[kTimeLength];
  char* p = text;
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  AppendTwoDigits(p, tm.tm_mon + 1);
  *p++ = '/';
  AppendTwoDigits(p, tm.tm_mday);
  *p++ = '/';
  AppendTwoDigits(p, tm.tm_year % 100);
  *p++ = ' ';
  AppendTwoDigits(p, hour);
  *p++ = ':';
  AppendTwoDigits(p, tm.tm_min);
  *p++ = ':';
  AppendTwoDigits(p, tm.tm_sec);
  *p++ = ' ';
  *p++ = tm.tm_hour < 12 ? 'A' : 'P';
  *p++ = 'M';
  out.append(text, kTimeLength);
}

void AppendValue(CString& out, const CString& value) { AppendEscaped(out, value); }
void AppendValue(CString& out, unsigned value) { AppendNumber(out, value); }
void AppendValue(CString& out, int value) { AppendNumber(out, value); }
void AppendValue(CString& out, double value) { AppendNumber(out, value); }
void AppendValue(CString& out, const CTime& value) { AppendTime(out, value); }

std::size_t ValueLength(const CString& value) { return EscapedLength(value); }
std::size_t ValueLength(unsigned) { return kUint32Length; }
std::size_t ValueLength(int) { return kInt32Length; }
std::size_t ValueLength(double) { return kDoubleLength; }
std::size_t ValueLength(const CTime&) { return kTimeBound; }

// " Value = \"" and "\"/>" CR LF.
constexpr std::size_t kValuePartLength = 10 + 5;

template <class T>
void AppendValuePart(CString& out, const T& value) {
  out.append(" Value = \"", 10);
  AppendValue(out, value);
  out.append("\"/>\r\n", 5);
}

const char* ElementTypeName(DWORD listType) {
  return quvstore::TypeName(listType - QUV_PROPERTY_TYPE_STRING_LIST + QUV_PROPERTY_TYPE_STRING);
}

// ----------------------------------------------------------------- reading

// The state of one read: the tag reader, the tag last read (its texts are views into the text,
// valid until the next tag is read) and, once a step has failed, its error.
struct TextReader {
  explicit TextReader(CQuvXmlParser& p) : parser(p) {}
  CQuvXmlParser& parser;
  CQuvXmlTag tag;
  CQuvError error;
  // The children read so far of the list being read at each depth, kept from list to list.
  std::vector<std::vector<std::unique_ptr<CQuvProperty>>> children;
};

// The steps below answer false on failure, with the error in the reader.

CString Line(CQuvXmlParser& parser) { return QuvStringFromUINT(parser.GetCurrentLine()); }

bool Fail(TextReader& reader, const CString& text) {
  reader.error = CQuvError(QUV_FAILURE, text.c_str());
  return false;
}

bool NextTag(TextReader& reader) {
  CQuvError error = reader.parser.ReadNextTag(reader.tag);
  if (!error.IsError()) return true;
  reader.error = QuvChainError(error, LoadStoreString(kUnexpectedErrorSearchingForNextTag) + " " + Line(reader.parser));
  return false;
}

bool MissingValue(TextReader& reader) {
  return Fail(reader, LoadStoreString(kTagAtLine) + " " + Line(reader.parser) + " " +
                          LoadStoreString(kMissingValueAttribute) + " ");
}

// A start tag of a value must be closed by the next tag.
bool ReadEndTag(TextReader& reader) {
  if (!NextTag(reader)) return false;
  if (reader.tag.kind != QUV_TAG_END)
    return Fail(reader, LoadStoreString(kExpectedEndTagAtLine) + " " + Line(reader.parser) + ".");
  return true;
}

// Value texts: numbers as the C conversions read them, independent of the user's locale. Each
// knows the string id of its target for the conversion message.
bool Convert(std::string_view text, unsigned& out, UINT& target) {
  target = 108;
  return QuvUint32FromText(text, out);
}
bool Convert(std::string_view text, int& out, UINT& target) {
  target = 109;
  return QuvInt32FromText(text, out);
}
// The largest double as the writer's fifteen digits give it: rounding puts it above the largest
// double itself.
constexpr const char* kLargestDoubleText = "1.79769313486232e308";

// A number too large for a double reads as infinity. Up to the writer's text of the largest double
// only rounding put it there, and the largest double is meant; beyond that it does not fit.
bool LargestDoubleMeant(std::string_view text, double& out) {
  static_assert(std::numeric_limits<long double>::max_exponent10 > std::numeric_limits<double>::max_exponent10,
                "the limit is checked in a wider type");
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  static const long double limit = strtold_l(kLargestDoubleText, nullptr, c);
  const long double value = strtold_l(CString(text).c_str(), nullptr, c);
  if (!(std::fabs(value) <= limit)) return false;
  out = std::copysign(DBL_MAX, static_cast<double>(value));
  return true;
}

bool Convert(std::string_view text, double& out, UINT& target) {
  target = 110;
  if (!QuvDoubleFromText(text, out)) return false;
  if (!std::isinf(out)) return true;
  // Infinity itself is spelled out ("inf", as the writer gives it); a number came out as infinity.
  std::size_t first = text.find_first_not_of(" \t\r\n\v\f+-");
  bool spelled = first != std::string_view::npos && (text[first] == 'i' || text[first] == 'I');
  return spelled || LargestDoubleMeant(text, out);
}
// A time is written with two digits of year, which give back 1970 to 2069 only: a time of another
// year (its text had four digits) would come back as another time once written, so it is refused.
bool Convert(std::string_view text, CTime& out, UINT& target) {
  target = 111;
  if (!QuvTimeFromText(text, out)) return false;
  std::time_t t = static_cast<std::time_t>(out.GetTime());
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  return tm.tm_year + 1900 >= 1970 && tm.tm_year + 1900 <= 2069;
}

// The type of a tag name as QuvPropertyTypeFromString finds it (case ignored), without a string
// of its own.
bool TypeFromTagName(std::string_view name, DWORD& type) {
  static const auto kNames = [] {
    std::array<std::string_view, QUV_PROPERTY_TYPE_PROPERTY_LIST + 1> names;
    for (DWORD code = 0; code < names.size(); ++code) names[code] = quvstore::TypeName(code);
    return names;
  }();
  for (DWORD code = 0; code < kNames.size(); ++code) {
    if (plat::equalsIgnoreCase(name, kNames[code])) {
      type = code;
      return true;
    }
  }
  return false;
}

// The value of type T that a value text gives.
template <class T>
bool ConvertValue(TextReader& reader, std::string_view text, T& out) {
  if constexpr (std::is_same_v<T, CString>) {
    out.assign(text);
    return true;
  } else {
    UINT target = 0;
    if (Convert(text, out, target)) return true;
    return Fail(reader, LoadStoreString(kFailedToConvert) + " " + CString(text) + " " + LoadStoreString(kAtLine) + " " +
                            Line(reader.parser) + " " + LoadStoreString(target) + ".");
  }
}

}  // namespace

// The writer and the reader reach into the property for speed: children are moved into their
// list rather than copied, and values are stored in place.
struct QuvPropertyInternals::TextCodec {
  // At least the length of the text Write appends, so that the text is built without moving.
  static std::size_t Bound(const CQuvProperty& property, unsigned depth);
  static void Write(const CQuvProperty& property, unsigned depth, CString& out);
  // One property; nested, an end tag in its place ends the enclosing list with QUV_END_OF_DATA and no
  // message.
  static bool Read(CQuvProperty& property, TextReader& reader, bool nested, unsigned depth);
  // Why the reader could not give back the property as written (at nesting level depth, from
  // line on; line moves past it): a list nested deeper than the reader reads, or a time that two
  // digits of year cannot carry. Success when it would.
  static CQuvError Check(const CQuvProperty& property, unsigned depth, std::size_t& line);

  template <class T>
  static bool ReadScalar(CQuvProperty& property, TextReader& reader, const std::string_view* value);
  template <class List>
  static bool ReadList(CQuvProperty& property, TextReader& reader);
};
using QuvPropertyTextCodec = QuvPropertyInternals::TextCodec;

std::size_t QuvPropertyTextCodec::Bound(const CQuvProperty& property, unsigned depth) {
  // Start line: indentation, "<", the type name, the name part and the longest ending.
  std::size_t length = depth + 1 + std::strlen(quvstore::TypeName(property.GetType())) + 5;
  if (!property.m_name.empty()) length += 10 + EscapedLength(property.m_name);
  const std::size_t endLine = depth + 5;
  if (const auto* list = property.List()) {
    for (const auto& slot : list->Children()) length += Bound(*slot.child, depth + 1);
    return length + endLine;
  }
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (quvstore::kIsSimpleList<T>) {
          std::size_t element = depth + 2 + std::strlen(ElementTypeName(property.GetType())) + kValuePartLength;
          for (const auto& item : value) length += element + ValueLength(item);
          length += endLine;
        } else if constexpr (!std::is_same_v<T, std::monostate> &&
                             !std::is_same_v<T, CQuvProperty::SharedList>) {
          length += kValuePartLength + ValueLength(value);
        }
      },
      property.m_value);
  return length;
}

void QuvPropertyTextCodec::Write(const CQuvProperty& property, unsigned depth, CString& out) {
  out.append(depth, ' ');
  out += '<';
  out += quvstore::TypeName(property.GetType());
  if (!property.m_name.empty()) {
    out.append(" Name = \"", 9);
    AppendEscaped(out, property.m_name);
    out += '"';
  }
  if (const auto* list = property.List()) {
    out.append(">\r\n", 3);
    for (const auto& slot : list->Children()) Write(*slot.child, depth + 1, out);
    out.append(depth, ' ');
    out.append("</>\r\n", 5);
    return;
  }
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate> ||
                      std::is_same_v<T, CQuvProperty::SharedList>) {
          out.append("/>\r\n", 4);
        } else if constexpr (quvstore::kIsSimpleList<T>) {
          out.append(">\r\n", 3);
          const char* element = ElementTypeName(property.GetType());
          for (const auto& item : value) {
            out.append(depth + 1, ' ');
            out += '<';
            out += element;
            AppendValuePart(out, item);
          }
          out.append(depth, ' ');
          out.append("</>\r\n", 5);
        } else {
          AppendValuePart(out, value);
        }
      },
      property.m_value);
}

template <class T>
bool QuvPropertyTextCodec::ReadScalar(CQuvProperty& property, TextReader& reader, const std::string_view* value) {
  if (!value) return MissingValue(reader);
  T converted{};
  if (!ConvertValue(reader, *value, converted)) return false;
  property.m_value.emplace<T>(std::move(converted));
  if (reader.tag.kind == QUV_TAG_START) return ReadEndTag(reader);
  return true;
}

template <class List>
bool QuvPropertyTextCodec::ReadList(CQuvProperty& property, TextReader& reader) {
  List& list = property.m_value.emplace<List>();
  const CQuvXmlTag& tag = reader.tag;
  if (tag.kind == QUV_TAG_EMPTY_ELEMENT) return true;
  for (;;) {
    if (!NextTag(reader)) return false;
    if (tag.kind == QUV_TAG_END) return true;
    // Any tag is an element, whatever its name; only "Value" spelled exactly counts here.
    const std::string_view* value = nullptr;
    for (std::size_t i = 0; i < tag.attributeNames.size() && i < tag.attributeValues.size(); ++i) {
      if (tag.attributeNames[i] == "Value") {
        value = &tag.attributeValues[i];
        break;
      }
    }
    if (!value) return MissingValue(reader);
    typename List::value_type converted{};
    if (!ConvertValue(reader, *value, converted)) return false;
    list.push_back(std::move(converted));
    if (tag.kind == QUV_TAG_START && !ReadEndTag(reader)) return false;
  }
}

bool QuvPropertyTextCodec::Read(CQuvProperty& property, TextReader& reader, bool nested, unsigned depth) {
  property.Clear();
  if (!NextTag(reader)) return false;
  const CQuvXmlTag& tag = reader.tag;
  if (tag.kind != QUV_TAG_START && tag.kind != QUV_TAG_EMPTY_ELEMENT) {
    if (!nested) return Fail(reader, LoadStoreString(kUnexpectedEndOfTagAtLine) + " " + Line(reader.parser) + ".");
    reader.error = CQuvError(QUV_END_OF_DATA);  // the enclosing list ends here
    return false;
  }
  DWORD type;
  if (!TypeFromTagName(tag.name, type))
    return Fail(reader, LoadStoreString(kUnknownPropertyType) + " " + CString(tag.name) + " " +
                            LoadStoreString(kAtLine) + " " + Line(reader.parser) + ".");

  const std::string_view* name = nullptr;
  const std::string_view* value = nullptr;
  for (std::size_t i = 0; i < tag.attributeNames.size() && i < tag.attributeValues.size() && !(name && value); ++i) {
    if (!name && plat::equalsIgnoreCase(tag.attributeNames[i], "Name"))
      name = &tag.attributeValues[i];
    else if (!value && plat::equalsIgnoreCase(tag.attributeNames[i], "Value"))
      value = &tag.attributeValues[i];
  }
  if (name) property.m_name.assign(*name);

  switch (type) {
    case QUV_PROPERTY_TYPE_NULL:
      return true;  // no end tag is read, even after a start tag
    case QUV_PROPERTY_TYPE_STRING:
      return ReadScalar<CString>(property, reader, value);
    case QUV_PROPERTY_TYPE_UINT32:
      return ReadScalar<unsigned>(property, reader, value);
    case QUV_PROPERTY_TYPE_INT32:
      return ReadScalar<int>(property, reader, value);
    case QUV_PROPERTY_TYPE_DOUBLE:
      return ReadScalar<double>(property, reader, value);
    case QUV_PROPERTY_TYPE_TIME:
      return ReadScalar<CTime>(property, reader, value);
    case QUV_PROPERTY_TYPE_STRING_LIST:
      return ReadList<CQuvStringList>(property, reader);
    case QUV_PROPERTY_TYPE_UINT32_LIST:
      return ReadList<CQuvUint32List>(property, reader);
    case QUV_PROPERTY_TYPE_INT32_LIST:
      return ReadList<CQuvInt32List>(property, reader);
    case QUV_PROPERTY_TYPE_DOUBLE_LIST:
      return ReadList<CQuvDoubleList>(property, reader);
    case QUV_PROPERTY_TYPE_TIME_LIST:
      return ReadList<CQuvTimeList>(property, reader);
    default:
      break;
  }

  CQuvSortedPropertyListMap& list = property.MakeList();
  if (tag.kind == QUV_TAG_EMPTY_ELEMENT) return true;
  if (depth >= QUV_PROPERTY_TEXT_MAX_DEPTH)
    return Fail(reader, QuvFormat(LoadStoreString(kPropertyListsAreNestedDeeperThan).c_str(),
                                  QUV_PROPERTY_TEXT_MAX_DEPTH, reader.parser.GetCurrentLine()) +
                            ".");
  // The children are added once the list is complete (or has failed), all in one go.
  if (reader.children.size() <= depth) reader.children.resize(depth + 1);
  reader.children[depth].clear();
  for (;;) {
    auto child = std::make_unique<CQuvProperty>();
    if (!Read(*child, reader, true, depth + 1)) {
      list.TakeAll(reader.children[depth].data(), reader.children[depth].size());
      reader.children[depth].clear();
      if (reader.error.GetErrorCode() != QUV_END_OF_DATA || reader.error.HasErrorMsg()) return false;
      reader.error = CQuvError();
      return true;
    }
    reader.children[depth].push_back(std::move(child));
  }
}

namespace {

// A time the text carries: its local year within the hundred years that two digits give back.
CQuvError CheckTime(const CTime& value, std::size_t line) {
  std::time_t t = static_cast<std::time_t>(value.GetTime());
  std::tm tm{};
  const int year = localtime_r(&t, &tm) ? tm.tm_year + 1900 : -1;
  if (year >= 1970 && year <= 2069) return CQuvError();
  return CQuvError(
      QUV_FAILURE,
      (QuvFormat(LoadStoreString(kTimeAtLineCannotBeWritten).c_str(), static_cast<unsigned>(line), year) + ".")
          .c_str());
}

}  // namespace

CQuvError QuvPropertyTextCodec::Check(const CQuvProperty& property, unsigned depth, std::size_t& line) {
  const std::size_t start = line++;
  if (const auto* list = property.List()) {
    // The writer gives every list a start tag, which the reader refuses this deep.
    if (depth >= QUV_PROPERTY_TEXT_MAX_DEPTH)
      return CQuvError(QUV_FAILURE, (QuvFormat(LoadStoreString(kPropertyListsAreNestedDeeperThan).c_str(),
                                               QUV_PROPERTY_TEXT_MAX_DEPTH, static_cast<unsigned>(start)) +
                                     ".")
                                        .c_str());
    for (const auto& slot : list->Children())
      if (CQuvError e = Check(*slot.child, depth + 1, line); e.IsError()) return e;
    ++line;
    return CQuvError();
  }
  CQuvError error;
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, CTime>) {
          error = CheckTime(value, start);
        } else if constexpr (std::is_same_v<T, CQuvTimeList>) {
          for (const CTime& item : value) {
            if (!error.IsError()) error = CheckTime(item, line);
            ++line;
          }
          ++line;
        } else if constexpr (quvstore::kIsSimpleList<T>) {
          line += value.size() + 1;
        }
      },
      property.m_value);
  return error;
}

// ----------------------------------------------------------------- members

CString CQuvProperty::ToXml(unsigned int depth) const {
  CString out;
  const std::size_t bound = QuvPropertyTextCodec::Bound(*this, depth);
  out.reserve(bound);
  QuvPropertyTextCodec::Write(*this, depth, out);
  assert(out.size() <= bound);
  return out;
}

CQuvError CQuvProperty::FromXml(CQuvXmlParser& parser, bool nested) {
  TextReader reader(parser);
  if (QuvPropertyTextCodec::Read(*this, reader, nested, 0)) return CQuvError();
  CQuvError& error = reader.error;
  if (error.IsError() && error.GetErrorCode() == QUV_SUCCESS) error = QUV_FAILURE;
  return error;
}

CQuvError CQuvProperty::FromXml(const char* buffer, unsigned long length, unsigned long firstLine) {
  Clear();
  CQuvXmlParser parser;
  CQuvError error;
  if (length > std::numeric_limits<DWORD>::max())
    error = CQuvError(QUV_FAILURE, (LoadStoreString(kTextTooLongToBeRead) + ".").c_str());
  else
    error = parser.Create(buffer, static_cast<DWORD>(length), static_cast<DWORD>(firstLine));
  if (error.IsError()) return QuvChainError(error, LoadStoreString(kFailedToCreateXMLParser));
  return FromXml(parser, false);
}

CQuvError CQuvProperty::FromXmlFile(const CString& path, unsigned long shareMode) {
  Clear();
  CQuvXmlParser parser;
  if (CQuvError error = parser.Create(path, static_cast<DWORD>(shareMode)); error.IsError()) return error;
  return FromXml(parser, false);
}

namespace {

CQuvError FileFailure(plat::fs::Error system, UINT what, const CString& path) {
  return QuvChainError(QuvErrorFromWin32Error(system, QUV_SYSTEM_ERROR), LoadStoreString(what) + " \"" + path + "\"");
}

}  // namespace

CQuvError CQuvProperty::ToXmlFile(const CString& path, bool overwrite) const {
  // A tree that would not read back as written is refused before any file is touched.
  std::size_t line = 1;
  if (CQuvError e = QuvPropertyTextCodec::Check(*this, 0, line); e.IsError()) return e;
  CString text = ToXml(0);
  if (overwrite) {
    // The text replaces an earlier file only once it is complete.
    plat::fs::AtomicFile file;
    if (plat::fs::Error e = file.create(path)) return FileFailure(e, 113, path);
    if (plat::fs::Error e = file.write(text.data(), text.size())) return FileFailure(e, 114, path);
    if (plat::fs::Error e = file.commit()) return FileFailure(e, 114, path);
    return CQuvError();
  }
  plat::fs::File file;
  if (plat::fs::Error e = file.open(path, plat::fs::Access::Write, plat::fs::Disposition::CreateNew))
    return FileFailure(e, 113, path);
  plat::fs::Error e = file.write(text.data(), text.size());
  if (plat::fs::Error closed = file.close(); !e) e = closed;
  if (e) return FileFailure(e, 114, path);
  return CQuvError();
}

// The property text: writing a tree as tags, one property per line, and reading it back through
// the tag reader.
#include <array>
#include <cassert>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>

#include "QuvStoreInternal.h"
#include "plat/fs/atomic.h"
#include "plat/fs/file.h"
#include "quvstore/QuvProperty.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvXml.h"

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

struct Tag {
  DWORD kind = QUV_TAG_EMPTY;
  CString name;
  CQuvStringList names;
  CQuvStringList values;
};

CString Line(CQuvXmlParser& parser) { return QuvStringFromUINT(parser.GetCurrentLine()); }

CQuvError Failure(const CString& text) { return CQuvError(QUV_FAILURE, text.c_str()); }

CQuvError ReadTag(CQuvXmlParser& parser, Tag& tag) {
  CQuvError error = parser.GetNextTag(tag.kind, tag.name, tag.names, tag.values);
  if (error.IsError()) return QuvChainError(error, LoadStoreString(101) + " " + Line(parser));
  return CQuvError();
}

CQuvError MissingValue(CQuvXmlParser& parser) {
  return Failure(LoadStoreString(105) + " " + Line(parser) + " " + LoadStoreString(106) + " ");
}

// A start tag of a value must be closed by the next tag.
CQuvError ReadEndTag(CQuvXmlParser& parser, Tag& tag) {
  if (CQuvError error = ReadTag(parser, tag); error.IsError()) return error;
  if (tag.kind != QUV_TAG_END) return Failure(LoadStoreString(112) + " " + Line(parser) + ".");
  return CQuvError();
}

CQuvError ConversionFailure(CQuvXmlParser& parser, const CString& text, UINT target) {
  return Failure(LoadStoreString(107) + " " + text + " " + LoadStoreString(104) + " " + Line(parser) + " " +
                 LoadStoreString(target) + ".");
}

// Value texts: numbers as the C conversions read them, independent of the user's locale.
CQuvError Convert(CQuvXmlParser& parser, CString& text, CString& out) {
  out = std::move(text);
  return CQuvError();
}
CQuvError Convert(CQuvXmlParser& parser, const CString& text, unsigned& out) {
  return QuvUint32FromString(text, out) ? CQuvError() : ConversionFailure(parser, text, 108);
}
CQuvError Convert(CQuvXmlParser& parser, const CString& text, int& out) {
  return QuvInt32FromString(text, out) ? CQuvError() : ConversionFailure(parser, text, 109);
}
CQuvError Convert(CQuvXmlParser& parser, const CString& text, double& out) {
  return QuvDoubleFromString(text, out) ? CQuvError() : ConversionFailure(parser, text, 110);
}
CQuvError Convert(CQuvXmlParser& parser, const CString& text, CTime& out) {
  return QuvTimeFromString(text, out) ? CQuvError() : ConversionFailure(parser, text, 111);
}

}  // namespace

// The writer and the reader reach into the property for speed: children are moved into their
// list rather than copied, and values are stored in place.
struct QuvPropertyTextCodec {
  // At least the length of the text Write appends, so that the text is built without moving.
  static std::size_t Bound(const CQuvProperty& property, unsigned depth);
  static void Write(const CQuvProperty& property, unsigned depth, CString& out);
  static CQuvError Read(CQuvProperty& property, CQuvXmlParser& parser, bool nested, unsigned depth, Tag& tag);

  template <class T>
  static CQuvError ReadScalar(CQuvProperty& property, CQuvXmlParser& parser, CString* value, Tag& tag);
  template <class List>
  static CQuvError ReadList(CQuvProperty& property, CQuvXmlParser& parser, Tag& tag);
};

std::size_t QuvPropertyTextCodec::Bound(const CQuvProperty& property, unsigned depth) {
  // Start line: indentation, "<", the type name, the name part and the longest ending.
  std::size_t length = depth + 1 + std::strlen(quvstore::TypeName(property.GetType())) + 5;
  if (!property.m_name.empty()) length += 10 + EscapedLength(property.m_name);
  const std::size_t endLine = depth + 5;
  if (const auto* list = property.List()) {
    for (const auto& slot : list->m_children) length += Bound(*slot.child, depth + 1);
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
                             !std::is_same_v<T, std::unique_ptr<CQuvSortedPropertyListMap>>) {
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
    for (const auto& slot : list->m_children) Write(*slot.child, depth + 1, out);
    out.append(depth, ' ');
    out.append("</>\r\n", 5);
    return;
  }
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate> ||
                      std::is_same_v<T, std::unique_ptr<CQuvSortedPropertyListMap>>) {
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
CQuvError QuvPropertyTextCodec::ReadScalar(CQuvProperty& property, CQuvXmlParser& parser, CString* value, Tag& tag) {
  if (!value) return MissingValue(parser);
  T converted{};
  if (CQuvError error = Convert(parser, *value, converted); error.IsError()) return error;
  property.m_value.emplace<T>(std::move(converted));
  if (tag.kind == QUV_TAG_START) return ReadEndTag(parser, tag);
  return CQuvError();
}

template <class List>
CQuvError QuvPropertyTextCodec::ReadList(CQuvProperty& property, CQuvXmlParser& parser, Tag& tag) {
  List& list = property.m_value.emplace<List>();
  if (tag.kind == QUV_TAG_EMPTY_ELEMENT) return CQuvError();
  for (;;) {
    if (CQuvError error = ReadTag(parser, tag); error.IsError()) return error;
    if (tag.kind == QUV_TAG_END) return CQuvError();
    // Any tag is an element, whatever its name; only "Value" spelled exactly counts here.
    CString* value = nullptr;
    auto v = tag.values.begin();
    for (auto n = tag.names.begin(); n != tag.names.end() && v != tag.values.end(); ++n, ++v) {
      if (*n == "Value") {
        value = &*v;
        break;
      }
    }
    if (!value) return MissingValue(parser);
    typename List::value_type converted{};
    if (CQuvError error = Convert(parser, *value, converted); error.IsError()) return error;
    list.push_back(std::move(converted));
    if (tag.kind == QUV_TAG_START)
      if (CQuvError error = ReadEndTag(parser, tag); error.IsError()) return error;
  }
}

CQuvError QuvPropertyTextCodec::Read(CQuvProperty& property, CQuvXmlParser& parser, bool nested, unsigned depth,
                                     Tag& tag) {
  property.Clear();
  if (CQuvError error = ReadTag(parser, tag); error.IsError()) return error;
  if (tag.kind != QUV_TAG_START && tag.kind != QUV_TAG_EMPTY_ELEMENT) {
    if (nested) return CQuvError(QUV_END_OF_DATA);  // the enclosing list ends here
    return Failure(LoadStoreString(102) + " " + Line(parser) + ".");
  }
  DWORD type;
  if (!QuvPropertyTypeFromString(tag.name, type))
    return Failure(LoadStoreString(103) + " " + tag.name + " " + LoadStoreString(104) + " " + Line(parser) + ".");

  CString* name = nullptr;
  CString* value = nullptr;
  auto v = tag.values.begin();
  for (auto n = tag.names.begin(); n != tag.names.end() && v != tag.values.end() && !(name && value); ++n, ++v) {
    if (!name && quvstore::EqualsIgnoreCase(*n, "Name"))
      name = &*v;
    else if (!value && quvstore::EqualsIgnoreCase(*n, "Value"))
      value = &*v;
  }
  if (name) property.m_name = std::move(*name);

  switch (type) {
    case QUV_PROPERTY_TYPE_NULL:
      return CQuvError();  // no end tag is read, even after a start tag
    case QUV_PROPERTY_TYPE_STRING:
      return ReadScalar<CString>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_UINT32:
      return ReadScalar<unsigned>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_INT32:
      return ReadScalar<int>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_DOUBLE:
      return ReadScalar<double>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_TIME:
      return ReadScalar<CTime>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_STRING_LIST:
      return ReadList<CQuvStringList>(property, parser, tag);
    case QUV_PROPERTY_TYPE_UINT32_LIST:
      return ReadList<CQuvUint32List>(property, parser, tag);
    case QUV_PROPERTY_TYPE_INT32_LIST:
      return ReadList<CQuvInt32List>(property, parser, tag);
    case QUV_PROPERTY_TYPE_DOUBLE_LIST:
      return ReadList<CQuvDoubleList>(property, parser, tag);
    case QUV_PROPERTY_TYPE_TIME_LIST:
      return ReadList<CQuvTimeList>(property, parser, tag);
    default:
      break;
  }

  CQuvSortedPropertyListMap& list = property.MakeList();
  if (tag.kind == QUV_TAG_EMPTY_ELEMENT) return CQuvError();
  if (depth >= QUV_PROPERTY_TEXT_MAX_DEPTH)
    return Failure(QuvFormat(LoadStoreString(115).c_str(), QUV_PROPERTY_TEXT_MAX_DEPTH, parser.GetCurrentLine()) + ".");
  for (;;) {
    auto child = std::make_unique<CQuvProperty>();
    CQuvError error = Read(*child, parser, true, depth + 1, tag);
    if (error.GetErrorCode() == QUV_END_OF_DATA && !error.HasErrorMsg()) return CQuvError();
    if (error.IsError()) return error;
    list.Insert(std::move(child));
  }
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
  Tag tag;
  CQuvError error = QuvPropertyTextCodec::Read(*this, parser, nested, 0, tag);
  if (error.IsError() && error.GetErrorCode() == QUV_SUCCESS) error = QUV_FAILURE;
  return error;
}

CQuvError CQuvProperty::FromXml(const char* buffer, unsigned long length, unsigned long firstLine) {
  Clear();
  CQuvXmlParser parser;
  CQuvError error;
  if (length > std::numeric_limits<DWORD>::max())
    error = CQuvError(QUV_FAILURE, (LoadStoreString(123) + ".").c_str());
  else
    error = parser.Create(buffer, static_cast<DWORD>(length), static_cast<DWORD>(firstLine));
  if (error.IsError()) return QuvChainError(error, LoadStoreString(100));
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

// The property text: writing a tree as tags, one property per line, and reading it back through
// the tag reader.
#include <array>
#include <charconv>
#include <limits>

#include "QuvStoreInternal.h"
#include "plat/fs/atomic.h"
#include "plat/fs/file.h"
#include "quvstore/QuvProperty.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvXml.h"

namespace {

// ----------------------------------------------------------------- writing

// The characters that escaping may change.
constexpr auto kSpecial = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {'&', '<', '>', '"', '\'', ' '}) table[c] = true;
  return table;
}();

// The escaped form of names and string values, appended in runs: the first blank of a run of
// blanks stays a blank, every further one becomes "&nbsp;".
void AppendEscaped(CString& out, const CString& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  bool afterBlank = false;
  for (; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (!kSpecial[c]) {
      afterBlank = false;
      continue;
    }
    const char* entity;
    std::size_t length;
    switch (c) {
      case '&': entity = "&amp;", length = 5; break;
      case '<': entity = "&lt;", length = 4; break;
      case '>': entity = "&gt;", length = 4; break;
      case '"': entity = "&quot;", length = 6; break;
      case '\'': entity = "&apos;", length = 6; break;
      default:  // a blank
        if (!afterBlank) {
          afterBlank = true;
          continue;
        }
        entity = "&nbsp;", length = 6;
        break;
    }
    afterBlank = c == ' ';
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(entity, length);
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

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

void AppendValue(CString& out, const CString& value) { AppendEscaped(out, value); }
void AppendValue(CString& out, unsigned value) { AppendNumber(out, value); }
void AppendValue(CString& out, int value) { AppendNumber(out, value); }
void AppendValue(CString& out, double value) { AppendNumber(out, value); }
void AppendValue(CString& out, const CTime& value) { out += QuvStringFromTime(value); }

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
struct QuvPropertyText {
  static void Write(const CQuvProperty& property, unsigned depth, CString& out);
  static CQuvError Read(CQuvProperty& property, CQuvXmlParser& parser, bool nested, unsigned depth, Tag& tag);

  template <class T>
  static CQuvError ReadScalar(CQuvProperty& property, CQuvXmlParser& parser, CString* value, Tag& tag);
  template <class List>
  static CQuvError ReadList(CQuvProperty& property, CQuvXmlParser& parser, Tag& tag);
};

void QuvPropertyText::Write(const CQuvProperty& property, unsigned depth, CString& out) {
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
CQuvError QuvPropertyText::ReadScalar(CQuvProperty& property, CQuvXmlParser& parser, CString* value, Tag& tag) {
  if (!value) return MissingValue(parser);
  T converted{};
  if (CQuvError error = Convert(parser, *value, converted); error.IsError()) return error;
  property.m_value.emplace<T>(std::move(converted));
  if (tag.kind == QUV_TAG_START) return ReadEndTag(parser, tag);
  return CQuvError();
}

template <class List>
CQuvError QuvPropertyText::ReadList(CQuvProperty& property, CQuvXmlParser& parser, Tag& tag) {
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

CQuvError QuvPropertyText::Read(CQuvProperty& property, CQuvXmlParser& parser, bool nested, unsigned depth, Tag& tag) {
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
    case QUV_PROPERTY_TYPE_NULL: return CQuvError();  // no end tag is read, even after a start tag
    case QUV_PROPERTY_TYPE_STRING: return ReadScalar<CString>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_UINT32: return ReadScalar<unsigned>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_INT32: return ReadScalar<int>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_DOUBLE: return ReadScalar<double>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_TIME: return ReadScalar<CTime>(property, parser, value, tag);
    case QUV_PROPERTY_TYPE_STRING_LIST: return ReadList<CQuvStringList>(property, parser, tag);
    case QUV_PROPERTY_TYPE_UINT32_LIST: return ReadList<CQuvUint32List>(property, parser, tag);
    case QUV_PROPERTY_TYPE_INT32_LIST: return ReadList<CQuvInt32List>(property, parser, tag);
    case QUV_PROPERTY_TYPE_DOUBLE_LIST: return ReadList<CQuvDoubleList>(property, parser, tag);
    case QUV_PROPERTY_TYPE_TIME_LIST: return ReadList<CQuvTimeList>(property, parser, tag);
    default: break;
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
  out.reserve(70000000);
  QuvPropertyText::Write(*this, depth, out);
  return out;
}

CQuvError CQuvProperty::FromXml(CQuvXmlParser& parser, bool nested) {
  Tag tag;
  CQuvError error = QuvPropertyText::Read(*this, parser, nested, 0, tag);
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

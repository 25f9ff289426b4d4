// Variants, their conversions and the engine's error texts.
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "dates.h"
#include "internal.h"

namespace plat {

using namespace vbs;

// The returned views point at string literals, so they stay valid for the life of the program and
// callers need not copy them. A number without an entry gets the generic text at the end, which
// also happens when a script raises a number of its own through Err without giving a description.
std::string_view scriptErrorDescription(std::int32_t number) {
  switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "This array is fixed or temporarily locked";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 28: return "Out of stack space";
    case 35: return "Sub or Function not defined";
    case 51: return "Internal error";
    case 91: return "Object variable not set";
    case 92: return "For loop not initialized";
    case 94: return "Invalid use of Null";
    case 424: return "Object required";
    case 429: return "ActiveX component can't create object";
    case 438: return "Object doesn't support this property or method";
    case 450: return "Wrong number of arguments or invalid property assignment";
    case 451: return "Object not a collection";
    case 500: return "Variable is undefined";
    case 501: return "Illegal assignment";
    case 1002: return "Syntax error";
    case 1005: return "Expected '('";
    case 1006: return "Expected ')'";
    case 1010: return "Expected identifier";
    case 1011: return "Expected '='";
    case 1012: return "Expected 'If'";
    case 1013: return "Expected 'To'";
    case 1014: return "Expected 'End'";
    case 1015: return "Expected 'Function'";
    case 1016: return "Expected 'Sub'";
    case 1017: return "Expected 'Then'";
    case 1018: return "Expected 'Wend'";
    case 1019: return "Expected 'Loop'";
    case 1020: return "Expected 'Next'";
    case 1021: return "Expected 'Case'";
    case 1022: return "Expected 'Select'";
    case 1023: return "Expected expression";
    case 1024: return "Expected statement";
    case 1025: return "Expected end of statement";
    case 1026: return "Expected integer constant";
    case 1027: return "Expected 'While', 'Until' or end of statement";
    case 1028: return "Expected 'While' or 'Until'";
    case 1030: return "Identifier too long";
    case 1031: return "Invalid number";
    case 1032: return "Invalid character";
    case 1033: return "Unterminated string constant";
    case 1038: return "'loop' without 'do'";
    case 1039: return "Invalid 'exit' statement";
    case 1040: return "Invalid 'for' loop control variable";
    case 1041: return "Name redefined";
    case 1042: return "Must be first statement on the line";
    case 1044: return "Cannot use parentheses when calling a Sub";
    case 1045: return "Expected literal constant";
    case 1046: return "Expected 'In'";
    case 1055: return "Unexpected 'Next'";
    case ScriptException::kUnspecified: return "Unspecified error";
    default: return "Unknown runtime error";
  }
}

// The view is copied into a string because the exception keeps its own text. The source stays at
// its default here, and ErrObject::set fills in a standard one if it is empty.
ScriptException::ScriptException(std::int32_t number)
    : ScriptException(number, std::string(scriptErrorDescription(number))) {}

// The base class is initialised before any member, so runtime_error has copied the description by
// the time it is moved into description_. Swapping those roles would leave one of the two texts
// empty.
ScriptException::ScriptException(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(description), number_(number), description_(std::move(description)), source_(std::move(source)) {}

// --- variant life cycle -----------------------------------------------------------------------

ScriptVariant& ScriptVariant::assignSlow(const ScriptVariant& other) {
  // Without this test a self-assignment would go through a full copy and rebuild for nothing.
  if (this == &other) return *this;
  ScriptVariant copy(other);  // other may live inside what this holds
  // The old value goes only after the copy has succeeded. If the copy runs out of memory, the
  // exception leaves this variant as it was.
  destroy();
  moveFrom(copy);
  return *this;
}

ScriptVariant& ScriptVariant::moveAssignSlow(ScriptVariant& other) noexcept {
  if (this == &other) return *this;
  // A plain value owns nothing that needs destroying, so the payload can be overwritten directly.
  if (isPlain()) {
    moveFrom(other);
    return *this;
  }
  // The source may be an element of the array this variant holds, and destroy() could free that
  // array. Taking the value out first keeps it alive through the next step.
  ScriptVariant moved(std::move(other));
  destroy();
  moveFrom(moved);
  return *this;
}

// Ends the life of whichever union member type_ names and leaves the variant Empty, so a second
// call does nothing. It must run before another owning member is built in the same storage.
void ScriptVariant::destroy() noexcept {
  if (type_ == kElementReference) {
    // The lock count has to drop while the hold still keeps the array alive. After the destructor
    // the array may be gone.
    --r_.hold->locks_;
    r_.~Reference();
    type_ = ScriptType::Empty;
    return;
  }
  switch (type_) {
    case ScriptType::String: s_.~basic_string(); break;
    case ScriptType::Object: o_.~shared_ptr(); break;
    case ScriptType::Array: a_.~shared_ptr(); break;
    default: break;
  }
  type_ = ScriptType::Empty;
}

// Builds a copy in storage that must not own anything at this point: no old member is destroyed
// here. type_ is written last, so an allocation failure does not leave a type that claims a member
// which was not built.
void ScriptVariant::copyFrom(const ScriptVariant& other) {
  if (other.type_ == kElementReference) {
    new (&r_) Reference{other.r_.target, other.r_.hold};
    // Each copy of an element reference counts as one lock, matching the decrement in destroy().
    // mutableArray subtracts these locks from the owner count, so the two must stay in step.
    ++r_.hold->locks_;
    type_ = kElementReference;
    return;
  }
  switch (other.type_) {
    case ScriptType::String: new (&s_) std::string(other.s_); break;
    case ScriptType::Object: new (&o_) std::shared_ptr<ScriptObject>(other.o_); break;
    case ScriptType::Array:
      if (other.a_->locks_ > 0) {
        // An element is out as a by-reference argument: a copy must not see later writes to it.
        auto clone = std::make_shared<ScriptArray>();
        clone->upper_ = other.a_->upper_;
        clone->elements_ = other.a_->elements_;
        new (&a_) std::shared_ptr<ScriptArray>(std::move(clone));
      } else {
        // Without outstanding element references the copy just shares the array, and the real
        // copying is put off until mutableArray is asked for write access.
        new (&a_) std::shared_ptr<ScriptArray>(other.a_);
      }
      break;
    // The remaining types hold plain bits, so copying the width of d_ carries over whichever small
    // member is in use, the pointer of a variable reference included.
    default: std::memcpy(static_cast<void*>(&d_), &other.d_, sizeof d_); break;
  }
  type_ = other.type_;
}

// Takes over the payload and leaves the source Empty. As with copyFrom, the target must not own
// anything. The moved-from member is still destroyed explicitly, because setting type_ to Empty
// means that no later destroy() will do it.
void ScriptVariant::moveFrom(ScriptVariant& other) noexcept {
  if (other.type_ == kElementReference) {
    // The hold moves along with its lock, so the lock count stays unchanged: there is one
    // reference before and one after.
    new (&r_) Reference{other.r_.target, std::move(other.r_.hold)};
    other.r_.~Reference();
    type_ = kElementReference;
    other.type_ = ScriptType::Empty;
    return;
  }
  switch (other.type_) {
    case ScriptType::String:
      new (&s_) std::string(std::move(other.s_));
      other.s_.~basic_string();
      break;
    case ScriptType::Object:
      new (&o_) std::shared_ptr<ScriptObject>(std::move(other.o_));
      other.o_.~shared_ptr();
      break;
    case ScriptType::Array:
      new (&a_) std::shared_ptr<ScriptArray>(std::move(other.a_));
      other.a_.~shared_ptr();
      break;
    default: std::memcpy(static_cast<void*>(&d_), &other.d_, sizeof d_); break;
  }
  type_ = other.type_;
  other.type_ = ScriptType::Empty;
}

ScriptVariant ScriptVariant::null() {
  ScriptVariant v;
  v.type_ = ScriptType::Null;
  return v;
}
ScriptVariant ScriptVariant::fromBool(bool value) {
  ScriptVariant v;
  ScriptVariantAccess::setBool(v, value);
  return v;
}
ScriptVariant ScriptVariant::fromInteger(std::int16_t value) {
  ScriptVariant v;
  ScriptVariantAccess::setWhole(v, ScriptType::Integer, value);
  return v;
}
ScriptVariant ScriptVariant::fromLong(std::int32_t value) {
  ScriptVariant v;
  ScriptVariantAccess::setWhole(v, ScriptType::Long, value);
  return v;
}
ScriptVariant ScriptVariant::fromDouble(double value) {
  ScriptVariant v;
  ScriptVariantAccess::setDouble(v, ScriptType::Double, value);
  return v;
}
ScriptVariant ScriptVariant::fromDate(double value) {
  ScriptVariant v;
  ScriptVariantAccess::setDouble(v, ScriptType::Date, value);
  return v;
}
ScriptVariant ScriptVariant::fromString(std::string value) {
  ScriptVariant v;
  new (&v.s_) std::string(std::move(value));
  v.type_ = ScriptType::String;
  return v;
}
ScriptVariant ScriptVariant::fromObject(std::shared_ptr<ScriptObject> object) {
  ScriptVariant v;
  // A null pointer is accepted and makes an Object variant that refers to nothing. Code that calls
  // through it must test objectValue() first, as valueOf and callObject do.
  new (&v.o_) std::shared_ptr<ScriptObject>(std::move(object));
  v.type_ = ScriptType::Object;
  return v;
}
ScriptVariant ScriptVariant::fromArray(std::shared_ptr<ScriptArray> array) {
  // An Array variant must hold a real array, since copyFrom and mutableArray dereference a_
  // without a test. A null pointer therefore becomes an empty array.
  if (!array) array = std::make_shared<ScriptArray>();
  ScriptVariant v;
  new (&v.a_) std::shared_ptr<ScriptArray>(std::move(array));
  v.type_ = ScriptType::Array;
  return v;
}

// Makes a one-dimensional array: three values give the upper bound 2, no values give -1. The
// braces make a list with one bound rather than a size. The size is read before the values are
// moved, which relies on upper_ being initialised ahead of elements_.
ScriptArray::ScriptArray(std::vector<ScriptVariant> values)
    : upper_{static_cast<std::int32_t>(values.size()) - 1}, elements_(std::move(values)) {}

// --- engine access ------------------------------------------------------------------------------

ScriptVariant ScriptVariantAccess::makeReference(ScriptVariant& target) {
  // Passing a reference on hands out the same reference, so they do not form chains and following
  // one takes a single step.
  if (isReference(target)) return target;
  ScriptVariant v;
  // This is a bare pointer that owns nothing, so the target must outlive the reference and stay at
  // its address.
  v.p_ = &target;
  v.type_ = ScriptVariant::kReference;
  return v;
}

ScriptVariant ScriptVariantAccess::makeElementReference(ScriptVariant& arrayVariable, std::size_t index) {
  // Gaining write access first may replace the array by a clone, so the element's address and the
  // hold are taken only afterwards. The index remains right because a clone has the same layout.
  ScriptArray& a = mutableArray(arrayVariable);
  ScriptVariant v;
  new (&v.r_) ScriptVariant::Reference{&a.elements_[index], arrayVariable.a_};
  ++a.locks_;
  v.type_ = ScriptVariant::kElementReference;
  return v;
}

// Gives write access under copy on write. Every element reference also owns the array through its
// hold, so those owners are subtracted. With one variable and two references out, use_count is 3,
// locks_ is 2, and 1 is left: no clone. A second variable makes it 2, and this variable gets its
// own array before the write.
ScriptArray& ScriptVariantAccess::mutableArray(ScriptVariant& v) {
  ScriptArray& a = *v.a_;
  if (v.a_.use_count() - a.locks_ > 1) {
    auto clone = std::make_shared<ScriptArray>();
    clone->upper_ = a.upper_;
    clone->elements_ = a.elements_;
    clone->fixed_ = a.fixed_;
    v.a_ = std::move(clone);
  }
  return *v.a_;
}

ScriptVariant ScriptVariantAccess::newArray(std::vector<std::int32_t> upper, bool fixed) {
  // No bounds at all means an array without dimensions and therefore without elements, not the
  // single element an empty product would give.
  std::size_t total = upper.empty() ? 0 : 1;
  for (std::int32_t u : upper) {
    // A bound of -1 is allowed and makes a dimension with no elements. Bounds 2 and 3 give 3 * 4 =
    // 12 elements.
    if (u < -1) raise(ScriptException::kSubscriptOutOfRange);
    total *= static_cast<std::size_t>(u + 1);
    // Testing after each factor keeps several large dimensions from wrapping the product around to
    // a small number.
    if (total > kMaxArrayElements) raise(ScriptException::kOutOfMemory);
  }
  auto a = std::make_shared<ScriptArray>();
  a->upper_ = std::move(upper);
  a->elements_.resize(total);
  a->fixed_ = fixed;
  return ScriptVariant::fromArray(std::move(a));
}

// --- helpers ------------------------------------------------------------------------------------

namespace vbs {

// Does not return, which is why the conversions below can end a switch branch with it and no
// return value.
void raise(std::int32_t number) { throw ScriptException(number); }

void raise(std::int32_t number, std::string_view name) {
  std::string d(scriptErrorDescription(number));
  d += ": '";
  d += name;
  d += "'";
  throw ScriptException(number, std::move(d));
}

void checkStringLength(std::size_t n) {
  if (n > kMaxStringLength) raise(ScriptException::kOutOfMemory);
}

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Reads a whole text as a number. It returns false when the text is not a number, leaving out
// untouched, but throws Overflow when the form is right and the value does not fit a double.
// Blanks at both ends are ignored, while anything left over in between makes it fail.
bool parseNumber(std::string_view text, double& out) {
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);
  if (s.empty()) return false;
  if (s[0] == '&') {
    // Octal is the default after the ampersand, so "&10" is 8, the same as "&O10".
    int base = 8;
    std::size_t i = 1;
    if (i < s.size() && (s[i] == 'h' || s[i] == 'H')) {
      base = 16;
      ++i;
    } else if (i < s.size() && (s[i] == 'o' || s[i] == 'O')) {
      ++i;
    }
    std::string_view digits = s.substr(i);
    // Eight hexadecimal or eleven octal digits are enough for 32 bits. Eleven octal digits can
    // hold 33, hence the extra test on the value below.
    if (digits.empty() || digits.size() > (base == 16 ? 8u : 11u)) return false;
    std::uint64_t v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || v > 0xFFFFFFFFu) return false;
    // Short literals are read as signed 16-bit values. For hexadecimal the number of digits
    // decides, so "&HFFFF" is -1 but "&H0FFFF" is 65535. For octal the value decides, so
    // "&O177777" is -1.
    bool small = base == 16 ? digits.size() <= 4 : v <= 0xFFFF;
    out = small ? static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)))
                : static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return true;
  }
  std::string clean;
  clean.reserve(s.size());
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') clean += s[i++];
  bool digits = false;
  // Commas count as group separators once a digit has been seen and are dropped wherever they
  // stand: "1,234.5" reads as 1234.5, and "1,2,3" as 123. After the decimal point they are no
  // longer accepted.
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == ',' && digits))) {
    if (s[i] != ',') {
      clean += s[i];
      digits = true;
    }
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    clean += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      clean += s[i++];
      digits = true;
    }
  }
  // At least one digit is needed before or after the point, so ".5" and "5." pass while "." and
  // "-" fail.
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    // Both exponent letters are written as 'e', the only form from_chars knows besides 'E': "1d3"
    // becomes 1000.
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    bool expDigits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      clean += s[i++];
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  if (i != s.size()) return false;
  const char* first = clean.data();
  // from_chars does not accept a leading plus sign, though it does take one in the exponent.
  if (*first == '+') ++first;
  double v = 0;
  auto r = std::from_chars(first, clean.data() + clean.size(), v);
  if (r.ec == std::errc::result_out_of_range) raise(ScriptException::kOverflow);
  if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) return false;
  out = v;
  return true;
}

std::string formatDouble(double d) {
  // Negative zero compares equal to zero, so it is written without a sign.
  if (d == 0) return "0";
  char buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. The general
  // format turns to an exponent when the number needs more places than that, so 1e15 becomes
  // "1E+15". It is independent of the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  std::string out(buf, r.ptr);
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

// Rounds halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Working from the floor
// covers negative numbers as well: -2.5 has the floor -3, which is odd, and goes up to -2.
double roundEven(double d) {
  double f = std::floor(d);
  double diff = d - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0)) f += 1;
  return f;
}

std::int32_t doubleToLong(double d) {
  double r = roundEven(d);
  // The range is tested after rounding, so 2147483647.4 still fits and 2147483647.5 does not.
  // Written as a negated condition, the test also rejects NaN, which fails every comparison.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(ScriptException::kOverflow);
  return static_cast<std::int32_t>(r);
}

// Reads default members until something other than an object comes back. A value that is no object
// is returned as a copy, and the result can still be Null, Empty or an array, which callers have
// to handle.
ScriptVariant valueOf(const ScriptVariant& in) {
  ScriptVariant v = in;
  for (int depth = 0; v.type() == ScriptType::Object; ++depth) {
    if (!v.objectValue()) raise(ScriptException::kObjectNotSet);
    // An object whose default member is itself an object could go on for ever, so after eight
    // reads the chain counts as a type mismatch.
    if (depth == 8) raise(ScriptException::kTypeMismatch);
    std::shared_ptr<ScriptObject> o = v.objectValue();
    v = o->invoke(ScriptObject::kDefaultMember, InvokeKind::PropertyGet, {});
  }
  return v;
}

}  // namespace vbs

// --- conversions --------------------------------------------------------------------------------

bool ScriptVariant::toBool() const {
  switch (type_) {
    case ScriptType::Empty: return false;
    case ScriptType::Boolean: return b_;
    case ScriptType::Integer:
    case ScriptType::Long: return l_ != 0;
    case ScriptType::Double:
    case ScriptType::Date: return d_ != 0;
    case ScriptType::String: {
      std::string_view s = s_;
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      if (equalsIgnoreCase(s, "True")) return true;
      if (equalsIgnoreCase(s, "False")) return false;
      double d;
      // parseNumber gets the untrimmed text since it strips blanks itself, tabs and line breaks
      // included. "0" is false and "-1" is true.
      if (parseNumber(s_, d)) return d != 0;
      raise(ScriptException::kTypeMismatch);
    }
    case ScriptType::Object: return valueOf(*this).toBool();
    case ScriptType::Null: raise(ScriptException::kInvalidUseOfNull);
    default: raise(ScriptException::kTypeMismatch);
  }
}

double ScriptVariant::toDouble() const {
  switch (type_) {
    case ScriptType::Empty: return 0;
    // True is -1 as a number here, in toLong and in the machine's toNumeric. The three must agree.
    case ScriptType::Boolean: return b_ ? -1 : 0;
    case ScriptType::Integer:
    case ScriptType::Long: return l_;
    case ScriptType::Double:
    case ScriptType::Date: return d_;
    case ScriptType::String: {
      double d;
      if (parseNumber(s_, d)) return d;
      raise(ScriptException::kTypeMismatch);
    }
    case ScriptType::Object: return valueOf(*this).toDouble();
    case ScriptType::Null: raise(ScriptException::kInvalidUseOfNull);
    default: raise(ScriptException::kTypeMismatch);
  }
}

std::int32_t ScriptVariant::toLong() const {
  switch (type_) {
    case ScriptType::Empty: return 0;
    case ScriptType::Boolean: return b_ ? -1 : 0;
    case ScriptType::Integer:
    case ScriptType::Long: return l_;
    default: return doubleToLong(toDouble());
  }
}

std::int16_t ScriptVariant::toInteger() const {
  std::int32_t l = toLong();
  if (l < -32768 || l > 32767) raise(ScriptException::kOverflow);
  return static_cast<std::int16_t>(l);
}

double ScriptVariant::toDate() const {
  switch (type_) {
    case ScriptType::String: {
      // Text is read as a date rather than as a number, with the current year passed along to the
      // parser.
      auto d = parseDate(s_, currentYear());
      if (!d) raise(ScriptException::kTypeMismatch);
      return *d;
    }
    case ScriptType::Object: return valueOf(*this).toDate();
    default: {
      // Empty and numbers are taken as the date's serial value, so Empty gives 0. Only values that
      // validDate accepts come back.
      double d = toDouble();
      if (!validDate(d)) raise(ScriptException::kOverflow);
      return d;
    }
  }
}

// Empty turns into an empty text while Null is an error, so callers that want to let Null through
// must test for it first.
std::string ScriptVariant::toString() const {
  switch (type_) {
    case ScriptType::Empty: return {};
    case ScriptType::Boolean: return b_ ? "True" : "False";
    case ScriptType::Integer:
    case ScriptType::Long: return std::to_string(l_);
    case ScriptType::Double: return formatDouble(d_);
    case ScriptType::Date: return formatDate(d_);
    case ScriptType::String: return s_;
    case ScriptType::Object: return valueOf(*this).toString();
    case ScriptType::Null: raise(ScriptException::kInvalidUseOfNull);
    default: raise(ScriptException::kTypeMismatch);
  }
}

}  // namespace plat

#include <gtest/gtest.h>

#include <map>

#include "plat/vbscript.h"

using namespace plat;

namespace {

std::string show(const ScriptVariant& v) {
  switch (v.type()) {
    case ScriptType::Empty: return "Empty";
    case ScriptType::Null: return "Null";
    case ScriptType::Object: return v.isNothing() ? "Nothing" : "Object:" + v.objectValue()->typeName();
    case ScriptType::Array: {
      std::string s = "Array(";
      for (std::size_t i = 0; i < v.arrayValue().elements().size(); ++i) s += (i ? "," : "") + show(v.arrayValue().elements()[i]);
      return s + ")";
    }
    case ScriptType::Integer: return "Integer:" + v.toString();
    case ScriptType::Long: return "Long:" + v.toString();
    case ScriptType::Double: return "Double:" + v.toString();
    case ScriptType::Date: return "Date:" + v.toString();
    case ScriptType::String: return "String:" + v.toString();
    case ScriptType::Boolean: return "Boolean:" + v.toString();
  }
  return "?";
}

// Out.Put v1, v2, ...: records what the script computed.
class Recorder : public ScriptObject {
 public:
  std::optional<std::int32_t> memberId(std::string_view name) const override {
    if (name.size() == 3 && (name == "Put" || name == "put" || name == "PUT")) return 1;
    return std::nullopt;
  }
  ScriptVariant invoke(std::int32_t id, InvokeKind, std::span<ScriptArg> args) override {
    if (id != 1) throw ScriptException(ScriptException::kNotSupported);
    for (const ScriptArg& a : args) values.push_back(*a.value);
    return {};
  }
  std::vector<ScriptVariant> values;
};

class TestSite : public ScriptSite {
 public:
  std::shared_ptr<ScriptObject> getItemObject(std::string_view name) override {
    std::string u(name);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = items.find(u);
    return it == items.end() ? nullptr : it->second;
  }
  void onScriptError(const ScriptErrorInfo& e) override { errors.push_back(e); }
  void onEnterScript() override { ++enters; }
  void onLeaveScript() override { ++leaves; }

  std::map<std::string, std::shared_ptr<ScriptObject>> items;
  std::vector<ScriptErrorInfo> errors;
  int enters = 0, leaves = 0;
};

struct Outcome {
  std::string out;    // the values put, joined with "|"
  std::string error;  // number|source|description|line|column, empty when none
};

Outcome runScript(const std::string& script, ScriptLimits limits = {}) {
  TestSite site;
  auto rec = std::make_shared<Recorder>();
  site.items["OUT"] = rec;
  auto engine = ScriptEngine::create(ScriptEngine::kVBScriptClassId, site, limits);
  engine->addNamedItem("Out");
  engine->parseScriptText(script);
  Outcome o;
  for (std::size_t i = 0; i < rec->values.size(); ++i) o.out += (i ? "|" : "") + show(rec->values[i]);
  if (!site.errors.empty()) {
    const ScriptErrorInfo& e = site.errors.front();
    o.error = std::to_string(e.number) + "|" + e.source + "|" + e.description + "|" + std::to_string(e.line) + "|" +
              std::to_string(e.column);
  }
  return o;
}

TEST(Smoke, Basic) {
  Outcome o = runScript("x = 1 + 2\nOut.Put x, \"a\" & x\n");
  EXPECT_EQ(o.out, "Integer:3|String:a3");
  EXPECT_EQ(o.error, "");
}

}  // namespace

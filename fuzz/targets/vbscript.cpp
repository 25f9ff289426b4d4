// A script as an agent's Scripts folder may hold it: lexed, parsed and compiled by the engine, and
// what compiles run under a small statement budget. Errors go to the site like any script's.
#include <chrono>

#include "fuzz_support.h"
#include "plat/vbscript.h"

namespace {

class Site : public plat::ScriptSite {
 public:
  std::shared_ptr<plat::ScriptObject> getItemObject(std::string_view) override { return nullptr; }
  void onScriptError(const plat::ScriptErrorInfo& error) override {
    FUZZ_CHECK(error.line >= 0 && error.column >= 0);
    ++errors;
  }
  int errors = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Site site;
  plat::ScriptLimits limits;
  limits.maxStatements = 2000;
  limits.maxRunTime = std::chrono::seconds(2);
  std::unique_ptr<plat::ScriptEngine> engine = plat::ScriptEngine::create(plat::ScriptEngine::kVBScriptName, site, limits);
  const bool ok = engine->parseScriptText(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(ok == (site.errors == 0));
  FUZZ_CHECK(engine->statementCount() <= limits.maxStatements + 1);
  engine->close();
  return 0;
}

#include "pw/Exception.h"

#include <mutex>

#include "pw/Strings.h"

namespace pw {

namespace {

struct HandlerSlot {
  std::mutex mutex;
  ApplicationExceptionHandler handler;
};

HandlerSlot& slot() {
  static HandlerSlot* s = new HandlerSlot;  // used until the very end of the process
  return *s;
}

void DefaultHandler(const std::exception& e) { ThreadSafeWriteln(e.what()); }

}  // namespace

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

ApplicationExceptionHandler SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
  HandlerSlot& s = slot();
  std::lock_guard lock(s.mutex);
  ApplicationExceptionHandler old = std::move(s.handler);
  s.handler = std::move(handler);
  if (!old) old = DefaultHandler;
  return old;
}

void HandleApplicationException(const std::exception& e) noexcept {
  try {
    ApplicationExceptionHandler handler;
    {
      HandlerSlot& s = slot();
      std::lock_guard lock(s.mutex);
      handler = s.handler;
    }
    if (handler) {
      handler(e);
    } else {
      DefaultHandler(e);
    }
  } catch (...) {
    // Nobody is left to tell: the report itself failed (no console, say).
  }
}

void HandleCurrentException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    HandleApplicationException(e);
  } catch (...) {
    HandleApplicationException(Exception("Unknown exception"));
  }
}

}  // namespace pw

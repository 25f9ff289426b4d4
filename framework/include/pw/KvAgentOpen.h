// Opening a client connection to an agent alias.
#pragma once

#include "pw/Exception.h"
#include "pw/KvIni.h"
#include "pw/dWinsock.h"

namespace pw {

class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// Sets the control's transport and address from the alias (an alias without protocol leaves the
// control as it is) and opens it with a line socket. An SpxSocket that is not an integer raises
// EConvertError, one outside 0-65535 ERangeError, both before any socket exists; failures of the
// control's Open pass through.
void Open(const TAgentAlias& Alias, TCustomClientSocket& Socket);

}  // namespace pw

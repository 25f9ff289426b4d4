// The base of the threads that own a program's sockets: an agent's socket thread and the
// communications server's relay thread. Both start the same way, on the thread itself: their
// Initialize makes what the thread needs and listens on every transport through Listen, whose
// listening controls hand every accepted connection and every disconnect to Accept and
// Disconnect; then the message loop runs until the end request. StartAndRun does both and tells
// whether the start succeeded; what follows the loop (the stop) is each thread's own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "pw/KVStart.h"
#include "pw/MsgThrd.h"

namespace pw {

class TListeningThread : public TMsgThread {
 public:
  // How long the thread's message loop spins before it sleeps for lack of work. Such a thread
  // hands lines on (to the workers, to an agent) and gets the answers back within microseconds;
  // spinning, it finds them without a wake-up, which costs the sender some 6 microseconds and the
  // sleeper 4 to 30 to resume on a virtual machine. Most of the waits of a busy agent's or relay's
  // thread end within this.
  static constexpr std::chrono::microseconds kSpinBeforeSleep{60};

 protected:
  // Makes what the thread needs, Listen among it; raises when it cannot.
  virtual void Initialize() = 0;
  // After Initialize has failed: frees what it made.
  virtual void InitializeFailed() = 0;
  // The connection events of the listening controls.
  virtual void Accept(TSockCtrl* Sender, TSocketBase* Client) = 0;
  virtual void Disconnect(TSockCtrl* Sender, TSocketBase* Client) = 0;

  // Listens on every transport of the settings with TServerSocket controls; MakeConnection makes
  // the socket object of each accepted connection. EKvInitError when nothing listens.
  void Listen(const TPelliwenIniFile& Settings,
              std::function<std::unique_ptr<TSocketBase>(TSockCtrl* Owner)> MakeConnection);

  // Initialize, then the message loop until the end request; false when Initialize failed. Its
  // failure is logged (an EKvInitError's message as an error, anything else under Place +
  // ".Initialize") before InitializeFailed runs. A failure that escapes the loop is logged under
  // Place + ".Run", and the loop is entered again while the thread's window exists.
  bool StartAndRun(std::string_view Place);

  std::unique_ptr<TServerSocketList> FListenSockets;
};

}  // namespace pw

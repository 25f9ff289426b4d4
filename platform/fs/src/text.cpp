#include "plat/fs/file.h"

namespace plat::fs {

bool TextReader::fill() {
  if (eof_) return false;
  std::size_t got = 0;
  error_ = file_.read(buffer_, sizeof buffer_, got);
  if (error_ != kOk || got == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = got;
  return true;
}

bool TextReader::readLine(std::string& line, std::size_t max) {
  line.clear();
  bool any = false;
  bool pendingCr = false;  // a CR at the end of the buffer waits for what follows
  for (;;) {
    if (!pendingCr && line.size() >= max && max > 0) return true;
    if (pos_ == len_ && !fill()) break;
    char c = buffer_[pos_++];
    if (c == 0x1A) {  // Ctrl-Z: the end of the text in text mode
      eof_ = true;
      pos_ = len_;
      break;
    }
    any = true;
    if (pendingCr) {
      pendingCr = false;
      if (c == '\n') {
        line += '\n';
        return true;
      }
      line += '\r';
    }
    if (c == '\r') {
      pendingCr = true;
      continue;
    }
    line += c;
    if (c == '\n') return true;
  }
  if (pendingCr) line += '\r';
  return any;
}

}  // namespace plat::fs

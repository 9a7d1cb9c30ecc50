// The file-system side of the DOS name rules for veldix-show. The compiler's
// platform also takes over Ctrl-C and the terminal's mode, which a reader
// that may run a pager must leave alone; the name rules need only these two
// calls.
#ifndef VELDIX_SHOW_NAMES_H_
#define VELDIX_SHOW_NAMES_H_

#include "platform/platform.h"

namespace veldix {

class DirectoryNames : public Platform {
 public:
  bool pathExists(const std::string& path) override;
  bool listDirectory(const std::string& dir,
                     std::vector<std::string>* names) override;

  // Never called by the name rules; inert.
  bool outputIsTerminal() override { return false; }
  void writeOutput(std::string_view) override {}
  void flushOutput() override {}
  int readKey() override { return kEndOfInput; }
  bool breakRequested() override { return false; }
  void discardInput() override {}
  uint64_t monotonicMicros() override { return 0; }
  std::unique_ptr<ReadFile> openForReading(const std::string&,
                                           int64_t*) override {
    return nullptr;
  }
  std::unique_ptr<WriteFile> createTemporary(const std::string&,
                                             const std::string&,
                                             std::string*) override {
    return nullptr;
  }
  bool renameFile(const std::string&, const std::string&) override {
    return false;
  }
  void removeFile(const std::string&) override {}
  uint64_t memoryCapacity() override { return 0; }
};

}  // namespace veldix

#endif  // VELDIX_SHOW_NAMES_H_

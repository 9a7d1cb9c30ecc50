/*
 * Gathers a file's text in the caller's buffer, which must outlive the object, and writes it out
 * in blocks.
 */
#include "site/site_file.h"

#include <cerrno>
#include <cstring>

namespace veldix {

SiteFile::SiteFile(std::unique_ptr<WriteFile> file, std::string name, std::string* buffer)
    : file_(std::move(file)), name_(std::move(name)), text_(*buffer) {
  text_.clear();
}

bool SiteFile::finish(std::string* err) {
  if (!flush(err)) return false;
  errno = 0;
  if (!file_->close()) return fail(err);
  return true;
}

bool SiteFile::flush(std::string* err) {
  // Cleared so that a failure that sets no errno reads "failed", not some older error.
  errno = 0;
  if (!file_->write(text_.data(), text_.size())) return fail(err);
  text_.clear();
  return true;
}

bool SiteFile::fail(std::string* err) {
  // Saved before the message is built, which may change errno.
  int error = errno;
  *err += "veldix-show: cannot write " + name_ +
          " of the site: " + (error != 0 ? std::strerror(error) : "failed") + "\n";
  return false;
}

}  // namespace veldix

// A SiteInput made from a list and its index with nothing of the reader:
// records decoded with index/format.h, lines read with the compiler's line
// framing, a plain register match for references. Tests, the browser check
// and the site benchmark use it in place of the reader's own modules.
#ifndef VELDIX_TESTS_SITE_STAND_IN_H_
#define VELDIX_TESTS_SITE_STAND_IN_H_

#include <string>

#include "platform/files.h"
#include "show/site_model.h"

namespace veldix {

// Reads the index whole and the list through one reused buffer, so memory
// does not grow with the list. False with *err set when a file cannot be
// read or the index does not fit its size.
bool standInSite(FileSystem& fs, const std::string& listPath,
                 const std::string& indexPath, SiteInput* input, std::string* err);

// "21/44/01", "10 SI=4F52", "1A/B0 DX=5452": the lookup notation.
std::string standInSelector(const TopicEntry& topic);

}  // namespace veldix

#endif  // VELDIX_TESTS_SITE_STAND_IN_H_

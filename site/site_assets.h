// The fixed files of a site: its stylesheet, its search script and the
// script of its keys (site/nav_script.cc).
#ifndef VELDIX_SITE_SITE_ASSETS_H_
#define VELDIX_SITE_SITE_ASSETS_H_

namespace veldix {

extern const char kSiteStyleText[];
extern const char kSiteNavScriptText[];
// site/search_script.cc
extern const char kSiteScriptText[];

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_ASSETS_H_

// The fixed files of a site: its stylesheet and its search script.
#ifndef VELDIX_SITE_SITE_ASSETS_H_
#define VELDIX_SITE_SITE_ASSETS_H_

namespace veldix {

extern const char kSiteStyleText[];
extern const char kSiteScriptText[];

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_ASSETS_H_

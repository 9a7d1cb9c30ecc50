// What every page of the site has around its content: the head with its
// content policy, the header with the navigation and the search box, and
// the footer that loads the scripts.
#ifndef VELDIX_SITE_PAGE_CHROME_H_
#define VELDIX_SITE_PAGE_CHROME_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/site_model.h"

namespace veldix {

inline constexpr char kDash[] = " \xE2\x80\x94 ";  // " — " between selector and title

// "2F": an interrupt number as the pages show it.
std::string hex2(uint8_t value);

// From the doctype to the opening <body>; `title` is UTF-8 of our own.
void appendHead(std::string* out, const std::string& title);

// The header: the navigation, then the search box. `file` is the page's;
// `page` its index in plan.pages for an interrupt page, else none.
void appendHeader(std::string* out, const SitePlan& plan, std::string_view file,
                  std::optional<size_t> page);

// The footer with the navigation again, the scripts, and the end of the page.
void appendTail(std::string* out, const SitePlan& plan, std::string_view file,
                std::optional<size_t> page);

}  // namespace veldix

#endif  // VELDIX_SITE_PAGE_CHROME_H_

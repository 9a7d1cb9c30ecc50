#include "site/page_chrome.h"

#include <cstdio>
#include <utility>

#include "site/html.h"
#include "site/site.h"

namespace veldix {
namespace {

void appendSearchBox(std::string* out) {
  *out +=
      "<div class=\"search\" role=\"search\">"
      "<input type=\"search\" id=\"search\" placeholder=\"Search: words, 21/44/01, #0016 "
      "(press /)\" "
      "autocomplete=\"off\" spellcheck=\"false\" aria-label=\"Search the list\">"
      "<ul id=\"search-results\"></ul></div>\n";
}

// Front page, table index, previous and next interrupt pages.
void appendNavigation(std::string* out, const SitePlan& plan, std::string_view file,
                      std::optional<size_t> page) {
  *out += "<nav class=\"pages\">";
  const std::pair<std::string_view, const char*> kFixed[] = {
      {kSiteIndexPage, "All interrupts"}, {kSiteTablesPage, "Tables"}};
  for (const auto& [target, label] : kFixed) {
    if (file == target) {
      *out += "<span class=\"here\">";
    } else {
      *out += "<a href=\"";
      *out += target;
      *out += "\">";
    }
    *out += label;
    *out += file == target ? "</span>" : "</a>";
  }
  if (page && *page > 0) {
    const SitePage& prev = plan.pages[*page - 1];
    *out += "<a rel=\"prev\" href=\"" + prev.file + "\">\xE2\x86\x90 INT " +
            hex2(prev.intNo) + "</a>";
  }
  if (page && *page + 1 < plan.pages.size()) {
    const SitePage& next = plan.pages[*page + 1];
    *out += "<a rel=\"next\" href=\"" + next.file + "\">INT " + hex2(next.intNo) +
            " \xE2\x86\x92</a>";
  }
  *out += "</nav>\n";
}

}  // namespace

std::string hex2(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// The policy lets the pages load only script and style files of their own
// origin, and no inline code: should list text ever slip into markup, no
// script of it runs. Opened from disk, Chromium counts every file: URL
// as that origin; no policy can name the site's folder, which may be moved.
void appendHead(std::string* out, const std::string& title) {
  *out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'self'; style-src 'self'; base-uri 'none'; "
      "form-action 'none'\">\n"
      "<title>";
  appendHtmlEscaped(out, title);
  *out += "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n";
}

void appendHeader(std::string* out, const SitePlan& plan, std::string_view file,
                  std::optional<size_t> page) {
  *out += "<header>";
  appendNavigation(out, plan, file, page);
  appendSearchBox(out);
  *out += "</header>\n";
}

void appendTail(std::string* out, const SitePlan& plan, std::string_view file,
                std::optional<size_t> page) {
  *out += "<footer>";
  appendNavigation(out, plan, file, page);
  *out +=
      "</footer>\n"
      "<script src=\"search.js\"></script>\n"
      "<script src=\"nav.js\"></script>\n</body>\n</html>\n";
}

}  // namespace veldix

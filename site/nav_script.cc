#include "site/site_assets.h"

namespace veldix {

// Keys that move from topic to topic on an interrupt page: "j" or "n" to
// the next, "k" or "p" to the previous, from the one at the top of the
// window (or the one the address names). Keys typed into a field are left
// alone, and so are keys with a modifier.
const char kSiteNavScriptText[] = R"js((function () {
  "use strict";
  var headings = document.querySelectorAll("section.topic > h2[id]");
  if (headings.length === 0) return;

  function current() {
    var top = 0;
    var header = document.querySelector("header");
    if (header) top = header.getBoundingClientRect().bottom;
    var at = -1;
    for (var i = 0; i < headings.length; i++) {
      if (headings[i].getBoundingClientRect().top <= top + 8) at = i;
      else break;
    }
    var named = location.hash.slice(1);
    if (named) {
      for (var k = 0; k < headings.length; k++) {
        if (headings[k].id === named) {
          var rect = headings[k].getBoundingClientRect();
          if (rect.top >= 0 && rect.top < window.innerHeight) return k;
        }
      }
    }
    return at;
  }

  function go(step) {
    var at = current();
    var next = at + step;
    if (at < 0 && step < 0) return;
    if (next < 0) next = 0;
    if (next >= headings.length) return;
    location.hash = "#" + headings[next].id;
  }

  document.addEventListener("keydown", function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    var target = e.target;
    if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" ||
                   target.isContentEditable)) return;
    if (e.key === "j" || e.key === "n") {
      go(1);
      e.preventDefault();
    } else if (e.key === "k" || e.key === "p") {
      go(-1);
      e.preventDefault();
    }
  });
})();
)js";

}  // namespace veldix

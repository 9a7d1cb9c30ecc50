#include "site/site_assets.h"

namespace veldix {

// Light by default, dark where the reader's system asks for it; list text in
// a column of 80 characters, as the list was written for an 80-column
// screen, that scrolls inside itself where the window is narrower, and
// wraps on paper.
const char kSiteStyleText[] = R"css(:root {
  color-scheme: light dark;
  --text: #1b1b1b;
  --back: #fdfdfb;
  --muted: #5c5c5c;
  --link: #0645ad;
  --visited: #5a3696;
  --rule: #d6d6cc;
  --code: #f3f3ec;
  --mark: #fff1a8;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e4e4e4;
    --back: #151515;
    --muted: #a2a2a2;
    --link: #8ab4f8;
    --visited: #c58af9;
    --rule: #3a3a3a;
    --code: #1e1e1e;
    --mark: #4d4300;
  }
}
body {
  margin: 0 auto;
  padding: 0 1rem 2rem;
  max-width: calc(80ch + 6rem);
  background: var(--back);
  color: var(--text);
  font-family: system-ui, sans-serif;
  line-height: 1.4;
}
a { color: var(--link); }
a:visited { color: var(--visited); }
header {
  position: sticky;
  top: 0;
  z-index: 1;
  background: var(--back);
  border-bottom: 1px solid var(--rule);
  margin: 0 -1rem;
  padding: 0.5rem 1rem;
}
nav.pages { display: flex; flex-wrap: wrap; gap: 0.4rem 1.2rem; }
nav.pages .here { color: var(--muted); }
footer { margin-top: 2rem; border-top: 1px solid var(--rule); padding-top: 0.5rem; }
.search { position: relative; margin-top: 0.5rem; }
#search {
  box-sizing: border-box;
  width: 100%;
  max-width: 40rem;
  padding: 0.3rem 0.5rem;
  font: inherit;
}
#search-results {
  position: absolute;
  left: 0;
  right: 0;
  max-height: 60vh;
  overflow-y: auto;
  margin: 0;
  padding: 0;
  list-style: none;
  background: var(--back);
  border: 1px solid var(--rule);
}
#search-results:empty { display: none; }
#search-results a { display: block; padding: 0.15rem 0.5rem; text-decoration: none; }
#search-results .selected a { background: var(--mark); }
#search-results .note { padding: 0.15rem 0.5rem; color: var(--muted); }
[id] { scroll-margin-top: 7rem; }
h1 { font-size: 1.5rem; }
h2 { font-size: 1.1rem; margin: 1.6rem 0 0.4rem; }
h3 { font-size: 1rem; margin: 1.2rem 0 0.3rem; }
.topic h2 { font-weight: 600; }
.topic h2:target { background: var(--mark); }
pre.list {
  box-sizing: border-box;
  width: calc(80ch + 1rem);
  max-width: 100%;
  overflow-x: auto;
  margin: 0 0 1rem;
  padding: 0.5rem;
  background: var(--code);
  font-family: ui-monospace, "DejaVu Sans Mono", "Cascadia Mono", monospace;
  line-height: 1.25;
}
pre.list :target { outline: 2px solid var(--mark); }
.line { white-space: break-spaces; overflow-wrap: anywhere; }
h1 .line, h2 .line { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.sep { display: flex; flex-wrap: wrap; align-items: baseline; gap: 0 1rem; margin-top: 1.6rem; }
.sep pre.list {
  width: auto;
  margin: 0;
  padding: 0;
  background: none;
  color: var(--muted);
}
.sep + h2 { margin-top: 0.2rem; }
.category { color: var(--muted); font-size: 0.9rem; }
.refs { margin: -0.5rem 0 1rem; font-size: 0.9rem; }
ul.topics, ul.tables { list-style: none; padding-left: 0; margin: 0; }
ul.topics li, ul.tables li { margin: 0.1rem 0; overflow-wrap: anywhere; }
ul.topics li > a:first-child, .selector {
  font-family: ui-monospace, "DejaVu Sans Mono", monospace;
}
.in { color: var(--muted); }
.contents { line-height: 1.8; overflow-wrap: anywhere; }
nav.toc { margin-bottom: 1.5rem; }
main { min-width: 0; }
@media (max-width: 40rem) {
  body { padding: 0 0.5rem 2rem; }
  header { margin: 0 -0.5rem; padding: 0.5rem; }
}
@media print {
  header, footer, .search, nav.pages, nav.toc { display: none; }
  body { max-width: none; padding: 0; }
  pre.list {
    width: auto;
    overflow: visible;
    white-space: pre-wrap;
    overflow-wrap: anywhere;
    background: none;
    padding: 0;
  }
  a { color: inherit; text-decoration: none; }
  section.topic { break-inside: auto; }
  h2 { break-after: avoid; }
}
)css";

}  // namespace veldix

// search.js: the search box. It loads the search data (site/search_data.h)
// only when a search starts, a <script> at a time (a browser refuses fetch
// under file://), and only the files the query needs. A query is read
// three ways, and the answers come in this order: a table number ("#0016",
// "table 16", four or five digits), a selector in any notation the command
// line takes (ranked as the lookups rank: more of the registers asked,
// fewer others, list order), and its words anywhere in a topic's or
// table's text (all of them, each as the start of a word; matches in the
// title first, then list order), unless the query is written in the
// selector notation's own signs ("/", "=", "INT"). The query goes into the page's URL as
// ?q=, and a page opened with one shows its answers. Results are built as
// DOM nodes with textContent, never as markup.
#include "site/site_assets.h"

namespace veldix {

// Typing calls run, which loads the meta file, lets plan name the index files, ranks document
// numbers in answer, then loads the rows for the first 60 and shows them. Each run raises
// generation, and callbacks holding an older number stop, so a slow load cannot overwrite newer
// results. load keeps an array of waiting callbacks per name, then true; an error also ends as
// true, so a failed file is not asked for again and its entries are simply absent. decodeRun turns
// "B.BD" into 0, 1, 2, 3: gap 1, then the last one gap three times more. The text must not contain
// the raw string's closing delimiter.
const char kSiteScriptText[] = R"js((function () {
  "use strict";
  var LIMIT = 60;
  var BYTE_NAMES = ["AH", "AL", "BH", "BL", "CH", "CL", "DH", "DL"];
  var MASK_SI = 0x0300, MASK_DI = 0x0C00;
  var PAIRS = [0x000C, 0x0030, 0x00C0];

  // ---- The selector notation, as the command line reads it.
  function upperAscii(text) {
    return text.replace(/[a-z]/g, function (c) { return c.toUpperCase(); });
  }
  function hexDigits(text) {
    if (text.length > 2 && text[0] === "0" && (text[1] === "x" || text[1] === "X")) {
      text = text.slice(2);
    } else if (text.length && (text[text.length - 1] === "h" || text[text.length - 1] === "H")) {
      text = text.slice(0, -1);
    }
    return text.length && /^[0-9a-fA-F]+$/.test(text) ? text : null;
  }
  function parseSelector(text) {
    var sel = {any: false, intNo: 0, mask: 0, regs: [0, 0, 0, 0, 0, 0, 0, 0], si: 0, di: 0};
    var sawInterrupt = false, wantInterrupt = false;
    function askByte(r, value) {
      var bit = 1 << r;
      if ((sel.mask & bit) && sel.regs[r] !== value) return false;
      sel.mask |= bit;
      sel.regs[r] = value & 0xFF;
      return true;
    }
    function askWord(bits, field, value) {
      if ((sel.mask & bits) && sel[field] !== value) return false;
      sel.mask |= bits;
      sel[field] = value;
      return true;
    }
    function takeRegister(word) {
      var eq = word.indexOf("=");
      var reg = upperAscii(word.slice(0, eq));
      var byteReg = BYTE_NAMES.indexOf(reg);
      var pairHigh = {AX: 0, BX: 2, CX: 4, DX: 6}[reg];
      if (pairHigh === undefined) pairHigh = -1;
      var word16 = pairHigh >= 0 || reg === "SI" || reg === "DI";
      if (byteReg < 0 && !word16) return false;
      var digits = hexDigits(word.slice(eq + 1));
      if (digits === null) return false;
      if (byteReg >= 0 && digits.length > 2) return false;
      if (word16 && digits.length > 4) return false;
      var value = parseInt(digits, 16);
      if (byteReg >= 0) return askByte(byteReg, value);
      if (pairHigh >= 0) return askByte(pairHigh, value >> 8) && askByte(pairHigh + 1, value & 0xFF);
      return reg === "SI" ? askWord(MASK_SI, "si", value) : askWord(MASK_DI, "di", value);
    }
    function takeInterrupt(word) {
      if (sawInterrupt) return false;
      sawInterrupt = true;
      var slash = word.indexOf("/");
      var first = slash < 0 ? word : word.slice(0, slash);
      var moreParts = slash >= 0;
      var digits = hexDigits(first);
      if (digits === null) return false;
      var n = digits.length;
      if (n !== 1 && n !== 2 && n !== 4 && n !== 6) return false;
      if (n > 2 && moreParts) return false;
      sel.intNo = parseInt(digits.slice(0, 2), 16);
      for (var at = 2, reg = 0; at < n; at += 2, reg++) {
        if (!askByte(reg, parseInt(digits.substr(at, 2), 16))) return false;
      }
      var positional = 0;
      var rest = moreParts ? word.slice(slash + 1) : "";
      while (moreParts) {
        var next = rest.indexOf("/");
        var part = next < 0 ? rest : rest.slice(0, next);
        moreParts = next >= 0;
        if (moreParts) rest = rest.slice(next + 1);
        if (part.indexOf("=") >= 0) {
          if (!takeRegister(part)) return false;
          continue;
        }
        if (positional === 2) return false;
        var value = hexDigits(part);
        if (value === null || value.length > 2) return false;
        if (!askByte(positional, parseInt(value, 16))) return false;
        positional++;
      }
      return true;
    }
    var tokens = text.split(/[ \t]+/);
    for (var i = 0; i < tokens.length; i++) {
      var token = tokens[i];
      if (!token) continue;
      if (/^int$/i.test(token)) {
        if (wantInterrupt || sawInterrupt) return null;
        wantInterrupt = true;
        continue;
      }
      var isRegister = token.indexOf("=") >= 0 && token.indexOf("/") < 0;
      if (isRegister && !wantInterrupt) {
        if (!takeRegister(token)) return null;
        continue;
      }
      wantInterrupt = false;
      if (!takeInterrupt(token)) return null;
    }
    if (wantInterrupt) return null;
    if (!sawInterrupt) {
      if (sel.mask === 0) return null;
      sel.any = true;
    }
    return sel;
  }
  function hex(value, digits) {
    var text = value.toString(16).toUpperCase();
    while (text.length < digits) text = "0" + text;
    return text;
  }
  // "INT 21 AH=44 AL=01", or the registers alone for any interrupt.
  function describeSelector(sel) {
    var parts = [];
    for (var r = 0; r < 8; r++) {
      if (sel.mask & (1 << r)) parts.push(BYTE_NAMES[r] + "=" + hex(sel.regs[r], 2));
    }
    if (sel.mask & MASK_SI) parts.push("SI=" + hex(sel.si, 4));
    if (sel.mask & MASK_DI) parts.push("DI=" + hex(sel.di, 4));
    var regs = parts.join(" ");
    if (sel.any) return regs;
    return "INT " + hex(sel.intNo, 2) + (regs ? " " + regs : "");
  }
  function namedSet(mask) {
    var named = mask & 3;
    for (var p = 0; p < 3; p++) {
      var bits = mask & PAIRS[p];
      named |= bits === PAIRS[p] ? 1 << (16 + p) : bits;
    }
    if (mask & MASK_SI) named |= 1 << 19;
    if (mask & MASK_DI) named |= 1 << 20;
    return named;
  }
  function popcount(x) {
    var n = 0;
    for (; x; x &= x - 1) n++;
    return n;
  }
  // [registers asked that the topic names, others it names], or null
  // when it does not fit.
  function rankTopic(topic, query) {
    if (!query.any && topic.intNo !== query.intNo) return null;
    var both = topic.mask & query.mask;
    if (query.any && both === 0) return null;
    for (var r = 0; r < 8; r++) {
      if ((both & (1 << r)) && topic.regs[r] !== query.regs[r]) return null;
    }
    if ((both & MASK_SI) && topic.si !== query.si) return null;
    if ((both & MASK_DI) && topic.di !== query.di) return null;
    var asked = namedSet(query.mask), named = namedSet(topic.mask);
    return [popcount(named & asked), popcount(named & ~asked)];
  }
  window.veldixSelector = {parse: parseSelector, describe: describeSelector};

  // ---- The data, a file at a time.
  var data = {meta: null, docs: {}, words: {}, ints: {}, tables: null};
  window.veldixSearch = {
    meta: function (m) { data.meta = m; },
    docs: function (n, text) { data.docs[n] = readRows(text); },
    words: function (key, map) { data.words[key] = map; },
    ints: function (key, numbers, selectors) {
      // Each selector read once: a repeat ("=N") shares row N's reading.
      var rows = selectors.split("\n"), topics = [];
      for (var i = 0; i < rows.length; i++) {
        topics.push(rows[i].charAt(0) === "=" ? topics[parseInt(rows[i].slice(1), 10)]
                                              : parseSelector(rows[i]));
      }
      data.ints[key] = {docs: decodeRun(numbers), topics: topics};
    },
    tables: function (numbers, docs) {
      data.tables = {numbers: decodeRun(numbers), docs: decodeEach(docs)};
    }
  };
  var DIGIT = {};
  (function () {
    var last = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", more = "ghijklmnopqrstuvwxyz0123456789-_";
    for (var k = 0; k < 32; k++) {
      DIGIT[last.charCodeAt(k)] = k;
      DIGIT[more.charCodeAt(k)] = 32 + k;
    }
  })();
  // Numbers as search_data.h writes them; fn(number, marker) with marker
  // true for the two numbers after a ".".
  function eachNumber(text, fn) {
    var value = 0, marked = 0;
    for (var i = 0; i < text.length; i++) {
      if (text.charAt(i) === ".") {
        marked = 2;
        continue;
      }
      var d = DIGIT[text.charCodeAt(i)];
      if (d < 32) {
        fn(value * 32 + d, marked > 0);
        if (marked > 0) marked--;
        value = 0;
      } else {
        value = value * 32 + d - 32;
      }
    }
  }
  function decodeRun(text) {
    var out = [], gaps = [], before = -1, k = 0;
    eachNumber(text, function (n, marker) {
      if (marker && k === 0) {
        k = n;
        return;
      }
      var times = marker ? n : 0;
      if (!marker) {
        gaps.push(n);
        before += n;
        out.push(before);
      }
      for (var j = 0; j < times * k; j++) {
        var gap = gaps[gaps.length - k];
        gaps.push(gap);
        before += gap;
        out.push(before);
      }
      if (marker) k = 0;
    });
    return out;
  }
  function decodeEach(text) {
    var out = [];
    eachNumber(text, function (n) { out.push(n - 1); });  // no "." in these
    return out;
  }
  // The rows of a file of documents, as search_data.cc docLine writes them.
  function selectorAnchor(label) {
    return label.split(/[^0-9A-Za-z]+/).filter(function (w) { return w; }).join("-");
  }
  function readRows(text) {
    var rows = [], titles = [], page = "";
    text.split("\n").forEach(function (row) {
      var f = row.split("\t"), label = f[0], prefixed = f.length === 4;
      var title = prefixed ? f[2] : f[1], link = prefixed ? f[3] : f[2];
      if (title.charAt(0) === "=") {
        title = title.charAt(1) === "=" ? title.slice(1) : titles[parseInt(title.slice(1), 10)];
      }
      titles.push(title);
      var mark = link.search(/[#~]/), own = mark < 0 ? link : link.slice(0, mark);
      if (own) page = own;
      var anchor = label.charAt(0) === "#" ? "t" + label.slice(1) : selectorAnchor(label);
      if (mark >= 0 && link.charAt(mark) === "#") anchor = link.slice(mark + 1);
      if (mark >= 0 && link.charAt(mark) === "~") anchor += "-" + link.slice(mark + 1);
      rows.push({
        label: label,
        title: (prefixed ? "INT " + label.slice(0, 2) + " - " : "") + title,
        href: page + "#" + anchor
      });
    });
    return rows;
  }
  var loading = {};
  function load(name, done) {
    var state = loading[name];
    if (state === true) return done();
    if (state) return state.push(done);
    loading[name] = [done];
    var script = document.createElement("script");
    script.src = name;
    script.onload = script.onerror = function () {
      var waiting = loading[name];
      loading[name] = true;
      for (var i = 0; i < waiting.length; i++) waiting[i]();
    };
    document.head.appendChild(script);
  }
  function loadAll(names, done) {
    var left = names.length;
    if (left === 0) return done();
    names.forEach(function (name) {
      load(name, function () { if (--left === 0) done(); });
    });
  }

  // ---- Answers.
  function searchWords(text) {
    return text.toLowerCase().split(/[^0-9a-z]+/).filter(function (w) { return w.length > 0; });
  }
  function wordKey(word) {
    return word.length < 2 ? word + "_" : word.slice(0, 2);
  }
  function tableNumber(query) {
    var m = /^(?:table\s+|#)?([0-9]{1,5})$/i.exec(query);
    if (!m) return null;
    if (query[0] !== "#" && !/^table/i.test(query) && m[1].length < 4) return null;
    return parseInt(m[1], 10);
  }
  // The files a query needs, then its documents in order of answer.
  function plan(query) {
    var meta = data.meta, files = [];
    var table = tableNumber(query);
    if (table !== null) files.push("search-tables.js");
    var sel = parseSelector(query);
    var ints = meta.ints.split(" ");
    if (sel) {
      ints.forEach(function (key) {
        if (sel.any || parseInt(key, 16) === sel.intNo) files.push("search-int-" + key + ".js");
      });
    }
    // A query in the selector notation's own signs ("21/44/01", "ah=4c",
    // "INT 21") asks no words; plain digits ("4401") may be either.
    var words = sel && /[\/=]|^\s*int\b/i.test(query) ? [] : searchWords(query);
    var keys = meta.words.split(" ");
    words.forEach(function (word) {
      var key = wordKey(word);
      if (keys.indexOf(key) >= 0) files.push("search-words-" + key + ".js");
    });
    return {files: files, table: table, sel: sel, words: words};
  }
  function answer(p) {
    var out = [], seen = {};
    function add(doc) {
      if (!seen[doc]) {
        seen[doc] = true;
        out.push(doc);
      }
    }
    if (p.table !== null && data.tables) {
      var k = data.tables.numbers.indexOf(p.table);
      if (k >= 0) add(data.tables.docs[k]);
    }
    if (p.sel) {
      var ranked = [];
      Object.keys(data.ints).forEach(function (key) {
        var file = data.ints[key];
        for (var i = 0; i < file.docs.length; i++) {
          var topic = file.topics[i];
          var rank = topic && rankTopic(topic, p.sel);
          if (rank) ranked.push([rank[0], rank[1], file.docs[i]]);
        }
      });
      ranked.sort(function (a, b) { return b[0] - a[0] || a[1] - b[1] || a[2] - b[2]; });
      ranked.forEach(function (r) { add(r[2]); });
    }
    if (p.words.length) {
      var n = data.meta.docs, count = new Uint8Array(n), titled = new Uint8Array(n);
      p.words.forEach(function (word) {
        var file = data.words[wordKey(word)] || {}, flags = new Uint8Array(n);
        Object.keys(file).forEach(function (w) {
          if (word.length < 2 ? w !== word : w.lastIndexOf(word, 0) !== 0) return;
          var parts = file[w].split("|");
          decodeRun(parts[0]).forEach(function (d) { flags[d] = 3; });
          if (parts[1].charAt(0) !== "!") {
            decodeRun(parts[1]).forEach(function (d) { flags[d] |= 1; });
            return;
          }
          var without = new Uint8Array(n);
          decodeRun(parts[1].slice(1)).forEach(function (d) { without[d] = 1; });
          for (var d = 0; d < n; d++) {
            if (!without[d]) flags[d] |= 1;
          }
        });
        for (var d = 0; d < n; d++) {
          if (flags[d]) count[d]++;
          if (flags[d] & 2) titled[d]++;
        }
      });
      var all = p.words.length, later = [];
      for (var d = 0; d < n; d++) {
        if (count[d] !== all) continue;
        if (titled[d] === all) add(d); else later.push(d);
      }
      later.forEach(add);
    }
    return out;
  }
  function rowOf(doc) {
    var per = data.meta.perFile, rows = data.docs[Math.floor(doc / per)];
    return rows ? rows[doc % per] : {label: "?", title: "", href: "#"};
  }

  // ---- The box.
  var box = document.getElementById("search");
  var list = document.getElementById("search-results");
  if (!box || !list) return;
  var shown = [], selected = -1, generation = 0;

  function clear() {
    while (list.firstChild) list.removeChild(list.firstChild);
    shown = [];
    selected = -1;
  }
  function note(text) {
    var item = document.createElement("li");
    item.className = "note";
    item.textContent = text;
    list.appendChild(item);
  }
  function select(k) {
    if (selected >= 0 && list.children[selected]) list.children[selected].className = "";
    selected = k;
    if (k >= 0) {
      list.children[k].className = "selected";
      list.children[k].scrollIntoView({block: "nearest"});
    }
  }
  function keepInUrl(query) {
    try {
      var url = location.pathname + (query ? "?q=" + encodeURIComponent(query) : "") + location.hash;
      history.replaceState(history.state, "", url);
    } catch (e) {
      // A browser that keeps file: URLs as they are: the query stays out.
    }
  }
  function show(query, docs) {
    clear();
    list.dataset.query = query;  // which query the answers are for
    var rows = docs.slice(0, LIMIT).map(rowOf);
    rows.forEach(function (row) {
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = row.href;
      link.textContent = row.label + " \u2014 " + row.title;
      item.appendChild(link);
      list.appendChild(item);
      shown.push(row.href);
    });
    if (docs.length === 0) note("nothing found for " + query);
    if (docs.length > rows.length) note((docs.length - rows.length) + " more; type more to narrow");
    if (shown.length > 0) select(0);
  }
  function run(query, done) {
    var g = ++generation;
    query = query.trim();
    keepInUrl(query);
    if (!query) {
      clear();
      return;
    }
    load("search-meta.js", function () {
      if (g !== generation) return;
      if (!data.meta) return note("the search data is missing");
      var p = plan(query);
      loadAll(p.files, function () {
        if (g !== generation) return;
        var docs = answer(p), per = data.meta.perFile, files = [];
        docs.slice(0, LIMIT).forEach(function (d) {
          var name = "search-docs-" + Math.floor(d / per) + ".js";
          if (files.indexOf(name) < 0) files.push(name);
        });
        loadAll(files, function () {
          if (g !== generation) return;
          show(query, docs);
          if (done) done();
        });
      });
    });
  }
  function go(k) {
    if (k < 0 || k >= shown.length) return;
    window.location.href = shown[k];
  }

  box.addEventListener("input", function () { run(box.value); });
  box.addEventListener("keydown", function (e) {
    if (e.key === "ArrowDown" && shown.length > 0) {
      select(Math.min(selected + 1, shown.length - 1));
      e.preventDefault();
    } else if (e.key === "ArrowUp" && shown.length > 0) {
      select(Math.max(selected - 1, 0));
      e.preventDefault();
    } else if (e.key === "Enter") {
      go(selected >= 0 ? selected : 0);
      e.preventDefault();
    } else if (e.key === "Escape") {
      clear();
    }
  });
  // A result on this page only moves the view: close the list then.
  window.addEventListener("hashchange", function () { clear(); });
  document.addEventListener("keydown", function (e) {
    if (e.key === "/" && document.activeElement !== box) {
      box.focus();
      e.preventDefault();
    }
  });
  var asked = /[?&]q=([^&#]*)/.exec(location.search);
  if (asked) {
    box.value = decodeURIComponent(asked[1].replace(/\+/g, " "));
    run(box.value);
  }
})();
)js";

}  // namespace veldix

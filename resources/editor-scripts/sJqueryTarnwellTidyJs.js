/* Postwright editor: writes pages back as clean HTML, cleans what is pasted, and renders an
   editor page as e-mail HTML (tables, inline styles, no script). */
(function (w) {
    "use strict";
    var pw = w.pw;
    var MAX_INPUT = 400000;   /* characters of pasted markup that are read */
    var MAX_OUTPUT = 200000;  /* characters of clean markup that a paste may insert */
    var MAX_DEPTH = 24;       /* deeper nesting is read as its text */
    var MAX_NODES = 20000;

    /* ---- writing a page back ---- */

    /* The doctype a page is written with: its own when it names a public or system
       identifier (an XHTML or HTML 4 page; mail programs choose their rendering mode by
       it), else the HTML one. */
    pw.doctypeText = function (doc) {
        var t = doc ? doc.doctype : null, out;
        if (!t || (!t.publicId && !t.systemId)) { return "<!DOCTYPE html>\n"; }
        out = "<!DOCTYPE " + (t.name || "html") +
              (t.publicId ? " PUBLIC " + quotedId(t.publicId) : " SYSTEM");
        return out + (t.systemId ? " " + quotedId(t.systemId) : "") + ">\n";
    };

    function quotedId(id) { return id.indexOf("\"") < 0 ? "\"" + id + "\"" : "'" + id + "'"; }

    pw.serialize = function (doc) {
        return pw.doctypeText(doc) + doc.documentElement.outerHTML;
    };

    /* Editor-only markers are left out of the text: editing attributes, the selection and the
       style elements the editor inserted. */
    pw.tidy = function (doc) {
        if (!doc || !doc.documentElement) { return "<html></html>"; }
        var copy = doc.documentElement.cloneNode(true), i, nodes;
        nodes = copy.querySelectorAll("[data-pw-editor]");
        for (i = nodes.length - 1; i >= 0; i -= 1) { nodes[i].parentNode.removeChild(nodes[i]); }
        nodes = copy.querySelectorAll("[contenteditable]");
        for (i = 0; i < nodes.length; i += 1) { nodes[i].removeAttribute("contenteditable"); }
        nodes = copy.querySelectorAll(".pw-selected");
        for (i = 0; i < nodes.length; i += 1) { pw.toggleClass(nodes[i], "pw-selected", false); }
        nodes = copy.querySelectorAll("[class='']");
        for (i = 0; i < nodes.length; i += 1) { nodes[i].removeAttribute("class"); }
        return pw.doctypeText(doc) + copy.outerHTML;
    };

    /* ---- cleaning ---- */

    var sanitize = pw.sanitize = {};
    var STYLE_PROPS = ["color", "background-color", "font-family", "font-size", "font-weight",
        "font-style", "line-height", "text-align", "text-decoration", "letter-spacing",
        "padding", "padding-top", "padding-right", "padding-bottom", "padding-left", "margin",
        "margin-top", "margin-right", "margin-bottom", "margin-left", "border", "border-top",
        "border-right", "border-bottom", "border-left", "border-radius", "width", "max-width",
        "height", "display", "vertical-align", "min-height"];
    var DROP = { SCRIPT: 1, STYLE: 1, IFRAME: 1, FRAME: 1, FRAMESET: 1, OBJECT: 1, EMBED: 1,
                 APPLET: 1, TEMPLATE: 1, NOSCRIPT: 1, TEXTAREA: 1, SELECT: 1, INPUT: 1,
                 BUTTON: 1, LINK: 1, META: 1, BASE: 1, SVG: 1, MATH: 1, HEAD: 1, TITLE: 1,
                 AUDIO: 1, VIDEO: 1, CANVAS: 1 };
    var BLOCKS = { P: 1, DIV: 1, LI: 1, H1: 1, H2: 1, H3: 1, H4: 1, H5: 1, H6: 1, TR: 1,
                   BLOCKQUOTE: 1, PRE: 1, TABLE: 1, UL: 1, OL: 1, SECTION: 1, ARTICLE: 1 };
    var INLINE = { B: 1, STRONG: 1, I: 1, EM: 1, U: 1, S: 1, SPAN: 1, SUB: 1, SUP: 1, SMALL: 1 };
    var esc = pw.escapeHtml;

    /* An address a link may carry: http, https or mailto; anything else is refused (""). */
    sanitize.url = function (value) {
        var v = String(value || "").replace(/[\u0000-\u0020\u007f]+/g, "");
        if (v.length > 2000) { return ""; }
        return /^(https?:\/\/|mailto:)/i.test(v) ? String(value).trim() : "";
    };

    /* An image address: a relative path inside the project or an http(s) address. */
    sanitize.src = function (value) {
        var v = String(value || "").trim();
        if (v.length > 2000 || /[\u0000-\u001f"<>\\]/.test(v)) { return ""; }
        if (/^https?:\/\//i.test(v)) { return v; }
        if (/^[a-z][a-z0-9+.-]*:/i.test(v) || /^\/\//.test(v)) { return ""; }
        return v;
    };

    function safeCssValue(v) {
        return v.length <= 200 && !/[<>{}\\;"]|expression|url\s*\(|javascript:|@import|behavior/i.test(v);
    }

    /* A style attribute with only known properties and harmless values. */
    sanitize.styleText = function (text) {
        var out = [];
        String(text || "").split(";").forEach(function (decl) {
            var colon = decl.indexOf(":"), prop, value;
            if (colon < 0) { return; }
            prop = decl.slice(0, colon).trim().toLowerCase();
            value = decl.slice(colon + 1).trim();
            if (STYLE_PROPS.indexOf(prop) >= 0 && value && safeCssValue(value)) { out.push(prop + ":" + value); }
        });
        return out.length ? out.join(";") + ";" : "";
    };

    /* One design value typed into the Design panel; null when refused. */
    sanitize.styleValue = function (prop, value) {
        var v = String(value === undefined || value === null ? "" : value).trim(), n;
        if (v.length > 300) { return null; }
        switch (prop) {
        case "font-family":
            return /^[\w\s,'\-]*$/.test(v) ? v : null;
        case "font-size":
        case "padding":
            if (v === "") { return ""; }
            n = parseInt(v, 10);
            return /^\d+(px)?$/.test(v) && n >= 0 && n <= 200 ? n + "px" : null;
        case "color":
        case "background-color":
            return v === "" || /^#[0-9a-f]{3}([0-9a-f]{3})?$/i.test(v) || /^rgba?\([\d\s.,%]+\)$/i.test(v) ||
                   /^[a-z]{3,20}$/i.test(v) ? v : null;
        case "text-align":
            return ["", "left", "center", "right", "justify"].indexOf(v) >= 0 ? v : null;
        case "width":
            n = parseInt(v, 10);
            return /^\d+$/.test(v) && n >= 5 && n <= 1200 ? String(n) : null;
        case "content-width":
            n = parseInt(v, 10);
            return /^\d+$/.test(v) && n >= 240 && n <= 1200 ? String(n) : null;
        case "border":
            return v === "" || /^none$/i.test(v) ||
                   /^\d{1,2}px\s+(solid|dashed|dotted)\s+(#[0-9a-f]{3}([0-9a-f]{3})?|[a-z]{3,20})$/i.test(v) ? v : null;
        case "href":
            return v === "" ? "" : (sanitize.url(v) || null);
        case "alt":
            return v.replace(/[\u0000-\u001f]/g, " ");
        default:
            return null;
        }
    };

    function parseBody(html) {
        var d = new w.DOMParser().parseFromString("<!DOCTYPE html><html><head></head><body>" +
                                                  String(html || "").slice(0, MAX_INPUT) + "</body></html>", "text/html");
        return d;
    }

    /* What the last paste kept when it had to be shortened: {kept, total}, else null. Both count
       characters of the pasted text with each line break (a <br>, the end of a block, a typed
       line end) as one character, as the element then holds them; total is null when even the
       markup read was cut. What is kept is always the start of the paste. */
    sanitize.lastCut = null;

    /* Pasted markup: text, line breaks and http/https/mailto links survive, nothing else. */
    sanitize.pasteHtml = function (html) {
        var source = String(html || ""), d = parseBody(source), out = [], size = 0, nodes = 0,
            kept = 0, total = 0, full = false;
        /* Once something does not fit, nothing after it is kept, but all of it is counted. */
        function add(s) {
            if (!full && size + s.length <= MAX_OUTPUT) { out.push(s); size += s.length; return true; }
            full = true;
            return false;
        }
        function addBreak() {
            total += 1;
            if (add("<br>")) { kept += 1; }
        }
        /* A text that does not fit whole keeps the part that does. */
        function addText(text) {
            var part = full ? "" : text, e = esc(part), room = MAX_OUTPUT - size;
            total += text.length;
            while (e.length > room && part.length) {
                part = part.slice(0, Math.min(part.length - 1, Math.floor(part.length * room / e.length)));
                e = esc(part);
            }
            if (part.length < text.length) { full = true; }
            if (part.length) { out.push(e); size += e.length; kept += part.length; }
        }
        function walk(node, depth, inLink) {
            var c, href, opened;
            for (c = node.firstChild; c; c = c.nextSibling) {
                nodes += 1;
                if (nodes > MAX_NODES || size >= MAX_OUTPUT) { full = true; }
                if (c.nodeType === 3) { addText(c.nodeValue); continue; }
                if (c.nodeType !== 1 || DROP[c.tagName]) { continue; }
                if (depth >= MAX_DEPTH) { addText(c.textContent || ""); continue; }
                if (c.tagName === "BR") { addBreak(); continue; }
                if (c.tagName === "A" && !inLink && (href = sanitize.url(c.getAttribute("href")))) {
                    opened = add("<a href=\"" + esc(href) + "\">");
                    walk(c, depth + 1, true);
                    if (opened && size + 4 <= MAX_OUTPUT) { out.push("</a>"); size += 4; }
                    continue;
                }
                walk(c, depth + 1, inLink);
                if (BLOCKS[c.tagName] && c.nextSibling) { addBreak(); }
            }
        }
        walk(d.body, 0, false);
        sanitize.lastCut = source.length > MAX_INPUT ? { kept: kept, total: null } :
            kept < total ? { kept: kept, total: total } : null;
        return out.join("");
    };

    /* Plain text as markup, each line end a line break; the part beyond the paste's limit is
       left out. Counted as the pasted markup is: a line end is one character. */
    sanitize.textToHtml = function (text) {
        var t = String(text || "").replace(/\r\n/g, "\n");
        sanitize.lastTextCut = t.length > MAX_OUTPUT ? { kept: MAX_OUTPUT, total: t.length } : null;
        return esc(t.slice(0, MAX_OUTPUT)).replace(/\n/g, "<br>");
    };

    var BLOCK_TAGS = { DIV: 1, P: 1, H1: 1, H2: 1, H3: 1, H4: 1, A: 1, IMG: 1, HR: 1, B: 1, STRONG: 1,
                       I: 1, EM: 1, U: 1, S: 1, BR: 1, SPAN: 1, SUB: 1, SUP: 1, SMALL: 1 };
    var VOID = { IMG: 1, HR: 1, BR: 1 };

    /* An editor block (row or element) as markup that holds only our own kinds of nodes. */
    sanitize.blockHtml = function (html) {
        var d = parseBody(html), nodes = 0;
        function attrs(e) {
            var s = "", cls, v;
            cls = (e.getAttribute("class") || "").split(/\s+/).filter(function (c) {
                return c === "pw-row" || c === "pw-col";
            });
            if (cls.length) { s += " class=\"" + cls.join(" ") + "\""; }
            v = e.getAttribute("data-pw-type");
            if (v && pw.editor.TYPES.indexOf(v) >= 0) { s += " data-pw-type=\"" + v + "\""; }
            if (e.tagName === "A" && (v = sanitize.url(e.getAttribute("href")))) { s += " href=\"" + esc(v) + "\""; }
            if (e.tagName === "IMG") {
                s += " src=\"" + esc(sanitize.src(e.getAttribute("src"))) + "\"";
                ["alt", "width", "height"].forEach(function (k) {
                    v = e.getAttribute(k);
                    if (v !== null && (k === "alt" || /^\d{1,4}$/.test(v))) { s += " " + k + "=\"" + esc(v) + "\""; }
                });
            }
            v = sanitize.styleText(e.getAttribute("style"));
            if (v) { s += " style=\"" + esc(v) + "\""; }
            return s;
        }
        function walk(node, depth) {
            var out = "", c, tag;
            for (c = node.firstChild; c; c = c.nextSibling) {
                nodes += 1;
                if (nodes > MAX_NODES) { break; }
                if (c.nodeType === 3) { out += esc(c.nodeValue); continue; }
                if (c.nodeType !== 1 || DROP[c.tagName]) { continue; }
                tag = c.tagName;
                if (!BLOCK_TAGS[tag] || depth >= MAX_DEPTH) { out += depth >= MAX_DEPTH ? esc(c.textContent) : walk(c, depth + 1); continue; }
                out += "<" + tag.toLowerCase() + attrs(c) + ">";
                if (!VOID[tag]) { out += walk(c, depth + 1) + "</" + tag.toLowerCase() + ">"; }
            }
            return out;
        }
        return walk(d.body, 0);
    };

    /* ---- rendering ---- */

    var render = pw.render = {};

    /* A page's text written again from its parsed document d, with its doctype if it had one. */
    function rewritten(html, d) {
        return (/^\s*<!doctype/i.test(html) ? pw.doctypeText(d) : "") + d.documentElement.outerHTML;
    }

    /* A page made elsewhere is answered as it is, unless it holds something that could run:
       then scripts, embedded objects, event handlers and script addresses are taken out. */
    render.passThrough = function (html) {
        var d, nodes, i, j, a, name;
        if (typeof html !== "string") { return ""; }
        if (!/<\s*(script|iframe|object|embed|frame|applet)|\son[a-z]+\s*=|javascript\s*:/i.test(html)) { return html; }
        d = new w.DOMParser().parseFromString(html, "text/html");
        nodes = d.querySelectorAll("script, iframe, object, embed, frame, frameset, applet");
        for (i = nodes.length - 1; i >= 0; i -= 1) { nodes[i].parentNode.removeChild(nodes[i]); }
        nodes = d.getElementsByTagName("*");
        for (i = 0; i < nodes.length; i += 1) {
            for (j = nodes[i].attributes.length - 1; j >= 0; j -= 1) {
                a = nodes[i].attributes[j];
                name = a.name.toLowerCase();
                if (name.indexOf("on") === 0 ||
                    (/^(href|src|action|formaction|xlink:href|background)$/.test(name) &&
                     /^\s*(javascript|vbscript|data\s*:\s*text\/html)/i.test(a.value))) {
                    nodes[i].removeAttribute(a.name);
                }
            }
        }
        return rewritten(html, d);
    };

    /* Whether text has, at i, the ASCII word w (lower case) in any letter case. */
    function hasWordAt(text, i, w) {
        var k, c;
        if (i + w.length > text.length) { return false; }
        for (k = 0; k < w.length; k += 1) {
            c = text.charCodeAt(i + k);
            if (c >= 65 && c <= 90) { c += 32; }
            if (c !== w.charCodeAt(k)) { return false; }
        }
        return true;
    }

    function isBlank(c) { return c === " " || c === "\t" || c === "\n" || c === "\r" || c === "\f"; }

    /* Elements whose content is text up to their end tag, as the HTML parser reads them. */
    var RAW_TEXT = { script: 1, style: 1, textarea: 1, title: 1, xmp: 1, iframe: 1, noembed: 1,
                     noframes: 1 };

    /* Where the raw text of element name that starts at i ends: its end tag, or the end. */
    function rawTextEnd(text, i, name) {
        var at = i, c;
        while ((at = text.indexOf("</", at)) >= 0) {
            if (hasWordAt(text, at + 2, name)) {
                c = text.charAt(at + 2 + name.length);
                if (c === "" || c === ">" || c === "/" || isBlank(c)) { return at; }
            }
            at += 2;
        }
        return text.length;
    }

    /* Where a comment that starts at i ("<!--") ends, after its closing. */
    function commentEnd(text, i) {
        var at = i + 4;
        if (text.charAt(at) === ">") { return at + 1; }
        if (text.substr(at, 2) === "->") { return at + 2; }
        while ((at = text.indexOf("--", at)) >= 0) {
            if (text.charAt(at + 2) === ">") { return at + 3; }
            if (text.substr(at + 2, 2) === "!>") { return at + 4; }
            at += 1;
        }
        return text.length;
    }

    /* One pass over a page's text, tag by tag, as the HTML parser reads it: quoted attribute
       values, comments, CDATA sections, other markup declarations and the text of script,
       style and the like are passed over. edit.tag(tag) is asked for each start and end tag
       (see readTag) and edit.raw(tag, text) for the text of each raw-text element; a string
       they answer is written in its place, anything else keeps it as written, as everything
       between the tags is kept. */
    pw.editTags = function (html, edit) {
        var out = [], i = 0, n = html.length, at, c, end, tag, text;
        while ((at = html.indexOf("<", i)) >= 0) {
            c = html.charAt(at + 1);
            if (isLetter(c) || (c === "/" && isLetter(html.charAt(at + 2)))) {
                out.push(html.slice(i, at));
                tag = readTag(html, at);
                text = edit.tag ? edit.tag(tag) : null;
                out.push(typeof text === "string" ? text : html.slice(at, tag.end));
                i = tag.end;
                if (!tag.closing && RAW_TEXT[tag.name]) {
                    end = rawTextEnd(html, i, tag.name);
                    text = edit.raw ? edit.raw(tag, html.slice(i, end)) : null;
                    out.push(typeof text === "string" ? text : html.slice(i, end));
                    i = end;
                }
                continue;
            }
            if (html.substr(at, 4) === "<!--") {
                end = commentEnd(html, at);
            } else if (html.substr(at, 9) === "<![CDATA[") {
                end = html.indexOf("]]>", at + 9);
                end = end < 0 ? n : end + 3;
            } else if (c === "!" || c === "?" || c === "/") {
                end = html.indexOf(">", at + 2);
                end = end < 0 ? n : end + 1;
            } else {
                end = at + 1;
            }
            out.push(html.slice(i, end));
            i = end;
        }
        out.push(html.slice(i));
        return out.join("");
    };

    function isLetter(c) { return /^[A-Za-z]$/.test(c); }

    /* The tag that starts at "at" as its parts, each by its place in the text html: {html,
       start, name (lower case), closing, nameEnd, attrs, tail, closed, end}. Each attribute
       is {name (lower case), start (the blanks before it), nameStart, nameEnd, quote ("", '"'
       or "'"), valueStart and valueEnd (-1 without a value), end}; tail is where the blanks
       and "/" after the last attribute start, end is past the closing ">" (closed) or the
       end of the text. */
    function readTag(html, at) {
        var n = html.length, closing = html.charAt(at + 1) === "/", i = at + (closing ? 2 : 1),
            tag = { html: html, start: at, closing: closing, attrs: [] }, start, a, end, q;
        while (i < n && !isBlank(html.charAt(i)) && html.charAt(i) !== "/" && html.charAt(i) !== ">") { i += 1; }
        tag.name = html.slice(at + (closing ? 2 : 1), i).toLowerCase();
        tag.nameEnd = i;
        for (;;) {
            start = i;
            while (i < n && (isBlank(html.charAt(i)) || html.charAt(i) === "/")) { i += 1; }
            if (i >= n || html.charAt(i) === ">") { tag.tail = start; break; }
            a = { start: start, nameStart: i, quote: "", valueStart: -1, valueEnd: -1 };
            i += 1;
            while (i < n && !isBlank(html.charAt(i)) && "/>=".indexOf(html.charAt(i)) < 0) { i += 1; }
            a.nameEnd = end = i;
            while (end < n && isBlank(html.charAt(end))) { end += 1; }
            if (html.charAt(end) === "=") {
                end += 1;
                while (end < n && isBlank(html.charAt(end))) { end += 1; }
                q = html.charAt(end);
                if (q === "\"" || q === "'") {
                    a.quote = q;
                    a.valueStart = end + 1;
                    end = html.indexOf(q, end + 1);
                    a.valueEnd = end < 0 ? n : end;
                    end = end < 0 ? n : end + 1;
                } else {
                    a.valueStart = end;
                    while (end < n && !isBlank(html.charAt(end)) && html.charAt(end) !== ">") { end += 1; }
                    a.valueEnd = end;
                }
                i = end;
            }
            a.end = i;
            a.name = html.slice(a.nameStart, a.nameEnd).toLowerCase();
            tag.attrs.push(a);
        }
        tag.closed = i < n;
        tag.end = i < n ? i + 1 : n;
        return tag;
    }

    var decoder = null;

    /* An attribute's text as its value, character references read as the HTML parser reads
       them in an attribute. */
    pw.attributeValue = function (text) {
        if (!/[&\r\u0000]/.test(text)) { return text; }
        if (!decoder) { decoder = w.document.implementation.createHTMLDocument("").createElement("div"); }
        decoder.innerHTML = "<i title=\"" + text.replace(/"/g, "&quot;") + "\"></i>";
        return decoder.firstChild.getAttribute("title");
    };

    /* A value as the text of an attribute quoted with quote, written as the page writer
       writes it. */
    pw.attributeText = function (value, quote) {
        var t = String(value).replace(/&/g, "&amp;").replace(/\u00a0/g, "&nbsp;");
        return quote === "'" ? t.replace(/'/g, "&#39;") : t.replace(/"/g, "&quot;");
    };

    /* A page as it leaves the editor (an export or a sent message): without the editor's own
       data-pw-* markers. The page's layout rule that finds the elements' images by their
       marker finds them inside the e-mail instead, so the page looks the same. Everything
       else stays as the page writes it: the markers are taken out of the text in one pass over
       its tags. */
    render.forOutside = function (html) {
        if (typeof html !== "string" || !/\sdata-pw-/i.test(html)) { return html; }
        return pw.editTags(html, { tag: tagWithoutMarkers, raw: function (tag, raw) {
            if (tag.name !== "style" || raw.indexOf("[data-pw-type] img") < 0) { return null; }
            return raw.split("[data-pw-type] img").join(".pw-email img");
        } });
    };

    /* A tag's text without its data-pw-* attributes; null when it has none. */
    function tagWithoutMarkers(tag) {
        var html = tag.html, out;
        if (!tag.attrs.some(function (a) { return /^data-pw-/.test(a.name); })) { return null; }
        out = [html.slice(tag.start, tag.nameEnd)];
        tag.attrs.forEach(function (a) {
            if (/^data-pw-/.test(a.name)) {
                /* A separating "/" stays; the blanks before the marker go with it. */
                out.push(html.slice(a.start, a.nameStart).replace(/[ \t\n\r\f]+$/, ""));
            } else {
                out.push(html.slice(a.start, a.end));
            }
        });
        out.push(html.slice(tag.tail, tag.end));
        return out.join("");
    }

    var TABLE = "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"";

    function styleOf(e, extra) {
        var s = sanitize.styleText((extra || "") + ";" + (e ? e.getAttribute("style") || "" : ""));
        return s ? " style=\"" + esc(s) + "\"" : "";
    }

    function cssValue(e, prop) {
        var m = new RegExp("(?:^|;)\\s*" + prop + "\\s*:\\s*([^;]+)", "i").exec(e ? e.getAttribute("style") || "" : "");
        return m ? m[1].trim() : "";
    }

    /* A project image's address as the e-mail carries it: every name percent-encoded, as the
       export's rewriting to the uploaded addresses expects; "%XX" already there is kept. */
    function encodedSrc(src) {
        if (!src || /^https?:\/\//i.test(src)) { return src; }
        return src.split("/").map(function (part) {
            if (part === "." || part === "..") { return part; }
            return part.split(/(%[0-9A-Fa-f]{2})/).map(function (piece, i) {
                return i % 2 ? piece : encodedName(piece);
            }).join("");
        }).join("/");
    }

    function encodedName(name) {
        return encodeURIComponent(name).replace(/%3A/g, ":").replace(/['()]/g, function (c) {
            return "%" + c.charCodeAt(0).toString(16).toUpperCase();
        });
    }

    render.encodedSrc = encodedSrc;
    render.encodedName = encodedName;

    /* A project file's path ("./folder/name.png") as the address a page writes for it: each
       name percent-encoded, a "%" of the name too, so that the browser finds that very file.
       The e-mail's encoding above keeps it as it is. A ":" of the first name is encoded
       too: it would read as a scheme. */
    render.fileSrc = function (path) {
        return String(path || "").split("/").map(function (part, i) {
            if (part === "." || part === "..") { return part; }
            return i ? encodedName(part) : encodedName(part).replace(/:/g, "%3A");
        }).join("/");
    };

    function imgTag(img, maxWidth) {
        var width = parseInt(img.getAttribute("width"), 10), height = parseInt(img.getAttribute("height"), 10),
            src = encodedSrc(sanitize.src(img.getAttribute("src"))), alt = img.getAttribute("alt") || "";
        if (!(width > 0)) { width = maxWidth; }
        if (width > maxWidth) {
            if (height > 0) { height = Math.round(height * maxWidth / width); }
            width = maxWidth;
        }
        if (!(height > 0)) { height = Math.round(width * 3 / 4); }
        return "<img class=\"pw-fluid\" src=\"" + esc(src) + "\" alt=\"" + esc(alt) + "\" width=\"" + width +
               "\" height=\"" + height + "\" style=\"display:inline-block;border:0;outline:none;" +
               "text-decoration:none;max-width:100%;height:auto;\">";
    }

    /* Text content of an element: paragraphs, inline formatting, links and images. */
    function inline(node, maxWidth, depth) {
        var out = "", c, tag, href;
        for (c = node.firstChild; c; c = c.nextSibling) {
            if (c.nodeType === 3) { out += esc(c.nodeValue); continue; }
            if (c.nodeType !== 1 || DROP[c.tagName]) { continue; }
            tag = c.tagName;
            if (depth > MAX_DEPTH) { out += esc(c.textContent); continue; }
            if (tag === "BR") { out += "<br>"; continue; }
            if (tag === "IMG") { out += imgTag(c, maxWidth); continue; }
            if (tag === "A") {
                href = sanitize.url(c.getAttribute("href"));
                out += href ? "<a href=\"" + esc(href) + "\"" + styleOf(c) + ">" + inline(c, maxWidth, depth + 1) + "</a>"
                            : inline(c, maxWidth, depth + 1);
                continue;
            }
            if (tag === "P" || tag === "DIV" || /^H[1-6]$/.test(tag)) {
                tag = tag === "DIV" ? "p" : tag.toLowerCase();
                out += "<" + tag + styleOf(c, tag === "p" ? "margin:0 0 12px 0" : "margin:0") + ">" +
                       inline(c, maxWidth, depth + 1) + "</" + tag + ">";
                continue;
            }
            if (INLINE[tag]) {
                out += "<" + tag.toLowerCase() + styleOf(c) + ">" + inline(c, maxWidth, depth + 1) + "</" + tag.toLowerCase() + ">";
                continue;
            }
            out += inline(c, maxWidth, depth + 1);
        }
        return out;
    }

    function box(style, content) {
        return TABLE + "><tr><td" + style + ">" + content + "</td></tr></table>";
    }

    function renderElement(e, width) {
        var type = e.getAttribute("data-pw-type"), pad = parseInt(cssValue(e, "padding-left") || cssValue(e, "padding"), 10) || 0,
            inner = Math.max(20, width - 2 * pad), wrap = styleOf(e), link, img, hr, align, h, a, height;
        switch (type) {
        case "heading":
            h = e.firstElementChild && /^H[1-6]$/.test(e.firstElementChild.tagName) ? e.firstElementChild : null;
            return box(wrap, h ? "<" + h.tagName.toLowerCase() + styleOf(h, "margin:0") + ">" + inline(h, inner, 0) +
                                 "</" + h.tagName.toLowerCase() + ">" : "<h2 style=\"margin:0;\">" + inline(e, inner, 0) + "</h2>");
        case "text":
            return box(wrap, inline(e, inner, 0) || "&nbsp;");
        case "image":
            img = e.querySelector("img");
            if (!img) { return ""; }
            link = pw.closest(img, function (n) { return n.tagName === "A"; }, e);
            a = link ? sanitize.url(link.getAttribute("href")) : "";
            return box(wrap, (a ? "<a href=\"" + esc(a) + "\">" : "") + imgTag(img, inner) + (a ? "</a>" : ""));
        case "button":
            link = e.querySelector("a");
            if (!link) { return box(wrap, inline(e, inner, 0)); }
            a = sanitize.url(link.getAttribute("href")) || "#";
            align = cssValue(e, "text-align") || "center";
            return box(wrap, "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" align=\"" +
                       esc(align === "justify" ? "center" : align) + "\" style=\"margin:0 auto;\"><tr><td" +
                       styleOf(null, "background-color:" + (cssValue(link, "background-color") || "#c0392b") +
                               ";border-radius:" + (cssValue(link, "border-radius") || "0")) + ">" +
                       "<a href=\"" + esc(a) + "\"" + styleOf(link, "text-decoration:none") + ">" +
                       inline(link, inner, 0) + "</a></td></tr></table>");
        case "divider":
            hr = e.querySelector("hr");
            return box(wrap, TABLE + "><tr><td style=\"border-top:" +
                       esc(cssValue(hr, "border-top") || "1px solid #d9dee5") +
                       ";font-size:1px;line-height:1px;height:1px;\">&nbsp;</td></tr></table>");
        case "spacer":
            height = parseInt(cssValue(e, "height"), 10) || 24;
            return box(" style=\"height:" + height + "px;font-size:1px;line-height:" + height + "px;\"", "&nbsp;");
        case "social":
            return box(wrap, inline(e, 64, 0));
        default:
            return box(wrap, inline(e, inner, 0));
        }
    }

    function renderRow(row, width) {
        var cols = [], c, out, rowPad = parseInt(cssValue(row, "padding-left") || cssValue(row, "padding"), 10) || 0,
            inner = width - 2 * rowPad;
        for (c = row.firstElementChild; c; c = c.nextElementSibling) { if (pw.hasClass(c, "pw-col")) { cols.push(c); } }
        out = "<tr><td" + styleOf(row) + ">" + TABLE + "><tr>";
        cols.forEach(function (col) {
            var share = parseFloat(cssValue(col, "width")) || 100 / cols.length, cw = Math.floor(inner * share / 100), body = "", e;
            for (e = col.firstElementChild; e; e = e.nextElementSibling) { body += renderElement(e, cw); }
            out += "<td class=\"pw-stack\" width=\"" + cw + "\" valign=\"top\"" +
                   styleOf(col, "width:" + cw + "px") + ">" + (body || "&nbsp;") + "</td>";
        });
        return out + "</tr></table></td></tr>";
    }

    /* An editor page as e-mail HTML: nested tables, inline styles, images with their width,
       height and alt text; columns stack below the content width where media queries work. */
    render.email = function (html) {
        var d = new w.DOMParser().parseFromString(String(html || ""), "text/html"),
            root = d.body ? d.body.querySelector("div.pw-email") : null, width, bg, rows = "", e, title, out;
        if (!root) { return render.passThrough(html); }
        width = Math.max(240, Math.min(1200, parseInt(root.getAttribute("data-pw-width"), 10) || 600));
        bg = sanitize.styleValue("background-color", d.body.style.backgroundColor || "") || "#f4f5f7";
        for (e = d.body.firstElementChild; e; e = e.nextElementSibling) {
            if (e === root) {
                Array.prototype.forEach.call(root.children, function (row) {
                    if (pw.hasClass(row, "pw-row")) { rows += renderRow(row, width); }
                    else if (!DROP[row.tagName]) { rows += "<tr><td>" + renderElement(row, width) + "</td></tr>"; }
                });
            } else if (!DROP[e.tagName]) {
                rows += "<tr><td" + styleOf(e) + ">" + (inline(e, width, 0) || "&nbsp;") + "</td></tr>";
            }
        }
        title = d.title || "E-mail";
        out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
              "<title>" + esc(title) + "</title>\n<style type=\"text/css\">\n" +
              "@media only screen and (max-width: " + (width - 1) + "px) {\n" +
              "  .pw-container { width: 100% !important; }\n" +
              "  .pw-stack { display: block !important; width: 100% !important; box-sizing: border-box; }\n" +
              "  img.pw-fluid { width: auto !important; max-width: 100% !important; height: auto !important; }\n" +
              "}\n</style>\n</head>\n<body style=\"margin:0;padding:0;background-color:" + esc(bg) + ";\">\n" +
              TABLE + " style=\"background-color:" + esc(bg) + ";\"><tr><td align=\"center\">\n" +
              "<table role=\"presentation\" class=\"pw-container\" width=\"" + width +
              "\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"" +
              styleOf(root, "width:" + width + "px;background-color:#ffffff") + ">\n" +
              (rows || "<tr><td>&nbsp;</td></tr>") + "\n</table>\n</td></tr></table>\n</body>\n</html>\n";
        return out;
    };

    w.__pwt.loaded.push("sJqueryTarnwellTidyJs");
}(window));

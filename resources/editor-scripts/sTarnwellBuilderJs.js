/* Postwright editor: the editor core. The page on show is held in the canvas frame, a
   sandboxed frame without scripts, and edited in place. An e-mail made here is a column of
   rows (div.pw-row), each with one to four columns (div.pw-col) holding elements
   (data-pw-type). A page made elsewhere stays as it was and is edited as text. */
(function (w) {
    "use strict";
    var pw = w.pw;
    var ed = pw.editor = {
        pages: {},      /* page name -> page path relative to the editor folder */
        html: {},       /* page name -> the page as last edited */
        saved: {},      /* page name -> the page as last saved */
        hist: {},       /* page name -> {states: [html], index} */
        current: "",
        footerType: "none",
        savedFooterType: null, /* the footer as last saved; null until the project sets one */
        footerChosen: false, /* a footer was given for the project: every page carries it */
        added: {},           /* page name -> true for pages added since the project came */
        elementsCss: null,
        preview: false,
        canvasReady: false,  /* the canvas frame holds the current page, not its predecessor */
        selected: null,      /* the selected element, column, row or e-mail */
        clipboard: null,     /* {kind: "element"|"row", html} copied from any page */
        renames: [],         /* resource renames and removals, applied to every page */
        onChange: null       /* called after every change, undo, redo and selection */
    };

    var HISTORY_LIMIT = 300;
    var TYPES = ["heading", "text", "image", "button", "divider", "spacer", "social"];
    var TYPE_NAMES = { heading: "Heading", text: "Text", image: "Image", button: "Button",
                       divider: "Divider", spacer: "Spacer", social: "Social links" };
    var FOOTER_TEXTS = {
        "default": "Designed and sent with Postwright",
        "simple": "You receive this e-mail because you subscribed to our list."
    };
    var SOCIAL = [["facebook", "Facebook", "https://www.facebook.com/"],
                  ["twitter", "Twitter", "https://twitter.com/"],
                  ["instagram", "Instagram", "https://www.instagram.com/"],
                  ["linkedin", "LinkedIn", "https://www.linkedin.com/"]];
    var EDITOR_CSS = "* { -webkit-user-drag: none; } html { overflow-x: hidden; }" +
        " .pw-selected { outline: 2px solid #3b8ed8 !important; outline-offset: -2px; }" +
        " .pw-row:hover, .pw-col:hover { outline: 1px dashed #9ac1e8; outline-offset: -1px; }" +
        " [data-pw-type]:hover { outline: 1px dashed #3b8ed8; outline-offset: -1px; }" +
        " .pw-email:empty { min-height: 160px; }" +
        " .pw-email:empty:before { content: 'Add a row from the Layout panel'; display: block;" +
        "   padding: 70px 0; text-align: center; color: #9aa5b1; font: 14px Helvetica, sans-serif; }" +
        " .pw-col:empty { min-height: 60px; background: #f3f6fa; }" +
        " .pw-col:empty:before { content: 'Add elements here'; display: block; padding: 22px 0;" +
        "   text-align: center; color: #9aa5b1; font: 12px Helvetica, sans-serif; }" +
        " [contenteditable=true]:focus { outline: 1px solid #b6d2ee; }";

    ed.TYPES = TYPES;
    ed.TYPE_NAMES = TYPE_NAMES;

    ed.frame = function () { return pw.byId("canvas"); };

    ed.doc = function () {
        var f = ed.frame();
        try { return f ? f.contentDocument : null; } catch (e) { return null; }
    };

    ed.isLoaded = function () {
        var d = ed.doc();
        return !!(ed.current && ed.canvasReady && d && d.body);
    };

    /* The e-mail root of an editor page, or null for a page made elsewhere. */
    ed.root = function (d) {
        d = d || ed.doc();
        return d && d.body ? d.body.querySelector("div.pw-email") : null;
    };

    ed.isEditorPage = function () { return ed.isLoaded() && !!ed.root(); };

    ed.typeOf = function (e) {
        var t = e && e.nodeType === 1 ? e.getAttribute("data-pw-type") : null;
        return t && TYPES.indexOf(t) >= 0 ? t : null;
    };
    ed.isRow = function (e) { return pw.hasClass(e, "pw-row"); };
    ed.isCol = function (e) { return pw.hasClass(e, "pw-col"); };
    ed.isRoot = function (e) { return pw.hasClass(e, "pw-email"); };
    ed.isPart = function (e) { return !!ed.typeOf(e) || ed.isRow(e) || ed.isCol(e) || ed.isRoot(e); };

    function changed() { if (typeof ed.onChange === "function") { ed.onChange(); } }

    /* ---- history ---- */

    function snapshot() { return pw.tidy(ed.doc()); }

    function historyOf(name) {
        if (!ed.hist[name]) { ed.hist[name] = { states: [ed.html[name]], index: 0 }; }
        return ed.hist[name];
    }

    /* Keeps the edits of the page on show. */
    ed.remember = function () {
        if (!ed.isLoaded()) { return; }
        ed.html[ed.current] = snapshot();
        if (ed.saved[ed.current] === undefined) { ed.saved[ed.current] = ed.html[ed.current]; }
    };

    /* Records the page's state as one step of its history; amend merges it into the last. */
    ed.commit = function (amend) {
        var h, now;
        if (!ed.isLoaded()) { return; }
        now = snapshot();
        ed.html[ed.current] = now;
        h = historyOf(ed.current);
        if (h.states[h.index] === now) { return; }
        if (amend) { h.states[h.index] = now; return; }
        h.states = h.states.slice(0, h.index + 1);
        h.states.push(now);
        if (h.states.length > HISTORY_LIMIT) { h.states.shift(); }
        h.index = h.states.length - 1;
    };

    var typingTimer = null;
    ed.flushTyping = function () {
        if (typingTimer !== null) { w.clearTimeout(typingTimer); typingTimer = null; }
        ed.commit(false);
    };
    function typed() {
        if (typingTimer !== null) { w.clearTimeout(typingTimer); }
        typingTimer = w.setTimeout(function () { typingTimer = null; ed.commit(false); changed(); }, 600);
    }

    /* Runs one change of the page as one step of its history. */
    ed.change = function (fn) {
        var result;
        if (!ed.isLoaded() || ed.preview) { return false; }
        ed.flushTyping();
        result = fn(ed.doc());
        ed.commit(false);
        changed();
        return result;
    };

    /* Typing in the canvas (which runs no script) is seen by comparing the page with the
       last state of its history. */
    function pendingEdit() {
        var h = ed.hist[ed.current];
        return typingTimer !== null || (!!h && h.states[h.index] !== snapshot());
    }

    ed.canUndo = function () {
        var h;
        if (!ed.isLoaded() || ed.preview) { return false; }
        if (pendingEdit()) { return true; }
        h = ed.hist[ed.current];
        return !!h && h.index > 0;
    };

    ed.canRedo = function () {
        var h = ed.isLoaded() && !ed.preview ? ed.hist[ed.current] : null;
        return !!h && h.index < h.states.length - 1 && !pendingEdit();
    };

    /* A key went to the canvas: the typing becomes a step once it pauses. */
    ed.keyed = function () {
        if (!ed.isLoaded() || ed.preview) { return false; }
        typed();
        changed();
        return true;
    };

    /* The native paste into the canvas: what the clipboard holds, cleaned. */
    ed.pasteFromNative = function (html, text) {
        if (!ed.isLoaded() || ed.preview) { return false; }
        pasteData(html, text);
        return true;
    };

    ed.undo = function () {
        var h;
        if (!ed.isLoaded() || ed.preview) { return; }
        ed.flushTyping();
        h = historyOf(ed.current);
        if (h.index > 0) { h.index -= 1; ed.setDocHtml(h.states[h.index], true); }
        changed();
    };

    ed.redo = function () {
        var h;
        if (!ed.isLoaded() || ed.preview) { return; }
        ed.flushTyping();
        h = historyOf(ed.current);
        if (h.index < h.states.length - 1) { h.index += 1; ed.setDocHtml(h.states[h.index], true); }
        changed();
    };

    /* The type of the footer a page holds: "none" without one. */
    function footerIn(d) {
        var footer = d.querySelector("[data-pw-footer]");
        return footer && footer.getAttribute("data-pw-footer") ? footer.getAttribute("data-pw-footer") : "none";
    }

    /* Puts html into the canvas document in place of what it holds; once a footer was given
       for the project, a state of the history brings back the footer it had, on every page. */
    ed.setDocHtml = function (html, fromHistory) {
        var d = ed.doc(), parsed;
        parsed = new w.DOMParser().parseFromString(html, "text/html");
        d.replaceChild(d.importNode(parsed.documentElement, true), d.documentElement);
        if (fromHistory && ed.footerChosen && footerIn(d) !== ed.footerType) {
            ed.footerType = footerIn(d);
            spreadFooter();
        }
        ed.selected = null;
        decorate(d);
        ed.html[ed.current] = html;
    };

    ed.hasChanges = function () {
        var name;
        ed.remember();
        if (ed.savedFooterType !== null && ed.footerType !== ed.savedFooterType) { return true; }
        for (name in ed.html) {
            if (Object.prototype.hasOwnProperty.call(ed.html, name) && ed.html[name] !== ed.saved[name]) {
                return true;
            }
        }
        return false;
    };

    ed.markSaved = function () {
        var name;
        ed.flushTyping();
        ed.remember();
        for (name in ed.html) {
            if (Object.prototype.hasOwnProperty.call(ed.html, name)) { ed.saved[name] = ed.html[name]; }
        }
        ed.savedFooterType = ed.footerType;
    };

    /* ---- pages ---- */

    /* 14229: the first page told is shown; later ones are kept until they are activated. */
    ed.loadPage = function (name, path) {
        if (!name) { return false; }
        if (path) { ed.pages[name] = path; }
        if (!ed.current) { ed.showPage(name); return true; }
        return false;
    };

    ed.showPage = function (name) {
        var frame = ed.frame(), path, label;
        if (!ed.pages[name]) { return; }
        ed.flushTyping();
        ed.remember();
        ed.current = name;
        ed.canvasReady = false;
        ed.selected = null;
        label = pw.byId("page-name");
        if (label) { label.textContent = name; }
        path = ed.pages[name];
        if (frame.getAttribute("src") === path && ed.html[name] !== undefined && ed.doc() && ed.doc().body) {
            /* Same file in the frame already: put the page's edits in without a reload. */
            ed.canvasReady = true;
            ed.setDocHtml(ed.html[name]);
            ed.prepared();
            return;
        }
        frame.setAttribute("src", path);
        changed();
    };

    ed.forgetPage = function (name) {
        ["pages", "html", "saved", "hist", "added"].forEach(function (k) { delete ed[k][name]; });
        if (ed.current === name) { ed.canvasReady = false; }
    };

    ed.renamePage = function (from, to) {
        ["pages", "html", "saved", "hist", "added"].forEach(function (k) {
            if (ed[k][from] !== undefined) { ed[k][to] = ed[k][from]; delete ed[k][from]; }
        });
        if (ed.current === from) { ed.current = to; pw.byId("page-name").textContent = to; }
    };

    /* Called when the canvas frame has loaded a page. */
    ed.prepareCanvas = function () {
        var d = ed.doc(), src = ed.frame().getAttribute("src");
        if (!d || !d.body || !ed.current || src !== ed.pages[ed.current]) { return; }
        ed.canvasReady = true;
        if (ed.savedFooterType === null) {
            /* No footer was given before the first page came: the project was opened or
               reverted, and its pages carry the footer it was saved with. */
            ed.footerType = ed.savedFooterType =
                footerIn(ed.html[ed.current] !== undefined ? parsed(ed.html[ed.current]) : d);
        }
        if (ed.html[ed.current] !== undefined && ed.html[ed.current] !== pw.tidy(d)) {
            ed.setDocHtml(ed.html[ed.current]);
        } else {
            decorate(d);
            applyRenames(d);
        }
        ed.prepared();
    };

    ed.prepared = function () {
        var d = ed.doc();
        if (!d.__pwWired) { wire(d); }
        if (ed.saved[ed.current] === undefined) { ed.saved[ed.current] = pw.tidy(d); }
        ed.remember();
        settleHistory(historyOf(ed.current));
        if (pw.slider) { pw.slider.apply(ed.pageWidth()); }
        changed();
    };

    /* The content width of the page on show (its own width for a variation). */
    ed.pageWidth = function () {
        var r = ed.root();
        return r ? parseInt(r.getAttribute("data-pw-width"), 10) || 600 : 600;
    };

    function decorate(d) {
        var style = d.querySelector("style[data-pw-editor]"), root = ed.root(d), nodes, i;
        if (!style) {
            style = d.createElement("style");
            style.setAttribute("data-pw-editor", "1");
            style.textContent = EDITOR_CSS;
            (d.head || d.documentElement).appendChild(style);
        }
        ed.applyElementsCss();
        ed.applyFooter();
        if (!root) {
            d.body.setAttribute("contenteditable", ed.preview ? "false" : "true");
            return;
        }
        nodes = d.querySelectorAll("[data-pw-type=heading] > *, [data-pw-type=text], [data-pw-type=button] a");
        for (i = 0; i < nodes.length; i += 1) {
            nodes[i].setAttribute("contenteditable", ed.preview ? "false" : "true");
        }
        nodes = d.querySelectorAll(".pw-selected");
        for (i = 0; i < nodes.length; i += 1) { pw.toggleClass(nodes[i], "pw-selected", false); }
    }
    ed.decorate = function () { var d = ed.doc(); if (d && d.body) { decorate(d); } };

    function wire(d) {
        d.__pwWired = true;
        d.addEventListener("click", function (e) {
            var part;
            if (ed.preview) { return; }
            if (pw.closest(e.target, function (n) { return n.tagName === "A"; }, null)) { e.preventDefault(); }
            if (!ed.root()) { ed.selected = null; changed(); return; }
            part = pw.closest(e.target, ed.isPart, d.body);
            ed.select(part);
        }, true);
        d.addEventListener("input", function () { typed(); changed(); }, false);
        d.addEventListener("keydown", function (e) {
            var key = String.fromCharCode(e.keyCode).toLowerCase(), block;
            if ((e.ctrlKey || e.metaKey) && (key === "z" || key === "y")) {
                e.preventDefault();
                if (key === "y" || e.shiftKey) { ed.redo(); } else { ed.undo(); }
                return;
            }
            block = ed.selected && !ed.isRoot(ed.selected) ? ed.selected : null;
            if ((e.keyCode === 46 || e.keyCode === 8) && block && ed.root() &&
                !pw.closest(e.target, function (n) { return n.getAttribute("contenteditable") === "true"; }, null)) {
                e.preventDefault();
                ed.removeSelected();
            }
        }, true);
        d.addEventListener("paste", function (e) {
            var data = e.clipboardData, html = data ? data.getData("text/html") : "",
                text = data ? data.getData("text/plain") : "";
            e.preventDefault();
            pasteData(html, text);
        }, true);
        d.addEventListener("drop", function (e) { e.preventDefault(); }, true);
        d.addEventListener("submit", function (e) { e.preventDefault(); }, true);
    }

    ed.applyElementsCss = function (d) {
        var style;
        d = d || ed.doc();
        if (!d || !d.head || ed.elementsCss === null) { return; }
        style = d.getElementById("pw-elements-css");
        if (!style) {
            style = d.createElement("style");
            style.id = "pw-elements-css";
            d.head.appendChild(style);
        }
        style.textContent = ed.elementsCss;
    };

    /* Whether the page named name carries the project's footer: every page once a footer was
       given for the project, else only the pages added since; the others keep the footer they
       came with. */
    function takesFooter(name) { return ed.footerChosen || has(ed.added, name); }

    /* Gives document d (the canvas document unless given) of the page named name (the page on
       show for the canvas) exactly one footer, the project's, when the page carries it.
       Answers whether d changed. */
    ed.applyFooter = function (d, name) {
        var old, footer, i;
        d = d || ed.doc();
        if (!d || !d.body) { return false; }
        if (!takesFooter(name !== undefined ? name : d === ed.doc() ? ed.current : "")) { return false; }
        old = d.querySelectorAll("[data-pw-footer]");
        if (old.length === 1 && old[0].getAttribute("data-pw-footer") === ed.footerType) { return false; }
        for (i = old.length - 1; i >= 0; i -= 1) { old[i].parentNode.removeChild(old[i]); }
        /* A footer of a type this editor does not make stays where it is and is not copied. */
        if (ed.footerType === "none" || !FOOTER_TEXTS[ed.footerType]) { return old.length > 0; }
        footer = d.createElement("div");
        footer.setAttribute("data-pw-footer", ed.footerType);
        footer.setAttribute("style", "font-size:11px;color:#888;text-align:center;padding:12px;");
        footer.textContent = FOOTER_TEXTS[ed.footerType];
        d.body.appendChild(footer);
        return true;
    };

    /* The footers offered: member names are the footer types, values carry the shown name. */
    ed.footers = function () {
        return { "default": { name: "Postwright" }, "simple": { name: "Simple" } };
    };

    /* A page's HTML with the project's footer when the page carries it; unchanged otherwise. */
    function withFooter(html, name) {
        var d;
        if (typeof html !== "string" || !takesFooter(name)) { return html; }
        d = parsed(html);
        return ed.applyFooter(d, name) ? pw.serialize(d) : html;
    }

    /* The project's footer on every page the editor holds but does not show, and in every state
       of their histories, so that no undo brings back another one. */
    function spreadFooter() {
        var name;
        for (name in ed.html) {
            if (has(ed.html, name) && (name !== ed.current || !ed.isLoaded())) {
                ed.html[name] = withFooter(ed.html[name], name);
            }
        }
        for (name in ed.hist) {
            if (has(ed.hist, name) && name !== ed.current) {
                ed.hist[name].states = ed.hist[name].states.map(function (state) {
                    return withFooter(state, name);
                });
            }
        }
    }

    /* 14245 and 14247: the footer of the project, on every page and variation from now on,
       shown or not. The page is loaded afresh for every new or opened project, so a footer
       given before the first page is shown is the project's starting state, not an edit. */
    ed.setFooter = function (type) {
        if (type !== "none" && !FOOTER_TEXTS[type]) { return false; }
        if (ed.savedFooterType === null) { ed.savedFooterType = type; }
        ed.footerType = type;
        ed.footerChosen = true;
        if (ed.isLoaded()) { ed.flushTyping(); }
        spreadFooter();
        ed.applyFooter();
        if (ed.isLoaded()) { ed.commit(false); }
        changed();
        return true;
    };

    /* ---- selection ---- */

    ed.select = function (node) {
        var d = ed.doc(), old = ed.selected;
        if (old) { pw.toggleClass(old, "pw-selected", false); }
        ed.selected = node && d && d.body.contains(node) ? node : null;
        if (ed.selected && !ed.isRoot(ed.selected)) { pw.toggleClass(ed.selected, "pw-selected", true); }
        changed();
    };

    /* The element that is selected or holds the caret or the selection (never body or html). */
    ed.selectedElement = function () {
        var d = ed.doc(), sel, node;
        if (!ed.isLoaded()) { return null; }
        if (ed.selected && d.body.contains(ed.selected)) { return ed.selected; }
        sel = d.getSelection();
        node = sel && sel.rangeCount ? sel.anchorNode : null;
        while (node && node.nodeType !== 1) { node = node.parentNode; }
        if (!node || node === d.body || node === d.documentElement || !d.body.contains(node)) { return null; }
        return node;
    };

    ed.hasSelection = function () {
        var d = ed.doc(), sel;
        if (!ed.isLoaded()) { return false; }
        sel = d.getSelection();
        return !!(sel && sel.rangeCount && !sel.isCollapsed);
    };

    function indexAmong(e, test) {
        var n = 0, p = e.parentNode ? e.parentNode.firstChild : null;
        for (; p; p = p.nextSibling) {
            if (p.nodeType === 1 && test(p)) { n += 1; }
            if (p === e) { return n; }
        }
        return n;
    }

    ed.nameOf = function (e) {
        var t = ed.typeOf(e);
        if (t) { return TYPE_NAMES[t]; }
        if (ed.isCol(e)) { return "Column " + indexAmong(e, ed.isCol); }
        if (ed.isRow(e)) { return "Row " + indexAmong(e, ed.isRow); }
        if (ed.isRoot(e)) { return "E-mail"; }
        return e.tagName.toLowerCase() + (e.id ? "#" + e.id : "");
    };

    /* The selection and its parents: for an editor page its element, column, row and the
       e-mail; for another page the HTML elements up to the body. */
    ed.selectionChain = function () {
        var chain = [], e = ed.selectedElement(), d = ed.doc(), editor = !!ed.root();
        while (e && d && e !== d.body && e !== d.documentElement) {
            if (!editor || ed.isPart(e)) { chain.push(e); }
            e = e.parentNode;
        }
        return chain;
    };

    ed.selectionParents = function () { return ed.selectionChain().map(ed.nameOf); };

    ed.selectParent = function (name) {
        var d = ed.doc(), chain = ed.selectionChain(), i, e = null, range, sel;
        for (i = 0; i < chain.length; i += 1) { if (ed.nameOf(chain[i]) === name) { e = chain[i]; break; } }
        if (!e) { return false; }
        if (ed.root()) { ed.select(e); return true; }
        range = d.createRange();
        range.selectNodeContents(e);
        sel = d.getSelection();
        sel.removeAllRanges();
        sel.addRange(range);
        return true;
    };

    /* ---- building blocks ---- */

    function make(d, tag, attrs, html) {
        var e = d.createElement(tag), k;
        for (k in attrs) { if (Object.prototype.hasOwnProperty.call(attrs, k)) { e.setAttribute(k, attrs[k]); } }
        if (html !== undefined) { e.innerHTML = html; }
        return e;
    }

    ed.makeRow = function (d, columns) {
        var row = make(d, "div", { "class": "pw-row", style: "padding:0;" }), i;
        columns = Math.max(1, Math.min(4, parseInt(columns, 10) || 1));
        for (i = 0; i < columns; i += 1) {
            row.appendChild(make(d, "div", { "class": "pw-col", style: "width:" + ed.percent(100 / columns) + ";" }));
        }
        return row;
    };

    ed.percent = function (n) { return (Math.round(n * 100) / 100) + "%"; };

    /* The width in pixels that a column gives its content. */
    ed.columnWidth = function (col) {
        var row = col ? col.parentNode : null, n = row ? row.querySelectorAll(".pw-col").length : 1,
            share = col ? parseFloat(col.style.width) : NaN;
        if (!(share > 0)) { share = 100 / Math.max(1, n); }
        return Math.floor(ed.pageWidth() * share / 100);
    };

    ed.makeElement = function (d, type, col) {
        var e, width, pad = 12;
        switch (type) {
        case "heading":
            e = make(d, "div", { style: "padding:16px 24px 4px 24px;" },
                     "<h2 style=\"margin:0;font-size:26px;line-height:1.25;\">Your headline</h2>");
            break;
        case "text":
            e = make(d, "div", { style: "padding:8px 24px;font-size:15px;line-height:1.5;" },
                     "<p style=\"margin:0 0 12px 0;\">Write your message here. Select this text to change it.</p>");
            break;
        case "image":
            width = Math.max(40, ed.columnWidth(col) - 2 * pad);
            e = make(d, "div", { style: "padding:" + pad + "px;text-align:center;" });
            e.appendChild(make(d, "img", { src: "./resource-images/placeholder-4x3.png", alt: "Image",
                                           width: String(width), height: String(Math.round(width * 3 / 4)),
                                           style: "display:inline-block;border:0;" }));
            break;
        case "button":
            e = make(d, "div", { style: "padding:12px 24px;text-align:center;" },
                     "<a href=\"https://example.com/\" style=\"display:inline-block;padding:12px 24px;" +
                     "background-color:#c0392b;color:#ffffff;text-decoration:none;border-radius:4px;" +
                     "font-weight:bold;\">Read more</a>");
            break;
        case "divider":
            e = make(d, "div", { style: "padding:12px 24px;" },
                     "<hr style=\"border:0;border-top:1px solid #d9dee5;margin:0;height:0;\">");
            break;
        case "spacer":
            e = make(d, "div", { style: "height:24px;" });
            break;
        case "social":
            e = make(d, "div", { style: "padding:12px 24px;text-align:center;" });
            SOCIAL.forEach(function (s) {
                var a = make(d, "a", { href: s[2], style: "display:inline-block;margin:0 4px;" });
                a.appendChild(make(d, "img", { src: "./resource-images/socialicons/webicon-" + s[0] + ".png", alt: s[1],
                                               width: "32", height: "32", style: "border:0;" }));
                e.appendChild(a);
            });
            break;
        default:
            return null;
        }
        e.setAttribute("data-pw-type", type);
        return e;
    };

    /* ---- changes ---- */

    function selectedOf(test) {
        var e = ed.selectedElement();
        return e ? pw.closest(e, test, ed.doc().body) : null;
    }
    ed.selectedRow = function () { return selectedOf(ed.isRow); };
    ed.selectedCol = function () { return selectedOf(ed.isCol); };
    ed.selectedPiece = function () { return selectedOf(function (e) { return !!ed.typeOf(e); }); };

    /* Adds a row of columns after the selected row (or where given); answers the row. */
    ed.addRow = function (columns, before) {
        var root = ed.root();
        if (!root) { return null; }
        return ed.change(function (d) {
            var row = ed.makeRow(d, columns), after = ed.selectedRow();
            if (before !== undefined) { root.insertBefore(row, before); }
            else if (after) { root.insertBefore(row, after.nextSibling); }
            else { root.appendChild(row); }
            ed.select(row.firstChild);
            return row;
        });
    };

    /* The column new elements go to: the selected one, or the last row's first column (a
       one-column row is added when the e-mail has none). */
    function targetColumn(d) {
        var col = ed.selectedCol(), rows;
        if (col) { return col; }
        rows = ed.root().querySelectorAll(".pw-row");
        if (rows.length) { return rows[rows.length - 1].querySelector(".pw-col"); }
        var row = ed.makeRow(d, 1);
        ed.root().appendChild(row);
        return row.firstChild;
    }

    ed.addElement = function (type, col, before) {
        if (!ed.root() || TYPES.indexOf(type) < 0) { return null; }
        return ed.change(function (d) {
            var target = col || targetColumn(d), piece = ed.selectedPiece(), e;
            e = ed.makeElement(d, type, target);
            if (before !== undefined) { target.insertBefore(e, before); }
            else if (piece && piece.parentNode === target) { target.insertBefore(e, piece.nextSibling); }
            else { target.appendChild(e); }
            decorate(d);
            ed.select(e);
            return e;
        });
    };

    ed.moveRow = function (step) {
        var row = ed.selectedRow();
        if (!row) { return false; }
        return ed.change(function () {
            var sibling = step < 0 ? row.previousElementSibling : row.nextElementSibling;
            while (sibling && !ed.isRow(sibling)) {
                sibling = step < 0 ? sibling.previousElementSibling : sibling.nextElementSibling;
            }
            if (!sibling) { return false; }
            row.parentNode.insertBefore(row, step < 0 ? sibling : sibling.nextSibling);
            return true;
        });
    };

    /* What a delete, cut or copy acts on: the element, column or row that is selected. */
    function selectedBlock() {
        var s = ed.selected && ed.doc().body.contains(ed.selected) ? ed.selected : null;
        return s && !ed.isRoot(s) ? s : null;
    }
    ed.selectedBlock = selectedBlock;

    ed.removeSelected = function () {
        var block = selectedBlock();
        if (!block) { return false; }
        return ed.change(function () {
            var row = block.parentNode, cols;
            if (ed.isCol(block)) {
                cols = row.querySelectorAll(".pw-col");
                if (cols.length < 2) { row.parentNode.removeChild(row); ed.select(null); return true; }
                row.removeChild(block);
                cols = row.querySelectorAll(".pw-col");
                Array.prototype.forEach.call(cols, function (c) { c.style.width = ed.percent(100 / cols.length); });
            } else {
                block.parentNode.removeChild(block);
            }
            ed.select(null);
            return true;
        });
    };

    ed.duplicate = function () {
        var e = ed.selectedElement();
        if (!e || ed.preview || ed.isRoot(e)) { return false; }
        if (ed.root() && !ed.isPart(e)) { e = pw.closest(e, ed.isPart, ed.doc().body); }
        if (!e || ed.isRoot(e) || ed.isCol(e)) { return false; }
        return ed.change(function () {
            var copy = e.cloneNode(true);
            e.parentNode.insertBefore(copy, e.nextSibling);
            if (ed.root()) { ed.select(copy); }
            return true;
        });
    };

    /* ---- element clipboard (works across pages) ---- */

    ed.copySelected = function () {
        var block = selectedBlock(), copy;
        if (!block || ed.isCol(block)) { return false; }
        copy = block.cloneNode(true);
        pw.toggleClass(copy, "pw-selected", false);
        Array.prototype.forEach.call(copy.querySelectorAll("[contenteditable]"), function (n) {
            n.removeAttribute("contenteditable");
        });
        ed.clipboard = { kind: ed.isRow(block) ? "row" : "element", html: copy.outerHTML };
        return true;
    };

    ed.cutSelected = function () { return ed.copySelected() && ed.removeSelected(); };

    ed.canPasteBlock = function () { return !!(ed.clipboard && ed.root() && !ed.preview); };

    ed.pasteBlock = function () {
        if (!ed.canPasteBlock()) { return false; }
        return ed.change(function (d) {
            var holder = d.createElement("div"), node, row, piece, col;
            holder.innerHTML = pw.sanitize.blockHtml(ed.clipboard.html);
            node = holder.firstElementChild;
            if (!node) { return false; }
            if (ed.clipboard.kind === "row") {
                row = ed.selectedRow();
                ed.root().insertBefore(node, row ? row.nextSibling : null);
            } else {
                col = targetColumn(d);
                piece = ed.selectedPiece();
                col.insertBefore(node, piece && piece.parentNode === col ? piece.nextSibling : null);
            }
            decorate(d);
            ed.select(node);
            return true;
        });
    };

    /* Pasted markup from outside: only text, links and line breaks survive (sanitised). A
       paste that had to be shortened says on the page how much of it was kept. A plain text's
       markup (fromText) comes with the text's own size (each line end one character), which
       tells the total where the markup made of it was too long to be read whole. */
    ed.pasteMarkup = function (html, fromText, textSize) {
        var clean = pw.sanitize.pasteHtml(html), cut = pw.sanitize.lastCut,
            textCut = fromText ? pw.sanitize.lastTextCut : null, total;
        ed.change(function (d) {
            d.execCommand("insertHTML", false, clean || "");
        });
        if (cut || textCut) {
            total = textCut ? textCut.total : cut.total;
            if ((total === null || total === undefined) && fromText && typeof textSize === "number") { total = textSize; }
            ed.notify(pasteCutText(cut ? cut.kept : textCut.kept, total));
        }
    };

    /* What the clipboard holds: its markup, else its plain text. */
    function pasteData(html, text) {
        if (html) { ed.pasteMarkup(html); } else {
            ed.pasteMarkup(pw.sanitize.textToHtml(text), true, String(text || "").replace(/\r\n/g, "\n").length);
        }
    }

    function thousands(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ","); }

    function pasteCutText(kept, total) {
        return total === null || total === undefined
            ? "The pasted text was too long: only its first " + thousands(kept) + " characters were kept."
            : "The pasted text was too long: " + thousands(kept) + " of its " + thousands(total) +
              " characters were kept.";
    }

    /* A short message to the person, shown on the page (the panels set it up). */
    ed.notify = function () { };

    /* ---- styles ---- */

    /* The node a style goes to: a button's link carries its own colours and spacing. */
    function styleTarget(block, prop) {
        var t = ed.typeOf(block), link;
        if (t === "button" && ["color", "background-color", "padding", "border", "font-size",
                               "font-family"].indexOf(prop) >= 0) {
            link = block.querySelector("a");
            return link || block;
        }
        if (t === "heading" && ["color", "font-size", "font-family"].indexOf(prop) >= 0) {
            return block.firstElementChild || block;
        }
        return block;
    }

    ed.styleValue = function (block, prop) {
        var target, img, link;
        if (!block) { return ""; }
        if (prop === "href") {
            link = ed.typeOf(block) === "image" ? block.querySelector("a") : block.querySelector("a");
            return link ? link.getAttribute("href") || "" : "";
        }
        if (prop === "alt") { img = block.querySelector("img"); return img ? img.getAttribute("alt") || "" : ""; }
        if (prop === "width" && ed.typeOf(block) === "image") {
            img = block.querySelector("img");
            return img ? img.getAttribute("width") || "" : "";
        }
        target = styleTarget(block, prop);
        return target.style.getPropertyValue(prop) || "";
    };

    /* Sets one design value of the selection; answers false for a value it refuses. */
    ed.setStyle = function (prop, value) {
        var block = ed.selected && !ed.isRoot(ed.selected) ? ed.selected : null, clean;
        if (!block || !ed.root()) { return false; }
        clean = pw.sanitize.styleValue(prop, value);
        if (clean === null) { return false; }
        return ed.change(function (d) {
            var t = ed.typeOf(block), img, link, ratio, width;
            if (prop === "href") {
                link = block.querySelector("a");
                if (t === "image" && !link && clean) {
                    img = block.querySelector("img");
                    link = d.createElement("a");
                    img.parentNode.insertBefore(link, img);
                    link.appendChild(img);
                }
                if (link) {
                    if (clean) { link.setAttribute("href", clean); } else if (t === "image") {
                        link.parentNode.insertBefore(link.firstChild, link);
                        link.parentNode.removeChild(link);
                    } else { link.removeAttribute("href"); }
                }
                return true;
            }
            if (prop === "alt") {
                img = block.querySelector("img");
                if (img) { img.setAttribute("alt", clean); }
                return true;
            }
            if (prop === "width" && t === "image") {
                img = block.querySelector("img");
                if (!img) { return false; }
                ratio = parseFloat(img.getAttribute("height")) / parseFloat(img.getAttribute("width"));
                width = parseInt(clean, 10);
                img.setAttribute("width", String(width));
                if (ratio > 0) { img.setAttribute("height", String(Math.round(width * ratio))); }
                return true;
            }
            if (prop === "width" && ed.isCol(block)) {
                block.style.width = Math.max(5, Math.min(100, parseInt(clean, 10))) + "%";
                return true;
            }
            styleTarget(block, prop).style.setProperty(prop, clean);
            if (clean === "") { styleTarget(block, prop).style.removeProperty(prop); }
            return true;
        });
    };

    ed.emailValue = function (key) {
        var root = ed.root(), d = ed.doc();
        if (!root) { return ""; }
        if (key === "background") { return d.body.style.backgroundColor || ""; }
        if (key === "width") { return String(ed.pageWidth()); }
        if (key === "font") { return root.style.fontFamily || ""; }
        return "";
    };

    /* Background, content width and default font of the whole e-mail. */
    ed.setEmail = function (key, value) {
        var root = ed.root(), clean;
        if (!root) { return false; }
        clean = pw.sanitize.styleValue({ background: "background-color", width: "content-width",
                                         font: "font-family" }[key] || "", value);
        if (clean === null || clean === "") { return false; }
        return ed.change(function (d) {
            if (key === "background") { d.body.style.backgroundColor = clean; }
            if (key === "width") {
                root.setAttribute("data-pw-width", clean);
                root.style.maxWidth = clean + "px";
                if (pw.slider) { pw.slider.apply(clean); }
            }
            if (key === "font") { root.style.fontFamily = clean; }
            return true;
        });
    };

    /* ---- images and resources ---- */

    /* path: the project file's path as the resources give it; the page writes its address. */
    ed.setImage = function (path, naturalWidth, naturalHeight) {
        var block = ed.selectedPiece(), img;
        if (!block || ed.typeOf(block) !== "image") { return false; }
        img = block.querySelector("img");
        return ed.change(function () {
            var width = parseInt(img.getAttribute("width"), 10) || ed.columnWidth(pw.closest(block, ed.isCol));
            img.setAttribute("src", pw.render.fileSrc(path));
            img.removeAttribute(OWN_ADDRESS);
            if (naturalWidth > 0 && naturalHeight > 0) {
                width = Math.min(width, naturalWidth);
                img.setAttribute("width", String(width));
                img.setAttribute("height", String(Math.round(width * naturalHeight / naturalWidth)));
            }
            return true;
        });
    };

    /* A relative reference split into what leads it ("./") and the project path it names,
       dot segments resolved: {lead, path, decoded}, decoded being the path percent-decoded.
       Null for what names no project file: an absolute address (any scheme, or "//"), a
       path from the root, or one that leaves the canvas folder. */
    function projectRef(value) {
        var v = String(value || "").trim(), lead = /^(\.\/)*/.exec(v)[0], out = [], decoded;
        if (!v || /^[a-z][a-z0-9+.-]*:/i.test(v) || v.charAt(0) === "/") { return null; }
        v.slice(lead.length).split("/").forEach(function (part) {
            if (part === "..") { out = out && out.length ? out.slice(0, -1) : null; }
            else if (out && part !== ".") { out.push(part); }
        });
        if (!out || !out.length) { return null; }
        try {
            decoded = out.map(function (part) { return w.decodeURIComponent(part); }).join("/");
        } catch (e) {
            decoded = null;
        }
        return { lead: lead, path: out.join("/"), decoded: decoded };
    }

    /* The image's address written for the resource moved from "from" to "to" (to "" for a
       removal: the placeholder), or null when the image does not refer to that project file.
       An address the person gave stays theirs. */
    function movedSrc(img, from, to) {
        var ref = img.hasAttribute(OWN_ADDRESS) ? null : projectRef(img.getAttribute("src")),
            path = String(from).replace(/^(\.\/)+/, ""), next = String(to || "").replace(/^(\.\/)+/, "");
        if (!ref || !path || (ref.path !== path && ref.decoded !== path)) { return null; }
        if (!to) { return "./resource-images/placeholder-4x3.png"; }
        /* Written as the reference was: with its lead, and percent-encoded if it was or if
           the new name would not be found as written. */
        return ref.lead + (ref.path !== path || /[%#?\\]/.test(next) ? pw.render.fileSrc(next) : next);
    }

    function applyRenames(d) {
        var imgs = d.getElementsByTagName("img"), i, j, src, touched = false;
        for (i = imgs.length - 1; i >= 0; i -= 1) {
            for (j = 0; j < ed.renames.length; j += 1) {
                src = movedSrc(imgs[i], ed.renames[j].from, ed.renames[j].to);
                if (src === null) { continue; }
                touched = true;
                imgs[i].setAttribute("src", src);
                if (!ed.renames[j].to) { break; }
            }
        }
        return touched;
    }

    /* A page's HTML with the resource renames and removals applied. */
    ed.withRenames = function (html) {
        var d;
        if (!ed.renames.length || typeof html !== "string" || html.indexOf("<img") < 0 && html.indexOf("<IMG") < 0) {
            return html;
        }
        d = new w.DOMParser().parseFromString(html, "text/html");
        return applyRenames(d) ? pw.serialize(d) : html;
    };

    /* 14240 and 14241: every reference on every page follows a moved or removed resource. */
    ed.resourceChanged = function (from, to) {
        var name, html, last;
        if (!from) { return false; }
        ed.renames.push({ from: from, to: to });
        last = ed.renames.length - 1;
        if (ed.isLoaded()) { ed.flushTyping(); }
        for (name in ed.html) {
            if (Object.prototype.hasOwnProperty.call(ed.html, name) && name !== ed.current) {
                html = ed.withRenamesOf(ed.html[name], last);
                if (html !== ed.html[name]) { ed.html[name] = html; }
            }
        }
        /* Undo and redo never bring back a path that is gone: every state of every page's
           history follows the move or removal, and the page on show takes it into its
           present state rather than as a step of its own. */
        for (name in ed.hist) {
            if (Object.prototype.hasOwnProperty.call(ed.hist, name)) {
                ed.hist[name].states = ed.hist[name].states.map(function (state) {
                    return mayName(state, from) ? ed.withRenamesOf(state, last) : state;
                });
            }
        }
        if (ed.isLoaded() && applyRenamesOne(ed.doc(), last)) { ed.commit(true); changed(); }
        return true;
    };

    /* Whether a page's text may refer to the path at all, however its markup writes it
       (escaped or percent-encoded): the states that cannot are not parsed. */
    function mayName(html, path) {
        var name = String(path).split("/").pop(), longest = "";
        name.split(/[^A-Za-z0-9._~-]+/).forEach(function (part) {
            if (part.length > longest.length) { longest = part; }
        });
        return typeof html === "string" && html.indexOf(longest) >= 0;
    }

    function applyRenamesOne(d, index) {
        var saved = ed.renames, touched;
        ed.renames = [saved[index]];
        touched = applyRenames(d);
        ed.renames = saved;
        return touched;
    }

    ed.withRenamesOf = function (html, index) {
        var saved = ed.renames, out;
        ed.renames = [saved[index]];
        out = ed.withRenames(html);
        ed.renames = saved;
        return out;
    };

    ed.refreshPages = function () {
        if (ed.isLoaded() && applyRenames(ed.doc())) { ed.commit(false); }
        changed();
    };

    /* Images of every page that the editor holds, by address: {src: count}; withoutOwn
       leaves out the images whose web address the person gave. */
    ed.imagesInUse = function (extraPages, withoutOwn) {
        var out = {}, seen = {}, name;
        function scan(html) {
            var re = /<img\b((?:[^>"']|"[^"]*"|'[^']*')*)>/gi, m, s, src;
            while ((m = re.exec(html || "")) !== null) {
                s = /\ssrc\s*=\s*("([^"]*)"|'([^']*)')/i.exec(m[1]);
                if (!s || (withoutOwn && OWN_ADDRESS_RE.test(m[1]))) { continue; }
                src = (s[2] !== undefined ? s[2] : s[3]).replace(/&amp;/g, "&");
                out[src] = (out[src] || 0) + 1;
            }
        }
        ed.remember();
        for (name in ed.html) {
            if (Object.prototype.hasOwnProperty.call(ed.html, name)) { scan(ed.html[name]); seen[name] = true; }
        }
        (function walk(pages) {
            (pages || []).forEach(function (p) {
                if (p && !seen[p.name]) { scan(ed.withRenames(p.html)); }
                if (p) { walk(p.pages); }
            });
        }(extraPages));
        return out;
    };

    /* The use record of an image used by count elements. Its elements count every use; an
       entry under "breakpoints" would name, by CSS selector, a use that differs at a breakpoint
       and is counted on top, and the design has none. */
    function useRecord(count) { return { elements: { counter: count }, breakpoints: [] }; }

    /* Hosted images (absolute addresses) of every page, shown or not, with their use counts;
       an address the person gave is the person's own, not the hosted service's. */
    ed.resourcesInUse = function () {
        var all = ed.imagesInUse(ed.allPages(), true), out = {}, src, any = false;
        for (src in all) {
            if (Object.prototype.hasOwnProperty.call(all, src) && /^https?:\/\//i.test(src)) {
                out[src] = useRecord(all[src]);
                any = true;
            }
        }
        if (any) { out.selector = "img"; }
        return out;
    };

    /* ---- image addresses given by hand ---- */

    /* Marks an element whose reference was given its web address by the person. */
    var OWN_ADDRESS = "data-pw-address";
    var OWN_ADDRESS_RE = /\sdata-pw-address\s*=/i;
    var REF_ATTRS = ["src", "href", "background", "poster"];
    var CSS_URL = /url\(\s*(['"]?)([^'")]*)\1\s*\)/gi;

    /* A reference as the resource it names: a project path without "./" and percent-decoded;
       an address with a scheme as it stands. */
    ed.refKey = function (value) {
        var v = String(value || "").trim();
        if (/^[a-z][a-z0-9+.-]*:/i.test(v) || v.indexOf("//") === 0) { return v; }
        v = v.replace(/^(\.\/)+/, "");
        try { v = w.decodeURI(v); } catch (e) { /* kept as written */ }
        return v;
    };

    function has(map, key) { return Object.prototype.hasOwnProperty.call(map, key); }

    /* Calls visit(key) for every image reference of document d (element addresses, style
       attributes and style sheets of the page); a text it answers replaces the reference.
       Answers the number replaced. */
    /* A style text with the url(...) references that visit gives an address for changed;
       counted adds one for each. */
    function cssWithAddresses(text, visit, counted) {
        return text.replace(CSS_URL, function (all, quote, ref) {
            var t = visit(ed.refKey(ref));
            if (typeof t !== "string") { return all; }
            counted();
            return "url(\"" + t + "\")";
        });
    }

    function eachReference(d, visit) {
        var nodes = d.getElementsByTagName("*"), n, i, j, v, to, css, count = 0;
        function inCss(text) { return cssWithAddresses(text, visit, function () { count += 1; }); }
        for (i = 0; i < nodes.length; i += 1) {
            n = nodes[i];
            for (j = 0; j < REF_ATTRS.length; j += 1) {
                v = n.getAttribute(REF_ATTRS[j]);
                if (v === null || !v) { continue; }
                to = visit(ed.refKey(v));
                if (typeof to === "string") { n.setAttribute(REF_ATTRS[j], to); n.setAttribute(OWN_ADDRESS, "1"); count += 1; }
            }
            v = n.getAttribute("style");
            if (v && v.indexOf("url(") >= 0) {
                css = count;
                to = inCss(v);
                if (count > css) { n.setAttribute("style", to); n.setAttribute(OWN_ADDRESS, "1"); }
            }
            /* The editor's own style elements are set from the project, not from the page. */
            if (n.tagName === "STYLE" && !n.hasAttribute("data-pw-editor") && n.id !== "pw-elements-css" &&
                n.textContent.indexOf("url(") >= 0) {
                css = count;
                to = inCss(n.textContent);
                if (count > css) { n.textContent = to; }
            }
        }
        return count;
    }

    /* A page's text with its image references changed in place, as eachReference changes
       them in its document: only the values changed are written again (in their own quotes)
       and the marker of their elements is set; every other byte stays as the page has it.
       Answers {html, count}. */
    ed.withImageAddresses = function (html, visit) {
        var count = 0, out;
        function tag(t) {
            var seen = {}, edits = [], marker = null;
            if (t.closing || !t.closed) { return null; }
            /* The parser keeps the first of attributes of one name. */
            t.attrs.forEach(function (a) {
                var value, to;
                if (has(seen, a.name)) { return; }
                seen[a.name] = true;
                if (a.name === OWN_ADDRESS) { marker = a; }
                if (a.valueStart < 0) { return; }
                value = pw.attributeValue(html.slice(a.valueStart, a.valueEnd));
                if (REF_ATTRS.indexOf(a.name) >= 0 && value) {
                    to = visit(ed.refKey(value));
                    if (typeof to === "string") {
                        count += 1;
                        edits.push({ a: a, text: pw.attributeText(to, a.quote || "\"") });
                    }
                } else if (a.name === "style" && value.indexOf("url(") >= 0) {
                    to = cssInAttribute(html.slice(a.valueStart, a.valueEnd), value, a.quote);
                    if (to !== null) { edits.push({ a: a, text: to }); }
                }
            });
            if (!edits.length) { return null; }
            return writtenTag(t, edits, marker);
        }
        /* A style attribute's text with its url(...) references changed; null for none. The
           rest of a quoted text stays as written when each character reference in it reads
           alone as it reads in place; else the whole value is written again. */
        function cssInAttribute(text, value, quote) {
            var starts = {}, read = "", found = [], out = [], from = 0, m,
                re = /&(#[xX][0-9A-Fa-f]+;?|#[0-9]+;?|[A-Za-z][A-Za-z0-9]*;?)|[\s\S]/g;
            /* Where in the text each character of the value starts. */
            while ((m = re.exec(text)) !== null) {
                starts[read.length] = m.index;
                read += m[1] ? pw.attributeValue(m[0]) : m[0];
            }
            starts[read.length] = text.length;
            value.replace(CSS_URL, function (all, q, ref, at) {
                var to = visit(ed.refKey(ref));
                if (typeof to === "string") {
                    found.push({ at: at, end: at + all.length, to: "url(\"" + to + "\")" });
                }
                return all;
            });
            if (!found.length) { return null; }
            count += found.length;
            if (!quote || read !== value ||
                found.some(function (f) { return !has(starts, f.at) || !has(starts, f.end); })) {
                found.forEach(function (f) { out.push(value.slice(from, f.at), f.to); from = f.end; });
                out.push(value.slice(from));
                return pw.attributeText(out.join(""), quote || "\"");
            }
            found.forEach(function (f) {
                out.push(text.slice(starts[from], starts[f.at]), pw.attributeText(f.to, quote));
                from = f.end;
            });
            out.push(text.slice(starts[from]));
            return out.join("");
        }
        /* The tag with its changed values (an unquoted one now quoted) and the marker set. */
        function writtenTag(t, edits, marker) {
            var parts = [], from = t.start, last = t.attrs[t.attrs.length - 1], places;
            places = edits.map(function (e) {
                return { at: e.a.valueStart, end: e.a.valueEnd,
                         text: e.a.quote ? e.text : "\"" + e.text + "\"" };
            });
            if (!marker) {
                places.push({ at: last.end, end: last.end, text: " " + OWN_ADDRESS + "=\"1\"" });
            } else if (marker.valueStart < 0 ||
                       pw.attributeValue(html.slice(marker.valueStart, marker.valueEnd)) !== "1") {
                places.push({ at: marker.nameEnd, end: marker.end, text: "=\"1\"" });
            }
            places.sort(function (x, y) { return x.at - y.at; }).forEach(function (place) {
                parts.push(html.slice(from, place.at), place.text);
                from = place.end;
            });
            parts.push(html.slice(from, t.end));
            return parts.join("");
        }
        /* The page's own style elements; the editor's are set from the project. */
        function raw(t, text) {
            var id = null, css = count, changedText;
            if (t.name !== "style" || !t.closed || text.indexOf("url(") < 0) { return null; }
            if (t.attrs.some(function (a) { return a.name === "data-pw-editor"; })) { return null; }
            t.attrs.some(function (a) {
                if (a.name !== "id") { return false; }
                id = a.valueStart < 0 ? "" : pw.attributeValue(html.slice(a.valueStart, a.valueEnd));
                return true;
            });
            if (id === "pw-elements-css") { return null; }
            changedText = cssWithAddresses(text, visit, function () { count += 1; });
            return count > css ? changedText : null;
        }
        if (typeof html !== "string") { return { html: html, count: 0 }; }
        out = pw.editTags(html, { tag: tag, raw: raw });
        return { html: count ? out : html, count: count };
    };

    function parsed(html) { return new w.DOMParser().parseFromString(String(html || ""), "text/html"); }

    /* A page's HTML as the canvas would give it back once shown: with the e-mail's style sheet
       and footer, tidied. */
    function canvasForm(d) {
        ed.applyElementsCss(d);
        ed.applyFooter(d);
        return pw.tidy(d);
    }

    /* The page file as the canvas would load it ("" when it cannot be read). */
    function pageFile(path) {
        var x = new w.XMLHttpRequest();
        try {
            x.open("GET", path, false);
            x.send(null);
        } catch (e) {
            return "";
        }
        return (x.status === 200 || x.status === 0) && x.responseText ? ed.withRenames(x.responseText) : "";
    }

    /* Every page and variation that the editor knows: {name, html}, with the edits of this
       session; html "" for a page file that cannot be read. */
    ed.allPages = function () {
        var out = [], name;
        ed.flushTyping();
        ed.remember();
        for (name in ed.pages) {
            if (has(ed.pages, name)) {
                out.push({ name: name, html: ed.html[name] !== undefined ? ed.html[name] : pageFile(ed.pages[name]) });
            }
        }
        return out;
    };

    /* Where each image is used: {key: [{page, count}]} over every page. */
    ed.imageUsage = function () {
        var out = {};
        ed.allPages().forEach(function (p) {
            var counts = {}, key;
            if (!p.html) { return; }
            eachReference(p.name === ed.current && ed.isLoaded() ? ed.doc() : parsed(p.html), function (k) {
                counts[k] = (counts[k] || 0) + 1;
            });
            for (key in counts) {
                if (has(counts, key)) { (out[key] = out[key] || []).push({ page: p.name, count: counts[key] }); }
            }
        });
        return out;
    };

    /* A page changed while it is not on show, as one step of its history. */
    function changeOffCanvas(name, before, after) {
        var h;
        if (ed.html[name] === undefined) {
            ed.html[name] = before;
            if (ed.saved[name] === undefined) { ed.saved[name] = before; }
        }
        h = historyOf(name);
        h.states = h.states.slice(0, h.index + 1);
        h.states.push(after);
        if (h.states.length > HISTORY_LIMIT) { h.states.shift(); }
        h.index = h.states.length - 1;
        h.offCanvas = true;
        ed.html[name] = after;
    }

    /* A history changed off the canvas takes the page as the canvas gives it back. */
    function settleHistory(h) {
        if (!h.offCanvas) { return; }
        h.offCanvas = false;
        h.states[h.index] = ed.html[ed.current];
    }

    /* Gives images the web addresses the person chose: addresses is {reference: address}.
       Every reference on every page and variation changes, as one step of each page's
       history. Answers the names of the pages changed and of those that could not be read. */
    ed.setImageAddresses = function (addresses) {
        var keys = {}, ref, result = { changed: [], unread: [] };
        for (ref in addresses) { if (has(addresses, ref)) { keys[ed.refKey(ref)] = addresses[ref]; } }
        function visit(k) { return has(keys, k) ? keys[k] : undefined; }
        ed.allPages().forEach(function (p) {
            var edited, before;
            if (p.name === ed.current && ed.isLoaded()) {
                if (eachReference(ed.doc(), visit)) { ed.commit(false); result.changed.push(p.name); }
                return;
            }
            if (!p.html) { result.unread.push(p.name); return; }
            /* A page not on show changes in its text only: it leaves as it was written. */
            edited = ed.withImageAddresses(p.html, visit);
            if (!edited.count) { return; }
            before = ed.html[p.name] !== undefined ? ed.html[p.name] : canvasForm(parsed(p.html));
            changeOffCanvas(p.name, before, edited.html);
            result.changed.push(p.name);
        });
        changed();
        return result;
    };

    /* ---- whole-project answers ---- */

    /* A page as it leaves: with the edits of this session and the project's footer. */
    function pageHtml(page) {
        return withFooter(ed.html[page.name] !== undefined ? ed.html[page.name]
            : ed.withRenames(typeof page.html === "string" ? page.html : ""), page.name);
    }

    /* The project's pages with the edits of this session. */
    ed.editedPages = function (pages, forEmail) {
        return (pages || []).filter(function (p) { return p && typeof p === "object"; }).map(function (page) {
            var html = pageHtml(page), isEditor = html.indexOf("pw-email") >= 0;
            if (forEmail) {
                html = isEditor ? pw.render.email(html) : pw.render.passThrough(html);
                if (!isEditor && ed.elementsCss) {
                    html = html.replace("</head>", "<style>" + ed.elementsCss + "</style></head>");
                }
            } else {
                html = pw.render.passThrough(html || "<html></html>");
            }
            return {
                name: String(page.name || ""),
                html: pw.render.forOutside(html || "<html></html>"),
                headerContent: typeof page.headerContent === "string" ? page.headerContent : "",
                footerContent: typeof page.footerContent === "string" ? page.footerContent : "",
                pages: ed.editedPages(page.pages, forEmail)
            };
        });
    };

    ed.projectData = function (project) {
        var local = {}, all, src;
        ed.flushTyping();
        ed.remember();
        if (!project || typeof project !== "object" || project instanceof Array) { return {}; }
        (function update(pages) {
            (pages || []).forEach(function (page) {
                if (!page || typeof page !== "object") { return; }
                page.html = pageHtml(page);
                update(page.pages);
            });
        }(project.pages));
        if (ed.elementsCss !== null) { project.elementsCss = ed.elementsCss; }
        if (project.pages instanceof Array) {
            /* The project's own images in use, for exports that copy only those. */
            all = ed.imagesInUse(project.pages);
            for (src in all) {
                if (Object.prototype.hasOwnProperty.call(all, src) && /^\.\//.test(src)) {
                    local[src] = useRecord(all[src]);
                }
            }
            project.resourcesInUse = local;
        }
        return project;
    };

    ed.togglePreview = function () {
        ed.flushTyping();
        ed.preview = !ed.preview;
        pw.toggleClass(w.document.body, "preview", ed.preview);
        if (ed.isLoaded()) { ed.select(null); decorate(ed.doc()); }
        changed();
    };

    ed.editText = function () {
        var d = ed.doc(), e = ed.selectedElement(), target;
        if (!ed.isLoaded() || ed.preview) { return; }
        target = e ? pw.closest(e, function (n) { return n.getAttribute("contenteditable") === "true"; }, null) : null;
        if (!target && e) { target = e.querySelector("[contenteditable=true]"); }
        ed.frame().focus();
        (target || d.body).focus();
    };

    ed.canEditText = function () {
        var e = ed.selectedElement();
        if (!ed.isLoaded() || ed.preview) { return false; }
        if (!ed.root()) { return true; }
        return !!(e && (pw.closest(e, function (n) { return n.getAttribute("contenteditable") === "true"; }, null) ||
                        e.querySelector("[contenteditable=true]")));
    };

    w.__pwt.loaded.push("sTarnwellBuilderJs");
}(window));

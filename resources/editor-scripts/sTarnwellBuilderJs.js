/* Postwright editor: the editor core. The current page of the project is shown in the
   canvas frame, a sandboxed frame without scripts, and edited in place. */
(function (w) {
    "use strict";
    var pw = w.pw;
    var ed = pw.editor = {
        pages: {},      /* page name -> page path relative to the editor folder */
        html: {},       /* page name -> the page as last edited */
        saved: {},      /* page name -> the page as last saved */
        current: "",
        footerType: "none",
        savedFooterType: null, /* the footer as last saved; null until the project sets one */
        elementsCss: null,
        preview: false,
        canvasReady: false  /* the canvas frame holds the current page, not its predecessor */
    };

    var FOOTER_TEXTS = {
        "default": "Designed and sent with Postwright",
        "simple": "You receive this e-mail because you subscribed to our list."
    };

    ed.frame = function () { return pw.byId("canvas"); };

    ed.doc = function () {
        var f = ed.frame();
        try { return f ? f.contentDocument : null; } catch (e) { return null; }
    };

    ed.isLoaded = function () {
        var d = ed.doc();
        return !!(ed.current && ed.canvasReady && d && d.body);
    };

    /* Keeps the edits of the page on show. */
    ed.remember = function () {
        if (!ed.isLoaded()) { return; }
        ed.html[ed.current] = pw.tidy(ed.doc());
        if (ed.saved[ed.current] === undefined) { ed.saved[ed.current] = ed.html[ed.current]; }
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
        ed.remember();
        for (name in ed.html) {
            if (Object.prototype.hasOwnProperty.call(ed.html, name)) { ed.saved[name] = ed.html[name]; }
        }
        ed.savedFooterType = ed.footerType;
    };

    ed.loadPage = function (name, path) {
        ed.remember();
        if (path) { ed.pages[name] = path; }
        if (!ed.pages[name]) { return; }
        ed.current = name;
        ed.canvasReady = false;
        var label = pw.byId("page-name");
        if (label) { label.textContent = name; }
        ed.frame().setAttribute("src", ed.pages[name]);
    };

    /* Called when the canvas frame has loaded a page. */
    ed.prepareCanvas = function () {
        var d = ed.doc(), parsed, style;
        if (!d || !d.body || !ed.current) { return; }
        ed.canvasReady = true;
        if (ed.html[ed.current] !== undefined && ed.html[ed.current] !== pw.tidy(d)) {
            parsed = new w.DOMParser().parseFromString(ed.html[ed.current], "text/html");
            d.replaceChild(d.importNode(parsed.documentElement, true), d.documentElement);
        }
        style = d.createElement("style");
        style.setAttribute("data-pw-editor", "1");
        style.textContent = "* { -webkit-user-drag: none; } .pw-selected { outline: 1px dashed #3b8ed8; }";
        (d.head || d.documentElement).appendChild(style);
        ed.applyElementsCss();
        ed.applyFooter();
        d.body.setAttribute("contenteditable", ed.preview ? "false" : "true");
        if (ed.saved[ed.current] === undefined) { ed.saved[ed.current] = pw.tidy(d); }
        ed.remember();
    };

    ed.applyElementsCss = function () {
        var d = ed.doc(), style;
        if (!d || !d.head || ed.elementsCss === null) { return; }
        style = d.getElementById("pw-elements-css");
        if (!style) {
            style = d.createElement("style");
            style.id = "pw-elements-css";
            d.head.appendChild(style);
        }
        style.textContent = ed.elementsCss;
    };

    ed.applyFooter = function () {
        var d = ed.doc(), old, footer;
        if (!d || !d.body) { return; }
        old = d.querySelector("[data-pw-footer]");
        if (old && old.getAttribute("data-pw-footer") === ed.footerType) { return; }
        if (old) { old.parentNode.removeChild(old); }
        if (ed.footerType === "none") { return; }
        footer = d.createElement("div");
        footer.setAttribute("data-pw-footer", ed.footerType);
        footer.setAttribute("style", "font-size:11px;color:#888;text-align:center;padding:12px;");
        footer.textContent = FOOTER_TEXTS[ed.footerType] || ed.footerType;
        d.body.appendChild(footer);
    };

    ed.setFooter = function (type) {
        /* The page is loaded afresh for every new or opened project, so the first footer it
           is given is the project's starting state, not an edit. */
        if (ed.savedFooterType === null) { ed.savedFooterType = type; }
        ed.footerType = type;
        ed.applyFooter();
    };

    /* The element that holds the caret or the selection (never body or html). */
    ed.selectedElement = function () {
        var d = ed.doc(), sel, node;
        if (!ed.isLoaded()) { return null; }
        sel = d.getSelection();
        node = sel && sel.rangeCount ? sel.anchorNode : null;
        while (node && node.nodeType !== 1) { node = node.parentNode; }
        if (!node || node === d.body || node === d.documentElement) { return null; }
        return node;
    };

    ed.hasSelection = function () {
        var d = ed.doc(), sel;
        if (!ed.isLoaded()) { return false; }
        sel = d.getSelection();
        return !!(sel && sel.rangeCount && !sel.isCollapsed);
    };

    ed.nameOf = function (e) {
        return e.tagName.toLowerCase() + (e.id ? "#" + e.id : "");
    };

    ed.selectionParents = function () {
        var names = [], e = ed.selectedElement(), d = ed.doc();
        while (e && d && e !== d.body && e !== d.documentElement) {
            names.push(ed.nameOf(e));
            e = e.parentNode;
        }
        return names;
    };

    ed.selectParent = function (name) {
        var d = ed.doc(), e = ed.selectedElement(), range, sel;
        while (e && d && e !== d.body && ed.nameOf(e) !== name) { e = e.parentNode; }
        if (!e || e === d.body) { return; }
        range = d.createRange();
        range.selectNodeContents(e);
        sel = d.getSelection();
        sel.removeAllRanges();
        sel.addRange(range);
    };

    ed.duplicate = function () {
        var e = ed.selectedElement();
        if (!e) { return; }
        e.parentNode.insertBefore(e.cloneNode(true), e.nextSibling);
    };

    ed.command = function (name) {
        var d = ed.doc();
        if (ed.isLoaded()) { d.execCommand(name, false, null); }
    };

    ed.canCommand = function (name) {
        var d = ed.doc();
        try { return ed.isLoaded() && !ed.preview && d.queryCommandEnabled(name); } catch (e) { return false; }
    };

    ed.editText = function () {
        var d = ed.doc(), e = ed.selectedElement() || (d && d.body);
        if (!e || ed.preview) { return; }
        ed.frame().focus();
        if (d.body.focus) { d.body.focus(); }
    };

    ed.togglePreview = function () {
        var d = ed.doc();
        ed.preview = !ed.preview;
        pw.toggleClass(w.document.body, "preview", ed.preview);
        if (d && d.body) { d.body.setAttribute("contenteditable", ed.preview ? "false" : "true"); }
    };

    ed.insertImage = function (path) {
        var d = ed.doc(), src = "../../../resources/" + String(path).replace(/^\.\//, "");
        if (!ed.isLoaded() || ed.preview) { return; }
        d.execCommand("insertImage", false, src);
    };

    ed.renameResource = function (oldPath, newPath) {
        var d = ed.doc(), imgs, i, src;
        if (!ed.isLoaded()) { return; }
        oldPath = String(oldPath).replace(/^\.\//, "");
        newPath = String(newPath).replace(/^\.\//, "");
        imgs = d.getElementsByTagName("img");
        for (i = 0; i < imgs.length; i += 1) {
            src = imgs[i].getAttribute("src") || "";
            if (oldPath && src.slice(-oldPath.length) === oldPath) {
                imgs[i].setAttribute("src", src.slice(0, src.length - oldPath.length) + newPath);
            }
        }
    };

    ed.removeResource = function (path) {
        var d = ed.doc(), imgs, i, src;
        if (!ed.isLoaded()) { return; }
        path = String(path).replace(/^\.\//, "");
        imgs = d.getElementsByTagName("img");
        for (i = imgs.length - 1; i >= 0; i -= 1) {
            src = imgs[i].getAttribute("src") || "";
            if (path && src.slice(-path.length) === path) { imgs[i].parentNode.removeChild(imgs[i]); }
        }
    };

    /* Hosted images on the page on show, with their use counts. */
    ed.resourcesInUse = function () {
        var d = ed.doc(), out = {}, imgs, i, src, any = false;
        if (!ed.isLoaded()) { return out; }
        imgs = d.getElementsByTagName("img");
        for (i = 0; i < imgs.length; i += 1) {
            src = imgs[i].getAttribute("src") || "";
            if (/^https?:\/\//i.test(src)) {
                if (!out[src]) { out[src] = { elements: { counter: 0 }, breakpoints: [{}] }; }
                out[src].elements.counter += 1;
                any = true;
            }
        }
        if (any) { out.selector = "img"; }
        return out;
    };

    /* The project's pages with the edits of this session. */
    ed.editedPages = function (pages, forEmail) {
        return (pages || []).map(function (page) {
            var html = ed.html[page.name] !== undefined ? ed.html[page.name] : (page.html || "<html></html>");
            if (forEmail && ed.elementsCss) {
                html = html.replace("</head>", "<style>" + ed.elementsCss + "</style></head>");
            }
            return {
                name: page.name,
                html: html,
                headerContent: page.headerContent || "",
                footerContent: page.footerContent || "",
                pages: ed.editedPages(page.pages, forEmail)
            };
        });
    };

    ed.projectData = function (project) {
        ed.remember();
        if (!project || typeof project !== "object") { project = {}; }
        (function update(pages) {
            (pages || []).forEach(function (page) {
                if (ed.html[page.name] !== undefined) { page.html = ed.html[page.name]; }
                update(page.pages);
            });
        }(project.pages));
        if (ed.elementsCss !== null) { project.elementsCss = ed.elementsCss; }
        return project;
    };

    w.__pwt.loaded.push("sTarnwellBuilderJs");
}(window));

/* Postwright editor: wires the page methods and the page's panels and controls, then tells
   the native program that the editor is ready. */
(function (w) {
    "use strict";
    var pw = w.pw, ed = pw.editor, comm = pw.comm, r = comm.register, $ = pw.$;
    var APP = 11000, NETWORK = 12000, WEB = 14000, PREFS = 20000, PAGES = 32000, RESOURCES = 37000,
        FIRST_LAUNCH = 40000;
    var SAVE_PROJECT = 11100, EXPORT_AS_WEB = 11107, READY = 14105, FIRST_START = 20119,
        LOAD_PAGES = 32101, SELECT_RESOURCE = 37101, WIZARD_LOGIN = 40101, START_LOGIN = 12100;
    var PANELS = ["layout", "elements", "design"];
    var askedForPages = false;

    function answer(value) { return { response: value }; }
    function text(params, key) {
        return params && typeof params[key] === "string" ? params[key] : "";
    }
    function textOnly() { return !!(ed.hasSelection() && !ed.selectedBlockForEdit()); }

    /* The block an Edit command acts on: the selected element or row, when no text inside
       it is selected. */
    ed.selectedBlockForEdit = function () {
        var b = ed.isEditorPage() && !ed.preview ? ed.selectedBlock() : null;
        if (!b || ed.isCol(b)) { return null; }
        return ed.hasSelection() ? null : b;
    };

    r(14201, function (project) { return ed.projectData(project); });
    r(14203, function (p) { ed.elementsCss = text(p, "elementsCss"); ed.applyElementsCss(); }, true);
    r(14204, function () {
        if (ed.selectedBlockForEdit()) { ed.copySelected(); return answer("copied"); }
        ed.clipboard = null;
        return answer("");
    });
    r(14205, function () {
        if (ed.selectedBlockForEdit()) { ed.cutSelected(); return answer("cut"); }
        ed.clipboard = null;
        return answer("");
    });
    r(14206, function () {
        if (ed.canPasteBlock() && !textOnly()) { ed.pasteBlock(); return answer("pasted"); }
        return answer("");
    });
    r(14207, function () { ed.duplicate(); });
    r(14208, function () { ed.editText(); });
    r(14209, function () {
        return answer(!!(ed.isLoaded() && (ed.hasSelection() || ed.selectedBlockForEdit())));
    });
    r(14210, function () {
        return answer(!!(ed.isLoaded() && !ed.preview && (ed.hasSelection() || ed.selectedElement())));
    });
    r(14211, function () { return answer(ed.isLoaded() && !ed.preview); });
    r(14212, function () {
        var e = ed.isLoaded() && !ed.preview ? ed.selectedElement() : null;
        return answer(!!e && !ed.isRoot(e) && !ed.isCol(e));
    });
    r(14213, function () { return answer(ed.canEditText()); });
    r(14214, function () { return answer(ed.isLoaded()); });
    r(14215, function () { return answer(ed.isLoaded()); });
    r(14216, function () { return answer(ed.isLoaded() && ed.selectionChain().length > 0); });
    r(14217, function () { ed.undo(); });
    r(14218, function () { ed.redo(); });
    r(14219, function () { return answer(ed.canUndo()); });
    r(14220, function () { return answer(ed.canRedo()); });
    r(14221, function () { ed.markSaved(); });
    r(14222, function () {
        if (ed.selectedBlockForEdit()) { ed.removeSelected(); return answer("deleted"); }
        return answer("");
    });
    r(14225, function (project) {
        project = project || {};
        return { pages: ed.editedPages(project.pages, false),
                 elementsCss: ed.elementsCss !== null ? ed.elementsCss : (typeof project.elementsCss === "string" ? project.elementsCss : ""),
                 gridCss: typeof project.gridCss === "string" ? project.gridCss : "" };
    }, true);
    r(14226, function (project) { return { pages: ed.editedPages((project || {}).pages, true) }; }, true);
    r(14227, function () { ed.refreshPages(); });
    r(14228, function () { ed.togglePreview(); });
    r(14229, function (p) {
        if (!text(p, "pageName") || !text(p, "pagePath")) { return false; }
        ed.loadPage(text(p, "pageName"), text(p, "pagePath"));
        if (!askedForPages) {
            /* The other pages and variations: the page manager hands them in with 14229. */
            askedForPages = true;
            w.setTimeout(function () { comm.send(PAGES, LOAD_PAGES); }, 0);
        }
    }, true);
    r(14230, function (p) {
        if (!text(p, "pageName")) { return false; }
        ed.forgetPage(text(p, "pageName"));
    }, true);
    r(14231, function (p) {
        var name = text(p, "pageName");
        if (!name || !ed.pages[name]) { return false; }
        ed.showPage(name);
    }, true);
    r(14232, function (p) {
        if (!text(p, "pageName") || !text(p, "pagePath")) { return false; }
        ed.pages[text(p, "pageName")] = text(p, "pagePath");
        /* A page added now takes the project's footer. */
        ed.added[text(p, "pageName")] = true;
    }, true);
    r(14233, function (p) {
        if (!text(p, "oldName") || !text(p, "newName")) { return false; }
        ed.renamePage(text(p, "oldName"), text(p, "newName"));
    }, true);
    r(14234, function () { return { changes: ed.hasChanges() }; });
    r(14235, function () { ed.markSaved(); });
    r(14236, function () { refreshUi(); });
    r(14237, function (p) {
        if (PANELS.indexOf(text(p, "panelName")) < 0) { return false; }
        showPanel(text(p, "panelName"));
    }, true);
    r(14238, function () { return { selectionParents: ed.selectionParents() }; });
    r(14239, function (p) {
        if (!text(p, "parent")) { return false; }
        ed.selectParent(text(p, "parent"));
    }, true);
    r(14240, function (p) {
        if (!text(p, "oldPath") || !text(p, "newPath")) { return false; }
        ed.resourceChanged(text(p, "oldPath"), text(p, "newPath"));
    }, true);
    r(14241, function (p) {
        if (!text(p, "path")) { return false; }
        ed.resourceChanged(text(p, "path"), "");
    }, true);
    r(14242, function () { pw.toggleClass(pw.byId("toolbar"), "active", true); });
    r(14243, function () { pw.toggleClass(pw.byId("toolbar"), "active", false); });
    r(14244, function (record) { openLinks(record); }, true);
    r(14245, function (p) { return ed.setFooter(text(p, "type") || "none") ? undefined : false; }, true);
    r(14246, function () { return { type: ed.footerType }; });
    r(14247, function () { ed.setFooter("none"); });
    r(14248, function () { return { footers: ed.footers() }; });
    r(14249, function () { return { resourcesInUse: ed.resourcesInUse() }; });
    r(14250, function () {
        var login = comm.sendJson(FIRST_LAUNCH, WIZARD_LOGIN).show === true;
        showWizard(login ? "Log in to your Brightfen account to publish your e-mails."
                         : "Welcome to Postwright. Pick a page and start editing.", login);
    });
    r(14251, function () { pw.show(pw.byId("wizard"), false); });
    r(14252, function () { showWizard("Logging in failed. Please check your e-mail and password.", true); });

    /* ---- image links given by hand ---- */

    /* The images of the record 14244 hands over, one row each: {ref, name, input, error,
       problem}; checked once an Apply refused rows, so that the summary follows every edit. */
    var links = { rows: [], opener: null, filled: "", checked: false };
    var NOTICE_MS = 15000, noticeTimer = null;

    /* The last part of a reference, as a person knows the file. */
    function fileNameOf(ref) {
        var name = String(ref).replace(/[?#].*$/, "").split("/").pop() || String(ref);
        try { return w.decodeURIComponent(name); } catch (e) { return name; }
    }

    function isWebAddress(ref) { return /^[a-z][a-z0-9+.\-]*:/i.test(ref) || ref.indexOf("//") === 0; }

    /* What the folder field adds to the folder for an image: a web address's file name; a
       project file's path in the project's resources, as the e-mail export lays the files out,
       so that two files of one name in two folders never share an address. Each name is
       encoded as the e-mail export encodes names, a "%" of the name too. */
    function folderPath(row) {
        if (isWebAddress(row.ref)) { return pw.render.encodedName(row.name); }
        return String(row.ref).replace(/[?#].*$/, "").split("/").filter(function (part) {
            return part !== "" && part !== ".";
        }).map(function (part) { return pw.render.encodedName(fileNameOf(part)); }).join("/");
    }

    function usageText(uses) {
        if (!uses || !uses.length) { return "Not used on any page now"; }
        return "Used on " + uses.map(function (u) {
            return u.page + (u.count > 1 ? " (" + u.count + " times)" : "");
        }).join(", ");
    }

    /* Why an address cannot be an image's web address, in words; "" when it can. */
    function addressProblem(value) {
        var v = String(value || "").trim(), scheme = /^([a-z][a-z0-9+.\-]*):/i.exec(v);
        if (!v) { return "Enter the web address of this image."; }
        if (v.length > 2000) { return "This address is too long: at most 2000 characters."; }
        if (!scheme) { return "Not a full web address: it must start with http:// or https://."; }
        if (!/^https?$/i.test(scheme[1])) {
            return "Only http:// and https:// addresses can be used, not " + scheme[1].slice(0, 20).toLowerCase() + ":.";
        }
        if (!/^https?:\/\/[a-z0-9\[]/i.test(v)) { return "The address names no web server after \"//\"."; }
        if (/[^\u0021-\u007e]|["<>\\^`{|}]/.test(v)) {
            return "The address holds blanks or characters an address cannot hold; write them encoded (a blank as %20).";
        }
        return "";
    }

    /* The reason line is shown and hidden together with its text, not by an :empty rule: the
       page engine does not apply such a rule again once the text was cleared and set anew. */
    function showRowProblem(row, problem) {
        row.problem = problem;
        row.error.textContent = problem;
        pw.show(row.error, !!problem);
        pw.toggleClass(row.input, "invalid", !!problem);
        if (problem) { row.input.setAttribute("aria-invalid", "true"); } else { row.input.removeAttribute("aria-invalid"); }
    }

    function linkRow(ref, index, uses) {
        var d = w.document, row = { ref: ref, name: fileNameOf(ref) }, box = d.createElement("div"),
            thumb = d.createElement("div"), info = d.createElement("div"), name = d.createElement("div"),
            where = d.createElement("div"), img;
        box.className = "link-row";
        thumb.className = "link-thumb";
        if (isWebAddress(ref)) {
            /* Nothing is fetched from the web to show the panel. */
            thumb.textContent = "web";
        } else {
            img = d.createElement("img");
            img.alt = "";
            img.src = "canvas/" + pw.render.encodedSrc(ref.replace(/^(\.\/)+/, ""));
            thumb.appendChild(img);
        }
        info.className = "link-info";
        name.className = "link-name";
        name.textContent = row.name;
        name.title = ref;
        where.className = "link-where";
        where.textContent = usageText(uses);
        row.input = d.createElement("input");
        row.input.type = "text";
        row.input.className = "link-address";
        row.input.id = "link-address-" + index;
        row.input.setAttribute("placeholder", "https://");
        row.input.setAttribute("spellcheck", "false");
        row.input.setAttribute("aria-label", "Web address of " + row.name);
        row.input.setAttribute("aria-describedby", "link-error-" + index);
        row.error = d.createElement("div");
        row.error.className = "link-error";
        row.error.id = "link-error-" + index;
        row.error.setAttribute("role", "alert");
        pw.show(row.error, false);
        pw.on(row.input, "change", function () {
            if (row.input.value.trim()) { showRowProblem(row, addressProblem(row.input.value)); }
            recountLinks();
        });
        pw.on(row.input, "input", function () { showRowProblem(row, ""); recountLinks(); });
        [name, where, row.input, row.error].forEach(function (e) { info.appendChild(e); });
        box.appendChild(thumb);
        box.appendChild(info);
        return { row: row, node: box };
    }

    /* 14244: the images whose links the person updates by hand, with the record of 37117 or
       46101 ({"resourcesInUse": [references], ...}). */
    function openLinks(record) {
        var list = record && record.resourcesInUse instanceof Array ? record.resourcesInUse : [],
            usage = ed.imageUsage(), box = pw.byId("links-rows"), seen = {};
        links.rows = [];
        links.filled = "";
        links.checked = false;
        box.textContent = "";
        list.forEach(function (ref) {
            var made;
            if (typeof ref !== "string" || !ref || seen[ref]) { return; }
            seen[ref] = true;
            made = linkRow(ref, links.rows.length, usage[ed.refKey(ref)]);
            links.rows.push(made.row);
            box.appendChild(made.node);
        });
        pw.byId("links-folder").value = "";
        pw.byId("links-summary").textContent = links.rows.length ? "" :
            "The e-mail uses no images that need a web address.";
        pw.show(pw.byId("links-folder-row"), links.rows.length > 0);
        setDisabled("btn-links-apply", !links.rows.length);
        pw.byId("btn-links-cancel").textContent = links.rows.length ? "Cancel" : "Close";
        links.opener = w.document.activeElement;
        pw.show(pw.byId("links"), true);
        (links.rows.length ? pw.byId("links-folder") : pw.byId("btn-links-cancel")).focus();
    }

    /* The folder field fills every row with the folder and the image's path in it. */
    function folderTyped() {
        var folder = pw.byId("links-folder").value.trim(), base = folder.replace(/\/+$/, "") + "/";
        links.rows.forEach(function (row) {
            var value = folder ? base + folderPath(row) : "";
            if (folder || row.input.value === row.filledWith) { row.input.value = value; }
            row.filledWith = value;
            showRowProblem(row, "");
        });
        recountLinks();
    }

    function summaryText(wrong) {
        if (!wrong) { return ""; }
        return wrong === 1 ? "One address needs a change before the links can be updated."
            : wrong + " addresses need a change before the links can be updated.";
    }

    /* After an Apply refused rows, the summary counts the rows that still show a reason. */
    function recountLinks() {
        if (!links.checked) { return; }
        pw.byId("links-summary").textContent = summaryText(links.rows.filter(function (row) {
            return !!row.problem;
        }).length);
    }

    function closeLinks() {
        var back = links.opener;
        pw.show(pw.byId("links"), false);
        links.rows = [];
        pw.byId("links-rows").textContent = "";
        links.opener = null;
        if (back && back.focus && w.document.body.contains(back)) { back.focus(); }
    }

    function applyLinks() {
        var addresses = {}, wrong = [], result;
        if (!links.rows.length) { closeLinks(); return; }
        links.rows.forEach(function (row) {
            var problem = addressProblem(row.input.value);
            showRowProblem(row, problem);
            if (problem) { wrong.push(row); } else { addresses[row.ref] = row.input.value.trim(); }
        });
        if (wrong.length) {
            links.checked = true;
            pw.byId("links-summary").textContent = summaryText(wrong.length);
            wrong[0].input.focus();
            return;
        }
        result = ed.setImageAddresses(addresses);
        closeLinks();
        ed.notify(linksDoneText(result));
    }

    function linksDoneText(result) {
        var n = result.changed.length, text = n === 0 ? "No page used these images: nothing changed." :
            "Image links updated on " + (n === 1 ? "1 page" : n + " pages") + ". Export or send the e-mail again to use them.";
        if (result.unread.length) { text += " Not updated (the page could not be read): " + result.unread.join(", ") + "."; }
        return text;
    }

    /* Enter applies, Escape cancels, Tab stays inside the panel. */
    function linksKey(e) {
        var items, first, last;
        if (e.keyCode === 27) { e.preventDefault(); closeLinks(); return; }
        if (e.keyCode === 13 && e.target.tagName !== "BUTTON") { e.preventDefault(); applyLinks(); return; }
        if (e.keyCode !== 9) { return; }
        items = Array.prototype.filter.call(pw.byId("links").querySelectorAll("input, button"), function (n) {
            return !n.disabled && n.offsetParent !== null;
        });
        first = items[0];
        last = items[items.length - 1];
        if (!e.shiftKey && e.target === last) { e.preventDefault(); first.focus(); }
        else if (e.shiftKey && e.target === first) { e.preventDefault(); last.focus(); }
    }

    /* A short message on the page, above the design. */
    ed.notify = function (message) {
        var box = pw.byId("notice");
        pw.byId("notice-text").textContent = message;
        pw.show(box, true);
        if (noticeTimer !== null) { w.clearTimeout(noticeTimer); }
        noticeTimer = w.setTimeout(function () { noticeTimer = null; pw.show(box, false); }, NOTICE_MS);
    };

    /* ---- panels ---- */

    function showPanel(name) {
        PANELS.forEach(function (n) {
            pw.toggleClass(pw.byId("tab-" + n), "active", n === name);
            pw.toggleClass(pw.byId("panel-" + n), "shown", n === name);
        });
        ed.panel = name;
        refreshUi();
    }

    /* The wizard's screen; with login, its log-in step (the answer comes later as 14251/14252). */
    function showWizard(message, login) {
        pw.byId("wizard-text").textContent = message;
        pw.byId("wizard-password").value = "";
        pw.show(pw.byId("wizard-login"), !!login);
        wizardFieldsChanged();
        pw.show(pw.byId("wizard"), true);
        if (login) { pw.byId(pw.byId("wizard-email").value ? "wizard-password" : "wizard-email").focus(); }
    }

    function wizardFieldsChanged() {
        setDisabled("btn-wizard-login", !pw.byId("wizard-email").value.trim() || !pw.byId("wizard-password").value);
    }

    function wizardLogin(event) {
        var email = pw.byId("wizard-email").value.trim(), password = pw.byId("wizard-password").value;
        event.preventDefault();
        if (!email || !password) { return; }
        pw.byId("wizard-password").value = "";
        wizardFieldsChanged();
        pw.byId("wizard-text").textContent = "Logging in...";
        comm.send(NETWORK, START_LOGIN, { userEmail: email, userPassword: password });
    }

    function each(selector, fn) {
        Array.prototype.forEach.call(w.document.querySelectorAll(selector), fn);
    }

    function setDisabled(id, off) { var b = pw.byId(id); if (b) { b.disabled = !!off; } }

    /* Brings the panels and buttons in line with the page and its selection. */
    function refreshUi() {
        var editor = ed.isEditorPage() && !ed.preview, block = editor ? ed.selectedBlock() : null,
            note = pw.byId("panel-note"), focused = w.document.activeElement, title = pw.byId("design-title");
        setDisabled("btn-undo", !ed.canUndo());
        setDisabled("btn-redo", !ed.canRedo());
        setDisabled("btn-duplicate", !(ed.isLoaded() && ed.selectedElement() && !ed.preview));
        setDisabled("btn-delete", !(editor && block));
        setDisabled("btn-row-up", !(editor && ed.selectedRow()));
        setDisabled("btn-row-down", !(editor && ed.selectedRow()));
        setDisabled("btn-row-remove", !(editor && ed.selectedRow()));
        setDisabled("btn-image", !editor);
        each(".palette", function (p) { pw.toggleClass(p, "disabled", !editor); });
        pw.toggleClass(pw.byId("design-selection"), "disabled", !(editor && block));
        pw.toggleClass(pw.byId("design-email"), "disabled", !editor);
        if (note) {
            note.textContent = !ed.isLoaded() ? "" : ed.preview ? "Preview: the page cannot be changed." :
                editor ? "" : "This page was made outside the editor: click into it to edit its text.";
        }
        if (title) { title.textContent = block ? "Selection: " + ed.nameOf(block) : "Selection"; }
        each("#design-selection [data-style]", function (input) {
            // A focused field keeps what is being typed, unless its selection is gone.
            if (input !== focused || !block) { input.value = block ? stripPx(ed.styleValue(block, input.getAttribute("data-style"))) : ""; }
        });
        each("#design-email [data-email]", function (input) {
            if (input !== focused) { input.value = editor ? stripPx(ed.emailValue(input.getAttribute("data-email"))) : ""; }
        });
        pw.byId("width-unit").textContent = block && ed.isCol(block) ? "%" : "px";
    }
    ed.onChange = refreshUi;

    /* A style value as the panel shows it: sizes without their unit, colours as #rrggbb. */
    function stripPx(v) {
        var m = /^rgb\((\d+),\s*(\d+),\s*(\d+)\)$/.exec(String(v || ""));
        if (m) {
            return "#" + [m[1], m[2], m[3]].map(function (n) {
                return ("0" + Math.min(255, parseInt(n, 10)).toString(16)).slice(-2);
            }).join("");
        }
        return String(v || "").replace(/^(\d+)(px|%)$/, "$1");
    }

    /* Where a tool dropped at page coordinates (x, y) lands in the canvas. */
    function canvasPoint(x, y) {
        var frame = ed.frame(), rect = frame.getBoundingClientRect(), d = ed.doc();
        if (!d || x < rect.left || x > rect.right || y < rect.top || y > rect.bottom) { return null; }
        return { x: x - rect.left - frame.clientLeft, y: y - rect.top - frame.clientTop, d: d };
    }

    function nearest(list, y) {
        var best = null, i, box;
        for (i = 0; i < list.length; i += 1) {
            box = list[i].getBoundingClientRect();
            if (y < box.top + box.height / 2) { return { node: list[i], before: true }; }
            best = { node: list[i], before: false };
        }
        return best;
    }

    /* A click in the canvas at page coordinates (x, y): the part under it is selected. */
    ed.pointer = function (x, y) {
        var p = canvasPoint(x, y), hit;
        if (!p || !ed.isLoaded() || ed.preview) { return false; }
        ed.flushTyping();
        if (!ed.root()) { ed.selected = null; refreshUi(); return true; }
        hit = p.d.elementFromPoint(p.x, p.y);
        ed.select(hit ? pw.closest(hit, ed.isPart, p.d.body) : null);
        return true;
    };

    function dropTool(tool, x, y) {
        var p = canvasPoint(x, y), hit, col, row, spot, root = ed.root();
        if (!p || !root || ed.preview) { return; }
        hit = p.d.elementFromPoint(p.x, p.y);
        if (tool.getAttribute("data-row")) {
            spot = nearest(Array.prototype.filter.call(root.children, ed.isRow), p.y);
            ed.select(null);
            ed.addRow(tool.getAttribute("data-row"), spot ? (spot.before ? spot.node : spot.node.nextSibling) : null);
            return;
        }
        col = hit ? pw.closest(hit, ed.isCol, p.d.body) : null;
        row = hit ? pw.closest(hit, ed.isRow, p.d.body) : null;
        if (!col && row) { col = row.querySelector(".pw-col"); }
        if (!col) { ed.select(null); ed.addElement(tool.getAttribute("data-type")); return; }
        spot = nearest(Array.prototype.filter.call(col.children, function (c) { return !!ed.typeOf(c); }), p.y);
        ed.addElement(tool.getAttribute("data-type"), col, spot ? (spot.before ? spot.node : spot.node.nextSibling) : null);
    }

    function useTool(tool) {
        if (tool.getAttribute("data-row")) { ed.addRow(tool.getAttribute("data-row")); }
        else { ed.addElement(tool.getAttribute("data-type")); }
    }

    /* The image element's "choose": the resources window picks a file. */
    function chooseImage() {
        var piece = ed.selectedPiece(), chosen, probe;
        if (!ed.isEditorPage() || ed.preview) { return; }
        if (!piece || ed.typeOf(piece) !== "image") { ed.addElement("image"); }
        chosen = comm.sendJson(RESOURCES, SELECT_RESOURCE, { type: "image" });
        if (!chosen || typeof chosen.path !== "string" || !pw.sanitize.src(pw.render.fileSrc(chosen.path))) { return; }
        probe = new w.Image();
        probe.onload = function () { ed.setImage(chosen.path, probe.naturalWidth, probe.naturalHeight); };
        probe.onerror = function () { ed.setImage(chosen.path, 0, 0); };
        probe.src = "canvas/" + pw.render.fileSrc(chosen.path.replace(/^\.\//, ""));
    }
    ed.chooseImage = chooseImage;

    var toolsDraggable = false;
    function makeToolsDraggable() {
        if (toolsDraggable || !($ && $.fn && $.fn.draggable)) { return; }
        toolsDraggable = true;
        $(".pw-tool").draggable({
            helper: "clone", appendTo: "body", distance: 6, iframeFix: true, zIndex: 100,
            stop: function (event) { dropTool(this, event.clientX, event.clientY); }
        });
    }

    function wire() {
        PANELS.forEach(function (n) { pw.on(pw.byId("tab-" + n), "click", function () { showPanel(n); }); });
        pw.on(pw.byId("btn-undo"), "click", function () { ed.undo(); });
        pw.on(pw.byId("btn-redo"), "click", function () { ed.redo(); });
        pw.on(pw.byId("btn-duplicate"), "click", function () { ed.duplicate(); });
        pw.on(pw.byId("btn-delete"), "click", function () { ed.removeSelected(); });
        pw.on(pw.byId("btn-row-up"), "click", function () { ed.moveRow(-1); });
        pw.on(pw.byId("btn-row-down"), "click", function () { ed.moveRow(1); });
        pw.on(pw.byId("btn-row-remove"), "click", function () {
            var row = ed.selectedRow();
            if (row) { ed.select(row); ed.removeSelected(); }
        });
        pw.on(pw.byId("btn-image"), "click", chooseImage);
        pw.on(pw.byId("btn-save"), "click", function () { comm.send(APP, SAVE_PROJECT); });
        pw.on(pw.byId("btn-export-web"), "click", function () { comm.send(APP, EXPORT_AS_WEB); });
        pw.on(pw.byId("links-folder"), "input", folderTyped);
        pw.on(pw.byId("btn-links-apply"), "click", applyLinks);
        pw.on(pw.byId("btn-links-cancel"), "click", closeLinks);
        /* Pressing a button of the panel leaves the focus in the address field: leaving it would
           show the field's reason line at once and move the button from under the pointer, and
           the click would be lost. Apply checks every field itself. */
        ["btn-links-apply", "btn-links-cancel"].forEach(function (id) {
            pw.on(pw.byId(id), "mousedown", function (e) { e.preventDefault(); });
        });
        pw.on(pw.byId("links"), "keydown", linksKey);
        pw.on(pw.byId("btn-notice-close"), "click", function () { pw.show(pw.byId("notice"), false); });
        pw.on(pw.byId("btn-wizard-close"), "click", function () { pw.show(pw.byId("wizard"), false); });
        pw.on(pw.byId("wizard-login"), "submit", wizardLogin);
        pw.on(pw.byId("wizard-email"), "input", wizardFieldsChanged);
        pw.on(pw.byId("wizard-password"), "input", wizardFieldsChanged);
        pw.on(ed.frame(), "load", function () { ed.prepareCanvas(); });
        each(".pw-tool", function (tool) { pw.on(tool, "click", function () { useTool(tool); }); });
        each("#design-selection [data-style]", function (input) {
            pw.on(input, "change", function () {
                var ok = ed.setStyle(input.getAttribute("data-style"), input.value);
                pw.toggleClass(input, "invalid", ok === false && input.value !== "");
                refreshUi();
            });
        });
        each("#design-email [data-email]", function (input) {
            pw.on(input, "change", function () { ed.setEmail(input.getAttribute("data-email"), input.value); refreshUi(); });
        });
        /* jQuery UI's dragging is set up when the pointer first comes over a tool: setting it
           up costs more than the rest of the editor's start, and no drag starts elsewhere. */
        each(".pw-tool", function (tool) { pw.on(tool, "mouseover", makeToolsDraggable); });
        pw.slider.init();
        showPanel("layout");
    }

    wire();
    w.__pwt.loaded.push("sAppBasicJs");

    /* Reported once the scripts have all run, after the native side has finished its own
       start of the load. */
    w.setTimeout(function () {
        comm.send(WEB, READY);
        comm.send(PREFS, FIRST_START, { build_number: 845, current: Math.floor(Date.now() / 1000) });
        w.__pwt.ready = true;
    }, 0);
}(window));

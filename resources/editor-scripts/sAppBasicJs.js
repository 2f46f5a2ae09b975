/* Postwright editor: wires the page methods and the page's controls, then tells the native
   program that the editor is ready. */
(function (w) {
    "use strict";
    var pw = w.pw, ed = pw.editor, comm = pw.comm, r = comm.register;
    var APP = 11000, WEB = 14000, PREFS = 20000, RESOURCES = 37000, FIRST_LAUNCH = 40000;

    function answer(value) { return { response: value }; }
    function text(params, key) {
        return params && typeof params[key] === "string" ? params[key] : "";
    }

    r(14201, function (project) { return ed.projectData(project); });
    r(14203, function (p) { ed.elementsCss = text(p, "elementsCss"); ed.applyElementsCss(); });
    r(14204, function () { return answer(""); });
    r(14205, function () { return answer(""); });
    r(14206, function () { return answer(""); });
    r(14207, function () { ed.duplicate(); });
    r(14208, function () { ed.editText(); });
    r(14209, function () { return answer(ed.hasSelection()); });
    r(14210, function () { return answer(!ed.preview && (ed.hasSelection() || !!ed.selectedElement())); });
    r(14211, function () { return answer(ed.isLoaded() && !ed.preview); });
    r(14212, function () { return answer(!ed.preview && !!ed.selectedElement()); });
    r(14213, function () { return answer(ed.isLoaded() && !ed.preview); });
    r(14214, function () { return answer(ed.isLoaded()); });
    r(14215, function () { return answer(ed.isLoaded()); });
    r(14216, function () { return answer(!!ed.selectedElement()); });
    r(14217, function () { ed.command("undo"); });
    r(14218, function () { ed.command("redo"); });
    r(14219, function () { return answer(ed.canCommand("undo")); });
    r(14220, function () { return answer(ed.canCommand("redo")); });
    r(14221, function () { ed.markSaved(); });
    r(14222, function () { return answer(""); });
    r(14225, function (project) {
        project = project || {};
        return { pages: ed.editedPages(project.pages, false),
                 elementsCss: ed.elementsCss !== null ? ed.elementsCss : (project.elementsCss || ""),
                 gridCss: project.gridCss || "" };
    });
    r(14226, function (project) { return { pages: ed.editedPages((project || {}).pages, true) }; });
    r(14227, function () { });
    r(14228, function () { ed.togglePreview(); });
    r(14229, function (p) { ed.loadPage(text(p, "pageName"), text(p, "pagePath")); });
    r(14230, function (p) {
        var name = text(p, "pageName");
        delete ed.pages[name]; delete ed.html[name]; delete ed.saved[name];
    });
    r(14231, function (p) { ed.loadPage(text(p, "pageName"), ""); });
    r(14232, function (p) { ed.pages[text(p, "pageName")] = text(p, "pagePath"); });
    r(14233, function (p) {
        var from = text(p, "oldName"), to = text(p, "newName");
        ["pages", "html", "saved"].forEach(function (k) {
            if (ed[k][from] !== undefined) { ed[k][to] = ed[k][from]; delete ed[k][from]; }
        });
        if (ed.current === from) { ed.current = to; pw.byId("page-name").textContent = to; }
    });
    r(14234, function () { return { changes: ed.hasChanges() }; });
    r(14235, function () { ed.markSaved(); });
    r(14236, function () { comm.send(WEB, 14103); });
    r(14237, function (p) { showPanel(text(p, "panelName")); });
    r(14238, function () { return { selectionParents: ed.selectionParents() }; });
    r(14239, function (p) { ed.selectParent(text(p, "parent")); });
    r(14240, function (p) { ed.renameResource(text(p, "oldPath"), text(p, "newPath")); });
    r(14241, function (p) { ed.removeResource(text(p, "path")); });
    r(14242, function () { pw.toggleClass(pw.byId("toolbar"), "active", true); });
    r(14243, function () { pw.toggleClass(pw.byId("toolbar"), "active", false); });
    r(14244, function () { });
    r(14245, function (p) { ed.setFooter(text(p, "type") || "none"); });
    r(14246, function () { return { type: ed.footerType }; });
    r(14247, function () { ed.setFooter("none"); });
    r(14248, function () {
        return { footers: [{ name: "Postwright", type: "default" }, { name: "Simple", type: "simple" }] };
    });
    r(14249, function () { return { resourcesInUse: ed.resourcesInUse() }; });
    r(14250, function () {
        var login = comm.sendJson(FIRST_LAUNCH, 40101).show === true;
        showWizard(login ? "Log in to your Brightfen account to publish your e-mails."
                         : "Welcome to Postwright. Pick a page and start editing.");
    });
    r(14251, function () { pw.show(pw.byId("wizard"), false); });
    r(14252, function () { showWizard("Logging in failed. Please check your e-mail and password."); });

    function showPanel(name) {
        ["layout", "elements", "design"].forEach(function (n) {
            pw.toggleClass(pw.byId("tab-" + n), "active", n === name);
        });
    }

    function showWizard(message) {
        pw.byId("wizard-text").textContent = message;
        pw.show(pw.byId("wizard"), true);
    }

    function wire() {
        var pairs = [["tab-layout", "layout"], ["tab-elements", "elements"], ["tab-design", "design"]];
        pairs.forEach(function (p) { pw.on(pw.byId(p[0]), "click", function () { showPanel(p[1]); }); });
        pw.on(pw.byId("btn-undo"), "click", function () { ed.command("undo"); });
        pw.on(pw.byId("btn-redo"), "click", function () { ed.command("redo"); });
        pw.on(pw.byId("btn-duplicate"), "click", function () { ed.duplicate(); });
        pw.on(pw.byId("btn-image"), "click", function () {
            var chosen = comm.sendJson(RESOURCES, 37101, { type: "image" });
            if (chosen && chosen.path) { ed.insertImage(chosen.path); }
        });
        pw.on(pw.byId("btn-save"), "click", function () { comm.send(APP, 11100); });
        pw.on(pw.byId("btn-wizard-close"), "click", function () { pw.show(pw.byId("wizard"), false); });
        pw.on(ed.frame(), "load", function () { ed.prepareCanvas(); });
        pw.slider.init();
        showPanel("layout");
    }

    wire();
    w.__pwt.loaded.push("sAppBasicJs");

    /* Reported once the scripts have all run, after the native side has finished its own
       start of the load. */
    w.setTimeout(function () {
        comm.send(WEB, 14105);
        comm.send(PREFS, 20119, { build_number: 845, current: Math.floor(Date.now() / 1000) });
        w.__pwt.ready = true;
    }, 0);
}(window));

/* Postwright editor: small DOM helpers shared by the other editor scripts. jQuery and
   jQuery UI (loaded by the page itself) do the dragging. */
(function (w) {
    "use strict";
    var pw = w.pw = w.pw || {};

    pw.$ = w.jQuery || null;

    pw.byId = function (id) { return w.document.getElementById(id); };

    pw.el = function (tag, attrs, text) {
        var e = w.document.createElement(tag), k;
        for (k in (attrs || {})) {
            if (Object.prototype.hasOwnProperty.call(attrs, k)) { e.setAttribute(k, attrs[k]); }
        }
        if (text !== undefined) { e.textContent = text; }
        return e;
    };

    pw.on = function (target, type, fn) {
        if (target) { target.addEventListener(type, fn, false); }
    };

    pw.show = function (e, visible) {
        if (e) { e.style.display = visible ? "" : "none"; }
    };

    pw.hasClass = function (e, name) {
        return !!(e && e.nodeType === 1 && (" " + (e.className || "") + " ").indexOf(" " + name + " ") >= 0);
    };

    pw.toggleClass = function (e, name, on) {
        if (!e) { return; }
        var list = (e.className || "").split(/\s+/).filter(function (c) { return c && c !== name; });
        if (on) { list.push(name); }
        e.className = list.join(" ");
    };

    /* The nearest element from node upwards (node included) for which test holds. */
    pw.closest = function (node, test, stop) {
        while (node && node !== stop) {
            if (node.nodeType === 1 && test(node)) { return node; }
            node = node.parentNode;
        }
        return null;
    };

    pw.escapeHtml = function (text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            .replace(/"/g, "&quot;");
    };

    /* Parses a JSON text; anything that is not JSON reads as the given fallback. */
    pw.parse = function (text, fallback) {
        if (typeof text !== "string" || text === "") { return fallback; }
        try { return JSON.parse(text); } catch (e) { return fallback; }
    };

    w.__pwt = w.__pwt || { received: [], answers: {}, loaded: [] };
    w.__pwt.loaded.push("sJqueryUI");
}(window));

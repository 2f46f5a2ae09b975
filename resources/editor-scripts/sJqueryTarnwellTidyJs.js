/* Postwright editor: writes a canvas document back as clean HTML text. */
(function (w) {
    "use strict";
    var pw = w.pw;

    /* Editor-only markers are left out of the text: editing attributes and the style
       elements the editor inserted. */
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
        return "<!DOCTYPE html>\n" + copy.outerHTML;
    };

    w.__pwt.loaded.push("sJqueryTarnwellTidyJs");
}(window));

/* Postwright editor: the width slider that previews the design at a screen width. The
   preview width is not part of the page; each page opens at its own content width. */
(function (w) {
    "use strict";
    var pw = w.pw;
    var slider = pw.slider = { width: 600, MIN: 240, MAX: 1200 };

    slider.apply = function (width) {
        var frame = pw.byId("canvas"), label = pw.byId("width-label"), input = pw.byId("width-slider");
        slider.width = Math.max(slider.MIN, Math.min(slider.MAX, parseInt(width, 10) || 600));
        if (frame) { frame.style.width = slider.width + "px"; }
        if (label) { label.textContent = slider.width + " px"; }
        if (input && String(input.value) !== String(slider.width)) { input.value = slider.width; }
    };

    slider.init = function () {
        var input = pw.byId("width-slider");
        pw.on(input, "input", function () { slider.apply(input.value); });
        pw.on(input, "change", function () { slider.apply(input.value); });
        slider.apply(input ? input.value : 600);
    };

    w.__pwt.loaded.push("sTarnwellBuilderSliderJs");
}(window));

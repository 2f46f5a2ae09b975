/* Postwright editor: the width slider that shows the design at a breakpoint. */
(function (w) {
    "use strict";
    var pw = w.pw;
    var slider = pw.slider = { width: 600 };

    slider.apply = function (width) {
        var frame = pw.byId("canvas"), label = pw.byId("width-label");
        slider.width = Math.max(240, Math.min(1200, parseInt(width, 10) || 600));
        if (frame) { frame.style.width = slider.width + "px"; }
        if (label) { label.textContent = slider.width + " px"; }
    };

    slider.init = function () {
        var input = pw.byId("width-slider");
        pw.on(input, "input", function () { slider.apply(input.value); });
        slider.apply(input ? input.value : 600);
    };

    w.__pwt.loaded.push("sTarnwellBuilderSliderJs");
}(window));

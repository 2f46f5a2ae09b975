/* Postwright editor: the talk with the native program.
   Native code calls messageReceiver(text) with {"method": N, "params": ...}; the page calls
   nativeApp.messageDispatch(text) with {"controller", "method", "params"}. */
(function (w) {
    "use strict";
    var pw = w.pw;
    var comm = pw.comm = { handlers: {} };

    /* Calls native code; answers the native answer text ("" when there is no bridge). */
    comm.send = function (controller, method, params) {
        var message = { controller: controller, method: method };
        if (params !== undefined) { message.params = params; }
        if (!w.nativeApp || typeof w.nativeApp.messageDispatch !== "function") { return ""; }
        return w.nativeApp.messageDispatch(JSON.stringify(message));
    };

    comm.sendJson = function (controller, method, params) {
        return pw.parse(comm.send(controller, method, params), {});
    };

    comm.register = function (method, fn) { comm.handlers[method] = fn; };

    /* "params" is usually a text that holds JSON; one method carries an object. */
    function paramsOf(request) {
        var p = request.params;
        if (typeof p === "string") { return pw.parse(p, p); }
        return p === undefined ? null : p;
    }

    w.messageReceiver = function (text) {
        var request = pw.parse(text, {}), method = request.method, canned, handler, result;
        w.__pwt.received.push(text);
        canned = w.__pwt.answers[method];
        if (typeof canned === "function") { return canned(paramsOf(request), text); }
        if (canned !== undefined) { return typeof canned === "string" ? canned : JSON.stringify(canned); }
        handler = comm.handlers[method];
        if (!handler) { return "{}"; }
        result = handler(paramsOf(request));
        return JSON.stringify(result === undefined ? {} : result);
    };

    w.__pwt.loaded.push("sCommJs");
}(window));

/* Postwright editor: the talk with the native program.
   Native code calls messageReceiver(text) with {"method": N, "params": ...}; the page calls
   nativeApp.messageDispatch(text) with {"controller", "method", "params"}. */
(function (w) {
    "use strict";
    var pw = w.pw;
    var comm = pw.comm = { handlers: {} };
    var LOGGER = 19000, LOG_WARNING = 19105;
    var UNREADABLE = {};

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

    comm.log = function (text) { comm.send(LOGGER, LOG_WARNING, { message: String(text) }); };

    /* A page method; withParams: it reads a parameter object and refuses anything else. */
    comm.register = function (method, fn, withParams) {
        comm.handlers[method] = { fn: fn, withParams: !!withParams };
    };

    /* "params" is usually a text that holds JSON; one method carries an object. */
    function paramsOf(request) {
        var p = request.params;
        if (typeof p === "string") { return pw.parse(p, UNREADABLE); }
        return p === undefined ? null : p;
    }

    function isObject(v) { return !!v && typeof v === "object" && !(v instanceof Array) && v !== UNREADABLE; }

    w.messageReceiver = function (text) {
        var request, method, canned, handler, params, result;
        w.__pwt.received.push(text);
        request = pw.parse(text, null);
        if (!isObject(request) || typeof request.method !== "number") {
            comm.log("Page message without a method number: " + String(text).slice(0, 200));
            return "";
        }
        method = request.method;
        canned = w.__pwt.answers[method];
        if (typeof canned === "function") { return canned(paramsOf(request), text); }
        if (canned !== undefined) { return typeof canned === "string" ? canned : JSON.stringify(canned); }
        handler = comm.handlers[method];
        if (!handler) {
            comm.log("Unknown page method " + method);
            return "";
        }
        params = paramsOf(request);
        if (handler.withParams && !isObject(params)) {
            comm.log("Unreadable params for page method " + method);
            return "";
        }
        try {
            result = handler.fn(params === UNREADABLE ? null : params);
        } catch (e) {
            comm.log("Page method " + method + " failed: " + (e && e.message ? e.message : String(e)));
            return "";
        }
        if (result === false && handler.withParams) {
            comm.log("Page method " + method + " refused its params");
            return "";
        }
        return JSON.stringify(result === undefined || result === true || result === false ? {} : result);
    };

    w.__pwt.loaded.push("sCommJs");
}(window));

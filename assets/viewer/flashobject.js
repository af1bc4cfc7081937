/*
 * flashobject.js: embeds a Flash movie into an element of the page, but only
 * when a Flash player of the required version is installed.  Adding
 * "detectflash=false" to the page's query skips that check, for players the
 * check cannot see.
 *
 *   var movie = new FlashObject("movie.swf", "movieId", "320", "240", "7", "#FFFFFF");
 *   movie.addParam("salign", "LT");
 *   movie.addVariable("name", "value");
 *   if (!movie.write("targetDiv")) {
 *     // no suitable player: the element is left as it was
 *   }
 */
(function (global) {
  "use strict";

  // "7", "7.0", "9,0,28" and "Shockwave Flash 9.0 r28" all give [major, minor, revision].
  function parseVersion(text) {
    var parts = String(text || "").match(/\d+/g) || [];
    return [0, 1, 2].map(function (i) {
      return parseInt(parts[i] || "0", 10);
    });
  }

  function installedVersion() {
    var plugins = global.navigator.plugins;
    var plugin = plugins && plugins["Shockwave Flash"];
    if (!plugin) {
      var mimeTypes = global.navigator.mimeTypes;
      var mimeType = mimeTypes && mimeTypes["application/x-shockwave-flash"];
      plugin = mimeType && mimeType.enabledPlugin;
    }
    return plugin ? parseVersion(plugin.description) : [0, 0, 0];
  }

  function isAtLeast(have, need) {
    for (var i = 0; i < need.length; i++) {
      if (have[i] !== need[i]) {
        return have[i] > need[i];
      }
    }
    return true;
  }

  function detectionSkipped() {
    return /(?:^|[?&])detectflash=false(?:&|$)/i.test(global.location.search);
  }

  function FlashObject(movie, id, width, height, version, bgcolor) {
    this.movie = String(movie);
    this.id = String(id);
    this.width = String(width);
    this.height = String(height);
    this.version = parseVersion(version);
    this.params = {};
    this.variables = [];
    this.addParam("quality", "high");
    if (bgcolor) {
      this.addParam("bgcolor", bgcolor);
    }
  }

  FlashObject.prototype.addParam = function (name, value) {
    this.params[String(name)] = String(value);
  };

  FlashObject.prototype.addVariable = function (name, value) {
    this.variables.push(encodeURIComponent(name) + "=" + encodeURIComponent(value));
  };

  FlashObject.prototype.hasRequiredPlayer = function () {
    return detectionSkipped() || isAtLeast(installedVersion(), this.version);
  };

  // Built through the DOM rather than as markup text, so no value needs escaping.
  FlashObject.prototype.createElement = function (doc) {
    var embed = doc.createElement("embed");
    embed.setAttribute("type", "application/x-shockwave-flash");
    embed.setAttribute("src", this.movie);
    embed.setAttribute("id", this.id);
    embed.setAttribute("name", this.id);
    embed.setAttribute("width", this.width);
    embed.setAttribute("height", this.height);
    // Plugin players hand the movie's fscommands to the page's <id>_DoFSCommand only with this.
    embed.setAttribute("swliveconnect", "true");
    var params = this.params;
    Object.keys(params).forEach(function (name) {
      embed.setAttribute(name, params[name]);
    });
    if (this.variables.length) {
      embed.setAttribute("flashvars", this.variables.join("&"));
    }
    return embed;
  };

  // Replaces the content of the element with the movie. Returns false, leaving
  // the element alone, when no suitable player is installed.
  FlashObject.prototype.write = function (elementId) {
    var target = global.document.getElementById(elementId);
    if (!target) {
      throw new Error("FlashObject: the page has no element \"" + elementId + "\"");
    }
    if (!this.hasRequiredPlayer()) {
      return false;
    }
    while (target.firstChild) {
      target.removeChild(target.firstChild);
    }
    target.appendChild(this.createElement(global.document));
    return true;
  };

  global.FlashObject = FlashObject;
})(window);

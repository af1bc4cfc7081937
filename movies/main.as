// main.swf: the slideshow. Reads config.xml, then movielist.xml, and shows the
// listed pictures one after another on a stage of the profile's size; a click
// on a picture opens its link in a new window.
//
// The page embeds this movie at the profile's stage size; the stage keeps one
// pixel per pixel, whatever size the header gives.
#stage 640 480
#rate 24
#background 0xFFFFFF
#include "profile.as"

var FADE_MS = 500;

// A picture loads while the one before it is shown; a clock on every frame
// moves the show through its phases:
//   "wait"    until the next picture has loaded (or failed to)
//   "fadeIn", "hold", "fadeOut"   one picture on the stage
//   "failed"  the status says so for one interval, then the next picture
var profile = defaultProfile();
var items = [];
var round = [];
var previous = null;
var pending = null;
var shown = null;
var phase = "";
var phaseStart = 0;
var slides = 0;
var loader = new MovieClipLoader();

Stage.scaleMode = "noScale";
Stage.align = "TL";

var background = _root.createEmptyMovieClip("background", 1);
var pictures = _root.createEmptyMovieClip("pictures", 2);
var frame = _root.createEmptyMovieClip("frame", 3);
_root.createTextField("statusText", 4, 0, 0, 1, 1);
var statusField = _root.statusText;
var clock = _root.createEmptyMovieClip("clock", 5);

var statusFormat = new TextFormat();
statusFormat.font = "_sans";
statusFormat.size = 13;
statusFormat.color = 0x404040;
statusFormat.align = "center";
statusField.setNewTextFormat(statusFormat);
statusField.selectable = false;
pictures.setMask(frame);

function setStatus(text) {
    statusField.text = text;
    statusField._visible = text != "";
}

function fillRectangle(clip, colour, width, height) {
    clip.clear();
    clip.beginFill(colour, 100);
    clip.moveTo(0, 0);
    clip.lineTo(width, 0);
    clip.lineTo(width, height);
    clip.lineTo(0, height);
    clip.lineTo(0, 0);
    clip.endFill();
}

function layOut(width, height) {
    background.clear();
    if (profile.background >= 0) {
        fillRectangle(background, profile.background, width, height);
    }
    fillRectangle(frame, 0, width, height);
    statusField._x = 0;
    statusField._y = Math.round(height / 2) - 11;
    statusField._width = width;
    statusField._height = 22;
}

// An entry of movielist.xml as an address relative to the page: "/" or "\"
// separate folders, and each name is encoded so that blanks or accented letters load.
function albumUrl(entry) {
    var lower = entry.toLowerCase();
    if (lower.indexOf("http://") == 0 || lower.indexOf("https://") == 0) {
        return entry;
    }
    var names = entry.split("\\").join("/").split("/");
    var path = "";
    for (var i = 0; i < names.length; i++) {
        if (names[i] != "") {
            path += (path == "" ? "" : "/") + encodeName(names[i]);
        }
    }
    return path;
}

// The list writes what would break an entry ("#", "%", a byte that is not
// UTF-8) as "%XX" already: those escapes are kept, the rest is encoded.
function encodeName(name) {
    var pieces = name.split("%");
    for (var i = 0; i < pieces.length; i++) {
        pieces[i] = encodePiece(pieces[i]);
    }
    return pieces.join("%");
}

// escape() encodes every character but letters and digits; the other
// characters that need no encoding in a URL are kept, for readable requests.
function encodePiece(name) {
    var encoded = escape(name);
    var kept = [["%2E", "."], ["%2D", "-"], ["%5F", "_"], ["%7E", "~"]];
    for (var i = 0; i < kept.length; i++) {
        encoded = encoded.split(kept[i][0]).join(kept[i][1]);
    }
    return encoded;
}

function readItems(list) {
    var result = [];
    for (var node = list.firstChild; node != null; node = node.nextSibling) {
        var url = node.nodeType == 1 ? node.attributes.url : undefined;
        if (url != undefined && url != "") {
            var link = node.attributes.link;
            result.push({url: albumUrl(url), link: link != undefined ? albumUrl(link) : ""});
        }
    }
    return result;
}

// A new random order every round, without an immediate repeat across rounds.
function shuffled(list, last) {
    var result = list.slice();
    for (var i = result.length - 1; i > 0; i--) {
        var j = Math.floor(Math.random() * (i + 1));
        var swap = result[i];
        result[i] = result[j];
        result[j] = swap;
    }
    if (result.length > 1 && result[0] == last) {
        result.push(result.shift());
    }
    return result;
}

function nextItem() {
    if (round.length == 0) {
        round = profile.random ? shuffled(items, previous) : items.slice();
    }
    previous = round.shift();
    return previous;
}

function enter(next) {
    phase = next;
    phaseStart = getTimer();
}

// Loads the next picture into a hidden slide. Two depths take turns: the
// slide before the shown one has left the stage by then.
function loadNext() {
    slides++;
    var slide = pictures.createEmptyMovieClip("slide" + slides, slides % 2 + 1);
    slide._visible = false;
    slide.item = nextItem();
    slide.state = "loading";
    pending = slide;
    loader.loadClip(slide.item.url, slide.createEmptyMovieClip("picture", 1));
}

var loadListener = {};
loadListener.onLoadInit = function (picture) {
    picture._parent.state = "loaded";
};
loadListener.onLoadError = function (picture) {
    picture._parent.state = "failed";
};
loader.addListener(loadListener);

// Zoom: as large as the stage allows, keeping proportions; else natural
// size. Centred either way.
function place(slide) {
    var width = slide.picture._width;
    var height = slide.picture._height;
    var scale = 1;
    if (profile.scale && width > 0 && height > 0) {
        scale = Math.min(profile.width / width, profile.height / height);
    }
    slide._xscale = scale * 100;
    slide._yscale = scale * 100;
    slide._x = (profile.width - width * scale) / 2;
    slide._y = (profile.height - height * scale) / 2;
}

function present(slide) {
    pending = null;
    if (slide.state == "failed") {
        slide.removeMovieClip();
        setStatus("Loading Movies Failed...");
        enter("failed");
        return;
    }
    setStatus("");
    place(slide);
    var link = slide.item.link;
    if (link != "") {
        slide.onRelease = function () {
            getURL(link, "_blank");
        };
    }
    slide._alpha = profile.fade ? 0 : 100;
    slide._visible = true;
    shown = slide;
    enter(profile.fade ? "fadeIn" : "hold");
    if (items.length > 1) {
        loadNext();
    }
}

// Takes the shown picture off the stage and waits for the next one.
function showNext() {
    if (shown != null) {
        shown.removeMovieClip();
        shown = null;
    }
    enter("wait");
    if (pending != null && pending.state == "loading") {
        setStatus("Loading Movies...");
    }
}

function tick() {
    var elapsed = getTimer() - phaseStart;
    var interval = profile.interval * 1000;
    if (phase == "wait") {
        if (pending != null && pending.state != "loading") {
            present(pending);
        }
    } else if (phase == "fadeIn") {
        shown._alpha = Math.min(100, elapsed * 100 / FADE_MS);
        if (elapsed >= FADE_MS) {
            enter("hold");
        }
    } else if (phase == "hold") {
        // A single picture stays.
        if (items.length > 1 && elapsed >= interval) {
            if (profile.fade) {
                enter("fadeOut");
            } else {
                showNext();
            }
        }
    } else if (phase == "fadeOut") {
        shown._alpha = Math.max(0, 100 - elapsed * 100 / FADE_MS);
        if (elapsed >= FADE_MS) {
            showNext();
        }
    } else if (phase == "failed") {
        if (elapsed >= interval) {
            loadNext();
            showNext();
        }
    }
}

function play(list) {
    items = list;
    loadNext();
    showNext();
    clock.onEnterFrame = tick;
}

// Until config.xml is read, the stage is what the page gave the movie.
layOut(Stage.width, Stage.height);
setStatus("Loading MoviesList...");
loadXml("config.xml", PROFILE_ROOT, function (root) {
    if (root == null) {
        setStatus("Config XML Load Error");
        return;
    }
    profile = readProfile(root);
    layOut(profile.width, profile.height);
    loadXml("movielist.xml", "MovieItemList", function (list) {
        if (list == null) {
            setStatus("MovieList XML Load Error");
            return;
        }
        var found = readItems(list);
        if (found.length == 0) {
            setStatus("Empty MoviesList...");
            return;
        }
        play(found);
    });
});

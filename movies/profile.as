// The viewer profile (config.xml) and the XML helpers both movies read it with.

var PROFILE_ROOT = "MultiMovieLoader_profile";

// What the viewer uses where config.xml lacks a value or holds an unusable one.
function defaultProfile() {
    return {width: 640, height: 480, scale: true, background: 0xC5D1E8,
            interval: 3, random: false, fade: true};
}

// Loads an XML file and hands its root element to done, or null when the file
// cannot be loaded, is no well-formed XML or has another root element.
function loadXml(url, rootName, done) {
    var xml = new XML();
    xml.ignoreWhite = true;
    xml.onLoad = function (success) {
        var root = null;
        if (success && xml.status == 0) {
            root = xml.firstChild;
            while (root != null && root.nodeType != 1) {
                root = root.nextSibling;
            }
        }
        done(root != null && root.nodeName == rootName ? root : null);
    };
    xml.load(url);
}

// The first element of that name below node, depth first, or null.
function findElement(node, name) {
    for (var child = node.firstChild; child != null; child = child.nextSibling) {
        if (child.nodeType == 1) {
            if (child.nodeName == name) {
                return child;
            }
            var found = findElement(child, name);
            if (found != null) {
                return found;
            }
        }
    }
    return null;
}

// The text inside an element without surrounding blanks; "" for no element.
function textOf(node) {
    var text = "";
    if (node != null) {
        for (var child = node.firstChild; child != null; child = child.nextSibling) {
            if (child.nodeType == 3) {
                text += child.nodeValue;
            }
        }
    }
    var start = 0;
    var end = text.length;
    while (start < end && isBlank(text.charAt(start))) {
        start++;
    }
    while (end > start && isBlank(text.charAt(end - 1))) {
        end--;
    }
    return text.substring(start, end);
}

function isBlank(c) {
    return c == " " || c == "\t" || c == "\r" || c == "\n";
}

// A group of settings counts unless its enabled attribute says "false".
function isEnabled(node) {
    return node == null || String(node.attributes.enabled).toLowerCase() != "false";
}

function positiveNumber(text, fallback) {
    var value = Number(text);
    return text != "" && isFinite(value) && value > 0 ? value : fallback;
}

function pixels(text, fallback) {
    var value = Math.round(positiveNumber(text, fallback));
    return value > 0 ? value : fallback;
}

function flag(text, fallback) {
    return text == "1" ? true : text == "0" ? false : fallback;
}

// "0xRRGGBB", "#RRGGBB" or "RRGGBB" as a number.
function colour(text, fallback) {
    var digits = text;
    if (digits.charAt(0) == "#") {
        digits = digits.substring(1);
    } else if (digits.substring(0, 2).toLowerCase() == "0x") {
        digits = digits.substring(2);
    }
    if (digits.length != 6) {
        return fallback;
    }
    for (var i = 0; i < 6; i++) {
        if ("0123456789abcdef".indexOf(digits.charAt(i).toLowerCase()) < 0) {
            return fallback;
        }
    }
    return parseInt(digits, 16);
}

// The profile from config.xml's root element. background is -1 for none.
function readProfile(root) {
    var profile = defaultProfile();
    if (isEnabled(findElement(root, "StageProperties"))) {
        profile.width = pixels(textOf(findElement(root, "Width")), profile.width);
        profile.height = pixels(textOf(findElement(root, "Height")), profile.height);
        profile.scale = flag(textOf(findElement(root, "Scale")), profile.scale);
        profile.background = isEnabled(findElement(root, "Background")) ?
            colour(textOf(findElement(root, "Bgcolor")), profile.background) : -1;
    }
    if (isEnabled(findElement(root, "OptionProperties"))) {
        profile.interval = positiveNumber(textOf(findElement(root, "Interval")), profile.interval);
        profile.random = flag(textOf(findElement(root, "Random")), profile.random);
        profile.fade = flag(textOf(findElement(root, "Fade")), profile.fade);
    }
    return profile;
}

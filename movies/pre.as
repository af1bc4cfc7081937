// pre.swf: reads the stage size from config.xml and tells the page, which
// then embeds the slideshow (main.swf) at that size. The page embeds this
// movie at 1 by 1 pixel.
#stage 1 1
#rate 12
#background 0xFFFFFF
#include "profile.as"

// Without a usable config.xml the slideshow still starts, at the default
// size, and shows the error itself.
loadXml("config.xml", PROFILE_ROOT, function (root) {
    var profile = root != null ? readProfile(root) : defaultProfile();
    fscommand("SetMMLSize", profile.width + "*" + profile.height);
});

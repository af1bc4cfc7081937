var ICSSC_DEFAULT = 0;          // EnumPortMappings: list every mapping
var ICSTT_NAME = 0;             // mapping target given by host name
var ICSTT_IPADDRESS = 1;        // mapping target given by IP address
var NAT_PROTOCOL_TCP = 6;       // IP protocol numbers
var NAT_PROTOCOL_UDP = 17;

// Bits of NetConnectionProps.Characteristics: the connection shares its
// Internet access (ICS) or is guarded by the Internet Connection Firewall.
var NCCF_SHARED = 0x0100;
var NCCF_FIREWALLED = 0x0400;

WScript.Echo("Press [Yes] to allow Lumarind use the network connections!");
main();

// Lumarind writes this script into its own folder and starts it on
// Windows XP Service Pack 1 whenever the album's port has changed, so
// that other machines can still reach the album through a shared or
// firewalled connection. The program does not wait for the script and
// does not look at its outcome, so apart from the messages above the
// script stays silent and simply skips whatever it cannot change.
// Changing the port map needs administrator rights; without them
// nothing is changed.
function main()
{
    var objShare = null;
    try {
        objShare = new ActiveXObject("HNetCfg.HNetShare.1");
    } catch (e) {
        objShare = null;
    }

    if (objShare == null) {
        WScript.Echo("failed to create HNetCfg.HNetShare object!");
    } else {
        try {
            var eConns = new Enumerator(objShare.EnumEveryConnection);
            for (; !eConns.atEnd(); eConns.moveNext()) {
                // One connection that refuses must not stop the others.
                try {
                    var objConn = eConns.item();
                    var objProps = objShare.NetConnectionProps(objConn);
                    if (objProps != null) {
                        // Only a shared or firewalled connection has a port
                        // map that decides what gets in from outside.
                        if ((objProps.Characteristics & (NCCF_SHARED | NCCF_FIREWALLED)) != 0) {
                            var objShareConf = objShare.INetSharingConfigurationForINetConnection(objConn);
                            if (objShareConf != null) {
                                // The first and the last line add and delete
                                // again a fixed 82-to-81 mapping, which leaves
                                // the map as it was. Lumarind rewrites the middle
                                // line before each run: it maps the new port to
                                // itself and deletes the previous port's mapping.
                                AddAsymmetricPortMapping (objShareConf,NAT_PROTOCOL_TCP,82,81);
                                AddAsymmetricPortMapping (objShareConf,NAT_PROTOCOL_TCP,82,82);
                                DeletePortMapping (objShareConf,NAT_PROTOCOL_TCP,82,81);
                            }
                        }
                    }
                } catch (e) {
                    // Leave this connection as it is and go on with the next.
                }
            }
        } catch (e) {
            // The connections cannot be listed: there is nothing to map.
        }
    }
}

// Adds a mapping named "Lumarind" from the external port to the internal
// port of this machine and switches it on. AddPortMapping fails when the
// connection already maps that external port; the map is then left alone.
function AddAsymmetricPortMapping(objShareConf, nProtocol, nExternalPort, nInternalPort)
{
    try {
        var objMapping = objShareConf.AddPortMapping("Lumarind", nProtocol, nExternalPort, nInternalPort, 0, "", ICSTT_NAME);
        if (objMapping != null) {
            objMapping.Enable();
        }
    } catch (e) {
        // Already mapped, or refused: nothing more to do.
    }
}

// Deletes every mapping of the connection with the given protocol and ports.
// The matches are collected first so that deleting cannot upset the listing.
function DeletePortMapping(objShareConf, nProtocol, nExternalPort, nInternalPort)
{
    var arrFound = new Array();
    try {
        var eMappings = new Enumerator(objShareConf.EnumPortMappings(ICSSC_DEFAULT));
        for (; !eMappings.atEnd(); eMappings.moveNext()) {
            var objMapping = eMappings.item();
            var objProps = objMapping.Properties;
            if (objProps.IPProtocol == nProtocol && objProps.ExternalPort == nExternalPort &&
                objProps.InternalPort == nInternalPort) {
                arrFound[arrFound.length] = objMapping;
            }
        }
    } catch (e) {
        // Delete at least the matches found before the failure.
    }
    for (var i = 0; i < arrFound.length; i++) {
        try {
            arrFound[i].Delete();
        } catch (e) {
            // Go on with the remaining ones.
        }
    }
}

' addp.vbs - opens Lumarind's TCP port in the Windows Firewall.
'
' Lumarind writes this script into its own folder and starts it on
' Windows XP Service Pack 2 every time the server is switched on or off.
' The program rewrites the line that sets the port number before each
' run, so the firewall always lets in the port the album listens on.

Option Explicit

' Protocols and scopes of the firewall's open-port objects.
Const NET_FW_IP_PROTOCOL_UDP = 17
Const NET_FW_IP_PROTOCOL_TCP = 6
Const NET_FW_SCOPE_ALL = 0
Const NET_FW_SCOPE_LOCAL_SUBNET = 1

Dim fwMgr, profile, port

' A failing step must not stop the script with the host's own error box;
' Err keeps the number of the failure, which is reported at the end.
On Error Resume Next
Set fwMgr = CreateObject("HNetCfg.FwMgr")
Set profile = fwMgr.LocalPolicy.CurrentProfile

Set port = CreateObject("HNetCfg.FWOpenPort")
port.Name = "Lumarind"
port.Protocol = NET_FW_IP_PROTOCOL_TCP
port.Port = 82
' Every network may reach the album; NET_FW_SCOPE_LOCAL_SUBNET would
' limit it to the local subnet.
port.Scope = NET_FW_SCOPE_ALL
port.Enabled = True

' Adding a port that is already open only updates its entry. Without
' administrator rights the addition fails; the message then gives the
' error number, since the program itself never sees the outcome.
profile.GloballyOpenPorts.Add port
If Err.Number <> 0 Then
    WScript.Echo "Adding the port failed. Error Number: " & Err.Number
End If

' Release the firewall objects before the script host ends.
Set port = Nothing
Set profile = Nothing
Set fwMgr = Nothing

' remove.vbs - closes a port that Lumarind opened in the Windows Firewall.
Option Explicit
Const NET_FW_IP_PROTOCOL_TCP = 6
Const NET_FW_IP_PROTOCOL_UDP = 17
' Ports to close, one row each: (row,0) the port, (row,1) the protocol.
Dim arrRemovePorts(2,1)
arrRemovePorts(0,0) = 801 'Port
arrRemovePorts(0,1) = NET_FW_IP_PROTOCOL_TCP
' Rows 1 and 2 are spare and stay empty; empty rows are skipped.

' Lumarind writes this script into its own folder when the album's port
' has changed, starts it and deletes it again. Before each run the program
' sets row 0 to the port it opened last time, so that the firewall does not
' keep open a port that nothing listens on any more. The script shows
' nothing: a missing or refusing firewall leaves things as they were.

Dim fwMgr, openPorts, openPort, row, matches

' Errors must not stop the script with the host's own error box.
On Error Resume Next

' No firewall manager (Windows Firewall not there): nothing to close.
Set fwMgr = CreateObject("HNetCfg.FwMgr")
If Err.Number <> 0 Then
    WScript.Quit
End If
Set openPorts = fwMgr.LocalPolicy.CurrentProfile.GloballyOpenPorts
If Err.Number <> 0 Then
    WScript.Quit
End If

' For each row, take out the first open port with the same number and
' protocol. A failure only affects its own row.
For row = 0 To UBound(arrRemovePorts, 1)
    If Not IsEmpty(arrRemovePorts(row, 0)) Then
        For Each openPort In openPorts
            ' Cleared first: under Resume Next a comparison that fails
            ' leaves the old value, and it must not count as a match.
            matches = False
            matches = (openPort.Port = arrRemovePorts(row, 0) And openPort.Protocol = arrRemovePorts(row, 1))
            If matches Then
                openPorts.Remove arrRemovePorts(row, 0), arrRemovePorts(row, 1)
                Exit For
            End If
        Next
    End If
    Err.Clear
Next

Set openPort = Nothing
Set openPorts = Nothing
Set fwMgr = Nothing

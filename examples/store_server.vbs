' Saves every image that it is sent (C-STORE) in the current folder, until it is stopped.
'
'     cscript //nologo store_server.vbs <local address, or 0.0.0.0 for all> <port>
'
' A script hears a server's events through WScript.CreateObject, which joins each to the subroutine named after it with
' the prefix that it is given.
Option Explicit

Const IsPart10 = True
' PS3.4 table B.2-1.
Const Success = 0
Const OutOfResources = &HA700

If WScript.Arguments.Count <> 2 Then
    WScript.Echo "usage: store_server.vbs <local address, or 0.0.0.0 for all> <port>"
    WScript.Quit 1
End If

Dim halvane, server
Set halvane = CreateObject("HalvaneVesk.DicomGlobal")
Set server = WScript.CreateObject("HalvaneVesk.DicomServer", "Server_")
server.AsyncReceive = True
If Not server.ListenSpecific(WScript.Arguments(1), WScript.Arguments(0)) Then
    WScript.Echo "Cannot listen on port " & WScript.Arguments(1) & " of " & WScript.Arguments(0)
    WScript.Quit 1
End If
WScript.Echo "Listening on port " & WScript.Arguments(1) & " of " & WScript.Arguments(0)
Do
    WScript.Sleep 100
Loop

' The sender may delete its own copy once it hears of success.
Sub Server_ImageReceivedAsync(connection, image)
    Dim file
    ' A new name, since a UID that a peer has sent is not to be trusted as part of a path.
    file = halvane.NewUID() & ".dcm"
    On Error Resume Next
    image.WriteFile file, IsPart10, image.ReceivedSyntax
    If Err.Number = 0 Then
        WScript.Echo "Saved " & file
        connection.SendStatus Success
    Else
        WScript.Echo "Not saved: " & Err.Description
        connection.SendStatus OutOfResources
    End If
End Sub

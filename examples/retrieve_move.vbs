' Fetches a patient's studies from an archive by C-MOVE into the current folder, for the many archives that offer C-MOVE
' and no C-GET.
'
'     cscript //nologo retrieve_move.vbs <host> <port> <archive's AE title> <patient ID> <own AE title> <receive port>
'
' The archive sends the images on an association of its own, to the address and port that it holds for the own AE
' title: tell the archive both, and let the receive port through this computer's firewall. GetUsingMove listens on
' that port while it waits, and returns what has arrived.
Option Explicit

Const IsPart10 = True

If WScript.Arguments.Count <> 6 Then
    WScript.Echo "usage: retrieve_move.vbs <host> <port> <archive's AE title> <patient ID> <own AE title> <receive port>"
    WScript.Quit 1
End If

Dim halvane, query, study, image, file
Set halvane = CreateObject("HalvaneVesk.DicomGlobal")
Set query = CreateObject("HalvaneVesk.DicomQuery")
query.Node = WScript.Arguments(0)
query.Port = WScript.Arguments(1)
query.CalledAE = WScript.Arguments(2)
query.CallingAE = WScript.Arguments(4)
query.Destination = WScript.Arguments(4)
query.ReceivePort = WScript.Arguments(5)
query.Root = "PATIENT"
query.Level = "STUDY"
query.PatientID = WScript.Arguments(3)

For Each study In query.DoQuery()
    WScript.Echo "Study " & study.StudyUID
    query.StudyUID = study.StudyUID
    For Each image In query.GetUsingMove()
        ' A new name, since a UID that a peer has sent is not to be trusted as part of a path.
        file = halvane.NewUID() & ".dcm"
        image.WriteFile file, IsPart10, image.ReceivedSyntax
        WScript.Echo "  " & file
    Next
Next

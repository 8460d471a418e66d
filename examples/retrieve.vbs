' Finds a patient's studies in an archive (C-FIND) and fetches them (C-GET) into the current folder.
'
'     cscript //nologo retrieve.vbs <host> <port> <archive's AE title> <patient ID>
'
' DoQuery and GetImages return what has arrived even when the archive ends with a failure; only the log tells of that.
Option Explicit

Const IsPart10 = True

Dim halvane, query, study, image, file
Set halvane = CreateObject("HalvaneVesk.DicomGlobal")
Set query = CreateObject("HalvaneVesk.DicomQuery")
query.Node = WScript.Arguments(0)
query.Port = WScript.Arguments(1)
query.CalledAE = WScript.Arguments(2)
query.CallingAE = "HALVANE"
query.Root = "PATIENT"
query.Level = "STUDY"
query.PatientID = WScript.Arguments(3)

For Each study In query.DoQuery()
    WScript.Echo "Study " & study.StudyUID
    query.StudyUID = study.StudyUID
    For Each image In query.GetImages()
        ' A new name, since a UID that a peer has sent is not to be trusted as part of a path.
        file = halvane.NewUID() & ".dcm"
        image.WriteFile file, IsPart10, image.ReceivedSyntax
        WScript.Echo "  " & file
    Next
Next

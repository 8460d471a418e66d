' Rewrites a DICOM file in another transfer syntax.
'
'     cscript //nologo convert_file.vbs <input> <output> <transfer syntax UID>
Option Explicit

Const IsPart10 = True

Dim dataSet
Set dataSet = CreateObject("HalvaneVesk.DicomDataSets").ReadFile(WScript.Arguments(0))
dataSet.WriteFile WScript.Arguments(1), IsPart10, WScript.Arguments(2)

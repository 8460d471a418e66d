' Saves a DICOM image as a picture, in its own window or in the one given.
'
'     cscript //nologo export_picture.vbs <input> <output .bmp or .jpg> [<level> <width>]
Option Explicit

Const FormatByExtension = ""

Dim image
Set image = CreateObject("HalvaneVesk.DicomGlobal").ReadFile(WScript.Arguments(0))
If WScript.Arguments.Count = 4 Then
    image.Level = WScript.Arguments(2)
    image.Width = WScript.Arguments(3)
End If
image.FileExport WScript.Arguments(1), FormatByExtension

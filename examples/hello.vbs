' Register the module (regsvr32 Halvane.ocx), then: cscript //nologo hello.vbs
Option Explicit

Dim halvane
Set halvane = CreateObject("HalvaneVesk.DicomGlobal")
WScript.Echo "Halvane " & halvane.Version

halvane.RegWord("Language") = 2057
WScript.Echo "Error 6 is: " & halvane.ErrorString(6)

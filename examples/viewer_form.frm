VERSION 5.00
Object = "{6C1D7000-52A9-4E3B-9D47-B80E31F6C57A}#4.2#0"; "Halvane.ocx"
Begin VB.Form ViewerForm
   Caption         =   "Received images"
   ClientHeight    =   7200
   ClientLeft      =   60
   ClientTop       =   360
   ClientWidth     =   9600
   ScaleHeight     =   7200
   ScaleWidth      =   9600
   StartUpPosition =   3  'Windows Default
   Begin HalvaneVesk.DicomViewerVesk Viewer
      Height          =   7200
      Left            =   0
      TabIndex        =   0
      Top             =   0
      Width           =   9600
   End
End
Attribute VB_Name = "ViewerForm"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
' A form that saves every image that it is sent (C-STORE) in a folder and shows it in the viewer, four at a time.
'
' The server is an object of its own, declared WithEvents, so that its events reach the subroutines named
' Server_<event>. They run on the form's thread, between its other events: a peer waits while a handler runs.
' The viewer could listen itself and fire ImageReceived as well; a server goes on when the form that shows its images
' is closed and another is opened.
Option Explicit

Private Const Port = 11112
Private Const Folder = "C:\Received\"
Private Const IsPart10 = True
' PS3.4 table B.2-1.
Private Const Success = 0
Private Const OutOfResources = &HA700

Private WithEvents Server As DicomServer
Attribute Server.VB_VarHelpID = -1
Private Halvane As DicomGlobal

Private Sub Form_Load()
    Set Halvane = New DicomGlobal
    Viewer.MultiRows = 2
    Viewer.MultiColumns = 2
    Viewer.AutoDisplay = True
    Set Server = New DicomServer
    If Not Server.Listen(Port) Then
        MsgBox "Cannot listen on port " & Port
    End If
End Sub

Private Sub Form_Resize()
    Viewer.Move 0, 0, ScaleWidth, ScaleHeight
End Sub

Private Sub Form_Unload(Cancel As Integer)
    Server.Unlisten Port
    Set Server = Nothing
End Sub

' The sender may delete its own copy once it hears of success, so success is said only when the image is saved.
Private Sub Server_ImageReceived(ByVal ReceivedImage As DicomImage, ByVal Association As Long, Status As Long)
    Status = OutOfResources
    ' A new name, since a UID that a peer has sent is not to be trusted as part of a path.
    ReceivedImage.WriteFile Folder & Halvane.NewUID() & ".dcm", IsPart10, ReceivedImage.ReceivedSyntax
    Viewer.Images.Add ReceivedImage
    Status = Success
End Sub

' The viewer gives the point in pixels of its own window.
Private Sub Viewer_MouseDown(Button As Integer, Shift As Integer, x As Long, y As Long)
    Dim index As Long
    index = Viewer.ImageIndex(x, y)
    If index > 0 Then Caption = Viewer.Images(index).Name
End Sub

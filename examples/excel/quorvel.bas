Attribute VB_Name = "quorvel"
' quorvel for Excel and VBA: the declaration of the library's one routine,
' integral, and a macro that runs the worked example.
'
' Import this file into a workbook (Visual Basic editor: File > Import File),
' then run QuorvelWorkedExample (Alt+F8) with an empty sheet active.
'
' 64-bit Office only: quorvel.dll is a 64-bit DLL, which 32-bit Excel cannot
' load (run-time error 48). PtrSafe is what 64-bit VBA asks of a Declare; no
' argument is a pointer-sized integer, so no LongLong is needed: n is a
' 32-bit signed count, which is VBA's Long.
'
' Where the DLL must be. VBA loads it on the first call and keeps it loaded
' until Excel closes; "File not found: quorvel.dll" (error 53) means Windows
' did not find it, "Can't find DLL entry point" (error 453) that another
' file of that name was loaded. Either
'   - give the full path in the Declare below, e.g.
'     Lib "C:\Program Files\quorvel\bin\quorvel.dll"; or
'   - put the DLL's folder (bin in the .zip) on PATH, then restart Excel,
'     which reads PATH when it starts; or
'   - before the first call, make the DLL's folder the current one, e.g.
'     ChDrive ThisWorkbook.Path: ChDir ThisWorkbook.Path for a DLL beside
'     the workbook. ChDir alone does not change the drive, and a system set
'     to leave the current folder out of the DLL search ignores this way.
' The DLL needs no other DLL.
'
' Calling: every argument is passed by reference, as the C routine takes
' addresses. Pass n, then the first element of each array, e.g. weight(0):
' VBA passes that element's address, and the routine reads n elements from
' there, so every array must be declared As Double (not Variant) and hold at
' least n elements. weight and coefficient are rescaled in place; result is
' filled.
Option Explicit

Public Declare PtrSafe Sub integral Lib "quorvel.dll" ( _
    ByRef n As Long, _
    ByRef position As Double, _
    ByRef bound As Double, _
    ByRef weight As Double, _
    ByRef scale_a As Double, _
    ByRef fraction As Double, _
    ByRef scale_b As Double, _
    ByRef coefficient As Double, _
    ByRef result As Double)

' Runs the worked example and writes a table to A1:D4 of the active sheet:
' position, weight and coefficient after the call, and result
' (weight 1, 8, 4; coefficient 1, 0, 6; result 0, 7, 15).
Public Sub QuorvelWorkedExample()
    Dim n As Long
    Dim position(0 To 2) As Double, bound(0 To 2) As Double
    Dim weight(0 To 2) As Double, scale_a(0 To 2) As Double
    Dim fraction(0 To 2) As Double, scale_b(0 To 2) As Double
    Dim coefficient(0 To 2) As Double, result(0 To 2) As Double
    Dim i As Long

    n = 3
    position(0) = 1: position(1) = 2: position(2) = 3
    bound(0) = 2.5: bound(1) = 3.5: bound(2) = 1.5
    weight(0) = 1: weight(1) = 2: weight(2) = 4
    scale_a(0) = 1: scale_a(1) = 2: scale_a(2) = 1
    fraction(0) = 0: fraction(1) = 0.5: fraction(2) = 0
    scale_b(0) = 1: scale_b(1) = 1: scale_b(2) = 3
    coefficient(0) = 1: coefficient(1) = 0: coefficient(2) = 2

    integral n, position(0), bound(0), weight(0), scale_a(0), fraction(0), _
        scale_b(0), coefficient(0), result(0)

    With ActiveSheet
        .Range("A1:D1").Value = Array("position", "weight", "coefficient", "result")
        For i = 0 To n - 1
            .Cells(i + 2, 1).Value = position(i)
            .Cells(i + 2, 2).Value = weight(i)
            .Cells(i + 2, 3).Value = coefficient(i)
            .Cells(i + 2, 4).Value = result(i)
        Next i
    End With
End Sub

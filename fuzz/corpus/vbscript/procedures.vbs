Option Explicit
Dim a(3), i, s
Function Twice(ByVal x)
  Twice = x * 2
End Function
Sub Fill(ByRef arr)
  For i = 0 To UBound(arr)
    arr(i) = Twice(i) & "x"
  Next
End Sub
Fill a
s = Join(a, ",")
If InStr(s, "2x") > 0 Then s = UCase(s) Else s = LCase(s)
Select Case Len(s)
  Case 1, 2: s = ""
  Case Else: s = Mid(s, 2, 3)
End Select

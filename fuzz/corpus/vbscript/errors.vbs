On Error Resume Next
x = 1 / 0
If Err.Number <> 0 Then Err.Clear
Do While True
  n = n + 1
  If n > 10 Then Exit Do
Loop
d = DateAdd("d", 1, Now)
t = FormatNumber(1234.5678, 2) & CStr(#1/2/2003#) & Hex(255) & Chr(65)
While n > 0: n = n - 1: Wend

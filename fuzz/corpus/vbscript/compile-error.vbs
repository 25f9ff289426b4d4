Dim x
x = "unterminated

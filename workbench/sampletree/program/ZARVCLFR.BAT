@echo off
rem ZW for CE: deletes everything in _FLATRELEASEDIR.
if not defined _FLATRELEASEDIR goto noenv
if not exist "%_FLATRELEASEDIR%" goto :EOF
del /q "%_FLATRELEASEDIR%\*.*"
echo ZARVCLFR: %_FLATRELEASEDIR% emptied
exit /b 0
:noenv
echo ZARVCLFR: run WINCE.BAT first 1>&2
exit /b 1

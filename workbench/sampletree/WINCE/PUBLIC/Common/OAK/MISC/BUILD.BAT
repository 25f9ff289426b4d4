@echo off
rem The compile step of the sample tree. Only its clean is here:
rem     BUILD -CLEAN   forgets what was compiled for the platform
if /i not "%1"=="-clean" goto usage
echo BUILD: cleaning %_TGTPLAT%
exit /b 0
:usage
echo BUILD: only BUILD -CLEAN is known here 1>&2
exit /b 1

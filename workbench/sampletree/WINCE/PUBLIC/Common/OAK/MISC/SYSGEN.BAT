@echo off
rem The image configuration step of the sample tree. Only its clean is here:
rem     SYSGEN -C CLEAN   removes the sources it generated for the project
if /i not "%1"=="-c" goto usage
if /i not "%2"=="clean" goto usage
echo SYSGEN: cleaning %_TGTPROJ%
del /q "%_PROJECTROOT%\*.gen" 2>nul
exit /b 0
:usage
echo SYSGEN: only SYSGEN -C CLEAN is known here 1>&2
exit /b 1

@echo off
rem ZW for CE: cleans the project: runs SYSGEN -C CLEAN, then deletes the build's
rem data, logs, warnings, errors and generated sources in the project folder. Files
rem that are not there are no failure.
if not defined _PROJECTROOT goto noenv
call sysgen -c clean
del /q "%_PROJECTROOT%\build.dat" "%_PROJECTROOT%\*.log" "%_PROJECTROOT%\*.wrn" "%_PROJECTROOT%\*.err" "%_PROJECTROOT%\sources.gen" 2>nul
echo ZARVCLPR: project %_TGTPROJ% cleaned
exit /b 0
:noenv
echo ZARVCLPR: run WINCE.BAT first 1>&2
exit /b 1
